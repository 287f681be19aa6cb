/*
 * Writes PCM audio as a single-stream AVI. Open writes a fixed 200-byte header whose sizes are
 * placeholders. Write and WriteSilence gather samples into one-second chunks, which FlushChunk
 * appends to the movie list while recording index entries. Finish writes the idx1 index and
 * patches the RIFF size, the movie list size and the stream length in place. Open must come first
 * and Finish last; a file that is abandoned, destroyed unfinished or fails to finish is removed.
 */
#include "platform/sound/avi_writer.h"

#include <algorithm>
#include <array>

namespace tarq::sound {
namespace {

constexpr uint32_t kAvi = FourCC('A', 'V', 'I', ' ');
constexpr uint32_t kHdrl = FourCC('h', 'd', 'r', 'l');
constexpr uint32_t kAvih = FourCC('a', 'v', 'i', 'h');
constexpr uint32_t kStrl = FourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = FourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FourCC('s', 't', 'r', 'f');
constexpr uint32_t kAuds = FourCC('a', 'u', 'd', 's');
constexpr uint32_t kMovi = FourCC('m', 'o', 'v', 'i');
constexpr uint32_t kIdx1 = FourCC('i', 'd', 'x', '1');
constexpr uint32_t kAudioChunk = FourCC('0', '0', 'w', 'b');
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyframe = 0x10;
constexpr size_t kChunkBytes = kPcmBytesPerSecond;  // one second

// Offsets inside the fixed header that are known only at the end.
constexpr size_t kRiffSizeAt = 4;
// Offsets in MakeHeader's layout: the strh data starts at 108 and its length field sits 32 bytes
// in, at 140; the movi LIST size follows its LIST id at 188, at 192.
constexpr size_t kStreamLengthAt = 140;
constexpr size_t kMoviSizeAt = 192;
constexpr size_t kHeaderBytes = 200;
// Keeps the RIFF within what 32-bit size fields can say.
constexpr uint64_t kMaxRiffBody = 0xFFFFFFF0u - kHeaderBytes;

std::array<uint8_t, kHeaderBytes> MakeHeader() {
    std::array<uint8_t, kHeaderBytes> h{};
    uint8_t* p = h.data();
    // Each put stores little-endian and advances p; the sequence below must fill exactly
    // kHeaderBytes.
    auto put32 = [&p](uint32_t v) { StoreLe32(p, v), p += 4; };
    auto put16 = [&p](uint16_t v) { StoreLe16(p, v), p += 2; };
    put32(kRiff), put32(0), put32(kAvi);
    // 168 counts the hdrl id, the avih chunk (8+56) and the whole strl list (8+92).
    put32(kList), put32(168), put32(kHdrl);
    put32(kAvih), put32(56);
    put32(0);                   // microseconds per frame: no video
    put32(kPcmBytesPerSecond);  // max bytes per second
    put32(0), put32(kAvifHasIndex), put32(0), put32(0);
    put32(1);  // streams
    put32(kChunkBytes), put32(0), put32(0);
    put32(0), put32(0), put32(0), put32(0);
    // 92 counts the strl id, strh (8+56) and strf (8+16).
    put32(kList), put32(92), put32(kStrl);
    put32(kStrh), put32(56);
    put32(kAuds), put32(0), put32(0), put16(0), put16(0), put32(0);
    put32(kPcmFrameBytes), put32(kPcmBytesPerSecond);  // scale, rate: 44,100 frames a second
    put32(0), put32(0);                                // start, length
    put32(kChunkBytes), put32(0xFFFFFFFFu), put32(kPcmFrameBytes);
    put16(0), put16(0), put16(0), put16(0);
    put32(kStrf), put32(16);
    put16(kWaveFormatPcm), put16(kPcmChannels), put32(kPcmRate), put32(kPcmBytesPerSecond);
    put16(kPcmFrameBytes), put16(kPcmBits);
    // Finish patches the movi size; the movi id ends the header at byte 200.
    put32(kList), put32(0), put32(kMovi);
    return h;
}

bool PatchLe32(std::FILE* f, size_t at, uint32_t v) {
    uint8_t b[4];
    StoreLe32(b, v);
    // Seeks to an absolute offset, after which writes continue from there, so this is used only
    // once all data is written.
    return std::fseek(f, long(at), SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

}  // namespace

AviWriter::~AviWriter() {
    // A writer destroyed without Finish removes its partial file.
    if (file_) Abandon();
}

void AviWriter::Abandon() {
    file_.reset();
    std::remove(path_.c_str());
}

bool AviWriter::Open(const std::string& path) {
    if (file_) Abandon();
    path_ = path;
    pending_.clear();
    index_.clear();
    totalBytes_ = 0;
    // 4 counts the movi id, which the list size includes and which idx1 offsets are measured from,
    // so the first chunk's offset is 4.
    moviBytes_ = 4;
    failed_ = false;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) return false;
    const auto header = MakeHeader();
    if (std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) {
        Abandon();
        return false;
    }
    pending_.reserve(kChunkBytes);
    return true;
}

bool AviWriter::FlushChunk() {
    if (pending_.empty()) return true;
    const uint32_t size = uint32_t(pending_.size());
    // Refuses the chunk when it, together with the idx1 entries for every chunk so far plus this
    // one, would push the RIFF body past kMaxRiffBody.
    if (moviBytes_ + 8 + size + 16 * (index_.size() + 1) > kMaxRiffBody) return false;
    uint8_t head[8];
    StoreLe32(head, kAudioChunk);
    StoreLe32(head + 4, size);
    if (std::fwrite(head, 1, 8, file_.get()) != 8) return false;
    if (std::fwrite(pending_.data(), 1, size, file_.get()) != size) return false;
    // The offset is taken before moviBytes_ grows, so it points at this chunk's header.
    index_.push_back({uint32_t(moviBytes_), size});
    moviBytes_ += 8 + size;
    pending_.clear();
    return true;
}

bool AviWriter::Write(const uint8_t* pcm, size_t bytes) {
    if (!file_ || failed_) return false;
    while (bytes > 0) {
        const size_t take = std::min(bytes, kChunkBytes - pending_.size());
        pending_.insert(pending_.end(), pcm, pcm + take);
        totalBytes_ += take;
        pcm += take;
        bytes -= take;
        // A failed flush sets failed_, so every later Write and Finish fails.
        if (pending_.size() == kChunkBytes && !FlushChunk()) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool AviWriter::WriteSilence(uint64_t frames) {
    // One shared second of zeros, so silence of any length is written without a buffer of that
    // size.
    static const std::vector<uint8_t> zeros(kChunkBytes, 0);
    uint64_t bytes = frames * kPcmFrameBytes;
    while (bytes > 0) {
        const size_t take = size_t(std::min<uint64_t>(bytes, zeros.size()));
        if (!Write(zeros.data(), take)) return false;
        bytes -= take;
    }
    return true;
}

bool AviWriter::Finish() {
    if (!file_) return false;
    // Flushes the last partial chunk, which may be shorter than a second.
    bool ok = !failed_ && FlushChunk();
    if (ok) {
        std::vector<uint8_t> idx(8 + 16 * index_.size());
        StoreLe32(idx.data(), kIdx1);
        StoreLe32(idx.data() + 4, uint32_t(16 * index_.size()));
        for (size_t i = 0; i < index_.size(); ++i) {
            uint8_t* e = idx.data() + 8 + 16 * i;
            StoreLe32(e, kAudioChunk);
            StoreLe32(e + 4, kAviifKeyframe);
            StoreLe32(e + 8, index_[i].offset);
            StoreLe32(e + 12, index_[i].size);
        }
        ok = std::fwrite(idx.data(), 1, idx.size(), file_.get()) == idx.size();
        // File length minus 8: the header without the RIFF id and size, the movie data after the
        // movi id, and the index.
        const uint64_t riffSize = kHeaderBytes - 8 + (moviBytes_ - 4) + idx.size();
        ok = ok && PatchLe32(file_.get(), kRiffSizeAt, uint32_t(riffSize)) &&
             PatchLe32(file_.get(), kMoviSizeAt, uint32_t(moviBytes_)) &&
             PatchLe32(file_.get(), kStreamLengthAt, uint32_t(FramesWritten()));
    }
    // The file is closed in every case and file_ is released, so the destructor never removes a
    // finished file; any failure removes it here.
    ok = std::fclose(file_.release()) == 0 && ok;
    if (!ok) std::remove(path_.c_str());
    return ok;
}

}  // namespace tarq::sound
