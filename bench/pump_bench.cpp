// How cheap PumpMessages is between real pumps: calls per second on the real clock against a
// clock read per call (what every call cost before the pump read the clock only every few
// calls), and the longest wait between real pumps when slow calls follow a burst of fast ones.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;

class SteadyClockPlatform : public tarq::ScriptedPlatform {
public:
    uint64_t MonotonicMs() override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }
    void PumpPending() override {
        const Clock::time_point now = Clock::now();
        if (pumped_) longestGap_ = std::max(longestGap_, std::chrono::duration<double, std::milli>(now - last_).count());
        pumped_ = true;
        last_ = now;
        tarq::ScriptedPlatform::PumpPending();
    }
    double LongestGapMs() const { return longestGap_; }
    void ForgetGaps() {
        pumped_ = false;
        longestGap_ = 0;
    }

private:
    bool pumped_ = false;
    Clock::time_point last_;
    double longestGap_ = 0;
};

void Spin(double ms) {
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double, std::milli>(ms));
    while (Clock::now() < until) {
    }
}

}  // namespace

int main() {
    SteadyClockPlatform platform;
    tarq::CConverterDlg dlg(platform);
    constexpr long kCalls = 50'000'000;
    auto start = Clock::now();
    for (long i = 0; i < kCalls; ++i) dlg.PumpMessages();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("PumpMessages: %ld calls in %.3f s = %.1f million calls/s; %d real pumps (%.1f per second)\n",
                kCalls, seconds, kCalls / seconds / 1e6, platform.PumpCount(), platform.PumpCount() / seconds);

    tarq::Platform& base = platform;
    uint64_t last = 0;
    long changes = 0;
    start = Clock::now();
    for (long i = 0; i < kCalls; ++i) {
        const uint64_t now = base.MonotonicMs();
        if (now - last >= tarq::kPumpIntervalMs) ++changes;
        last = now;
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("a clock read per call: %ld calls in %.3f s = %.1f million calls/s (%ld)\n", kCalls, seconds,
                kCalls / seconds / 1e6, changes);

    // Bursts of fast calls, each followed by slow calls: the longest wait between real pumps,
    // beside the same calls to a pump that reads the clock every time (the machine's own
    // scheduling delays show in both).
    uint64_t lastPump = 0;
    auto everyCall = [&] {
        const uint64_t now = base.MonotonicMs();
        if (now - lastPump < tarq::kPumpIntervalMs) return;
        lastPump = now;
        platform.PumpPending();
    };
    for (double slowMs : {0.05, 0.5, 2.0}) {
        double longest[3] = {};
        for (int way = 0; way < 3; ++way) {
            platform.ForgetGaps();
            for (int round = 0; round < 10; ++round) {
                for (long i = 0; i < 2'000'000; ++i) way < 2 ? dlg.PumpMessages() : everyCall();
                for (int i = 0; i < static_cast<int>(60 / slowMs); ++i) {
                    Spin(slowMs);
                    if (way == 0) dlg.PumpMessages();
                    if (way == 1) dlg.PumpMessagesAfterWork();
                    if (way == 2) everyCall();
                }
            }
            longest[way] = platform.LongestGapMs();
        }
        std::printf("bursts, then calls %.2f ms apart: longest wait between real pumps %.1f ms; with "
                    "PumpMessagesAfterWork %.1f ms; a clock read every call %.1f ms\n",
                    slowMs, longest[0], longest[1], longest[2]);
    }
    return 0;
}
