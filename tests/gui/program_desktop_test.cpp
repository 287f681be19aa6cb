// The real program on the virtual display: a command-line conversion asks through FLTK's
// save chooser, proposing the movie's name beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "platform/instance_lock.h"
#include "platform/registry/registry_store.h"
#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

// Presses Return in the box titled `title` once it shows, until the run ends; whether a box showed.
bool PressReturnInTheBox(std::future<test::ProcessResult>& run, const std::string& title) {
    bool found = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        const test::ProcessResult search = test::RunProcess(
            {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^" + title + "$"});
        if (search.exitCode != 0) break;
        found = true;
        const std::string window = search.out.substr(0, search.out.find('\n'));
        test::RunUnchecked({"xdotool", "key", "--window", window, "Return"});
        if (run.wait_for(std::chrono::seconds(5)) == std::future_status::ready) break;
    }
    return found;
}

TEST(ProgramOnTheDesktop, SwitchShowsTheSaveChooserAndEnterTakesTheProposedName) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    WriteWholeFile(scratch.File("fixture.swf"), ReadWholeFile(TARQ_SOURCE_DIR "/samples/hello.swf"));
    {
        // Append to the log file, so that the run's entry names the FLA it was given.
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        RegistryStore store(home + "/registry");
        RegKey key;
        ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key), RegStatus::Ok);
        ASSERT_EQ(store.SetStringValue(key, "", "11111111110110001?8661"), RegStatus::Ok);
    }
    // Bounded, so that a chooser the key never reaches fails the test instead of hanging it.
    auto run = std::async(std::launch::async, [&] {
        return test::RunProcess({"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "-C", scratch.Path(),
                                 "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data", TARQ_TARQ_EXE, "/s", "fixture.swf"});
    });
    // Enter closes the chooser on its press, so xdotool's release goes to a window that is gone
    // and it exits 1: whether the key worked shows only in the program ending. A chooser that
    // is replaced while it settles is found again and given the key again. The key goes to a
    // chooser that shows: one that is not mapped yet would not take it.
    bool found = false;
    std::string keyErrors;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        const test::ProcessResult search = test::RunProcess(
            {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^Save As$"});
        if (search.exitCode != 0) break;  // no chooser came up: the program's own output says why
        found = true;
        const std::string window = search.out.substr(0, search.out.find('\n'));
        keyErrors += test::RunProcess({"xdotool", "key", "--window", window, "Return"}).err;
        if (run.wait_for(std::chrono::seconds(5)) == std::future_status::ready) break;
    }
    const test::ProcessResult result = run.get();
    EXPECT_TRUE(found) << "exit " << result.exitCode << "\n" << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err << keyErrors;
    EXPECT_EQ(test::CompoundFileProblems(scratch.File("fixture_.fla")), "");
    const std::string log = ReadWholeFile(home + "/VELDMARSH TARQ.log");
    EXPECT_NE(log.find("Task: Converting " + scratch.File("fixture.swf") + " to " + scratch.File("fixture_.fla") + "."),
              std::string::npos)
        << log << result.err;
}

// An interactive start whose work folder is no folder: a box names the folder and the cause,
// Return closes it, and the program ends with exit code 2 having written nothing.
TEST(ProgramOnTheDesktop, WorkFolderThatIsNoFolderIsSaidInABoxAndEndsWithCodeTwo) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    WriteWholeFile(home, "a file");
    auto run = std::async(std::launch::async, [&] {
        return test::RunProcess({"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "TARQ_HOME=" + home,
                                 "XDG_DATA_HOME=" + scratch.File("xdg-data"), TARQ_TARQ_EXE});
    });
    const bool found = PressReturnInTheBox(run, "VELDMARSH TARQ Error");
    const test::ProcessResult result = run.get();
    EXPECT_TRUE(found) << result.err;
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("The work folder " + home + " is not a folder."), std::string::npos) << result.err;
    EXPECT_EQ(ReadWholeFile(home), "a file");
    EXPECT_FALSE(PathExists(scratch.File("xdg-data")));
}

// A movie opened while another instance runs (its lock held): a box says that one is running
// and names the movie, Return closes it, and the program ends with exit code 1.
TEST(ProgramOnTheDesktop, ASecondInstanceSaysInABoxThatAnotherRuns) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    InstanceLock running;
    ASSERT_EQ(running.Acquire(home + "/qob"), LockResult::Acquired);
    const std::string movie = scratch.File("another.swf");
    WriteWholeFile(movie, ReadWholeFile(TARQ_SOURCE_DIR "/samples/hello.swf"));
    auto run = std::async(std::launch::async, [&] {
        return test::RunProcess({"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "TARQ_HOME=" + home,
                                 "XDG_DATA_HOME=" + home + "/xdg-data", TARQ_TARQ_EXE, movie});
    });
    const bool found = PressReturnInTheBox(run, "VELDMARSH TARQ");
    const test::ProcessResult result = run.get();
    EXPECT_TRUE(found) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The X library may add its own lines.
    EXPECT_NE(result.err.find("VELDMARSH TARQ: Another instance of VELDMARSH TARQ is running for this user: " + movie +
                              " is not opened here. Drop it on that window, or open it there.\n"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(running.IsHeld());
}

}  // namespace
}  // namespace tarq
