/*
 * Tests WrapMp3AsWave, which turns an MP3 file into a WAVE file whose 58-byte header (RIFF, a
 * 30-byte fmt chunk of format 0x55 with a 12-byte extension, and a data chunk) is followed by the
 * frame bytes from the first accepted frame onward, deleting the MP3. Frames are built byte by
 * byte with Frame and Join, passed through Wrap, and the header is read back at fixed offsets by
 * Fields. Cases cover leading tags and junk, a trailing ID3v1 tag, clearing of empty frames,
 * hostile and truncated input, cleanup on failure, and a real encoded tone checked with ffprobe.
 * Mp3FrameSampleRate is checked against raw header bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/mp3_wave.h"
#include "media_files.h"

namespace tarq {
namespace {

using namespace tarq::testing;

// One Layer III frame: its header and a body of length - 4 bytes.
Bytes Frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t length, uint8_t fill = 0x5A) {
    // At least 4 bytes are allocated so the header stores stay in range. The resize then cuts to
    // length, so a length below 4 would also cut the header. With length 417 the frame holds 4
    // header bytes and 413 fill bytes.
    Bytes f(std::max<size_t>(length, 4), fill);
    f[0] = 0xFF;
    f[1] = b1;
    f[2] = b2;
    f[3] = b3;
    f.resize(length);
    return f;
}

// Concatenates the parts in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Field order matches the offsets read in Fields, so the brace initialisation there fills each
// field from its own offset.
struct WaveFields {
    uint32_t riffSize, fmtSize;
    uint16_t format, channels;
    uint32_t rate, average;
    uint16_t blockAlign, bits, extra, id;
    uint32_t flags;
    uint16_t blockSize, framesPerBlock, codecDelay;
    uint32_t dataSize;
};

// Offsets 36 to 48 hold the extension: size, id, flags, block size, frames per block and codec
// delay. "data" sits at 50 and its size at 54, so the frame bytes start at 58.
WaveFields Fields(const Bytes& w) {
    return {Le32(w, 4),  Le32(w, 16), Le16(w, 20), Le16(w, 22), Le32(w, 24), Le32(w, 28), Le16(w, 32), Le16(w, 34),
            Le16(w, 36), Le16(w, 38), Le32(w, 40), Le16(w, 44), Le16(w, 46), Le16(w, 48), Le32(w, 54)};
}

class Mp3WaveTest : public MediaFolderTest {
protected:
    // Every call reuses tmp.mp3 and tmp.wav, so each case overwrites the last. The MP3 must be
    // gone whatever the result. When no WAVE is written, the returned bytes are empty.
    Bytes Wrap(const Bytes& mp3, bool clear = true, Mp3WaveResult expected = Mp3WaveResult::Wrapped) {
        WriteBytes(Path("tmp.mp3"), mp3);
        EXPECT_EQ(WrapMp3AsWave(Path("tmp.mp3").c_str(), Path("tmp.wav").c_str(), clear), expected);
        EXPECT_FALSE(Exists(Path("tmp.mp3")));
        return ReadBytes(Path("tmp.wav"));
    }
};

// MPEG-1 44100 Hz mono 128 kbit/s (417 bytes), 160 kbit/s (522 bytes); MPEG-2 22050 Hz
// stereo 64 kbit/s with padding (209 bytes).
const Bytes kMono128 = Frame(0xFB, 0x90, 0xC0, 417);
// 144 x 128000 / 44100 = 417.9, floored to 417; 144 x 160000 / 44100 = 522.4, floored to 522.
const Bytes kMono160 = Frame(0xFB, 0xA0, 0xC0, 522);
// MPEG-2 halves the factor: 72 x 64000 / 22050 = 208.9, floored to 208, plus 1 padding byte gives
// 209.
const Bytes kStereo64Padded = Frame(0xF3, 0x82, 0x00, 209);

TEST_F(Mp3WaveTest, HeaderAndFramesFollowTheFirstFrame) {
    // The last size byte gives 20 tag bytes after the 10-byte tag header, so 30 bytes in all
    // precede the first frame.
    Bytes id3v2 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    id3v2.resize(30, 0x41);
    // An ID3v1 tag is 128 bytes starting with "TAG".
    Bytes tag = {'T', 'A', 'G'};
    tag.resize(128, 0x20);
    struct Case {
        const char* why;
        Bytes input;
        Bytes frames;  // what the data chunk must hold
        uint16_t channels;
        uint32_t rate, average, flags;
        uint16_t blockSize;
    };
    // The expected average is the bit rate over 8 (128000 / 8 = 16000). For two frames it is the
    // mean, (128 + 160) / 2 = 144 kbit/s, giving 18000. Flags are 1 for the padded frame and 2 for
    // unpadded ones, and the block size is the first frame's length.
    const Case cases[] = {
        {"mono MPEG-1", kMono128, kMono128, 1, 44100, 16000, 2, 417},
        {"stereo MPEG-2 with padding", kStereo64Padded, kStereo64Padded, 2, 22050, 8000, 1, 209},
        {"ID3v2 before the frame is skipped", Join({id3v2, kMono128, kMono128}), Join({kMono128, kMono128}), 1,
         44100, 16000, 2, 417},
        {"FF FF before the sync", Join({{0x00, 0xFF}, kMono128}), kMono128, 1, 44100, 16000, 2, 417},
        {"average over the frames", Join({kMono128, kMono160}), Join({kMono128, kMono160}), 1, 44100, 18000, 2, 417},
        {"ID3v1 tag left out", Join({kMono128, kMono160, tag}), Join({kMono128, kMono160}), 1, 44100, 18000, 2, 417},
        {"bit-rate index 0 cannot start", Join({Frame(0xFB, 0x00, 0xC0, 40), kMono128}), kMono128, 1, 44100, 16000, 2,
         417},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes wav = Wrap(c.input);
        // riffSize counts everything after its own 8 bytes: 58 - 8 + frames.
        ASSERT_EQ(wav.size(), 58 + c.frames.size());
        EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(std::memcmp(wav.data() + 50, "data", 4), 0);
        const WaveFields f = Fields(wav);
        EXPECT_EQ(f.riffSize, c.frames.size() + 50);
        EXPECT_EQ(f.dataSize, c.frames.size());
        EXPECT_EQ(f.fmtSize, 30u);
        EXPECT_EQ(f.format, 0x55);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.average, c.average);
        EXPECT_EQ(f.blockAlign, 1);
        EXPECT_EQ(f.bits, 0);
        EXPECT_EQ(f.extra, 12);
        EXPECT_EQ(f.id, 1);
        EXPECT_EQ(f.flags, c.flags);
        EXPECT_EQ(f.blockSize, c.blockSize);
        EXPECT_EQ(f.framesPerBlock, 1);
        // The codec delay is the same constant in every case.
        EXPECT_EQ(f.codecDelay, 1393);
        EXPECT_EQ(Bytes(wav.begin() + 58, wav.end()), c.frames);
    }
}

TEST_F(Mp3WaveTest, EmptyFramesAreClearedOnlyWhenAsked) {
    // All body bytes are zero except body bytes 0 and 1. With clearing on, those two bytes become
    // zero and the header is kept; with clearing off, the frame is copied unchanged.
    Bytes empty = Frame(0xFB, 0x90, 0xC0, 417, 0x00);
    empty[4] = 0x12, empty[5] = 0x34;
    Bytes cleared = empty;
    cleared[4] = cleared[5] = 0;
    const Bytes on = Wrap(Join({empty, kMono128}), true);
    EXPECT_EQ(Bytes(on.begin() + 58, on.end()), Join({cleared, kMono128}));
    const Bytes kept = Wrap(Join({empty, kMono128}), false);
    EXPECT_EQ(Bytes(kept.begin() + 58, kept.end()), Join({empty, kMono128}));
    // A frame with a non-zero byte among body bytes 3 to 5 is no empty frame.
    const Bytes full = Wrap(kMono128, true);
    EXPECT_EQ(Bytes(full.begin() + 58, full.end()), kMono128);
}

TEST_F(Mp3WaveTest, HostileInputEndsCleanly) {
    // First frame MPEG-2.5 at 8000 Hz; a later MPEG-1 header at 320 kbit/s then demands
    // 144 x 320000 / 8000 = 5760 bytes.
    const Bytes first = Frame(0xE3, 0x18, 0xC0, 72);
    const Bytes huge = Frame(0xFB, 0xE0, 0xC0, 5760, 0x33);
    struct Case {
        const char* why;
        Bytes input;
        size_t dataSize;  // 0: the WAVE stays empty
    };
    Bytes truncated = Join({kMono128, kMono128});
    // The second frame is cut to 100 bytes and is still kept: 417 + 100 = 517 data bytes.
    truncated.resize(417 + 100);
    const Case cases[] = {
        {"later header demanding 5760 bytes", Join({first, huge, first}), 72 + 5760 + 72},
        {"first frame with bit-rate index 0 only", Frame(0xFB, 0x00, 0xC0, 100), 0},
        {"truncated last frame", truncated, 517},
        {"no sync", Bytes(300, 0xFF), 0},
        {"3-byte input", {0xFF, 0xFB, 0x90}, 0},
        {"sync at the end", {0x00, 0xFF, 0xFB, 0x90, 0xC0}, 4},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A dataSize of 0 means the result must be NoFrames and no WAVE file may exist.
        const Bytes wav = Wrap(c.input, true, c.dataSize == 0 ? Mp3WaveResult::NoFrames : Mp3WaveResult::Wrapped);
        if (c.dataSize == 0) {
            EXPECT_TRUE(wav.empty());
            continue;
        }
        ASSERT_EQ(wav.size(), 58 + c.dataSize);
        EXPECT_EQ(Le32(wav, 54), c.dataSize);
        EXPECT_EQ(Le32(wav, 4), c.dataSize + 50);
        // The kept bytes always run to the end of the input, so the skipped prefix is input size
        // minus data size. For "sync at the end" that is 5 - 4 = 1 byte.
        const size_t sync = c.input.size() - c.dataSize;
        EXPECT_EQ(Bytes(wav.begin() + 58, wav.end()), Bytes(c.input.begin() + long(sync), c.input.end()));
    }
}

TEST_F(Mp3WaveTest, FailedFilesLeaveNoWave) {
    WriteBytes(Path("tmp.wav"), {1, 2, 3});  // an earlier sound's WAVE
    // The input MP3 is missing, so the call fails and the WAVE left from an earlier sound is
    // deleted.
    EXPECT_EQ(WrapMp3AsWave(Path("tmp.mp3").c_str(), Path("tmp.wav").c_str(), true), Mp3WaveResult::Failed);
    EXPECT_FALSE(Exists(Path("tmp.wav")));
    WriteBytes(Path("tmp.mp3"), kMono128);
    // The output folder does not exist, so the call fails, and the input MP3 is still removed.
    EXPECT_EQ(WrapMp3AsWave(Path("tmp.mp3").c_str(), Path("no/dir/tmp.wav").c_str(), true), Mp3WaveResult::Failed);
    EXPECT_FALSE(Exists(Path("tmp.mp3")));
}

// Without a Xing frame or an ID3v2 tag the encoded file is frames only, so the WAVE must be
// exactly the MP3 plus 58 header bytes.
TEST_F(Mp3WaveTest, IndependentReaderSeesTheWrappedTone) {
    int status = 0;
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 1 "
               "-c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 '" + Path("tmp.mp3") + "'",
               &status);
    ASSERT_EQ(status, 0);
    const size_t mp3Size = ReadBytes(Path("tmp.mp3")).size();
    ASSERT_EQ(WrapMp3AsWave(Path("tmp.mp3").c_str(), Path("tmp.wav").c_str(), true), Mp3WaveResult::Wrapped);
    const Bytes wav = ReadBytes(Path("tmp.wav"));
    ASSERT_EQ(wav.size(), mp3Size + 58);
    const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration "
                                         "-of default=nw=1 '" + Path("tmp.wav") + "'");
    EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=22050"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=1"), std::string::npos) << probe;
    const size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    const double duration = std::stod(probe.substr(at + 9));
    // The reported duration must equal the data size over the header's average bytes per second,
    // within a millisecond.
    EXPECT_NEAR(duration, double(Le32(wav, 54)) / Le32(wav, 28), 0.001) << probe;
}

// The rate a stream's clock takes from a block's first MP3 frame: the header's own, for the
// three MPEG versions of Layer III; nothing for what the wrapping would not take as a frame.
TEST(Mp3FrameSampleRate, ReadsTheRateOfALayer3Header) {
    struct Case {
        const char* name;
        uint8_t header[4];
        uint32_t rate;
    };
    // CRC and MPEG version do not change the result. Zero stands for every header the wrapping
    // would refuse: bit-rate index 0 or 15, Layer II, the reserved version and a missing sync.
    const Case cases[] = {
        {"MPEG-1, 44,100 Hz", {0xFF, 0xFB, 0x90, 0xC0}, 44100},
        {"MPEG-1, 32,000 Hz, no CRC bit", {0xFF, 0xFA, 0x98, 0xC0}, 32000},
        {"MPEG-2, 24,000 Hz", {0xFF, 0xF3, 0x54, 0xC0}, 24000},
        {"MPEG-2.5, 8,000 Hz", {0xFF, 0xE3, 0x28, 0xC4}, 8000},
        {"MPEG-2.5, 11,025 Hz", {0xFF, 0xE2, 0x20, 0xC4}, 11025},
        {"bit rate index 0", {0xFF, 0xFB, 0x00, 0xC0}, 0},
        {"bit rate index 15", {0xFF, 0xFB, 0xF0, 0xC0}, 0},
        {"Layer II", {0xFF, 0xFD, 0x90, 0xC0}, 0},
        {"the reserved version", {0xFF, 0xEB, 0x90, 0xC0}, 0},
        {"no sync", {0xFE, 0xFB, 0x90, 0xC0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Mp3FrameSampleRate(c.header), c.rate) << c.name;
}

}  // namespace
}  // namespace tarq
