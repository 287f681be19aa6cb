// Desktop tests under a window manager: a window manager on the shared display for a test of
// FLTK's windows in this process, keys sent to a window by its title, the chooser a test runs
// with, and a display of the test's own (its own Xvfb and openbox, ended by their process ids)
// on which the fixture starts the program.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "actionscript/token_shapes.h"
#include "platform/fltk/fltk_platform.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

extern char** environ;

namespace tarq {

// Starts a program in the background through sh (no user text in the command) and returns its
// process id, or 0.
inline int StartInBackground(const std::string& command) {
    const test::ProcessResult started = test::RunProcess({"sh", "-c", command + " >/dev/null 2>&1 & echo $!"});
    return std::atoi(started.out.c_str());
}

// A window manager on the display for the test's time, ended by its process id.
class WindowManagerOnDisplay {
public:
    WindowManagerOnDisplay() {
        char arg0[] = "openbox";
        char* argv[] = {arg0, nullptr};
        if (::posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~WindowManagerOnDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        (void)::waitpid(pid_, nullptr, 0);
    }
    WindowManagerOnDisplay(const WindowManagerOnDisplay&) = delete;
    WindowManagerOnDisplay& operator=(const WindowManagerOnDisplay&) = delete;

    // Whether a window manager (this one, or one that was there already) runs, within a minute.
    bool Running() const {
        return test::WaitUntil(
            [] {
                const std::string check = test::RunProcess({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out;
                const size_t id = check.find("# ");
                // The property outlives a window manager that ended; its window does not.
                return id != std::string::npos &&
                       test::RunProcess({"xprop", "-id", check.substr(id + 2, check.find_first_of(",\n", id) - id - 2),
                                         "_NET_WM_NAME"})
                               .exitCode == 0;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(50));
    }

    // Whether the window manager takes this process's windows. One that has just announced
    // itself can still lose a window shown then, which stays unmapped for good: a probe window
    // is shown again until the window manager has one.
    bool ManagesWindows() const {
        if (!Running()) return false;
        const auto managed = [] {
            Fl::check();
            const test::ProcessResult found = test::RunProcess(
                {"xdotool", "search", "--onlyvisible", "--limit", "1", "--name", "^tarq window manager probe$"});
            return found.exitCode == 0 &&
                   test::RunProcess({"xprop", "-id", found.out.substr(0, found.out.find('\n')), "WM_STATE"})
                           .out.find("Normal") != std::string::npos;
        };
        bool taken = false;
        for (int attempt = 0; attempt < 20 && !taken; ++attempt) {
            Fl_Window probe(40, 40, "tarq window manager probe");
            probe.show();
            taken = test::WaitUntil(managed, std::chrono::seconds(3), std::chrono::milliseconds(50));
            probe.hide();
            Fl::check();
        }
        return taken;
    }

private:
    pid_t pid_ = 0;
};


// Finds the window by its exact title (waiting for it), then sends the keys to it directly,
// so that tests running side by side on one display do not take each other's focus.
// With `ready`, the keys wait until the program has read what it needs of the window. Under a
// window manager (`focused`), they wait until it has given the window the focus (the desktop's
// chooser takes no key before) and then come through the keyboard, as a user's do: keys sent
// to a window pass by the desktop chooser's completion popup, which then takes a typed name
// apart. The desktop tests run one at a time, so no other test takes that focus.
inline std::future<test::ProcessResult> AnswerWindow(const std::string& title, std::vector<std::string> keys,
                                              const std::atomic<bool>* ready = nullptr, bool focused = false) {
    return std::async(std::launch::async, [title, keys, ready, focused] {
        test::ProcessResult found = test::RunProcess(
            {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^" + title + "$"});
        if (found.exitCode != 0) return found;
        if (ready) (void)test::WaitUntil([ready] { return ready->load(); }, std::chrono::seconds(60),
                                         std::chrono::milliseconds(10));
        const std::string window = found.out.substr(0, found.out.find('\n'));
        if (focused && !test::WaitUntil([&] {
                const std::string active = test::RunProcess({"xdotool", "getactivewindow"}).out;
                return active.substr(0, active.find('\n')) == window;
            })) {
            found.exitCode = 2;
            found.err = "the window never had the focus";
            return found;
        }
        test::ProcessResult last = found;
        const std::vector<std::string> to =
            focused ? std::vector<std::string>{} : std::vector<std::string>{"--window", window};
        const auto xdotool = [&to](const std::string& command, std::vector<std::string> rest) {
            std::vector<std::string> args = {"xdotool", command};
            args.insert(args.end(), to.begin(), to.end());
            args.insert(args.end(), rest.begin(), rest.end());
            return test::RunProcess(args);
        };
        for (const std::string& key : keys) {
            if (key == "clear") {
                last = xdotool("key", {"--delay", "5", "--repeat", "300", "BackSpace"});
            } else if (key.rfind("type:", 0) == 0) {
                last = xdotool("type", {"--delay", "20", key.substr(5)});
            } else {
                last = xdotool("key", {"--delay", "50", key});
            }
            if (last.exitCode != 0) break;
        }
        // On a loaded machine GTK's chooser now and then misses a Return that comes while it is
        // still busy with the name (its list's search takes it): while the window still shows and
        // has the focus, Return is pressed again, as a user would. It cannot make a wrong name
        // right.
        if (focused && !keys.empty() && keys.back() == "Return") {
            const auto stillShown = [&window] {
                const std::string active = test::RunProcess({"xdotool", "getactivewindow"}).out;
                return active.substr(0, active.find('\n')) == window;
            };
            for (int again = 0; again < 3; ++again) {
                if (!test::WaitUntil(stillShown, std::chrono::seconds(1), std::chrono::milliseconds(50)) ||
                    test::WaitUntil([&] { return !stillShown(); }, std::chrono::seconds(4)))
                    break;
                last = test::RunProcess({"xdotool", "key", "Return"});
            }
        }
        return last;
    });
}

// A window's position and size as xdotool gives them, on the shared display or on `display`;
// a position of -1 while it has none.
struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

inline Geometry WindowGeometry(const std::string& window, const std::string& display = "") {
    std::vector<std::string> command = {"timeout", "10", "xdotool", "getwindowgeometry", "--shell", window};
    if (!display.empty()) command.insert(command.begin() + 2, {"env", "DISPLAY=" + display});
    const test::ProcessResult shell = test::RunProcess(command);
    Geometry g;
    for (size_t at = 0; at < shell.out.size();) {
        const size_t end = shell.out.find('\n', at);
        const std::string line = shell.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? shell.out.size() : end + 1;
        if (line.rfind("X=", 0) == 0) g.x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) g.y = std::atoi(line.c_str() + 2);
        if (line.rfind("WIDTH=", 0) == 0) g.width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) g.height = std::atoi(line.c_str() + 7);
    }
    return g;
}

// Runs the dialogs with FLTK's own chooser ("fltk") or the desktop's ("desktop") for its
// lifetime.
class ChooserMode {
public:
    explicit ChooserMode(const std::string& mode) {
        if (mode == "fltk") ::setenv(FltkPlatform::kFileChooserVariable, "fltk", 1);
        else ::unsetenv(FltkPlatform::kFileChooserVariable);
    }
    ~ChooserMode() { ::unsetenv(FltkPlatform::kFileChooserVariable); }
    ChooserMode(const ChooserMode&) = delete;
    ChooserMode& operator=(const ChooserMode&) = delete;
};

// The choosers this machine can show: FLTK's always, the desktop's where GTK loads.
inline std::vector<std::string> ChooserModes() {
    std::vector<std::string> modes{"fltk"};
    const ChooserMode desktop("desktop");
    if (FltkPlatform::UsesDesktopChooser()) modes.push_back("desktop");
    else ADD_FAILURE() << "GTK does not load here: the desktop's chooser is not tested (scripts/setup.sh installs it)";
    return modes;
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::RunProcess({"sh", "-c", "command -v Xvfb && command -v openbox && command -v xprop"}).exitCode != 0)
            GTEST_SKIP() << "needs Xvfb, openbox and xprop (scripts/setup.sh installs them)";
        const std::string displayFile = scratch.File("display");
        xvfb = StartInBackground("exec Xvfb -displayfd 3 -screen 0 " + Screen() + " -nolisten tcp 3>'" + displayFile + "'");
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
    // The display's screen, as Xvfb takes it.
    virtual std::string Screen() const { return "1024x768x24"; }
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
