// How cheap PumpMessages is between real pumps: calls per second on the real clock, and how
// many of them pumped for real.
#include <chrono>
#include <cstdio>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

class SteadyClockPlatform : public tarq::ScriptedPlatform {
public:
    uint64_t MonotonicMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

}  // namespace

int main() {
    SteadyClockPlatform platform;
    tarq::CConverterDlg dlg(platform);
    constexpr long kCalls = 50'000'000;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < kCalls; ++i) dlg.PumpMessages();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("PumpMessages: %ld calls in %.3f s = %.1f million calls/s; %d real pumps (%.1f per second)\n",
                kCalls, seconds, kCalls / seconds / 1e6, platform.PumpCount(), platform.PumpCount() / seconds);
    return 0;
}
