// Stay-on-top through a real window manager.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "window_manager_fixture.h"

namespace tarq {
namespace {

using test::ProcessResult;
using test::RunProcess;
using test::RunUnchecked;

using StayOnTop = WindowManagerTest;

TEST_F(StayOnTop, TheItemAddsAndRemovesAboveAndAStoredSettingStartsAbove) {
    auto run = StartTarq();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_FALSE(AboveOthers(window, false));
    ChooseStayOnTop(window);
    EXPECT_TRUE(AboveOthers(window, true));
    ChooseStayOnTop(window);
    EXPECT_FALSE(AboveOthers(window, false));
    ChooseStayOnTop(window);  // stored as "1" at position 14
    EXPECT_TRUE(AboveOthers(window, true));
    // Alt+F4 through the window manager closes as the window's close does.
    Xdotool({"key", "--window", window, "alt+F4"});
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(run.get().exitCode, 0);
    EXPECT_FALSE(PathExists(scratch.File("home/qob")));

    auto second = StartTarq();
    window = FindWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(AboveOthers(window, true)) << "a start with \"1\" at position 14 is mapped above";
    // Closed as the first one was, through the window manager's Alt+F4, once the window is
    // active: a key sent to a window that nothing has clicked yet can be lost. Under a loaded
    // machine the first key can still come too early: a few tries.
    for (int i = 0; i < 3 && second.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i) {
        RunUnchecked({"timeout", "10", "env", "DISPLAY=" + display, "xdotool", "windowactivate", "--sync", window});
        Xdotool({"key", "alt+F4"});
        second.wait_for(std::chrono::seconds(10));
    }
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(second.get().exitCode, 0);
}

}  // namespace
}  // namespace tarq
