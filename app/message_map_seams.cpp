// Handlers of the message map that later work fills in. Each is empty on purpose until the
// part of the program it belongs to is built; the command map already reaches it.
#include "app/ConverterDlg.h"

namespace tarq {

// Timer ticks.
void CConverterDlg::OnTimer(unsigned) {}
// The skinned window and its interaction.
void CConverterDlg::OnPaint() {}
void CConverterDlg::OnMouseMove(Point) {}
void CConverterDlg::OnLButtonDown(Point) {}
void CConverterDlg::OnLButtonUp(Point) {}
void CConverterDlg::OnLButtonDblClk(Point) {}
void CConverterDlg::OnMouseWheel(int, Point) {}
void CConverterDlg::OnCaptureChanged() {}
// Small handlers.
unsigned CConverterDlg::OnQueryDragIcon() { return m_hIcon; }
void CConverterDlg::OnInitMenuPopup() {}

}  // namespace tarq
