// The real program on the virtual display: a command-line conversion asks through the save
// chooser, proposing the movie's name beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "platform/registry/registry_store.h"
#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

using ProgramSaveChooserTest = WindowManagerTest;

// Return alone in either chooser takes the proposed name, which the log entry then names.
TEST_F(ProgramSaveChooserTest, SwitchShowsTheSaveChooserAndEnterTakesTheProposedName) {
    for (const std::string& mode : ChooserModes()) {
        SCOPED_TRACE(mode);
        const std::string folder = scratch.File("movies-" + mode), home = scratch.File("home-" + mode);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        WriteWholeFile(folder + "/fixture.swf", ReadWholeFile(TARQ_SOURCE_DIR "/samples/hello.swf"));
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
            return test::RunProcess({"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "-C", folder,
                                     "DISPLAY=" + display, std::string(FltkPlatform::kFileChooserVariable) + "=" +
                                     (mode == "fltk" ? "fltk" : ""),
                                     "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data", TARQ_TARQ_EXE, "/s",
                                     "fixture.swf"});
        });
        auto user = std::async(std::launch::async, [&] {
            const test::ProcessResult found = test::RunProcess({"timeout", "30", "env", "DISPLAY=" + display, "xdotool",
                                                                "search", "--sync", "--onlyvisible", "--limit", "1",
                                                                "--name", "^Save As$"});
            const std::string window = found.out.substr(0, found.out.find('\n'));
            if (window.empty()) return false;
            // Enter once the window manager has given the chooser the focus.
            const bool focused = test::WaitUntil([&] {
                test::RunUnchecked({"timeout", "10", "env", "DISPLAY=" + display, "xdotool", "windowactivate", "--sync",
                                    window});
                const std::string active =
                    test::RunProcess({"env", "DISPLAY=" + display, "xdotool", "getactivewindow"}).out;
                return active.substr(0, active.find('\n')) == window;
            });
            Xdotool({"key", "--window", window, "Return"});
            return focused;
        });
        const test::ProcessResult result = run.get();
        EXPECT_TRUE(user.get()) << "no chooser came, or it never had the focus: " << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(test::CompoundFileProblems(folder + "/fixture_.fla"), "");
        const std::string log = ReadWholeFile(home + "/VELDMARSH TARQ.log");
        EXPECT_NE(log.find("Task: Converting " + folder + "/fixture.swf to " + folder + "/fixture_.fla."),
                  std::string::npos)
            << log << result.err;
    }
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
    bool found = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        const test::ProcessResult search = test::RunProcess(
            {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name",
             "^VELDMARSH TARQ Error$"});
        if (search.exitCode != 0) break;
        found = true;
        const std::string window = search.out.substr(0, search.out.find('\n'));
        test::RunUnchecked({"xdotool", "key", "--window", window, "Return"});
        if (run.wait_for(std::chrono::seconds(5)) == std::future_status::ready) break;
    }
    const test::ProcessResult result = run.get();
    EXPECT_TRUE(found) << result.err;
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("The work folder " + home + " is not a folder."), std::string::npos) << result.err;
    EXPECT_EQ(ReadWholeFile(home), "a file");
    EXPECT_FALSE(PathExists(scratch.File("xdg-data")));
}

}  // namespace
}  // namespace tarq
