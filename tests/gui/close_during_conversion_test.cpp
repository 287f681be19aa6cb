// Closing the real window while a conversion runs: Escape and the window manager's Alt+F4 are
// answered at once by a line on the window, and the window closes when the conversion ends.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "app/ConverterDlg.h"
#include "platform/fltk/fltk_platform.h"
#include "support/process_runner.h"
#include "support/wait_until.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

constexpr char kCloseLine[] = "The window will close when the conversion ends.";

// The program's window on the screen as xwd sees it; empty while it does not show.
std::string ShownWindow(const std::string& window) {
    return test::RunProcess({"timeout", "20", "sh", "-c", "xwd -silent -id " + window + " | xwdtopnm 2>/dev/null"}).out;
}

struct CloseRun {
    CConverterDlg* dlg;
    std::string key;  // what the user presses while the conversion runs
    bool keySent = false;
    bool lineWhileConverting = false;
    bool endedWhileConverting = true;
    bool shownWhileConverting = false;
    int linesSaid = 0;
};

// A conversion as the convert command runs it (the task, the flag, the window disabled), whose
// driver pumps until the close is answered or a minute has passed.
void ConvertWhileTheUserCloses(void* data) {
    auto* run = static_cast<CloseRun*>(data);
    CConverterDlg& dlg = *run->dlg;
    const test::ProcessResult found = test::RunProcess(
        {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^VELDMARSH TARQ$"});
    const std::string window = found.out.substr(0, found.out.find('\n'));
    {
        TaskScope task(dlg);
        dlg.m_bConverting = 1;
        dlg.m_platform.EnableWindow(false);
        const std::string before = ShownWindow(window);
        auto user = std::async(std::launch::async, [&] {
            if (window.empty()) return false;
            if (run->key == "alt+F4") {
                // The window manager's key: pressed on the active window, as a user does.
                test::RunUnchecked({"timeout", "10", "xdotool", "windowactivate", "--sync", window});
                return test::RunProcess({"xdotool", "key", "alt+F4"}).exitCode == 0;
            }
            return test::RunProcess({"xdotool", "key", "--window", window, run->key}).exitCode == 0;
        });
        const auto driverPumps = [&] {
            dlg.PumpMessages();
            dlg.m_platform.Sleep(5);
        };
        run->lineWhileConverting = test::WaitUntil(
            [&] {
                driverPumps();
                return dlg.m_strLogText.find(kCloseLine) != std::string::npos;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(0));
        run->keySent = user.get();
        run->endedWhileConverting = dlg.DialogEnded();
        // The window shows the line while the conversion still runs.
        run->shownWhileConverting = test::WaitUntil(
            [&] {
                driverPumps();
                const std::string now = ShownWindow(window);
                return !now.empty() && now != before;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(0));
        // A second close is not said again.
        dlg.OnPlatformClose();
        for (size_t at = dlg.m_strLogText.find(kCloseLine); at != std::string::npos;
             at = dlg.m_strLogText.find(kCloseLine, at + 1))
            ++run->linesSaid;
        dlg.m_bConverting = 0;
        dlg.m_platform.EnableWindow(true);
    }
}

TEST(CloseDuringConversion, EscapeAndAltF4AreAnsweredAtOnceAndCloseWhenItEnds) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    if (test::RunProcess({"sh", "-c", "command -v openbox && command -v xprop && command -v xwd"}).exitCode != 0)
        GTEST_SKIP() << "needs openbox, xprop and xwd (scripts/setup.sh installs them)";
    WindowManagerOnDisplay windowManager;
    ASSERT_TRUE(windowManager.ManagesWindows()) << "no window manager on the display";
    for (const char* key : {"Escape", "alt+F4"}) {
        SCOPED_TRACE(key);
        std::unique_ptr<Platform> platform = FltkPlatform::CreateIfDisplay();
        ASSERT_NE(platform, nullptr);
        CConverterDlg dlg(*platform);
        dlg.m_strProgramFolder = TARQ_BINARY_DIR;
        dlg.LoadSkin();
        dlg.m_dwReady = kReadyMarker;
        dlg.m_strLogText = "converting...\n";
        CloseRun run{&dlg, key};
        Fl::add_timeout(0.0, &ConvertWhileTheUserCloses, &run);
        platform->RunLoop();
        Fl::remove_timeout(&ConvertWhileTheUserCloses, &run);

        EXPECT_TRUE(run.keySent);
        EXPECT_TRUE(run.lineWhileConverting) << dlg.m_strLogText;
        EXPECT_FALSE(run.endedWhileConverting) << "the conversion ends first";
        EXPECT_TRUE(run.shownWhileConverting) << "the window did not change";
        EXPECT_EQ(run.linesSaid, 1);
        EXPECT_TRUE(dlg.DialogEnded()) << "the close waits for the conversion, then holds";
        EXPECT_EQ(dlg.ModalResult(), IDCANCEL);
    }
}

}  // namespace
}  // namespace tarq
