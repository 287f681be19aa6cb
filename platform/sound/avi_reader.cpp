/*
 * Indexes an AVI file once at Open and then serves a stream's samples by byte position. Open walks
 * the first RIFF and any extension RIFFs after it. ParseList recurses into header, stream and
 * movie lists: it creates one Stream per stream header, attaches the next format block to the
 * latest stream, and appends each movie chunk to the stream its id names, with the running byte
 * count as its stream offset. Read maps a sample number to a byte position through the block
 * align, binary-searches those offsets and reads across chunk boundaries.
 */
#include "platform/sound/avi_reader.h"

#include <algorithm>

namespace tarq::sound {
namespace {

constexpr uint32_t kAvi = FourCC('A', 'V', 'I', ' ');
constexpr uint32_t kAvix = FourCC('A', 'V', 'I', 'X');
constexpr uint32_t kHdrl = FourCC('h', 'd', 'r', 'l');
constexpr uint32_t kStrl = FourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = FourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FourCC('s', 't', 'r', 'f');
constexpr uint32_t kMovi = FourCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = FourCC('r', 'e', 'c', ' ');
// A format block larger than this is skipped, leaving that stream's format empty.
constexpr size_t kMaxFormatBytes = 65536;
// Bounds recursion into nested lists; deeper lists are stepped over whole.
constexpr int kMaxListDepth = 4;
constexpr size_t kMaxStreams = 100;  // two decimal digits in the chunk ids

// "00wb", "01dc", ...: the stream number in the first two characters.
std::optional<size_t> ChunkStream(uint32_t id) {
    // The first character is the low byte and the tens digit, so "12wb" gives 1*10+2 = 12; any
    // non-digit gives no stream.
    const int d0 = int(id & 0xFF) - '0';
    const int d1 = int((id >> 8) & 0xFF) - '0';
    if (d0 < 0 || d0 > 9 || d1 < 0 || d1 > 9) return std::nullopt;
    return size_t(d0 * 10 + d1);
}

}  // namespace

bool AviReader::Open(const std::string& path) {
    Close();
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return false;
    const long long size = FileLength(file_.get());
    uint8_t head[12];
    // Needs the 12-byte head: the RIFF id, a size and the AVI form.
    if (size < 12 || !ReadAt(file_.get(), 0, head, 12) || LoadLe32(head) != kRiff || LoadLe32(head + 8) != kAvi) {
        Close();
        return false;
    }
    fileSize_ = uint64_t(size);
    // The first RIFF, then any OpenDML extension RIFFs that follow it.
    uint64_t pos = 0;
    // Stops at the end of the file, at a failed read, or at the first chunk that is not a RIFF.
    while (pos + 12 <= fileSize_ && ReadAt(file_.get(), pos, head, 12) && LoadLe32(head) == kRiff) {
        const uint32_t form = LoadLe32(head + 8);
        const uint64_t end = std::min<uint64_t>(pos + 8 + LoadLe32(head + 4), fileSize_);
        if (form == kAvi || form == kAvix) ParseList(pos + 12, end, form, 0);
        // RIFF data is padded to an even length, so a declared size of 11 moves on by 8+11+1 = 20
        // bytes; the step uses the declared size, not the clamped end.
        pos = pos + 8 + uint64_t(LoadLe32(head + 4)) + (LoadLe32(head + 4) & 1);
    }
    return true;
}

void AviReader::Close() {
    file_.reset();
    fileSize_ = 0;
    streams_.clear();
}

void AviReader::ParseList(uint64_t begin, uint64_t end, uint32_t listType, int depth) {
    uint64_t pos = begin;
    uint8_t head[8];
    while (pos + 8 <= end && ReadAt(file_.get(), pos, head, 8)) {
        const uint32_t id = LoadLe32(head);
        const uint32_t size = LoadLe32(head + 4);
        const uint64_t dataStart = pos + 8;
        // Clamped to the enclosing list, so a chunk claiming more than its parent holds is never
        // read past the parent.
        const uint64_t dataEnd = std::min<uint64_t>(dataStart + size, end);
        const uint64_t held = dataEnd - dataStart;
        // Only the four list kinds below are entered; any other list is stepped over.
        if (id == kList && held >= 4) {
            uint8_t type[4];
            if (depth < kMaxListDepth && ReadAt(file_.get(), dataStart, type, 4)) {
                const uint32_t inner = LoadLe32(type);
                if (inner == kHdrl || inner == kStrl || inner == kMovi || inner == kRec)
                    ParseList(dataStart + 4, dataEnd, inner, depth + 1);
            }
        } else if (listType == kStrl && id == kStrh && held >= 4 && streams_.size() < kMaxStreams) {
            // Zero-filled, so a short header reads zero in its missing fields; sampleSize is taken
            // only when all 48 bytes are present.
            uint8_t strh[48] = {};
            if (ReadAt(file_.get(), dataStart, strh, size_t(std::min<uint64_t>(held, sizeof strh)))) {
                Stream s;
                s.type = LoadLe32(strh);
                s.sampleSize = held >= 48 ? LoadLe32(strh + 44) : 0;
                streams_.push_back(std::move(s));
            }
        } else if (listType == kStrl && id == kStrf && !streams_.empty() && held <= kMaxFormatBytes) {
            std::vector<uint8_t> format(static_cast<size_t>(held));
            if (ReadAt(file_.get(), dataStart, format.data(), format.size())) streams_.back().format = std::move(format);
        } else if ((listType == kMovi || listType == kRec) && held > 0) {
            // Chunks with a non-digit id or a stream number beyond the headers read so far are
            // ignored, as are empty chunks.
            if (auto n = ChunkStream(id); n && *n < streams_.size()) {
                Stream& s = streams_[*n];
                // streamOffset is the stream's byte count before this chunk, so offsets rise
                // within each stream, as Read's binary search needs.
                s.chunks.push_back({dataStart, s.bytes, uint32_t(held)});
                s.bytes += held;
            }
        }
        pos = dataStart + uint64_t(size) + (size & 1);
    }
}

std::optional<int> AviReader::FindStream(uint32_t type, int index) const {
    int seen = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (streams_[i].type != type) continue;
        // index counts from 0 among streams of that type: with stream types vids, auds, auds,
        // FindStream(auds, 1) returns 2.
        if (seen++ == index) return int(i);
    }
    return std::nullopt;
}

uint32_t AviReader::BlockAlign(const Stream& s) const {
    // In a wave format block the block align is the 16-bit field at offset 12; a zero there falls
    // back to the header's sample size, then to 1 byte.
    if (s.format.size() >= 14) {
        const uint16_t align = LoadLe16(s.format.data() + 12);
        if (align > 0) return align;
    }
    return s.sampleSize > 0 ? s.sampleSize : 1;
}

uint64_t AviReader::SampleCount(int stream) const {
    const Stream& s = streams_[size_t(stream)];
    return s.bytes / BlockAlign(s);
}

bool AviReader::Read(int stream, uint64_t start, int32_t count, uint8_t* buffer, uint32_t capacity,
                     uint32_t* bytes, uint32_t* samples) {
    *bytes = 0;
    *samples = 0;
    if (!file_ || stream < 0 || size_t(stream) >= streams_.size()) return false;
    const Stream& s = streams_[size_t(stream)];
    const uint32_t align = BlockAlign(s);
    // Counts whole samples only, so trailing bytes shorter than one sample are never read.
    const uint64_t total = s.bytes / align;
    if (start >= total) return false;
    const uint64_t startByte = start * align;
    // The chunk holding the start: the last whose stream offset is not beyond it.
    auto it = std::upper_bound(s.chunks.begin(), s.chunks.end(), startByte,
                               [](uint64_t v, const Chunk& c) { return v < c.streamOffset; });
    // start < total implies at least one chunk, and the first chunk has offset 0, so upper_bound
    // never returns begin and stepping back is valid.
    --it;
    uint64_t want;
    if (count == kConvenientRead) {
        const uint64_t chunkEnd = it->streamOffset + it->size;
        // Rounds up to whole samples: with align 4, a chunk ending at stream byte 1000 and a start
        // byte of 400 give (600+3)/4 = 150 samples; at least one is asked for.
        want = std::max<uint64_t>(1, (chunkEnd - startByte + align - 1) / align);
    } else if (count > 0) {
        want = uint64_t(count);
    } else {
        return false;
    }
    want = std::min(want, total - start);
    // Clamped first to the samples left, then to as many whole samples as the buffer holds.
    if (buffer) want = std::min<uint64_t>(want, capacity / align);
    const uint64_t wantBytes = want * align;
    if (wantBytes > UINT32_MAX) return false;
    if (buffer) {
        uint64_t done = 0;
        for (; done < wantBytes && it != s.chunks.end(); ++it) {
            // Nonzero only in the first chunk; later chunks are read from their start because the
            // stream's bytes run on from one chunk to the next.
            const uint64_t from = startByte + done - it->streamOffset;
            const uint64_t take = std::min<uint64_t>(it->size - from, wantBytes - done);
            if (!ReadAt(file_.get(), it->fileOffset + from, buffer + done, size_t(take))) return false;
            done += take;
        }
        // Running out of chunks before wantBytes is reached fails the read.
        if (done != wantBytes) return false;
    }
    *bytes = uint32_t(wantBytes);
    *samples = uint32_t(want);
    return true;
}

}  // namespace tarq::sound
