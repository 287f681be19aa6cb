// The shared sound pieces: frame fields, StartSound fields, the extra event-sound layer, frame
// spans set in place and the tag sources of the stream-sound read-ahead.
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fla/le_bytes.h"
#include "fla/page_records.h"
#include "swf/sounds.h"

namespace tarq {
namespace {

// These are the SOUNDINFO flag bits of the byte after the sound id.
constexpr uint8_t kSyncStop = 0x20;
constexpr uint8_t kSyncNoMultiple = 0x10;
constexpr uint8_t kHasLoops = 0x04;
constexpr uint8_t kHasOutPoint = 0x02;
constexpr uint8_t kHasInPoint = 0x01;
constexpr uint8_t kMp3Compression = 2;
constexpr size_t kCopyChunk = 65536;

// An empty write succeeds without touching the stream.
bool WriteAll(std::FILE* out, const void* bytes, size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, out) == size;
}

}  // namespace

std::string SoundFrameFieldsBytes(const SoundFrameFields& fields) {
    // The fields are little-endian, of 2, 4, 4, 2, 2, 4 and 1 bytes, 19 in all; only the id, the
    // loop count and the sync vary.
    std::string out;
    out.reserve(kSoundFrameFieldsSize);
    AppendLe16(out, fields.soundId);
    AppendLe32(out, 1);
    AppendLe32(out, 0x80000000u);
    AppendLe16(out, 0x8000);
    AppendLe16(out, fields.loopCount);
    AppendLe32(out, fields.sync);
    AppendLe8(out, 0);
    return out;
}

void WriteSoundFrameFields(std::FILE* fp, const SoundFrameFields& fields) {
    const std::string bytes = SoundFrameFieldsBytes(fields);
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
}

std::string ReadStartSoundFields(BodyReader& body, SoundFrameFields& fields) {
    // Each field is checked before it is read, and the return names the first one the body is too
    // short for.
    body.Seek(0);
    if (body.Remaining() < 2) return "sound id";
    fields.soundId = body.U16();
    if (body.Remaining() < 1) return "sound flags";
    const uint8_t flags = body.U8();
    // Stop wins over no-multiple, and neither flag makes an event sound.
    fields.sync = (flags & kSyncStop) ? kSoundSyncStop : (flags & kSyncNoMultiple) ? kSoundSyncStart : kSoundSyncEvent;
    // Reset so that a tag without loops gives 0 even when the fields are reused.
    fields.loopCount = 0;
    if (flags & kHasInPoint) {
        if (body.Remaining() < 4) return "in point";
        body.Skip(4);
    }
    if (flags & kHasOutPoint) {
        if (body.Remaining() < 4) return "out point";
        body.Skip(4);
    }
    if (flags & kHasLoops) {
        if (body.Remaining() < 2) return "loop count";
        fields.loopCount = body.U16();
    }
    return {};
}

bool IsMp3StreamHead(uint8_t bodyByte1) { return (bodyByte1 >> 4) == kMp3Compression; }

StreamSoundClock MakeStreamSoundClock(uint32_t headFrame, uint8_t headByte1, uint16_t frameRate88) {
    // A head byte 1 of 0x2E has compression 2 (MP3) and rate code 3, which the table reads as
    // 44100 Hz.
    return {headFrame, static_cast<uint8_t>((headByte1 >> 2) & 3), frameRate88};
}

bool StreamHasPaused(const StreamSoundClock& clock, uint32_t frame, uint64_t delivered) {
    // A movie without a frame rate has no clock to fall behind.
    if (clock.frameRate88 == 0) return false;
    constexpr double kRates[] = {5512.5, 11025, 22050, 44100};
    const double rate = clock.sampleRate ? clock.sampleRate : kRates[clock.rateCode & 3];
    // MPEG-1 frames (from 32 kHz on) hold 1,152 samples, MPEG-2 and 2.5 frames 576.
    const double mp3Frame = rate >= 32000 ? 1152 : 576;
    const double framesPerSecond = clock.frameRate88 / 256.0;
    // Paused when the clock's samples exceed the delivered ones by more than one MP3 frame: at 12
    // fps and 44100 Hz, frame 10 expects 36750 samples, more than 34560 delivered plus 1152.
    return static_cast<double>(frame) * rate / framesPerSecond > static_cast<double>(delivered) + mp3Frame;
}

std::string BuildExtraEventLayer(uint16_t soundId, uint32_t frame, uint16_t loopCount, uint32_t sync) {
    char* data = nullptr;
    size_t size = 0;
    // The layer is built in a memory stream and copied out; a stream that cannot open, or one left
    // in error, gives an empty string.
    std::FILE* fp = open_memstream(&data, &size);
    if (!fp) return {};
    PageRecordWriter writer;
    std::fwrite(kLayerFileHead, 1, sizeof kLayerFileHead, fp);
    if (frame > 0) {
        // A whole empty record (short prologue and frame end) stands for the frames before.
        const std::string silent = BuildFrameRecord(std::string_view("\0", 1), frame, false, false);
        std::fwrite(silent.data(), 1, silent.size(), fp);
        std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, fp);
    }
    writer.WriteShortPrologue(fp);
    WriteSoundFrameFields(fp, {soundId, loopCount, sync});
    writer.WriteEmptyFrameTail(fp);
    writer.WriteLayerRecord(fp, "EventSound", true, false, false, 0, false);
    // The error state is read before closing, since the record writers do not check their writes.
    const bool ok = std::ferror(fp) == 0;
    std::fclose(fp);
    std::string layer = ok ? std::string(data, size) : std::string();
    std::free(data);
    return layer;
}

int64_t PutLayersInFront(std::FILE* layerFile, std::string_view layers) {
    // Flushing first makes pending writes part of the length that is read back.
    if (std::fflush(layerFile) != 0 || fseeko(layerFile, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(layerFile);
    if (length < 0 || fseeko(layerFile, 0, SEEK_SET) != 0) return -1;
    // The whole file is held in memory while it is rewritten with the layers first.
    std::vector<uint8_t> old(static_cast<size_t>(length));
    if (!old.empty() && std::fread(old.data(), 1, old.size(), layerFile) != old.size()) return -1;
    if (fseeko(layerFile, 0, SEEK_SET) != 0 || !WriteAll(layerFile, layers.data(), layers.size()) ||
        !WriteAll(layerFile, old.data(), old.size()) || std::fflush(layerFile) != 0) {
        return -1;
    }
    return static_cast<int64_t>(layers.size());
}

bool ReadFrameSpan(std::FILE* fp, int64_t countPos, uint32_t& frames) {
    const off_t back = ftello(fp);
    if (back < 0 || countPos < 0) return false;
    uint8_t count[3] = {};
    const bool read = fseeko(fp, static_cast<off_t>(countPos), SEEK_SET) == 0 &&
                      std::fread(count, 1, sizeof count, fp) == sizeof count;
    // The count is a little-endian u24: bytes 0x10 0x27 0x00 give 10000.
    frames = count[0] | (count[1] << 8) | (static_cast<uint32_t>(count[2]) << 16);
    // The old position is restored even when the read failed.
    return fseeko(fp, back, SEEK_SET) == 0 && read;
}

bool SetFrameSpan(std::FILE* fp, int64_t countPos, uint32_t frames) {
    const off_t back = ftello(fp);
    // A span over the limit is refused before anything moves.
    if (back < 0 || countPos < 0 || frames > kMaxFrameSpan) return false;
    const uint8_t count[3] = {static_cast<uint8_t>(frames), static_cast<uint8_t>(frames >> 8),
                              static_cast<uint8_t>(frames >> 16)};
    const bool written = fseeko(fp, static_cast<off_t>(countPos), SEEK_SET) == 0 &&
                         std::fwrite(count, 1, sizeof count, fp) == sizeof count;
    return fseeko(fp, back, SEEK_SET) == 0 && written;
}

StreamTagSource::Step ReaderTagSource::Next(TagHeader& header, uint64_t& headerPos) {
    headerPos = m_pos;
    if (!m_tags) return Step::ReadError;
    // Moving to m_pos before each read is what lets SkipBody change only the position.
    m_tags->MoveTo(m_pos);
    const TagReader::Step step = m_tags->Next(m_tag);
    header = m_tag;
    switch (step) {
        case TagReader::Step::Tag: return Step::Tag;
        case TagReader::Step::Done: return Step::Done;
        case TagReader::Step::ReadFailed: return Step::ReadError;
        case TagReader::Step::Cut:
        // A cut tag and one running past the end both report PastEnd.
        case TagReader::Step::PastEnd: break;
    }
    return Step::PastEnd;
}

bool ReaderTagSource::CopyBody(size_t from, std::FILE* out) {
    // With no reader, or nothing left from `from` on, there is nothing to copy, which succeeds.
    if (!m_tags || from >= m_tag.length) return true;
    // Copies through a buffer of at most 64 KiB.
    std::vector<uint8_t> chunk(std::min<size_t>(kCopyChunk, m_tag.length - from));
    for (size_t at = from; at < m_tag.length;) {
        const size_t want = std::min<size_t>(m_tag.length - at, chunk.size());
        if (!m_tags->ReadBody(m_tag, at, chunk.data(), want) || !WriteAll(out, chunk.data(), want)) return false;
        at += want;
    }
    return true;
}

bool ReaderTagSource::ReadBodyStart(uint8_t* out, size_t size) {
    // A request longer than the tag's body is refused.
    return m_tags && size <= m_tag.length && m_tags->ReadBody(m_tag, 0, out, size);
}

TagStatus ReaderTagSource::PastEndFailure(uint64_t headerPos) {
    if (!m_tags) return TagStatus::Fail("the movie could not be read");
    return TagPastEndFailure(*m_tags, headerPos);
}

bool ReaderTagSource::SkipBody() {
    // Only the position moves; the next Next call seeks the reader there, so this never fails.
    m_pos = m_tag.End();
    return true;
}

}  // namespace tarq
