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

// Calls as slow as the clock's ticks read it every time: the rate is exact.
TEST(MessagePump, CallsAMillisecondApartPumpEveryFifteenMilliseconds) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    dlg.PumpMessages();
    for (int ms = 1; ms <= 150; ++ms) {
        platform.AdvanceClockMs(1);
        dlg.PumpMessages();
        EXPECT_EQ(platform.PumpCount(), 1 + ms / static_cast<int>(kPumpIntervalMs)) << ms << " ms";
    }
}

// Fast calls read the clock only every few calls; once the interval is over, the next real pump
// comes within that stride, and the stride starts over as soon as the clock has moved.
TEST(MessagePump, AfterABurstOfFastCallsThePumpComesWithinTheStride) {
    class CountingPlatform : public ScriptedPlatform {
    public:
        uint64_t MonotonicMs() override {
            ++reads;
            return ScriptedPlatform::MonotonicMs();
        }
        long reads = 0;
    } platform;
    CConverterDlg dlg(platform);
    platform.SetClockMs(1000);
    for (int round = 1; round <= 3; ++round) {
        platform.reads = 0;
        for (int i = 0; i < 100000; ++i) dlg.PumpMessages();
        ASSERT_EQ(platform.PumpCount(), round);
        EXPECT_LE(platform.reads, 100000 / (kMaxPumpSkip + 1) + 8);
        platform.AdvanceClockMs(kPumpIntervalMs);
        uint32_t calls = 0;
        while (platform.PumpCount() == round && calls < 1000) {
            dlg.PumpMessages();
            ++calls;
        }
        EXPECT_LE(calls, kMaxPumpSkip + 1);
    }
}

// A slow step after a burst (a tag's handler after a script's records) is not skipped.
TEST(MessagePump, AfterWorkTheClockIsReadWhateverTheStride) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    for (int i = 0; i < 100000; ++i) dlg.PumpMessages();
    ASSERT_EQ(platform.PumpCount(), 1);
    for (int step = 1; step <= 5; ++step) {
        platform.AdvanceClockMs(kPumpIntervalMs);
        dlg.PumpMessagesAfterWork();
        EXPECT_EQ(platform.PumpCount(), 1 + step);
        for (int i = 0; i < 1000; ++i) dlg.PumpMessages();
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
