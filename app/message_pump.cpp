#include <algorithm>

#include "app/ConverterDlg.h"

namespace tarq {

void CConverterDlg::PumpMessagesOnClock() {
    // Hot loops of the driver and the decompiler call this per step; a real pump at most every
    // kPumpIntervalMs keeps the window alive. The clock is read on every call while the calls
    // come slower than its millisecond ticks, so a slow caller pumps on time; while readings
    // repeat, the calls are fast, and the calls skipped between two reads double up to
    // kMaxPumpSkip. Only the few calls right after such a burst can pass unread, which is why
    // the tag walks call PumpMessagesAfterWork. The skipping itself is PumpMessages, inline.
    const uint64_t now = m_platform.MonotonicMs();
    m_nPumpSkip = m_bClockRead && now == m_nLastClockMs ? std::min(2 * m_nPumpSkip + 1, kMaxPumpSkip) : 0;
    m_nPumpSkipsLeft = m_nPumpSkip;
    m_nLastClockMs = now;
    m_bClockRead = true;
    if (m_bPumpedOnce && now >= m_nLastPumpMs && now - m_nLastPumpMs < kPumpIntervalMs) return;
    m_bPumpedOnce = true;
    // Set before pumping, so that a handler pumping inside the pump returns at once.
    m_nLastPumpMs = now;
    m_platform.PumpPending();
}

void CConverterDlg::PumpMessagesAfterWork() {
    m_nPumpSkipsLeft = 0;
    m_nPumpSkip = 0;
    PumpMessages();
}

}  // namespace tarq
