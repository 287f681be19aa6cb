// Stand-ins for services of other parts until they land. None registers anything.
#include "app/ConverterDlg.h"

namespace tarq {

// The mask pass leaves the input as it is and collects nothing.
void CConverterDlg::OptimizeMaskLayers() {
    m_nComponentActions = 0;
    m_nButtonSounds = 0;
}

}  // namespace tarq
