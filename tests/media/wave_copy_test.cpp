// The WAVE copy that both sound writers make for extraction: reported as written, or as failed
// with its cause and nothing of it left in the folder, when it cannot be begun or when a write
// fails half way (a file-size limit in a child process), by either output route; and staged
// samples that cannot be written, reported as such.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "media/avi_sound.h"
#include "media/pcm_sound.h"
#include "media_files.h"
#include "platform/atomic_output.h"
#include "platform/sound/avi_writer.h"

namespace tarq {
namespace {

using namespace tarq::testing;

constexpr size_t kFrames = 44100;  // 176,400 bytes of samples
constexpr rlimit kSmallFiles{65536, 65536};

class WaveCopyTest : public MediaFolderTest {
protected:
    using Writer = std::function<SoundWriteResult(std::FILE* out, const std::string& wav)>;

    Bytes Samples() const {
        Bytes pcm(kFrames * 4);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 13 % 251);
        return pcm;
    }
    // The decoded sound the extraction reads (and deletes); made before any limit is set.
    void WriteAvi() {
        const Bytes pcm = Samples();
        sound::AviWriter writer;
        ASSERT_TRUE(writer.Open(Path("extrwav.avi")) && writer.Write(pcm.data(), pcm.size()) && writer.Finish());
    }
    // The two writers, each on the same samples.
    std::vector<std::pair<const char*, Writer>> Writers() {
        const Bytes pcm = Samples();
        Writer avi = [this](std::FILE* out, const std::string& wav) {
            return ExtractAviSound(Path("extrwav.avi").c_str(), out, nullptr, wav.c_str());
        };
        Writer widened = [pcm](std::FILE* out, const std::string& wav) {
            Bytes body = {0x3F, 0, 0, 0, 0};  // 44 kHz 16-bit stereo, little-endian
            body.insert(body.end(), pcm.begin(), pcm.end());
            return WritePcmSound(body.data(), wav.c_str(), out, int32_t(body.size()));
        };
        return {{"ExtractAviSound", avi}, {"WritePcmSound", widened}};
    }
    std::string Folder() const { return Path("copies"); }
    std::string Copy() const { return Folder() + "/Media 1.wav"; }
};

TEST_F(WaveCopyTest, WrittenWholeWhenThereIsRoom) {
    ASSERT_TRUE(std::filesystem::create_directory(Folder()));
    for (const auto& [name, write] : Writers()) {
        SCOPED_TRACE(name);
        WriteAvi();
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        const SoundWriteResult r = write(out, Copy());
        std::fclose(out);
        EXPECT_EQ(r.frames, int32_t(kFrames));
        EXPECT_FALSE(r.outputFailed);
        EXPECT_EQ(r.copy.state, WaveCopyReport::State::Written) << r.copy.cause;
        EXPECT_EQ(ReadBytes(Copy()).size(), 44 + kFrames * 4);
        std::filesystem::remove(Copy());
    }
    // No path asked for, no copy.
    for (const auto& [name, write] : Writers()) {
        WriteAvi();
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(write(out, "").copy.state, WaveCopyReport::State::NotWanted) << name;
        std::fclose(out);
    }
}

TEST_F(WaveCopyTest, CopyThatCannotBeBegunIsReported) {
    // The folder is missing: the copy cannot be begun, the samples still reach the output.
    for (const auto& [name, write] : Writers()) {
        SCOPED_TRACE(name);
        WriteAvi();
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        const SoundWriteResult r = write(out, Copy());
        std::fclose(out);
        EXPECT_EQ(r.frames, int32_t(kFrames));
        EXPECT_FALSE(r.outputFailed);
        EXPECT_EQ(r.copy.state, WaveCopyReport::State::Failed);
        EXPECT_FALSE(r.copy.cause.empty());
        EXPECT_FALSE(Exists(Folder()));
    }
}

TEST_F(WaveCopyTest, SamplesThatCannotBeStagedAreReported) {
    // The staged samples go to a device that is always full: the sound must not reach the FLA short.
    for (const auto& [name, write] : Writers()) {
        SCOPED_TRACE(name);
        WriteAvi();
        std::FILE* out = std::fopen("/dev/full", "wb");
        ASSERT_NE(out, nullptr);
        const SoundWriteResult r = write(out, "");
        std::fclose(out);
        EXPECT_TRUE(r.outputFailed);
    }
}

TEST_F(WaveCopyTest, CopyThatFailsHalfWayIsReportedAndLeavesNoFile) {
    ASSERT_TRUE(std::filesystem::create_directory(Folder()));
    for (const auto& [name, write] : Writers()) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(name) + (unnamed ? ", unnamed file" : ", named temporary"));
            WriteAvi();
            EXPECT_EXIT(
                {
                    RefuseUnnamedOutputs(!unnamed);
                    std::signal(SIGXFSZ, SIG_IGN);
                    if (::setrlimit(RLIMIT_FSIZE, &kSmallFiles) != 0) std::_Exit(2);
                    // A device is no file the limit counts.
                    std::FILE* out = std::fopen("/dev/null", "wb");
                    if (!out) std::_Exit(3);
                    const SoundWriteResult r = write(out, Copy());
                    std::fclose(out);
                    const bool reported = r.copy.state == WaveCopyReport::State::Failed && !r.copy.cause.empty();
                    const bool nothingLeft = std::filesystem::is_empty(Folder());
                    std::fprintf(stderr, "reported %d (%s), nothing left %d, output failed %d\n", reported,
                                 r.copy.cause.c_str(), nothingLeft, r.outputFailed);
                    std::_Exit(reported && nothingLeft && !r.outputFailed ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "reported 1");
        }
    }
}

}  // namespace
}  // namespace tarq
