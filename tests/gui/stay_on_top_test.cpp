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
    ASSERT_TRUE(ChooseStayOnTop(window));
    EXPECT_TRUE(AboveOthers(window, true));
    ASSERT_TRUE(ChooseStayOnTop(window));
    EXPECT_FALSE(AboveOthers(window, false));
    ASSERT_TRUE(ChooseStayOnTop(window));  // stored as "1" at position 14
    EXPECT_TRUE(AboveOthers(window, true));
    // Alt+F4 through the window manager closes as the window's close does.
    EXPECT_EQ(CloseWithAltF4(run, window), 0);
    EXPECT_FALSE(PathExists(scratch.File("home/qob")));

    auto second = StartTarq();
    window = FindWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(AboveOthers(window, true)) << "a start with \"1\" at position 14 is mapped above";
    EXPECT_EQ(CloseWithAltF4(second, window), 0);
}

}  // namespace
}  // namespace tarq
