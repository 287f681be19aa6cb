// The real program's save chooser with the desktop's GTK libraries there and with them gone
// (hidden in a mount namespace of the run's own): it shows GTK's chooser where GTK loads and
// FLTK's own where it does not, and a name typed into either is saved where the chooser shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>

#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

// Binds an empty file over every GTK library of the machine, so that nothing run after it in
// this mount namespace can load one.
constexpr char kHideGtk[] =
    "for f in /usr/lib/*/libgtk-x11-2.0.so* /usr/lib/*/libgtk-3.so*; do "
    "[ -e \"$f\" ] && { mount --bind /dev/null \"$f\" || exit 97; }; done; exec \"$@\"";

using SaveChooserProgramTest = WindowManagerTest;

TEST_F(SaveChooserProgramTest, TheChooserThatShowsSavesATypedNameWhereItShows) {
    struct Case {
        const char* name;
        bool hideGtk;
        bool fltkChooser;  // which chooser must show
    };
    const Case cases[] = {{"GTK there", false, false}, {"GTK gone", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.hideGtk) {
            const ChooserMode desktop("desktop");
            if (!FltkPlatform::UsesDesktopChooser()) {
                ADD_FAILURE() << "GTK does not load here (scripts/setup.sh installs it)";
                continue;
            }
        } else if (test::RunProcess({"unshare", "-m", "sh", "-c", kHideGtk, "hide", "true"}).exitCode != 0) {
            GTEST_SKIP() << "this user cannot make a mount namespace to hide GTK in; the in-process tests run "
                            "FLTK's chooser by TARQ_FILE_CHOOSER=fltk";
        }
        const std::string folder = scratch.File(std::string("movies-") + (c.hideGtk ? "fltk" : "gtk"));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        WriteWholeFile(folder + "/intro.swf", ReadWholeFile(TARQ_SOURCE_DIR "/samples/hello.swf"));
        std::vector<std::string> command = {"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT",
                                            "-u", FltkPlatform::kFileChooserVariable, "-C", folder,
                                            "DISPLAY=" + display, "TARQ_HOME=" + scratch.File("home"),
                                            "XDG_DATA_HOME=" + scratch.File("xdg-data"), TARQ_TARQ_EXE, "/s",
                                            "intro.swf"};
        if (c.hideGtk) command.insert(command.begin(), {"unshare", "-m", "sh", "-c", kHideGtk, "hide"});
        auto run = std::async(std::launch::async, [command] { return test::RunProcess(command); });

        const test::ProcessResult search =
            test::RunProcess({"timeout", "30", "env", "DISPLAY=" + display, "xdotool", "search", "--sync",
                              "--onlyvisible", "--limit", "1", "--name", "^Save As$"});
        const std::string window = search.out.substr(0, search.out.find('\n'));
        ASSERT_FALSE(window.empty()) << "no chooser came: " << run.get().err;
        const std::string windowClass =
            test::RunProcess({"xprop", "-display", display, "-id", window, "WM_CLASS"}).out;
        EXPECT_EQ(windowClass.find("\"FLTK\"") != std::string::npos, c.fltkChooser) << windowClass;
        // Typed once the window manager has given the chooser the focus.
        ASSERT_TRUE(test::WaitUntil([&] {
            test::RunUnchecked({"timeout", "10", "env", "DISPLAY=" + display, "xdotool", "windowactivate", "--sync", window});
            const std::string active =
                test::RunProcess({"env", "DISPLAY=" + display, "xdotool", "getactivewindow"}).out;
            return active.substr(0, active.find('\n')) == window;
        }));
        Xdotool({"type", "--window", window, "--delay", "20", "mine.fla"});
        Xdotool({"key", "--window", window, "Return"});
        ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const test::ProcessResult result = run.get();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(test::CompoundFileProblems(folder + "/mine.fla"), "");
        EXPECT_FALSE(PathExists(folder + "/mine.fla.fla"));
        EXPECT_FALSE(PathExists(folder + "/intro_.fla"));
    }
}

}  // namespace
}  // namespace tarq
