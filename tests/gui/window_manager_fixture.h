// A display of the test's own with a real window manager: the fixture runs its own Xvfb and
// openbox, ends both by their process ids, and starts the program on that display.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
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
        for (int i = 0; i < 100 && display.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string number = ReadWholeFile(displayFile);
            if (!number.empty() && number.back() == '\n') display = Joined(":", number.substr(0, number.size() - 1));
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        wm = StartInBackground("exec env DISPLAY=" + display + " openbox");
        ASSERT_GT(wm, 0);
        // Ready once openbox has announced itself on the root window.
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ready = test::RunProcess({"xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
                    std::string::npos;
        }
        ASSERT_TRUE(ready) << "openbox did not start";
    }
    void TearDown() override {
        if (wm > 0) ::kill(wm, SIGTERM);
        if (xvfb > 0) ::kill(xvfb, SIGTERM);
    }

    std::future<test::ProcessResult> StartTarq() {
        return std::async(std::launch::async, [this] {
            return test::RunProcess({"timeout", "60", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "DISPLAY=" + display,
                               "TARQ_HOME=" + scratch.File("home"), "XDG_DATA_HOME=" + scratch.File("xdg-data"),
                               TARQ_TARQ_EXE});
        });
    }
    std::string FindWindow() {
        const test::ProcessResult search = test::RunProcess({"timeout", "30", "env", "DISPLAY=" + display, "xdotool", "search",
                                                 "--sync", "--onlyvisible", "--limit", "1", "--name", "^VELDMARSH TARQ$"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return search.out.substr(0, search.out.find('\n'));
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
    // Opens the options pop-up and chooses "Stay on Top" (its ninth row).
    void ChooseStayOnTop(const std::string& window) {
        Xdotool({"mousemove", "--window", window, "50", "15"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdotool({"click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Xdotool({"mousemove", "--window", window, "60", "206"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdotool({"click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }

    ScratchFolder scratch;
    int xvfb = 0;
    int wm = 0;
    std::string display;
};

}  // namespace tarq
