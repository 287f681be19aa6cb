#include "app/ConverterDlg.h"

namespace tarq {

void CConverterDlg::PumpMessages() {
    // Hot loops of the driver and the decompiler call this per step; a real pump at most every
    // kPumpIntervalMs keeps the window alive at the cost of one clock read per call.
    const uint64_t now = m_platform.MonotonicMs();
    if (m_bPumpedOnce && now >= m_nLastPumpMs && now - m_nLastPumpMs < kPumpIntervalMs) return;
    m_bPumpedOnce = true;
    // Set before pumping, so that a handler pumping inside the pump returns at once.
    m_nLastPumpMs = now;
    m_platform.PumpPending();
}

}  // namespace tarq
