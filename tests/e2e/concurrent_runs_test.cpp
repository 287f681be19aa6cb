// The real program twice at once for one user, with the instance lock made impossible (a folder
// in its place), so that neither waits for the other: two conversions, and Protect beside a
// conversion. Each output equals what the same run writes alone, round after round, and no run
// folder is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "platform/run_folder.h"
#include "support/process_runner.h"
#include "support/red_square.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

constexpr int kRounds = 20;
// Movies whose conversion takes a few hundred milliseconds in the plain build, so that two runs
// overlap; the sanitizers' build is slower by itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint16_t kPictureSide = 160;
constexpr size_t kSoundBytes = 2u << 20;
#else
constexpr uint16_t kPictureSide = 320;
constexpr size_t kSoundBytes = 6u << 20;
#endif
constexpr int kProtectMenuCommand = 32793;

// Incompressible bytes of their own for each seed.
test::Bytes SeededNoise(uint32_t seed, size_t size) {
    std::mt19937 random(seed);
    test::Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

test::Bytes ZlibOf(const test::Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    test::Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1), Z_OK);
    out.resize(size);
    return out;
}

void PutLe16(test::Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A movie whose conversion goes through many of the fixed work-file names: the movie's copy (or
// its inflated form), the pixel pictures' scratch files, a sprite's page and a sound's samples.
test::Bytes BusyMovie(uint32_t seed, bool compressed) {
    constexpr uint16_t kSide = kPictureSide;
    constexpr int kPictures = 5;
    test::SwfBuilder b;
    b.Compressed(compressed).Add(test::SetBackgroundColorTag(uint8_t(seed), 255, 255)).Add(test::RedSquareTag(1));
    for (int i = 0; i < kPictures; ++i) {
        test::Bytes body;
        PutLe16(body, 10 + i);
        body.push_back(5);
        PutLe16(body, kSide);
        PutLe16(body, kSide);
        const test::Bytes pixels = ZlibOf(SeededNoise(seed * 100 + i, size_t(kSide) * kSide * 4));
        body.insert(body.end(), pixels.begin(), pixels.end());
        b.Add(test::RawTag(36, body, true));
    }
    test::PlaceObject2 inSprite;
    inSprite.characterId = 1;
    b.Add(test::DefineSpriteTag(2, 2, {test::PlaceObject2Tag(inSprite), test::ShowFrameTag(), test::ShowFrameTag(),
                                      test::EndTag()}));
    test::PlaceObject2 sprite;
    sprite.characterId = 2;
    b.Add(test::PlaceObject2Tag(sprite));
    // 16-bit stereo PCM at 44 kHz, stored as it stands.
    test::Bytes sound = {3, 0, 0x3F};
    const uint32_t samples = static_cast<uint32_t>(kSoundBytes / 4);
    for (int i = 0; i < 4; ++i) sound.push_back(static_cast<uint8_t>(samples >> (8 * i)));
    const test::Bytes noise = SeededNoise(seed, kSoundBytes);
    sound.insert(sound.end(), noise.begin(), noise.end());
    b.Add(test::RawTag(14, sound, true));
    return b.Add(test::ShowFrameTag()).Add(test::EndTag()).Build();
}

// One run of the program: a conversion of `movie` from the command line, or Protect from the menu.
struct Task {
    std::string name;
    std::string movie;
    std::string output;
    bool protect = false;
};

class ConcurrentRunsTest : public ::testing::Test {
protected:
    ConcurrentRunsTest() : home(scratch.File("home")) { ::mkdir(home.c_str(), 0700); }

    test::ProcessResult RunTask(const Task& t) {
        const std::string answers = scratch.File(t.name + ".answers");
        WriteWholeFile(answers, t.protect ? "command " + std::to_string(kProtectMenuCommand) + "\nopen " + t.movie +
                                                "\nsave " + t.output + "\n"
                                          : "save " + t.output + "\n");
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "DISPLAY",
                                         "TARQ_HOME=" + home,
                                         "XDG_DATA_HOME=" + home + "/xdg-data",
                                         "TARQ_SCRIPT=" + answers,
                                         "TARQ_TRANSCRIPT=" + scratch.File(t.name + ".transcript"),
                                         TARQ_TARQ_EXE};
        if (!t.protect) argv.insert(argv.end(), {"/s", t.movie});
        return test::RunProcess(argv, std::chrono::minutes(3));
    }

    std::vector<std::string> RunFoldersLeft() const {
        std::vector<std::string> names = FolderNamesIn(home);
        std::erase_if(names, [](const std::string& name) { return name.rfind(kRunFolderPrefix, 0) != 0; });
        return names;
    }

    // Each task alone gives its reference; then both at once, round after round, must give the
    // same bytes each.
    void ExpectTheSameOutputsSideBySide(const Task& first, const Task& second) {
        std::string reference[2];
        const Task* tasks[2] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            const test::ProcessResult alone = RunTask(*tasks[i]);
            ASSERT_EQ(alone.exitCode, 0) << tasks[i]->name << ": " << alone.err;
            reference[i] = ReadWholeFile(tasks[i]->output);
            ASSERT_GT(reference[i].size(), 1000u) << tasks[i]->name;
        }
        // No start can take the lock from now on: each run goes on beside the other. (A run from
        // the command line leaves its lock file behind.)
        ::unlink((home + "/qob").c_str());
        ASSERT_EQ(::mkdir((home + "/qob").c_str(), 0700), 0);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            for (const Task* t : tasks) ::unlink(t->output.c_str());
            auto a = std::async(std::launch::async, [&] { return RunTask(first); });
            auto b = std::async(std::launch::async, [&] { return RunTask(second); });
            const test::ProcessResult results[2] = {a.get(), b.get()};
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(results[i].exitCode, 0) << tasks[i]->name << ": " << results[i].err;
                EXPECT_NE(results[i].err.find("The instance lock cannot be taken"), std::string::npos)
                    << tasks[i]->name << ": " << results[i].err;
                const std::string written = ReadWholeFile(tasks[i]->output);
                EXPECT_TRUE(written == reference[i])
                    << tasks[i]->name << ": " << written.size() << " bytes, alone " << reference[i].size();
            }
            EXPECT_EQ(RunFoldersLeft(), std::vector<std::string>{});
        }
    }

    ScratchFolder scratch;
    std::string home;
};

TEST_F(ConcurrentRunsTest, TwoConversionsAtOnceEachWriteTheirOwnMovie) {
    const std::string a = scratch.File("a.swf"), b = scratch.File("b.swf");
    ASSERT_TRUE(test::WriteFileBytes(a, BusyMovie(1, false)));
    ASSERT_TRUE(test::WriteFileBytes(b, BusyMovie(2, false)));
    ExpectTheSameOutputsSideBySide({"a", a, scratch.File("a.fla")}, {"b", b, scratch.File("b.fla")});
}

TEST_F(ConcurrentRunsTest, ProtectBesideAConversionEachWriteTheirOwn) {
    // Both compressed: each inflates its movie into the work folder.
    const std::string converted = scratch.File("converted.swf"), protectedMovie = scratch.File("protect.swf");
    ASSERT_TRUE(test::WriteFileBytes(converted, BusyMovie(3, true)));
    ASSERT_TRUE(test::WriteFileBytes(protectedMovie, BusyMovie(4, true)));
    ExpectTheSameOutputsSideBySide({"conversion", converted, scratch.File("converted.fla")},
                                   {"protect", protectedMovie, scratch.File("protected.swf"), true});
}

}  // namespace
}  // namespace tarq
