/*
 * Turns command ids into calls of the dialog's handlers. A fixed table pairs each id with a
 * member-function pointer, and CommandHandlerFor scans it from the top. DispatchCommand uses that
 * lookup, holds back the five task commands while m_bTaskRunning is set, and otherwise calls the
 * handler on this dialog. Many check-box ids share OnElementCheck, so one handler serves all of
 * those boxes.
 */
#include "app/ConverterDlg.h"

namespace tarq {

namespace {

// One row of the table: a command or control id and the argument-less member function it runs on
// the dialog.
struct CommandMapEntry {
    int id;
    CommandHandler handler;
};

// Searched in order, so an id listed twice would only ever reach its first row. An id absent from
// the table has no handler at all.
constexpr CommandMapEntry kCommandMap[] = {
    {ID_OPEN_SWF, &CConverterDlg::OnOpenSwf},
    {ID_SAVE_MENU, &CConverterDlg::OnSaveMenu},
    {ID_EXIT, &CConverterDlg::OnExit},
    {ID_ABOUT, &CConverterDlg::OnAbout},
    {ID_SAVE_FLA, &CConverterDlg::OnSaveFla},
    {ID_SAVE_AND_OPEN_FLA, &CConverterDlg::OnSaveAndOpenFla},
    {ID_PROTECT_SWF, &CConverterDlg::OnProtectSwf},
    {ID_COMPRESS_SWF, &CConverterDlg::OnCompressSwf},
    {ID_HOME_PAGE, &CConverterDlg::OnHomePage},
    // The options menu.
    {ID_OPTIONS_STATIC_TO_SHAPES, &CConverterDlg::OnStaticTextToShapes},
    {ID_OPTIONS_STATIC_TO_TEXT, &CConverterDlg::OnStaticTextToText},
    {ID_OPTIONS_STATIC_ASK_FONTS, &CConverterDlg::OnStaticTextAskFonts},
    {ID_OPTIONS_STAY_ON_TOP, &CConverterDlg::OnStayOnTop},
    {ID_OPTIONS_LOG_APPEND, &CConverterDlg::OnLogAppend},
    {ID_OPTIONS_LOG_OVERWRITE, &CConverterDlg::OnLogOverwrite},
    {ID_OPTIONS_LOG_NONE, &CConverterDlg::OnLogNone},
    {ID_OPTIONS_FOLDERS_PICTURES, &CConverterDlg::OnFolderPictures},
    {ID_OPTIONS_FOLDERS_SOUNDS, &CConverterDlg::OnFolderSounds},
    {ID_OPTIONS_FOLDERS_FONTS, &CConverterDlg::OnFolderFirst},
    {ID_OPTIONS_FOLDERS_CLOSED, &CConverterDlg::OnFolderCollapse},
    {ID_OPTIONS_EXTRACT_PICTURES, &CConverterDlg::OnExtractPictures},
    {ID_OPTIONS_EXTRACT_SOUNDS, &CConverterDlg::OnExtractSounds},
    {ID_OPTIONS_SHOW_RULERS, &CConverterDlg::OnShowRulers},
    {ID_OPTIONS_SNAP_OBJECTS, &CConverterDlg::OnSnapToObjects},
    {ID_OPTIONS_SNAP_PIXELS, &CConverterDlg::OnSnapToPixels},
    {ID_OPTIONS_SHOW_TIMELINE, &CConverterDlg::OnShowTimeline},
    {ID_OPTIONS_SHOW_WORK_AREA, &CConverterDlg::OnShowWorkArea},
    {ID_OPTIONS_SHOW_GRID, &CConverterDlg::OnShowGrid},
    {ID_OPTIONS_SNAP_GRID, &CConverterDlg::OnSnapToGrid},
    {ID_OPTIONS_SNAP_GUIDES, &CConverterDlg::OnSnapToGuides},
    {ID_OPTIONS_SHOW_GUIDES, &CConverterDlg::OnShowGuides},
    {ID_OPTIONS_LOCK_GUIDES, &CConverterDlg::OnLockGuides},
    {ID_OPTIONS_PRIORITY_IDLE, &CConverterDlg::OnPriorityIdle},
    {ID_OPTIONS_PRIORITY_NORMAL, &CConverterDlg::OnPriorityNormal},
    {ID_OPTIONS_PRIORITY_HIGH, &CConverterDlg::OnPriorityHigh},
    {ID_OPTIONS_PRIORITY_REALTIME, &CConverterDlg::OnPriorityRealtime},
    {ID_OPTIONS_EXTRACT_VIDEOS, &CConverterDlg::OnExtractVideos},
    {ID_OPTIONS_FOLDERS_VIDEOS, &CConverterDlg::OnFolderVideos},
    // Clicks of the hidden boxes.
    {IDC_BUTTONS, &CConverterDlg::OnElementCheck},
    {IDC_MORPH_SHAPES, &CConverterDlg::OnElementCheck},
    {IDC_MAIN_TIMELINE, &CConverterDlg::OnElementCheck},
    {IDC_SPRITES, &CConverterDlg::OnElementCheck},
    {IDC_SOUNDS, &CConverterDlg::OnElementCheck},
    {IDC_SHAPES, &CConverterDlg::OnElementCheck},
    {IDC_TEXT_FIELDS, &CConverterDlg::OnElementCheck},
    {IDC_FRAME_ACTIONS, &CConverterDlg::OnElementCheck},
    {IDC_OBJECT_ACTIONS, &CConverterDlg::OnElementCheck},
    {IDC_PICTURES, &CConverterDlg::OnElementCheck},
    {IDC_STAY_ON_TOP, &CConverterDlg::OnStayOnTopBox},
    {IDC_ONE_LAYER, &CConverterDlg::OnElementCheck},
    {IDC_OPEN_AFTER_CONVERSION, &CConverterDlg::OnElementCheck},
    {IDC_FRAME_LABELS, &CConverterDlg::OnElementCheck},
    {IDC_LINKAGES, &CConverterDlg::OnElementCheck},
};

}  // namespace

// A linear scan over the table. It returns the matching handler, or null for an id that no row
// names, which DispatchCommand reports as not handled.
CommandHandler CConverterDlg::CommandHandlerFor(int commandId) {
    for (const auto& entry : kCommandMap)
        if (entry.id == commandId) return entry.handler;
    return nullptr;
}

// These commands open files or start work on the source: opening a movie, the two saves,
// compression and protection. Only these are refused while a task runs.
bool CConverterDlg::IsTaskCommand(int commandId) {
    switch (commandId) {
        case ID_OPEN_SWF:
        case ID_SAVE_FLA:
        case ID_SAVE_AND_OPEN_FLA:
        case ID_COMPRESS_SWF:
        case ID_PROTECT_SWF:
            return true;
        default:
            return false;
    }
}

// Returns true only when a handler ran. False covers both an unknown id and a task command
// arriving mid-task, and the result does not tell them apart. OnSaveMenu passes its pop-up's
// choice here, so a save picked during a task is dropped the same way.
bool CConverterDlg::DispatchCommand(int commandId) {
    CommandHandler handler = CommandHandlerFor(commandId);
    if (!handler) return false;
    // A command that arrives through the pump while a task runs would start a second task
    // over the first one's open files (or change its source): ignored. Exit and close go
    // through EndDialog, which waits for the task; option changes stay allowed.
    if (m_bTaskRunning && IsTaskCommand(commandId)) return false;
    (this->*handler)();
    return true;
}

}  // namespace tarq
