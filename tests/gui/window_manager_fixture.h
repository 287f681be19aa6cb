// A display of the test's own with a real window manager: the fixture runs its own Xvfb and
// openbox, ends both by their process ids, and starts the program on that display.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "actionscript/token_shapes.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace tarq {

// Starts a program in the background through sh (no user text in the command) and returns its
// process id, or 0.
inline int StartInBackground(const std::string& command) {
    const test::ProcessResult started = test::RunProcess({"sh", "-c", command + " >/dev/null 2>&1 & echo $!"});
    return std::atoi(started.out.c_str());
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::RunProcess({"sh", "-c", "command -v Xvfb && command -v openbox && command -v xprop"}).exitCode != 0)
            GTEST_SKIP() << "needs Xvfb, openbox and xprop (scripts/setup.sh installs them)";
        const std::string displayFile = scratch.File("display");
        xvfb = StartInBackground("exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'" + displayFile + "'");
        ASSERT_GT(xvfb, 0);
        // Xvfb writes its display number once it takes connections.
        (void)test::WaitUntil([&] {
            const std::string number = ReadWholeFile(displayFile);
            if (!number.empty() && number.back() == '\n') display = Joined(":", number.substr(0, number.size() - 1));
            return !display.empty();
        });
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        wm = StartInBackground("exec env DISPLAY=" + display + " openbox");
        ASSERT_GT(wm, 0);
        // Ready once openbox has announced itself on the root window.
        const bool ready = test::WaitUntil([&] {
            return test::RunProcess({"xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find(
                       "window id") != std::string::npos;
        });
        ASSERT_TRUE(ready) << "openbox did not start";
    }
    void TearDown() override {
        if (wm > 0) ::kill(wm, SIGTERM);
        if (xvfb > 0) ::kill(xvfb, SIGTERM);
    }

    // The program, dumping each frame it paints (FindWindow waits for the first one).
    std::future<test::ProcessResult> StartTarq() {
        (void)::unlink(Dump().c_str());
        return std::async(std::launch::async, [this] {
            return test::RunProcess({"timeout", "60", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "DISPLAY=" + display,
                               "TARQ_HOME=" + scratch.File("home"), "XDG_DATA_HOME=" + scratch.File("xdg-data"),
                               "TARQ_DUMP_FRAME=" + Dump(), TARQ_TARQ_EXE});
        });
    }
    std::string Dump() { return scratch.File("frame.ppm"); }
    // The program's window once the window manager has it in its normal state and the program
    // has painted it; "" when it does not come up.
    std::string FindWindow() {
        const test::ProcessResult search = test::RunProcess({"timeout", "30", "env", "DISPLAY=" + display, "xdotool", "search",
                                                 "--sync", "--onlyvisible", "--limit", "1", "--name", "^VELDMARSH TARQ$"});
        const std::string window = search.out.substr(0, search.out.find('\n'));
        if (window.empty()) return window;
        const bool managed = test::WaitUntil([&] {
            return test::RunProcess({"xprop", "-display", display, "-id", window, "WM_STATE"}).out.find("Normal") !=
                       std::string::npos &&
                   PathExists(Dump());
        });
        return managed ? window : std::string();
    }
    // Top-level windows on the display: a pop-up menu adds one while it shows.
    int TopLevelWindows() {
        const std::string tree = test::RunProcess({"xwininfo", "-display", display, "-root", "-children"}).out;
        int count = 0;
        for (size_t at = tree.find("\n     0x"); at != std::string::npos; at = tree.find("\n     0x", at + 1)) ++count;
        return count;
    }
    bool IsAbove(const std::string& window) {
        const std::string state = test::RunProcess({"xprop", "-display", display, "-id", window, "_NET_WM_STATE"}).out;
        return state.find("_NET_WM_STATE_ABOVE") != std::string::npos;
    }
    // Whether the window is above, once the window manager has reached `expected` or 30 s have
    // passed: it applies a change when it gets to it, which on a loaded machine can take a while.
    bool AboveOthers(const std::string& window, bool expected) {
        bool above = false;
        (void)test::WaitUntil([&] { return (above = IsAbove(window)) == expected; }, std::chrono::seconds(30),
                              std::chrono::milliseconds(100));
        return above;
    }
    void Xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"env", "DISPLAY=" + display, "xdotool"});
        test::RunUnchecked(arguments);
    }
    // Opens the options pop-up and chooses "Stay on Top" (its ninth row); false when the pop-up
    // did not come or did not go. xdotool's move has reached the server when it returns, and the
    // server hands the program the move before the click that follows it.
    bool ChooseStayOnTop(const std::string& window) {
        const int before = TopLevelWindows();
        Xdotool({"mousemove", "--window", window, "50", "15"});
        Xdotool({"click", "1"});
        if (!test::WaitUntil([&] { return TopLevelWindows() == before + 1; })) return false;
        Xdotool({"mousemove", "--window", window, "60", "206"});
        Xdotool({"click", "1"});
        return test::WaitUntil([&] { return TopLevelWindows() == before; });
    }
    // Closes the program through the window manager's Alt+F4 once the window is active; its
    // exit code, or -2 when it did not end. A key sent to a window that nothing has clicked yet
    // can be lost, so it is sent again until the program ends or a minute has passed.
    int CloseWithAltF4(std::future<test::ProcessResult>& run, const std::string& window) {
        const bool ended = test::WaitUntil(
            [&] {
                test::RunUnchecked({"timeout", "10", "env", "DISPLAY=" + display, "xdotool", "windowactivate", "--sync", window});
                Xdotool({"key", "alt+F4"});
                return run.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(0));
        return ended ? run.get().exitCode : -2;
    }

    ScratchFolder scratch;
    int xvfb = 0;
    int wm = 0;
    std::string display;
};

}  // namespace tarq
