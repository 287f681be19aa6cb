#include <cmath>
#include <cstdint>

#include "app/ConverterDlg.h"

namespace tarq {

namespace {

// The bar length for a position, or -1 when it would not grow the bar: computed in floating
// point and clamped before any conversion, so huge and negative positions stay defined.
int64_t BarLength(int64_t position, uint32_t range) {
    const double length = std::floor(static_cast<double>(kProgressBarLength) * static_cast<double>(position) /
                                     static_cast<double>(range));
    if (length <= 0.0) return 0;
    if (length >= static_cast<double>(kProgressBarLength)) return kProgressBarLength;
    return static_cast<int64_t>(length);
}

}  // namespace

void CConverterDlg::SetProgressRange(int, int last) {
    m_nProgressMax = static_cast<uint32_t>(last);
    m_nProgressBase = 0;
    m_nProgressDrawn = 0;
}

void CConverterDlg::SetProgressPos(int position) {
    if (m_dwReady != kReadyMarker) return;
    m_nProgressBase = static_cast<uint32_t>(position);
    // A range of 0 has no length to draw; the bar stays as it is.
    if (m_nProgressMax == 0) return;
    const int64_t length = BarLength(position, m_nProgressMax);
    if (length > static_cast<int64_t>(m_nProgressDrawn)) {
        m_nProgressDrawn = static_cast<uint32_t>(length);
        PaintSkinRect(kRightPanelRect);
    }
}

void CConverterDlg::StepProgress(int delta) {
    if (m_dwReady != kReadyMarker) return;
    const uint32_t base = m_nProgressBase;
    // The base came from an int position; the sum is taken in 64 bits and then held to the
    // int range, so a step past the end fills the bar instead of wrapping.
    int64_t position = static_cast<int64_t>(static_cast<int32_t>(base)) + delta;
    if (position > INT32_MAX) position = INT32_MAX;
    if (position < INT32_MIN) position = INT32_MIN;
    SetProgressPos(static_cast<int>(position));
    m_nProgressBase = base;
}

void CConverterDlg::ProgressNoop(int, int) {}

}  // namespace tarq
