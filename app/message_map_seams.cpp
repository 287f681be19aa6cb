// Handlers of the message map that later work fills in. Each is empty on purpose until the
// part of the program it belongs to is built; the command map already reaches it.
#include "app/ConverterDlg.h"

namespace tarq {

// Start-up.
bool CConverterDlg::OnInitDialog() { return true; }
// Timers, lock file and clean-up.
void CConverterDlg::OnDestroy() {}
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
void CConverterDlg::OnSysCommand(unsigned) {}
unsigned CConverterDlg::OnQueryDragIcon() { return m_hIcon; }
void CConverterDlg::OnInitMenuPopup() {}
void CConverterDlg::OnSaveMenu() {}
void CConverterDlg::OnHomePage() {}
void CConverterDlg::OnStayOnTopBox() {}
// Source selection and the convert command.
void CConverterDlg::OnOpenSwf() {}
void CConverterDlg::OnDropFiles(const std::vector<std::string>&) {}
void CConverterDlg::OnAbout() {}
void CConverterDlg::OnSaveFla() {}
void CConverterDlg::OnSaveAndOpenFla() {}
// The compress and protect tools.
void CConverterDlg::OnProtectSwf() {}
void CConverterDlg::OnCompressSwf() {}
// Settings and the options menu.
void CConverterDlg::OnElementCheck() {}
void CConverterDlg::OnFolderFirst() {}
void CConverterDlg::OnFolderPictures() {}
void CConverterDlg::OnFolderSounds() {}
void CConverterDlg::OnFolderVideos() {}
void CConverterDlg::OnFolderCollapse() {}
void CConverterDlg::OnLockGuides() {}
void CConverterDlg::OnExtractPictures() {}
void CConverterDlg::OnExtractSounds() {}
void CConverterDlg::OnExtractVideos() {}
void CConverterDlg::OnStaticTextToShapes() {}
void CConverterDlg::OnStaticTextToText() {}
void CConverterDlg::OnStaticTextAskFonts() {}
void CConverterDlg::OnShowGrid() {}
void CConverterDlg::OnShowGuides() {}
void CConverterDlg::OnShowRulers() {}
void CConverterDlg::OnShowTimeline() {}
void CConverterDlg::OnShowWorkArea() {}
void CConverterDlg::OnSnapToGrid() {}
void CConverterDlg::OnSnapToGuides() {}
void CConverterDlg::OnSnapToObjects() {}
void CConverterDlg::OnSnapToPixels() {}
void CConverterDlg::OnLogAppend() {}
void CConverterDlg::OnLogOverwrite() {}
void CConverterDlg::OnLogNone() {}
void CConverterDlg::OnPriorityIdle() {}
void CConverterDlg::OnPriorityNormal() {}
void CConverterDlg::OnPriorityHigh() {}
void CConverterDlg::OnPriorityRealtime() {}
void CConverterDlg::OnStayOnTop() {}

}  // namespace tarq
