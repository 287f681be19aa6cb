/*
 * Wraps MPEG audio Layer III frames in a RIFF WAVE of format 0x0055 without decoding them. Wrap
 * finds the first frame whose bit rate has a table entry and leaves out a trailing ID3v1 tag. It
 * writes a header sized from the whole remaining input, then CopyFrames copies the frames while
 * stepping frame by frame through the computed lengths and averaging the bit rates. Finally the
 * header is rewritten with the byte count actually copied and that average. WrapMp3AsWave owns
 * both files: it closes them, deletes the WAVE when wrapping failed, and always deletes the MP3.
 */
#include "media/mp3_wave.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sound/riff.h"

namespace tarq {
namespace {

using sound::FilePtr;
using sound::StoreLe16;
using sound::StoreLe32;

// Row 1 is used for version 3 (MPEG-1) and row 0 for every other version; the column is the 4-bit
// bitrate index.
constexpr uint32_t kMp3BitrateTable[2][15] = {
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000},
};
constexpr uint32_t kMp3SampleRateTable[3][3] = {
    {11025, 12000, 8000},   // MPEG-2.5
    {22050, 24000, 16000},  // MPEG-2
    {44100, 48000, 32000},  // MPEG-1
};
constexpr int kVersionMpeg1 = 3;
constexpr int kVersionMpeg25 = 0;
constexpr size_t kHeaderBytes = 58;
// The WAVE header is 58 bytes, and the RIFF size excludes its first 8, so the RIFF size is the
// data size + 58 - 8 = data size + 50.
constexpr uint32_t kRiffOverData = 50;
constexpr long kId3v1Bytes = 128;
constexpr uint16_t kCodecDelay = 1393;

// Through DecodeHeader's version bits, 0xFB and 0xFA give version 3, 0xF3 and 0xF2 give version 2,
// and 0xE3 and 0xE2 give version 0.
bool IsFirstFrameSync(int b1) { return b1 == 0xFB || b1 == 0xFA || b1 == 0xF3 || b1 == 0xF2 || b1 == 0xE3 || b1 == 0xE2; }

struct FrameHeader {
    int version = 0;
    int bitrateIndex = 0;
    int sampleRateIndex = 0;
    int padding = 0;
    int channelMode = 0;
};

FrameHeader DecodeHeader(const uint8_t h[4]) {
    FrameHeader f;
    f.version = (h[1] >> 3) & 3;
    f.bitrateIndex = h[2] >> 4;
    f.sampleRateIndex = (h[2] >> 2) & 3;
    f.padding = (h[2] >> 1) & 1;
    f.channelMode = h[3] >> 6;
    return f;
}

// Indexes 0 and 15 have no entry: the bit rate of the frame before stands.
uint32_t Bitrate(const FrameHeader& f, uint32_t previous) {
    if (f.bitrateIndex == 0 || f.bitrateIndex == 15) return previous;
    return kMp3BitrateTable[f.version == kVersionMpeg1 ? 1 : 0][f.bitrateIndex];
}

uint32_t SampleRate(const FrameHeader& f) {
    // Version 3 selects the MPEG-1 row and version 0 the MPEG-2.5 row; any other version,
    // including 1, falls to the MPEG-2 row. An index of 3 is clamped to column 2.
    const int row = f.version == kVersionMpeg1 ? 2 : f.version == kVersionMpeg25 ? 0 : 1;
    return kMp3SampleRateTable[row][std::min(f.sampleRateIndex, 2)];
}

uint32_t FrameLength(const FrameHeader& f, uint32_t bitrate, uint32_t sampleRate) {
    // For example, 128000 bit/s at 44100 Hz in MPEG-1 gives 144 * 128000 / 44100 = 417 bytes, or
    // 418 with padding. The length includes the 4 header bytes.
    return (f.version == kVersionMpeg1 ? 144 : 72) * bitrate / sampleRate + uint32_t(f.padding);
}

// Finds the first frame header whose bit rate has an entry; fills its four bytes and returns the
// offset of its sync byte, or -1.
long FindFirstFrame(std::FILE* in, uint8_t header[4]) {
    int c = std::fgetc(in);
    while (c != EOF) {
        if (c != 0xFF) {
            c = std::fgetc(in);
            continue;
        }
        const int b1 = std::fgetc(in);
        // A run of 0xFF bytes keeps the last one as the candidate sync byte.
        if (b1 == 0xFF) {  // this FF may start the sync
            c = b1;
            continue;
        }
        if (b1 == EOF) return -1;
        if (IsFirstFrameSync(b1)) {
            const long afterSync = std::ftell(in);
            const int b2 = std::fgetc(in);
            const int b3 = std::fgetc(in);
            if (b2 == EOF || b3 == EOF) return -1;
            const int index = b2 >> 4;
            if (index >= 1 && index <= 14) {
                header[0] = 0xFF, header[1] = uint8_t(b1), header[2] = uint8_t(b2), header[3] = uint8_t(b3);
                // afterSync is the offset just past b1, so the sync byte is two bytes before it.
                return afterSync - 2;
            }
            // The scan steps back to just after b1 so that b2, if it is 0xFF, can start the next
            // sync.
            if (std::fseek(in, afterSync, SEEK_SET) != 0) return -1;
        }
        c = std::fgetc(in);
    }
    return -1;
}

// Copies the frames after the first header; returns the bytes written from the first sync on,
// or -1 on a write failure.
long CopyFrames(std::FILE* in, std::FILE* out, const uint8_t first[4], uint32_t limit, bool clearEmptyFrames,
                uint32_t* average) {
    FrameHeader header = DecodeHeader(first);
    const uint32_t sampleRate = SampleRate(header);
    uint32_t bitrate = Bitrate(header, 0);
    // The sum is kept in bytes per second, one term per frame, and averaged over frames at the
    // end.
    uint64_t sum = bitrate / 8;
    uint32_t frames = 1;
    uint32_t length = FrameLength(header, bitrate, sampleRate);
    // Everything written, the first header included, is counted against limit, which is the byte
    // span from the sync to the end of the data.
    uint32_t written = std::min<uint32_t>(4, limit);
    if (std::fwrite(first, 1, written, out) != written) return -1;
    std::vector<uint8_t> body;
    // A length below 4 (for example, a zero bit rate carried on from an unindexed first header)
    // would leave no body to read, so the copy stops there.
    while (written < limit && length >= 4) {
        const uint32_t want = std::min(length - 4, limit - written);
        body.resize(want);
        const size_t got = std::fread(body.data(), 1, want, in);
        // This only touches bytes already read into the buffer, and only when the three bytes at
        // offsets 3 to 5 are zero.
        if (clearEmptyFrames && got >= 6 && body[3] == 0 && body[4] == 0 && body[5] == 0) body[0] = body[1] = 0;
        if (std::fwrite(body.data(), 1, got, out) != got) return -1;
        written += uint32_t(got);
        if (got < want || written >= limit) break;
        uint8_t next[4];
        const uint32_t headWant = std::min<uint32_t>(4, limit - written);
        const size_t headGot = std::fread(next, 1, headWant, in);
        if (std::fwrite(next, 1, headGot, out) != headGot) return -1;
        written += uint32_t(headGot);
        if (headGot < 4) break;
        // Sample rate and channel mode stand from the first frame.
        const FrameHeader later = DecodeHeader(next);
        // Version, padding and bit rate follow each new header; the sample rate and channel mode
        // stay those of the first frame.
        header.version = later.version;
        header.padding = later.padding;
        header.bitrateIndex = later.bitrateIndex;
        // An index of 0 or 15 keeps the previous frame's rate, so the length and the average still
        // get a value.
        bitrate = Bitrate(later, bitrate);
        sum += bitrate / 8;
        ++frames;
        length = FrameLength(header, bitrate, sampleRate);
    }
    *average = uint32_t(sum / frames);
    return long(written);
}

bool WriteWaveHeader(std::FILE* out, const uint8_t first[4], uint32_t dataSize, uint32_t average) {
    const FrameHeader f = DecodeHeader(first);
    const uint32_t bitrate = Bitrate(f, 0);
    const uint32_t sampleRate = SampleRate(f);
    uint8_t h[kHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    // This gives the whole file length minus 8, since the header is 58 bytes and the data follows.
    StoreLe32(h + 4, dataSize + kRiffOverData);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // The fmt chunk is 30 bytes long: 16 common bytes, the 2-byte extra count, and the 12 extra
    // bytes written below.
    StoreLe32(h + 16, 30);
    StoreLe16(h + 20, 0x0055);
    // Channel mode 3 gives one channel; every other mode gives two.
    StoreLe16(h + 22, f.channelMode == 3 ? 1 : 2);
    StoreLe32(h + 24, sampleRate);
    // The first pass has no average yet and uses the first frame's bit rate in bytes per second.
    StoreLe32(h + 28, average ? average : bitrate / 8);
    StoreLe16(h + 32, 1);
    StoreLe16(h + 34, 0);
    StoreLe16(h + 36, 12);
    StoreLe16(h + 38, 1);
    StoreLe32(h + 40, f.padding ? 1 : 2);
    // The first frame's computed length, truncated to 16 bits.
    StoreLe16(h + 44, uint16_t(FrameLength(f, bitrate, sampleRate)));
    StoreLe16(h + 46, 1);
    StoreLe16(h + 48, kCodecDelay);
    std::memcpy(h + 50, "data", 4);
    StoreLe32(h + 54, dataSize);
    return std::fwrite(h, 1, sizeof h, out) == sizeof h;
}

// Writes the WAVE.
Mp3WaveResult Wrap(std::FILE* in, std::FILE* out, bool clearEmptyFrames) {
    constexpr Mp3WaveResult kFailed = Mp3WaveResult::Failed;
    if (std::fseek(in, 0, SEEK_END) != 0) return kFailed;
    const long inputLength = std::ftell(in);
    if (inputLength < 0 || std::fseek(in, 0, SEEK_SET) != 0) return kFailed;
    uint8_t first[4];
    const long sync = FindFirstFrame(in, first);
    // The output was already opened, so a file without frames leaves an empty WAVE behind, unlike
    // a failure.
    if (sync < 0) return std::ferror(in) ? kFailed : Mp3WaveResult::NoFrames;  // the WAVE stays empty
    long end = inputLength;
    // A file shorter than 128 bytes cannot hold an ID3v1 tag, so the seek is skipped.
    if (inputLength >= kId3v1Bytes) {
        char tag[3] = {};
        if (std::fseek(in, inputLength - kId3v1Bytes, SEEK_SET) != 0 || std::fread(tag, 1, 3, in) != 3) return kFailed;
        if (std::memcmp(tag, "TAG", 3) == 0) end -= kId3v1Bytes;
    }
    // The clamp keeps every later 32-bit size, including the data size + 50 RIFF size, from
    // wrapping around.
    const uint32_t limit = uint32_t(std::clamp<long>(end - sync, 0, long(UINT32_MAX - kRiffOverData - kHeaderBytes)));
    // The first header's 4 bytes are already in `first`, so reading resumes right after them.
    if (std::fseek(in, sync + 4, SEEK_SET) != 0) return kFailed;
    // This header is provisional; it is rewritten once the byte count is known.
    if (!WriteWaveHeader(out, first, limit, 0)) return kFailed;
    uint32_t average = 0;
    const long written = CopyFrames(in, out, first, limit, clearEmptyFrames, &average);
    if (written < 0 || std::ferror(in)) return kFailed;
    // The sizes say what was written: a short last frame and a missing tail are not counted.
    const bool sized = std::fseek(out, 0, SEEK_SET) == 0 && WriteWaveHeader(out, first, uint32_t(written), average);
    return sized ? Mp3WaveResult::Wrapped : kFailed;
}

}  // namespace

uint32_t Mp3FrameSampleRate(const uint8_t header[4]) {
    const int bitrateIndex = header[2] >> 4;
    if (header[0] != 0xFF || !IsFirstFrameSync(header[1]) || bitrateIndex < 1 || bitrateIndex > 14) return 0;
    return SampleRate(DecodeHeader(header));
}

Mp3WaveResult WrapMp3AsWave(const char* mp3Path, const char* wavPath, bool clearEmptyFrames) {
    Mp3WaveResult result = Mp3WaveResult::Failed;
    {
        FilePtr in(std::fopen(mp3Path, "rb"));
        FilePtr out(std::fopen(wavPath, "wb"));
        // When either file failed to open, result stays Failed.
        if (in && out) result = Wrap(in.get(), out.get(), clearEmptyFrames);
        // An error on close can lose buffered data, so it also counts as a failure.
        if (out && std::fclose(out.release()) != 0) result = Mp3WaveResult::Failed;
    }
    // An earlier sound's WAVE must never stand in for this one.
    if (result == Mp3WaveResult::Failed) std::remove(wavPath);
    // The frames are the caller's no longer, whatever became of them.
    (void)std::remove(mp3Path);
    return result;
}

}  // namespace tarq
