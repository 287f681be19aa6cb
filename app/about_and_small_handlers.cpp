// The About window and the main dialog's small handlers.
#include "app/ConverterDlg.h"
#include "app/about.h"

namespace tarq {

void CConverterDlg::ShowAboutWindow() {
    m_platform.ShowAbout(kAboutTitle, std::vector<std::string>(kAboutLines.begin(), kAboutLines.end()));
}

void CConverterDlg::OnAbout() { ShowAboutWindow(); }

// X11 has no system menu to send these; the rule stays for a window manager that would.
void CConverterDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0) == IDM_ABOUTBOX) ShowAboutWindow();
}

// Nothing calls this on X11, where no event fits: the caption and the frame are windows of the
// window manager, whose clicks go to it and never to the program (only one client may select
// button presses on a window, and a grab there would take the manager's own moves away). The
// skin draws no caption, and a double click on the skin is a second press of its rows. A
// manager that rolls windows up on a caption double click shades them itself
// (_NET_WM_STATE_SHADED), and an X window cannot be resized to a client height of zero.
int CConverterDlg::RolledWindowHeight(int windowHeight, int clientHeight) {
    const int nonClient = windowHeight - clientHeight;
    return windowHeight >= 100 ? nonClient : nonClient + FrameBuffer::kSize;
}

void CConverterDlg::OnStayOnTopBox() {
    m_platform.SetStayOnTop(IsDlgButtonChecked(IDC_STAY_ON_TOP));
    SaveSettings();
}

// The desktop's opener says itself when it cannot show the page.
void CConverterDlg::OnHomePage() { (void)m_platform.ShellOpen(kHomePageAddress); }

void CConverterDlg::OnSaveMenu() {
    std::vector<PopupMenuItem> items(2);
    items[0].caption = "Save FLA...";
    items[0].commandId = ID_SAVE_FLA;
    items[1].caption = "Save and Open FLA...";
    items[1].commandId = ID_SAVE_AND_OPEN_FLA;
    const int chosen = m_platform.TrackPopupMenu(items, Point{kSaveMenuX, kSaveMenuY});
    if (chosen != 0) DispatchCommand(chosen);
}

}  // namespace tarq
