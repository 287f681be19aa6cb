// Handlers of the message map that later work fills in. Each is empty on purpose until the
// part of the program it belongs to is built; the command map already reaches it.
#include "app/ConverterDlg.h"

namespace tarq {

// Small handlers.
void CConverterDlg::OnSysCommand(unsigned) {}
unsigned CConverterDlg::OnQueryDragIcon() { return m_hIcon; }
void CConverterDlg::OnInitMenuPopup() {}
void CConverterDlg::OnSaveMenu() {}
void CConverterDlg::OnHomePage() {}
void CConverterDlg::OnStayOnTopBox() {}
void CConverterDlg::OnAbout() {}

}  // namespace tarq
