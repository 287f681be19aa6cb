/*
 * Tests the sound path from MP3 to samples. WrapMp3AsWave makes tmp.wav, DecodeSoundFile decodes
 * it into an AVI at WorkPath(kDecodedSoundAvi) in the work folder, and ExtractAviSound reads that
 * AVI into a sample file and an optional WAVE copy, deleting the AVI. The output length comes from
 * the WAVE's data size and average bytes per second; where the decoder yields fewer samples, the
 * rest is silence. Bad input must leave no AVI, including a stale one from an earlier run. Decoder
 * failures, forced through the Mp3Decoder test switches, must show exactly the expected message
 * box.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/ConverterDlg.h"
#include "media/avi_sound.h"
#include "media/mp3_wave.h"
#include "media/sound_decode.h"
#include "media_files.h"
#include "platform/sound/mp3_decoder.h"
#include "support/scripted_expect.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

using namespace tarq::testing;

class SoundPipelineTest : public MediaFolderTest {
protected:
    void SetUp() override {
        MediaFolderTest::SetUp();
        // The work folder must be set before WorkPath is used, so the AVI lands in the per-test
        // folder.
        dialog.m_szWorkFolder = dir_.string();
    }
    void TearDown() override {
        // The switches are process-wide, so they are cleared even when a test stops early;
        // otherwise later tests would decode with a forced failure.
        sound::Mp3Decoder::FailInitForTest(false);
        sound::Mp3Decoder::FailCreateForTest(false);
        MediaFolderTest::TearDown();
    }
    std::string Avi() const { return dialog.WorkPath(kDecodedSoundAvi); }
    void Decode() { dialog.DecodeSoundFile(Path("tmp.wav").c_str()); }
    // Extracts the AVI into a fresh sample file; its bytes, the result in *result.
    Bytes Extract(int32_t* result, const std::string& wav = "") {
        std::FILE* out = std::fopen(Path("extrSOU.tmp").c_str(), "wb+");
        EXPECT_NE(out, nullptr);
        *result = ExtractAviSound(Avi().c_str(), out, &dialog, wav.c_str()).frames;
        std::fclose(out);
        return ReadBytes(Path("extrSOU.tmp"));
    }
    std::string Probe(const std::string& path) {
        return RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 '" +
                          path + "'");
    }
    Bytes FfmpegPcm(const std::string& path) { return RunBytes("ffmpeg -v error -i '" + path + "' -f s16le -"); }
    void MakeTone() {
        int status = 0;
        RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 1 "
                   "-c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 '" + Path("tmp.mp3") + "'",
                   &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(WrapMp3AsWave(Path("tmp.mp3").c_str(), Path("tmp.wav").c_str(), true), Mp3WaveResult::Wrapped);
    }

    ExpectingPlatform platform;  // any box not expected fails the test
    CConverterDlg dialog{platform};
};

TEST_F(SoundPipelineTest, SilentFramesBecomeTheMeasuredLengthOfSilence) {
    Bytes mp3;
    for (int i = 0; i < 20; ++i) {
        // Each frame is a 4-byte header plus 100 zero bytes, 104 bytes in all, so 20 frames give
        // the 2080 data bytes below.
        mp3.insert(mp3.end(), {0xFF, 0xF3, 0x40, 0xC4});
        mp3.resize(mp3.size() + 100, 0);
    }
    WriteBytes(Path("tmp.mp3"), mp3);
    ASSERT_EQ(WrapMp3AsWave(Path("tmp.mp3").c_str(), Path("tmp.wav").c_str(), true), Mp3WaveResult::Wrapped);
    Decode();
    ASSERT_TRUE(Exists(Avi()));
    const std::string probe = Probe(Avi());
    EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    // 2080 bytes at 4000 bytes a second: 2080 x 44100 / 4000 = 22932 frames.
    EXPECT_EQ(Avi(), Path("extrwav.avi"));
    // 22932 stereo frames of 4 bytes each give 91728 zero bytes.
    EXPECT_EQ(FfmpegPcm(Avi()), Bytes(91728, 0));

    int32_t result = 0;
    const std::string wav = Path("Media 1.wav");
    EXPECT_EQ(Extract(&result, wav), Bytes(91728, 0));
    EXPECT_EQ(result, 22932);
    // Extraction deletes the AVI it read.
    EXPECT_FALSE(Exists(Avi()));
    const std::pair<const char*, const char*> soxi[] = {{"-r", "44100\n"}, {"-c", "2\n"}, {"-b", "16\n"}, {"-s", "22932\n"}};
    for (const auto& [option, expected] : soxi) EXPECT_EQ(RunCommand(std::string("soxi ") + option + " '" + wav + "'"), expected);
}

struct Tone {
    std::vector<int16_t> left, right;
};

// Splits interleaved little-endian stereo into two channels. A trailing partial frame is ignored.
Tone Channels(const Bytes& pcm) {
    Tone t;
    for (size_t i = 0; i + 4 <= pcm.size(); i += 4) {
        t.left.push_back(int16_t(Le16(pcm, i)));
        t.right.push_back(int16_t(Le16(pcm, i + 2)));
    }
    return t;
}

TEST_F(SoundPipelineTest, RealToneKeepsItsPitchAndTheMeasuredLength) {
    MakeTone();
    const Bytes wave = ReadBytes(Path("tmp.wav"));
    // Integer division floors the length, matching the frame count the pipeline produces.
    const uint64_t frames = uint64_t(Le32(wave, 54)) * 44100 / Le32(wave, 28);
    Decode();
    int32_t result = 0;
    const Bytes pcm = Extract(&result);
    ASSERT_EQ(pcm.size(), frames * 4);
    EXPECT_EQ(uint64_t(result), frames);
    const Tone tone = Channels(pcm);
    EXPECT_EQ(tone.left, tone.right);
    // 440 Hz crosses zero 880 times a second.
    const size_t from = tone.left.size() / 10, to = tone.left.size() * 9 / 10;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += (tone.left[i - 1] < 0) != (tone.left[i] < 0);
    const double perSecond = crossings * 44100.0 / double(to - from);
    // The tolerance is 5 percent of 880.
    EXPECT_NEAR(perSecond, 880.0, 44.0);

    // Half the average doubles the length; what the decoder has no samples for is silence.
    Bytes halved = wave;
    const uint32_t average = Le32(wave, 28) / 2;
    std::memcpy(halved.data() + 28, &average, 4);
    WriteBytes(Path("tmp.wav"), halved);
    Decode();
    const Bytes longer = Extract(&result);
    // With the average halved, the same data size stands for twice the time.
    const uint64_t longerFrames = uint64_t(Le32(wave, 54)) * 44100 / average;
    ASSERT_EQ(longer.size(), longerFrames * 4);
    EXPECT_EQ(Bytes(longer.begin(), longer.begin() + long(pcm.size())), pcm);
    // Beyond the last of the decoded frames (1152 output frames each) everything is zero.
    const size_t decodedBound = (pcm.size() / 4 + 2 * 1152) * 4;
    ASSERT_LT(decodedBound, longer.size());
    EXPECT_EQ(Bytes(longer.begin() + long(decodedBound), longer.end()), Bytes(longer.size() - decodedBound, 0));
}

TEST_F(SoundPipelineTest, UnusableInputLeavesNoAviAndNoBox) {
    MakeTone();
    const Bytes good = ReadBytes(Path("tmp.wav"));
    Bytes notRiff = good;
    notRiff[0] = 'X';
    Bytes pcmFormat = good;
    pcmFormat[20] = 1;
    Bytes zeroAverage = good;
    std::memset(zeroAverage.data() + 28, 0, 4);
    Bytes noData = good;
    std::memcpy(noData.data() + 50, "date", 4);
    // The variants are: first byte not 'R', format tag set to PCM, average 0, the data chunk
    // renamed, a header with no frames, and an empty file.
    const Bytes cases[] = {notRiff, pcmFormat, zeroAverage, noData, Bytes(good.begin(), good.begin() + 58), {}};
    for (const Bytes& input : cases) {
        WriteBytes(Path("tmp.wav"), input);
        // A stale AVI is written before each decode, so the check shows the decoder removed it
        // rather than never having made it.
        WriteBytes(Avi(), ReadBytes(Path("tmp.wav")));  // a stale file of an interrupted run
        Decode();
        EXPECT_FALSE(Exists(Avi()));
    }
    std::remove(Path("tmp.wav").c_str());
    Decode();
    EXPECT_FALSE(Exists(Avi()));
}

TEST_F(SoundPipelineTest, StaleAviNeverStandsInForAFailedSound) {
    MakeTone();
    Decode();
    ASSERT_TRUE(Exists(Avi()));
    WriteBytes(Path("tmp.wav"), {'R', 'I', 'F', 'F'});
    Decode();
    EXPECT_FALSE(Exists(Avi()));
    int32_t result = 0;
    // With the AVI gone, extraction writes nothing and reports kAviNotOpened.
    EXPECT_TRUE(Extract(&result).empty());
    EXPECT_EQ(result, kAviNotOpened);
}

TEST_F(SoundPipelineTest, DecoderFailuresShowTheirBox) {
    struct Case {
        bool failInit;
        const char* text;
    };
    // A forced init failure shows "Could not convert Sounddata"; a forced create failure shows
    // "Could not create timeline".
    for (const Case& c : {Case{true, "Could not convert Sounddata"}, Case{false, "Could not create timeline"}}) {
        SCOPED_TRACE(c.text);
        MakeTone();
        const size_t before = platform.Boxes().size();
        platform.ExpectBox("Error", c.text, BoxAnswer::Ok);
        sound::Mp3Decoder::FailInitForTest(c.failInit);
        sound::Mp3Decoder::FailCreateForTest(!c.failInit);
        Decode();
        // The switches are cleared before any assertion can end the case early, so the next
        // iteration starts with only its own switch set.
        sound::Mp3Decoder::FailInitForTest(false);
        sound::Mp3Decoder::FailCreateForTest(false);
        // Fails if the expected box was never shown; any other box already fails the test through
        // the platform.
        platform.VerifyAllUsed();
        ASSERT_EQ(platform.Boxes().size(), before + 1);
        EXPECT_EQ(platform.Boxes().back().icon, BoxIcon::Exclamation);
        EXPECT_EQ(platform.Boxes().back().buttons, BoxButtons::Ok);
        EXPECT_FALSE(Exists(Avi()));
    }
}

}  // namespace
}  // namespace tarq
