// The real program on the virtual display: a command-line conversion asks through the save
// chooser, proposing the movie's name beside it.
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
#include "support/swf_builder.h"
#include "window_manager_fixture.h"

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

// The first window of the display with this exact name once it shows, or "" after 30 s.
std::string ShownWindow(const std::string& name) {
    const test::ProcessResult search = test::RunProcess(
        {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^" + name + "$"});
    return search.out.substr(0, search.out.find('\n'));
}

bool WindowShows(const std::string& name) {
    return !test::RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}).out.empty();
}

// `tarq /s` on the desktop, from the movie's folder, in the background, with the FLTK chooser
// (these tests are about what follows the chooser).
std::future<test::ProcessResult> StartSwitchRun(const ScratchFolder& scratch, const std::string& home) {
    return std::async(std::launch::async, [&scratch, home] {
        return test::RunProcess({"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "-C",
                                 scratch.Path(), std::string(FltkPlatform::kFileChooserVariable) + "=fltk",
                                 "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data",
                                 TARQ_TARQ_EXE, "/s", "fixture.swf"});
    });
}

// Return in the save chooser, taking the proposed name (again if the chooser was replaced
// while it settled); false when no chooser came up.
bool AcceptSaveChooser(std::future<test::ProcessResult>& run) {
    bool found = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        const std::string window = ShownWindow("Save As");
        if (window.empty()) break;
        found = true;
        test::RunUnchecked({"xdotool", "key", "--window", window, "Return"});
        if (test::RunProcess({"timeout", "5", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Save As$"})
                .exitCode != 0)
            break;
    }
    return found;
}

// A conversion started from the file manager that fails says so in a box naming the movie, after
// the small box that named the movie while it ran has gone; the run still ends with exit code 2.
TEST(ProgramOnTheDesktop, SwitchWhoseConversionFailsShowsABox) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    // An LZMA-compressed movie, which the converter refuses after the save dialog.
    ASSERT_TRUE(test::WriteFileBytes(scratch.File("fixture.swf"),
                                     {'Z', 'W', 'S', 13, 60, 0, 0, 0, 20, 0, 0, 0, 0x5D, 0, 0, 16, 0, 1, 2, 3, 4, 5, 6, 7}));
    auto run = StartSwitchRun(scratch, home);
    EXPECT_TRUE(AcceptSaveChooser(run));
    const std::string box = ShownWindow("VELDMARSH TARQ Error");
    EXPECT_FALSE(box.empty()) << "no box came up";
    EXPECT_FALSE(WindowShows("Converting fixture.swf")) << "the progress box stayed";
    if (!box.empty()) test::RunUnchecked({"xdotool", "key", "--window", box, "Return"});
    const test::ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("VELDMARSH TARQ: Conversion failed: its body is LZMA-compressed"), std::string::npos)
        << result.err;
    EXPECT_FALSE(PathExists(scratch.File("fixture_.fla")));
}

// While a switch run converts, a small box names the movie; the main window never shows. The
// conversion is held at a question (a static text without fonts asks for a dummy shape), so the
// box is seen while the conversion runs, and the run ends once the question is answered.
TEST(ProgramOnTheDesktop, SwitchConversionShowsAProgressBoxWhileItRuns) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    ASSERT_TRUE(test::WriteFileBytes(scratch.File("fixture.swf"), test::SwfBuilder()
                                                                      .Add(test::RawTag(11, {1, 0, 0, 0, 0, 0}))
                                                                      .Add(test::ShowFrameTag())
                                                                      .Add(test::EndTag())
                                                                      .Build()));
    auto run = StartSwitchRun(scratch, home);
    EXPECT_TRUE(AcceptSaveChooser(run));
    // The question's box and the progress box share the program's name in their titles; the
    // progress box is the one that names the movie.
    const std::string question = ShownWindow("VELDMARSH TARQ");
    EXPECT_FALSE(question.empty()) << "the conversion asked nothing";
    EXPECT_TRUE(WindowShows("Converting fixture.swf")) << "no progress box while the conversion runs";
    if (!question.empty()) test::RunUnchecked({"xdotool", "key", "--window", question, "Return"});
    const test::ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::CompoundFileProblems(scratch.File("fixture_.fla")), "");
    EXPECT_NE(result.err.find("VELDMARSH TARQ: FLA written: " + scratch.File("fixture_.fla")), std::string::npos)
        << result.err;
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
