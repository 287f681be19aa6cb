// Handlers of the message map that later work fills in. Each is empty on purpose until the
// part of the program it belongs to is built; the command map already reaches it.
#include "app/ConverterDlg.h"

namespace tarq {

// Small handlers.
unsigned CConverterDlg::OnQueryDragIcon() { return m_hIcon; }
void CConverterDlg::OnInitMenuPopup() {}

}  // namespace tarq
