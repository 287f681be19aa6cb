#include <gtest/gtest.h>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace tarq {
namespace {

TEST(MessagePump, AMillionCallsAtOneClockValuePumpAtMostOnce) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    platform.SetClockMs(123456);
    for (int i = 0; i < 1000000; ++i) dlg.PumpMessages();
    EXPECT_EQ(platform.PumpCount(), 1);
}

TEST(MessagePump, EachFifteenMillisecondStepGivesOneMorePump) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    dlg.PumpMessages();
    ASSERT_EQ(platform.PumpCount(), 1);
    for (int step = 1; step <= 20; ++step) {
        platform.AdvanceClockMs(kPumpIntervalMs - 1);
        for (int i = 0; i < 100; ++i) dlg.PumpMessages();
        EXPECT_EQ(platform.PumpCount(), step) << "14 ms after the last pump";
        platform.AdvanceClockMs(1);
        for (int i = 0; i < 100; ++i) dlg.PumpMessages();
        EXPECT_EQ(platform.PumpCount(), step + 1);
    }
}

TEST(MessagePump, AnEmptyQueueReturnsAtOnce) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    dlg.PumpMessages();
    EXPECT_EQ(platform.PumpCount(), 1);
    EXPECT_EQ(platform.SleptMs(), 0u);
    EXPECT_EQ(platform.MonotonicMs(), 0u) << "no waiting on the clock";
}

TEST(MessagePump, PendingEventsRunInThePumpAndPumpingInsideThemReturnsAtOnce) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    int ran = 0;
    int pumpsSeenInside = -1;
    platform.QueueEvent([&] {
        ++ran;
        dlg.PumpMessages();  // a handler that pumps, as the tools do
        pumpsSeenInside = platform.PumpCount();
    });
    platform.QueueEvent([&] { ++ran; });
    dlg.PumpMessages();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(pumpsSeenInside, 1);
    EXPECT_EQ(platform.PumpCount(), 1);
}

TEST(MessagePump, EventsWaitForTheNextRealPump) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    dlg.PumpMessages();
    bool ran = false;
    platform.QueueEvent([&] { ran = true; });
    platform.AdvanceClockMs(5);
    dlg.PumpMessages();
    EXPECT_FALSE(ran);
    platform.AdvanceClockMs(10);
    dlg.PumpMessages();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tarq
