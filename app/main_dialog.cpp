/*
 * Runs the converter dialog as a modal loop over the platform, whose events arrive here and are
 * passed to the dialog's handlers. Mouse, wheel and drop events are passed only while the window
 * is enabled. Closing is deferred while a task runs: EndDialog only records the result, and
 * EndTask ends the dialog once BeginTask's task is over. The template's check boxes are never
 * shown; they are found by control id and hold only state.
 */
#include "app/ConverterDlg.h"

namespace tarq {

namespace {

// Written to the log panel once, at the first close asked for during a task.
constexpr char kCloseAfterConversionLine[] = "The window will close when the conversion ends.";
constexpr char kCloseAfterTaskLine[] = "The window will close when the running task ends.";

// The options menu's items with the marks of its template; the first LoadSettings replaces
// them.
struct MenuTemplateItem {
    int id;
    bool checked;
};
// The options menu's starting marks, added in this order by the constructor. Only the priority
// Normal and the folder items start checked.
constexpr MenuTemplateItem kOptionsMenuTemplate[] = {
    {ID_OPTIONS_FOLDERS_FONTS, true},      {ID_OPTIONS_FOLDERS_PICTURES, true},
    {ID_OPTIONS_FOLDERS_SOUNDS, true},     {ID_OPTIONS_FOLDERS_VIDEOS, true},
    {ID_OPTIONS_FOLDERS_CLOSED, true},     {ID_OPTIONS_LOCK_GUIDES, false},
    {ID_OPTIONS_EXTRACT_PICTURES, false},  {ID_OPTIONS_EXTRACT_SOUNDS, false},
    {ID_OPTIONS_EXTRACT_VIDEOS, false},    {ID_OPTIONS_STATIC_TO_SHAPES, false},
    {ID_OPTIONS_STATIC_TO_TEXT, false},    {ID_OPTIONS_STATIC_ASK_FONTS, false},
    {ID_OPTIONS_SHOW_GRID, false},         {ID_OPTIONS_SHOW_GUIDES, false},
    {ID_OPTIONS_SHOW_RULERS, false},       {ID_OPTIONS_SHOW_TIMELINE, false},
    {ID_OPTIONS_SHOW_WORK_AREA, false},    {ID_OPTIONS_SNAP_GRID, false},
    {ID_OPTIONS_SNAP_GUIDES, false},       {ID_OPTIONS_SNAP_OBJECTS, false},
    {ID_OPTIONS_SNAP_PIXELS, false},       {ID_OPTIONS_LOG_APPEND, false},
    {ID_OPTIONS_LOG_NONE, false},          {ID_OPTIONS_LOG_OVERWRITE, false},
    {ID_OPTIONS_PRIORITY_IDLE, false},     {ID_OPTIONS_PRIORITY_NORMAL, true},
    {ID_OPTIONS_PRIORITY_HIGH, false},     {ID_OPTIONS_PRIORITY_REALTIME, false},
    {ID_OPTIONS_STAY_ON_TOP, false},       {ID_COMPRESS_SWF, false},
    {ID_PROTECT_SWF, false},               {ID_HOME_PAGE, false},
};

}  // namespace

// The dialog registers itself to receive the platform's events; the destructor unregisters it, so
// nothing is delivered to a destroyed dialog.
CConverterDlg::CConverterDlg(Platform& platform) : m_platform(platform) {
    for (const auto& item : kOptionsMenuTemplate) m_menu.AddItem(item.id, item.checked);
    m_platform.SetEventSink(this);
}

CConverterDlg::~CConverterDlg() { m_platform.SetEventSink(nullptr); }

// Resets the end state before OnInitDialog, which may itself call EndDialog; then the loop is
// skipped. OnDestroy runs in either case. The result is EndDialog's, or 0 if the loop ended
// another way.
int CConverterDlg::DoModal() {
    m_bDialogEnded = false;
    m_nModalResult = 0;
    OnInitDialog();
    if (!m_bDialogEnded) m_platform.RunLoop();
    OnDestroy();
    return m_nModalResult;
}

void CConverterDlg::EndDialog(int result) {
    if (m_bTaskRunning) {
        // The task shares the driver's open files; it ends first, then the dialog. The user who
        // closed the window is told at once that the close is taken.
        if (!m_bEndAfterTask) {
            AppendLogLine(m_bConverting ? kCloseAfterConversionLine : kCloseAfterTaskLine);
            PaintSkinRect(kRightPanelRect);
        }
        // Later closes during the same task only replace the result; the dialog ends with the last
        // one given.
        m_bEndAfterTask = true;
        m_nEndAfterTaskResult = result;
        return;
    }
    m_nModalResult = result;
    m_bDialogEnded = true;
    m_platform.EndLoop();
}

void CConverterDlg::BeginTask() { m_bTaskRunning = true; }

void CConverterDlg::EndTask() {
    // The flag is cleared before EndDialog runs again, or EndDialog would defer the close once
    // more.
    m_bTaskRunning = false;
    if (m_bEndAfterTask) {
        m_bEndAfterTask = false;
        EndDialog(m_nEndAfterTaskResult);
    }
}

void CConverterDlg::OnClose() { EndDialog(IDCANCEL); }

void CConverterDlg::OnExit() { EndDialog(IDCANCEL); }

unsigned CConverterDlg::OnQueryDragIcon() { return m_hIcon; }

// An unknown id gives null, so IsDlgButtonChecked reads false and CheckDlgButton does nothing.
HiddenCheckBox* CConverterDlg::CheckBoxById(int controlId) {
    switch (controlId) {
        case IDC_BUTTONS: return &m_btnButtons;
        case IDC_MORPH_SHAPES: return &m_btnMorphShapes;
        case IDC_MAIN_TIMELINE: return &m_btnMainTimeline;
        case IDC_SPRITES: return &m_btnSprites;
        case IDC_SOUNDS: return &m_btnSounds;
        case IDC_SHAPES: return &m_btnShapes;
        case IDC_TEXT_FIELDS: return &m_btnTextFields;
        case IDC_FRAME_ACTIONS: return &m_btnFrameActions;
        case IDC_OBJECT_ACTIONS: return &m_btnObjectActions;
        case IDC_PICTURES: return &m_btnPictures;
        case IDC_STAY_ON_TOP: return &m_btnStayOnTop;
        case IDC_ONE_LAYER: return &m_btnOneLayer;
        case IDC_OPEN_AFTER_CONVERSION: return &m_btnOpenAfterConversion;
        case IDC_FONTS_TO_SHAPES: return &m_btnFontsToShapes;
        case IDC_FRAME_LABELS: return &m_btnFrameLabels;
        case IDC_LINKAGES: return &m_btnLinkages;
        default: return nullptr;
    }
}

bool CConverterDlg::IsDlgButtonChecked(int controlId) {
    const HiddenCheckBox* box = CheckBoxById(controlId);
    return box && box->GetCheck();
}

void CConverterDlg::CheckDlgButton(int controlId, bool checked) {
    if (HiddenCheckBox* box = CheckBoxById(controlId)) box->SetCheck(checked);
}

// --- the window's events ---

void CConverterDlg::OnPlatformCommand(int commandId) {
    // A click on a box flips it before its handler runs, as the window's own boxes do.
    HiddenCheckBox* box = CheckBoxById(commandId);
    // A box is flipped only when its id has a handler, so a box with no handler keeps its state.
    if (box && CommandHandlerFor(commandId)) box->SetCheck(!box->GetCheck());
    DispatchCommand(commandId);
}
void CConverterDlg::OnPlatformTimer(unsigned timerId) { OnTimer(timerId); }
void CConverterDlg::OnPlatformPaint(const Rect&) { OnPaint(); }
// A disabled window (a conversion runs) takes no mouse, wheel or drop.
void CConverterDlg::OnPlatformMouseMove(Point at) {
    if (m_platform.WindowEnabled()) OnMouseMove(0, at);
}
void CConverterDlg::OnPlatformMouseDrag(Point at) {
    if (m_platform.WindowEnabled()) OnMouseMove(MK_LBUTTON, at);
}
// RunPopupCommand runs after the click handler, so it sees whatever state the handler left.
void CConverterDlg::OnPlatformButtonDown(Point at) {
    if (!m_platform.WindowEnabled()) return;
    OnLButtonDown(at);
    RunPopupCommand();
}
void CConverterDlg::OnPlatformButtonUp(Point at) {
    if (m_platform.WindowEnabled()) OnLButtonUp(at);
}
void CConverterDlg::OnPlatformDoubleClick(Point at) {
    if (!m_platform.WindowEnabled()) return;
    OnLButtonDblClk(at);
    RunPopupCommand();
}
void CConverterDlg::OnPlatformWheel(int delta, Point at) {
    if (m_platform.WindowEnabled()) OnMouseWheel(delta, at);
}
// Passed on whether or not the window is enabled.
void CConverterDlg::OnPlatformCaptureLost() { OnCaptureChanged(); }

// The paths go to OnDropFiles unchanged; this check is the only filter here.
void CConverterDlg::OnPlatformDropFiles(const std::vector<std::string>& paths) {
    // A drop selects a new source; during a task it would change what the task reads.
    if (m_bTaskRunning || !m_platform.WindowEnabled()) return;
    OnDropFiles(paths);
}

// Goes through OnClose, so a close during a task is deferred like any other.
void CConverterDlg::OnPlatformClose() { OnClose(); }

}  // namespace tarq
