/*
 * Tests CConverterDlg::WritePcmSound, which turns a sound body (a format byte, four further header
 * bytes, then samples) into 44.1 kHz 16-bit little-endian stereo written to an open file. It can
 * also write a WAVE copy, and it reports the number of stereo frames written. Widen runs the
 * writer on a fresh file in the test folder and reads the bytes back; Sound and Times build inputs
 * and expected outputs. Cases check rate repetition, 8-bit to signed conversion, mono duplication,
 * dropped partial frames, short lengths, agreement with ffmpeg's u8 to s16le conversion, and a
 * WAVE copy checked with soxi.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/ConverterDlg.h"
#include "media/pcm_sound.h"
#include "media_files.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace tarq {
namespace {

using namespace tarq::testing;

class PcmSoundTest : public MediaFolderTest {
protected:
    // Runs WritePcmSound on a fresh sample file; the bytes it holds afterwards.
    Bytes Widen(const Bytes& sound, int32_t* result, const std::string& wav = "", int32_t length = -1) {
        // "wb+" truncates the file, so bytes from an earlier case cannot show up in this one.
        std::FILE* out = std::fopen(Path("extrSOU.tmp").c_str(), "wb+");
        EXPECT_NE(out, nullptr);
        *result = dialog.WritePcmSound(sound.data(), wav.c_str(), out, length < 0 ? int32_t(sound.size()) : length).frames;
        std::fclose(out);
        return ReadBytes(Path("extrSOU.tmp"));
    }
    // Only the format byte is set; the other four header bytes stay zero.
    static Bytes Sound(uint8_t format, const Bytes& samples) {
        Bytes b(5 + samples.size(), 0);
        b[0] = format;
        std::copy(samples.begin(), samples.end(), b.begin() + 5);
        return b;
    }
    static Bytes Times(const Bytes& frame, int n) {
        Bytes b;
        for (int i = 0; i < n; ++i) b.insert(b.end(), frame.begin(), frame.end());
        return b;
    }

    ScriptedPlatform platform;
    CConverterDlg dialog{platform};
};

TEST_F(PcmSoundTest, WidensEveryRateSizeAndChannelCount) {
    // Format byte: SoundFormat 0 or 3 in the high nibble, rate bits 3-2, 16-bit bit 1, stereo bit 0.
    struct Case {
        const char* why;
        uint8_t format;
        Bytes samples;
        Bytes expected;
    };
    // Lower rates repeat each frame 44100 / rate times: 8 at 5.5 kHz, 4 at 11 kHz, 2 at 22 kHz. An
    // 8-bit sample becomes (s - 128) << 8, so 0x40 gives -16384 (00 C0), 0x10 gives 90 00...
    // stored as 00 90, and 0x80 gives silence. Mono samples are written to both channels.
    const Case cases[] = {
        {"5.5 kHz 8-bit mono", 0x00, {0x40}, Times({0x00, 0xC0, 0x00, 0xC0}, 8)},
        {"11 kHz 8-bit stereo", 0x05, {0x10, 0xF0}, Times({0x00, 0x90, 0x00, 0x70}, 4)},
        {"22 kHz 16-bit stereo", 0x0B, {0x34, 0x12, 0x78, 0x56}, Times({0x34, 0x12, 0x78, 0x56}, 2)},
        {"22 kHz 16-bit mono", 0x0A, {0x34, 0x12}, Times({0x34, 0x12, 0x34, 0x12}, 2)},
        {"44 kHz 8-bit mono silence", 0x0C, {0x80}, {0, 0, 0, 0}},
        {"44 kHz 16-bit stereo as it stands", 0x3F, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"little-endian format 3, 16-bit mono", 0x3E, {0xCD, 0xAB}, {0xCD, 0xAB, 0xCD, 0xAB}},
        {"incomplete last 16-bit stereo frame dropped", 0x0F, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4}},
        {"incomplete last frame at 11 kHz dropped", 0x07, {1, 2, 3, 4, 5}, Times({1, 2, 3, 4}, 4)},
        {"odd 8-bit stereo byte dropped", 0x0D, {0x80, 0x80, 0x00}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t result = 0;
        EXPECT_EQ(Widen(Sound(c.format, c.samples), &result), c.expected);
        EXPECT_EQ(result, int32_t(c.expected.size() / 4));
    }
}

TEST_F(PcmSoundTest, ShortInputGivesNoSamples) {
    const Bytes sound = Sound(0x0C, {0x80, 0x80});
    // The length includes the 5 header bytes, so lengths up to 5 leave no sample to convert.
    for (int32_t length = 0; length <= 5; ++length) {
        int32_t result = 1;
        EXPECT_TRUE(Widen(sound, &result, "", length).empty()) << length;
        EXPECT_EQ(result, 0);
    }
    int32_t result = 1;
    EXPECT_TRUE(Widen(Sound(0x0F, {1, 2, 3}), &result).empty());  // less than one frame
}

TEST_F(PcmSoundTest, EightBitSoundEqualsAnIndependentConversion) {
    // 44100 / 4 * 2 = 22050 bytes, a quarter second of 8-bit stereo.
    Bytes samples(44100 / 4 * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 13 + i / 7);
    WriteBytes(Path("in.raw"), samples);
    const Bytes expected =
        RunBytes("ffmpeg -v error -f u8 -ar 44100 -ac 2 -i '" + Path("in.raw") + "' -f s16le -");
    ASSERT_EQ(expected.size(), samples.size() * 2);
    int32_t result = 0;
    EXPECT_EQ(Widen(Sound(0x0D, samples), &result), expected);
}

TEST_F(PcmSoundTest, WaveCopyHoldsTheSameSamples) {
    const std::string wav = Path("Media 2.wav");
    // 0x0F is 5.5 kHz 16-bit stereo; 0x06 is 11 kHz 16-bit mono. Each drops the odd 4001st byte.
    // The space in the file name checks that the shell command quotes the path.
    for (uint8_t format : {uint8_t(0x0F), uint8_t(0x06)}) {
        Bytes samples(4001);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i % 253);
        int32_t result = 0;
        const Bytes out = Widen(Sound(format, samples), &result, wav);
        const Bytes w = ReadBytes(wav);
        // The copy is a 44-byte header followed by exactly the bytes written to the sample file.
        // The data size is at offset 40, and the RIFF size at offset 4 is data + 36.
        ASSERT_EQ(w.size(), out.size() + 44);
        EXPECT_EQ(Bytes(w.begin() + 44, w.end()), out);
        EXPECT_EQ(Le32(w, 40), out.size());
        EXPECT_EQ(Le32(w, 4), out.size() + 36);
        const std::pair<const char*, std::string> soxi[] = {
            {"-r", "44100\n"}, {"-c", "2\n"}, {"-b", "16\n"}, {"-s", std::to_string(out.size() / 4) + "\n"}};
        for (const auto& [option, expected] : soxi)
            EXPECT_EQ(RunCommand(std::string("soxi ") + option + " '" + wav + "'"), expected);
    }
    int32_t result = 0;
    // A bare relative name must leave no file of that name in the working directory.
    Widen(Sound(0x0F, {1, 2, 3, 4}), &result, "abc");
    EXPECT_FALSE(Exists("abc"));
}

}  // namespace
}  // namespace tarq
