/*
 * Checks ExtractAviSound end to end: each test builds an AVI in the media folder, through
 * sound::AviWriter from a generated pattern or with ffmpeg, extracts it into out.bin and compares
 * the appended bytes and the returned frame count with what went in. Given a usable wave path, the
 * same samples must also come out behind a 44-byte PCM wave header for 44100 Hz, two channels and
 * 16 bits. Every case that puts a file at the AVI path, opened or not, expects that file to be
 * gone afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "media/avi_sound.h"
#include "media_files.h"
#include "platform/sound/avi_writer.h"

namespace tarq {
namespace {

using namespace tarq::testing;

// Distinct bytes per frame, so a repeated or dropped chunk shows.
Bytes Pattern(size_t frames) {
    Bytes b(frames * 4);
    // Values step by 7 modulo 251, and the i / 4096 term shifts the whole sequence every 4096
    // bytes, so a run copied from the wrong place rarely matches by chance.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i * 7 + i / 4096) % 251);
    return b;
}

class AviSoundTest : public MediaFolderTest {
protected:
    void WriteAvi(const Bytes& pcm) {
        sound::AviWriter writer;
        ASSERT_TRUE(writer.Open(Avi()));
        // Pieces of odd sizes: the writer makes its own one-second chunks.
        for (size_t at = 0; at < pcm.size();) {
            // Piece sizes are multiples of 4 from 4000 to 4024, so each holds whole frames: at 0
            // gives 4000, then at 4000 (4000 % 7 = 3) gives 4012; the last piece is whatever
            // remains.
            const size_t n = std::min<size_t>(pcm.size() - at, 4 * 1000 + 4 * (at % 7));
            ASSERT_TRUE(writer.Write(pcm.data() + at, n));
            at += n;
        }
        ASSERT_TRUE(writer.Finish());
    }
    std::string Avi() const { return Path("extrwav.avi"); }
    // Extracts into out (already holding prefix); returns what was appended.
    Bytes Extract(int32_t* result, const std::string& wav = "", const Bytes& prefix = {}) {
        std::FILE* out = std::fopen(Path("out.bin").c_str(), "wb+");
        EXPECT_NE(out, nullptr);
        if (!prefix.empty()) std::fwrite(prefix.data(), 1, prefix.size(), out);
        *result = ExtractAviSound(Avi().c_str(), out, nullptr, wav.c_str()).frames;
        std::fclose(out);
        const Bytes all = ReadBytes(Path("out.bin"));
        // The min keeps the start inside the file should it hold less than the prefix; the result
        // is then empty.
        return Bytes(all.begin() + long(std::min(prefix.size(), all.size())), all.end());
    }
};

TEST_F(AviSoundTest, CopiesEverySampleOnceAndWritesTheWave) {
    struct Case {
        const char* why;
        size_t frames;
        Bytes prefix;
    };
    const Case cases[] = {
        {"one second", 44100, {}},
        {"a second and a half in one-second chunks", 66150, {}},
        {"a short sound", 3, {}},
        {"appended behind other data", 1000, Bytes(40, 0xEE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes pcm = Pattern(c.frames);
        WriteAvi(pcm);
        int32_t result = 0;
        const std::string wav = Path("Media 1.wav");
        // With the 40-byte prefix this checks that the sound is appended behind what out already
        // holds, not written over it.
        EXPECT_EQ(Extract(&result, wav, c.prefix), pcm);
        EXPECT_EQ(result, int32_t(c.frames));
        EXPECT_FALSE(Exists(Avi()));
        const Bytes w = ReadBytes(wav);
        ASSERT_EQ(w.size(), 44 + pcm.size());
        // Standard RIFF offsets: 4 holds the file size minus 8 (36 + data), 40 the data size, 20
        // format 1 for PCM, 22 channels, 24 sample rate, 28 bytes per second (44100 x 4), 32 bytes
        // per frame, 34 bits per sample.
        EXPECT_EQ(Le32(w, 4), 36 + pcm.size());
        EXPECT_EQ(Le32(w, 40), pcm.size());
        EXPECT_EQ(Le16(w, 20), 1);
        EXPECT_EQ(Le16(w, 22), 2);
        EXPECT_EQ(Le32(w, 24), 44100u);
        EXPECT_EQ(Le32(w, 28), 176400u);
        EXPECT_EQ(Le16(w, 32), 4);
        EXPECT_EQ(Le16(w, 34), 16);
        EXPECT_EQ(Bytes(w.begin() + 44, w.end()), pcm);
    }
}

TEST_F(AviSoundTest, ShortWavePathsWriteNoWave) {
    // None of these names may produce a wave file, yet the sound itself still comes out whole: 100
    // frames, 400 bytes.
    for (const char* wav : {"", "x", "abc"}) {
        WriteAvi(Pattern(100));
        int32_t result = 0;
        EXPECT_EQ(Extract(&result, wav).size(), 400u);
        EXPECT_EQ(result, 100);
        // The empty name is not checked, since it names no file.
        if (wav[0]) {
            EXPECT_FALSE(Exists(wav));
        }
    }
}

TEST_F(AviSoundTest, OneSecondMakesTheDocumentedSizes) {
    WriteAvi(Pattern(44100));
    int32_t result = 0;
    const Bytes pcm = Extract(&result, Path("w.wav"));
    // One second is 44100 frames x 4 bytes = 176400; the wave adds its 44-byte header (176444),
    // with a RIFF size of 176444 - 8 = 176436.
    EXPECT_EQ(pcm.size(), 176400u);
    EXPECT_EQ(result, 44100);
    const Bytes w = ReadBytes(Path("w.wav"));
    EXPECT_EQ(w.size(), 176444u);
    EXPECT_EQ(Le32(w, 4), 176436u);
    EXPECT_EQ(Le32(w, 40), 176400u);
}

TEST_F(AviSoundTest, TruncatedAviGivesTheWholeFramesItHolds) {
    const Bytes pcm = Pattern(44100 + 500);
    WriteAvi(pcm);
    Bytes avi = ReadBytes(Avi());
    // Header 200 bytes, chunk header 8, one second, next chunk header 8, then 1001 bytes.
    avi.resize(200 + 8 + 176400 + 8 + 1001);
    WriteBytes(Avi(), avi);
    int32_t result = 0;
    // The cut leaves 1001 bytes of the second chunk: 250 whole frames (1000 bytes) are kept and
    // the odd byte is dropped, giving 44100 + 250 frames.
    EXPECT_EQ(Extract(&result), Bytes(pcm.begin(), pcm.begin() + 176400 + 1000));
    EXPECT_EQ(result, 44100 + 250);
    EXPECT_FALSE(Exists(Avi()));
}

TEST_F(AviSoundTest, UnopenableAvisWriteNothing) {
    int status = 0;
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=300:sample_rate=22050:duration=0.2 -ac 2 "
               "-c:a pcm_s16le '" + Path("slow.avi") + "'",
               &status);
    ASSERT_EQ(status, 0);
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"22050 Hz PCM", ReadBytes(Path("slow.avi"))},
        {"no RIFF", Bytes(500, 0x41)},
        {"a WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteBytes(Avi(), c.file);
        int32_t result = 0;
        EXPECT_TRUE(Extract(&result, Path("w.wav")).empty());
        EXPECT_EQ(result, kAviNotOpened);
        EXPECT_FALSE(Exists(Avi()));
        EXPECT_FALSE(Exists(Path("w.wav")));
    }
    int32_t result = 0;
    EXPECT_TRUE(Extract(&result).empty());  // missing
    EXPECT_EQ(result, kAviNotOpened);

    // There but not to be opened (a link to nothing): deleted all the same.
    ASSERT_EQ(::symlink(Path("nowhere.avi").c_str(), Avi().c_str()), 0);
    EXPECT_TRUE(Extract(&result).empty());
    EXPECT_EQ(result, kAviNotOpened);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it to the missing target and fail even if
    // the link were still there.
    EXPECT_NE(::lstat(Avi().c_str(), &st), 0) << "the AVI was left behind";
}

TEST_F(AviSoundTest, ReadsAnAviOfAnotherWriter) {
    int status = 0;
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=500:sample_rate=44100:duration=1.3 -ac 2 "
               "-c:a pcm_s16le '" + Avi() + "'",
               &status);
    ASSERT_EQ(status, 0);
    const Bytes expected = RunBytes("ffmpeg -v error -i '" + Avi() + "' -f s16le -");
    // The sound runs past one second, so the extractor has to read beyond its first second of
    // data.
    ASSERT_GT(expected.size(), 176400u);
    int32_t result = 0;
    EXPECT_EQ(Extract(&result), expected);
    EXPECT_EQ(result, int32_t(expected.size() / 4));
}

}  // namespace
}  // namespace tarq
