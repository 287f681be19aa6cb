// The mouse on the skin: hover and pressed states, the option and command rows, the menu
// button, the log view's scroll bar and wheel, and the window's timers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/ConverterDlg.h"

namespace tarq {

namespace {

// Option row i toggles the check box with the id at index i, so this order must match the rows
// from top to bottom.
constexpr int kRowBoxes[kOptionRowCount] = {IDC_BUTTONS,       IDC_FRAME_ACTIONS, IDC_FRAME_LABELS,  IDC_LINKAGES,
                                            IDC_MAIN_TIMELINE, IDC_MORPH_SHAPES,  IDC_OBJECT_ACTIONS, IDC_PICTURES,
                                            IDC_SHAPES,        IDC_SOUNDS,        IDC_SPRITES,       IDC_TEXT_FIELDS};
// The options pop-up menu is opened at this point.
constexpr Point kPopupPoint{17, 27};
// The top and bottom of the scroll track, used to hit-test clicks for page scrolling.
constexpr int kTrackTop = 63;
constexpr int kTrackBottom = 467;
// The lowest top position the thumb can be dragged to.
constexpr int kThumbTopMax = 445;

// Hit tests include all four edges.
bool Inside(const Rect& r, Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Sets the hover flag of the first band holding y and clears the others; true on a change.
template <size_t N>
bool TrackRows(std::array<uint8_t, N>& flags, bool inside, int y, int firstTop, int pitch, int height) {
    // Example with first top 100, pitch 20 and height 17: y 125 sets row 1 (120 to 137), while y
    // 118 falls in the gap and sets no row.
    bool changed = false;
    bool found = false;
    for (size_t i = 0; i < N; ++i) {
        const int top = firstTop + pitch * static_cast<int>(i);
        // The found check keeps at most one flag set, even where bands overlap.
        const bool over = inside && !found && y >= top && y <= top + height;
        if (over) found = true;
        if (flags[i] != (over ? 1 : 0)) changed = true;
        flags[i] = over ? 1 : 0;
    }
    return changed;
}

// Returns the index of the first set flag, or -1 when none is set.
template <size_t N>
int FirstSet(const std::array<uint8_t, N>& flags) {
    for (size_t i = 0; i < N; ++i)
        if (flags[i]) return static_cast<int>(i);
    return -1;
}

// The options menu of the pop-up: sub-menus, separators and radio groups.
struct MenuRow {
    int depth;  // 0 a top item, 1 an item of the sub-menu above
    const char* caption;
    int id;  // 0: a sub-menu heading (depth 0) or a separator
};
// Depth-1 rows become the sub-menu of the closest depth-0 row above them. An empty caption with id
// 0 marks a separator.
constexpr MenuRow kOptionsLayout[] = {
    {0, "Library Folders", 0},
    {1, "Fonts Folder", ID_OPTIONS_FOLDERS_FONTS},
    {1, "Pictures Folder", ID_OPTIONS_FOLDERS_PICTURES},
    {1, "Sounds Folder", ID_OPTIONS_FOLDERS_SOUNDS},
    {1, "Videos Folder", ID_OPTIONS_FOLDERS_VIDEOS},
    {1, "", 0},
    {1, "Folders Closed", ID_OPTIONS_FOLDERS_CLOSED},
    {0, "Lock Guides", ID_OPTIONS_LOCK_GUIDES},
    {0, "Media-Extraction", 0},
    {1, "Pictures", ID_OPTIONS_EXTRACT_PICTURES},
    {1, "Sounds", ID_OPTIONS_EXTRACT_SOUNDS},
    {1, "Videos", ID_OPTIONS_EXTRACT_VIDEOS},
    {0, "Static Text", 0},
    {1, "All to Shapes", ID_OPTIONS_STATIC_TO_SHAPES},
    {1, "All to Text", ID_OPTIONS_STATIC_TO_TEXT},
    {1, "Ask about Missing Fonts", ID_OPTIONS_STATIC_ASK_FONTS},
    {0, "Show", 0},
    {1, "Grid", ID_OPTIONS_SHOW_GRID},
    {1, "Guides", ID_OPTIONS_SHOW_GUIDES},
    {1, "Rulers", ID_OPTIONS_SHOW_RULERS},
    {1, "Timeline", ID_OPTIONS_SHOW_TIMELINE},
    {1, "Work Area", ID_OPTIONS_SHOW_WORK_AREA},
    {0, "Snap Modes", 0},
    {1, "Snap to Grid", ID_OPTIONS_SNAP_GRID},
    {1, "Snap to Guides", ID_OPTIONS_SNAP_GUIDES},
    {1, "Snap to Objects", ID_OPTIONS_SNAP_OBJECTS},
    {1, "Snap to Pixels", ID_OPTIONS_SNAP_PIXELS},
    {0, "", 0},
    {0, "Logfile", 0},
    {1, "Append", ID_OPTIONS_LOG_APPEND},
    {1, "No Logfile", ID_OPTIONS_LOG_NONE},
    {1, "Overwrite", ID_OPTIONS_LOG_OVERWRITE},
    {0, "Process Priority", 0},
    {1, "Idle", ID_OPTIONS_PRIORITY_IDLE},
    {1, "Normal", ID_OPTIONS_PRIORITY_NORMAL},
    {1, "High", ID_OPTIONS_PRIORITY_HIGH},
    {1, "Real Time", ID_OPTIONS_PRIORITY_REALTIME},
    {0, "Stay on Top", ID_OPTIONS_STAY_ON_TOP},
    {0, "", 0},
    {0, "Compress SWF...", ID_COMPRESS_SWF},
    {0, "Protect SWF...", ID_PROTECT_SWF},
    {0, "", 0},
    {0, "VELDMARSH Home...", ID_HOME_PAGE},
};

}  // namespace

// Rows outside the table map to 0.
int CConverterDlg::OptionRowBox(int row) { return row >= 0 && row < kOptionRowCount ? kRowBoxes[row] : 0; }

// Clears every hover flag without repainting.
void CConverterDlg::ResetHoverState() {
    m_abHoverOption.fill(0);
    m_abHoverCommand.fill(0);
    m_abHoverScroll.fill(0);
    m_bHoverMenuButton = 0;
}

std::vector<PopupMenuItem> CConverterDlg::BuildOptionsPopup() const {
    std::vector<PopupMenuItem> items;
    for (const MenuRow& row : kOptionsLayout) {
        PopupMenuItem item;
        item.caption = row.caption;
        item.commandId = row.id;
        item.image = MenuImageFor(row.caption);
        // Headings and separators are never checked.
        item.checked = row.id != 0 && m_menu.IsChecked(row.id);
        // The three commands at the end of the menu run actions, so they carry no check mark.
        item.checkable = row.id != 0 && row.id != ID_COMPRESS_SWF && row.id != ID_PROTECT_SWF && row.id != ID_HOME_PAGE;
        // Each radio group is an id range, so every id between a group's bounds counts as part of
        // it.
        item.radio = (row.id >= ID_OPTIONS_STATIC_TO_SHAPES && row.id <= ID_OPTIONS_STATIC_ASK_FONTS) ||
                     (row.id >= ID_OPTIONS_LOG_APPEND && row.id <= ID_OPTIONS_LOG_NONE) ||
                     (row.id >= ID_OPTIONS_PRIORITY_IDLE && row.id <= ID_OPTIONS_PRIORITY_REALTIME);
        // A depth-1 row that comes first has no parent and stays at the top level.
        if (row.depth == 1 && !items.empty()) items.back().submenu.push_back(std::move(item));
        else items.push_back(std::move(item));
    }
    return items;
}

// A nonzero flags value means a button is held, so only then does the thumb keep following the
// mouse. Callers pass 0 to end a drag and just refresh hover. The three flags record which skin
// panel changed and must be repainted.
void CConverterDlg::OnMouseMove(unsigned flags, Point at) {
    bool leftUpper = false;
    bool leftLower = false;
    bool right = false;
    if (m_bDraggingThumb && flags != 0) {
        // The thumb moves by the mouse's vertical travel since the press, relative to where the
        // thumb was at that moment, and stays within its track.
        m_nThumbTop = std::clamp(m_nDragStartThumbTop + (at.y - m_ptDragStart.y), kThumbTopMin, kThumbTopMax);
        // Maps the thumb position to a whole number of lines. With range 400, line height 20 and
        // the thumb halfway along its travel, 20 lines times 0.5 gives 10, so the offset is 200.
        m_nScrollOffset = m_nLineHeight * static_cast<int>(std::floor(
                                              (static_cast<double>(m_nScrollRange) / m_nLineHeight) *
                                                  (m_nThumbTop - kThumbTopMin) / kThumbTravel +
                                              0.5));
        right = true;
    } else {
        // A move without buttons during a drag ends the drag and repaints the right panel.
        if (m_bDraggingThumb) {
            m_bDraggingThumb = 0;
            right = true;
        }
        // Option rows are 17 pixels high on a 20-pixel pitch, so the 3-pixel gaps between them
        // hover nothing.
        leftUpper |= TrackRows(m_abHoverOption, Inside(m_rcOptionRows, at), at.y, m_rcOptionRows.top, 20, 17);
        // Command rows are 30 pixels high on a 40-pixel pitch.
        leftLower |= TrackRows(m_abHoverCommand, Inside(m_rcCommandRows, at), at.y, m_rcCommandRows.top, 40, 30);
        const Rect thumb{m_nThumbX, m_nThumbTop, m_nThumbX + m_nThumbWidth, m_nThumbTop + m_nThumbHeight};
        // The order is up arrow, down arrow, then thumb. These indexes match m_nPressedIndex 0, 1
        // and 2 and the hover checks in OnLButtonDown.
        const uint8_t scroll[3] = {Inside(m_rcScrollUp, at), Inside(m_rcScrollDown, at), Inside(thumb, at)};
        for (int k = 0; k < 3; ++k) {
            if (m_abHoverScroll[k] != scroll[k]) right = true;
            m_abHoverScroll[k] = scroll[k];
        }
        const uint8_t menu = Inside(m_rcMenuButton, at);
        if (menu != m_bHoverMenuButton) leftUpper = true;
        m_bHoverMenuButton = menu;
    }
    // The first matching case picks the single rectangle to repaint, from the whole skin down to
    // one panel.
    if (leftLower && right) PaintSkinRect(kWholeSkinRect);
    else if (leftLower && leftUpper) PaintSkinRect(kLeftPanelRect);
    else if (leftLower) PaintSkinRect(kLeftLowerPanelRect);
    else if (leftUpper) PaintSkinRect(kLeftUpperPanelRect);
    else if (right) PaintSkinRect(kRightPanelRect);
}

// Hit testing relies on the hover flags from the last OnMouseMove. The cases are tried in order:
// option rows, command rows, scroll parts, track, then menu button.
void CConverterDlg::OnLButtonDown(Point at) {
    // The track spans the whole trough, so it also covers the arrows and thumb. Those are handled
    // by the earlier scroll-part branch.
    const Rect track{m_nThumbX, kTrackTop, m_nThumbX + m_nThumbWidth, kTrackBottom};
    if (Inside(m_rcOptionRows, at)) {
        const int row = FirstSet(m_abHoverOption);
        // A click in the gap between rows does nothing.
        if (row < 0) return;
        m_nPressedIndex = static_cast<uint8_t>(row);
        m_ePressedKind = SkinItemKind::OptionRow;
        m_bPressed = 1;
        PaintSkinRect(kLeftPanelRect);
    } else if (Inside(m_rcCommandRows, at)) {
        const int row = FirstSet(m_abHoverCommand);
        if (row < 0) return;
        m_nPressedIndex = static_cast<uint8_t>(row);
        m_ePressedKind = SkinItemKind::CommandRow;
        m_bPressed = 1;
        PaintSkinRect(kLeftPanelRect);
    } else if (m_abHoverScroll[0] || m_abHoverScroll[1] || m_abHoverScroll[2]) {
        // Clearing the flag makes the following paint cover the whole right panel instead of only
        // the log column.
        m_bInScrollTimer = false;
        if (m_abHoverScroll[0]) {
            m_nScrollOffset = std::max(0, m_nScrollOffset - m_nLineHeight);
            m_nPressedIndex = 0;
            // At the top there is nothing left to repeat, so no timer starts.
            if (m_nScrollOffset != 0) {
                m_platform.SetTimer(IDT_SCROLL_LINE, kScrollRepeatMs);
                m_nScrollTimer = IDT_SCROLL_LINE;
            }
        } else if (m_abHoverScroll[1]) {
            // There is no upper bound here; UpdateScrollThumb caps the offset at the scroll range.
            m_nScrollOffset += m_nLineHeight;
            m_nPressedIndex = 1;
            m_platform.SetTimer(IDT_SCROLL_LINE, kScrollRepeatMs);
            m_nScrollTimer = IDT_SCROLL_LINE;
        } else {
            m_nPressedIndex = 2;
            // The drag itself happens in OnMouseMove, measured from this press point and thumb
            // position.
            m_bDraggingThumb = 1;
            m_ptDragStart = at;
            m_nDragStartThumbTop = m_nThumbTop;
        }
        m_ePressedKind = SkinItemKind::ScrollPart;
        UpdateScrollThumb();
        m_bPressed = 1;
        PaintSkinRect(kRightPanelRect);
    } else if (Inside(track, at)) {
        const int page = kPageLines * m_nLineHeight;
        // A click below the thumb's top pages down; a click on or above it pages up. Track clicks
        // do not set m_bPressed.
        if (at.y > m_nThumbTop) {
            m_nScrollOffset += page;
            m_platform.SetTimer(IDT_PAGE_DOWN, kScrollRepeatMs);
            m_nScrollTimer = IDT_PAGE_DOWN;
        } else {
            m_nScrollOffset = std::max(0, m_nScrollOffset - page);
            if (m_nScrollOffset != 0) {
                m_platform.SetTimer(IDT_PAGE_UP, kScrollRepeatMs);
                m_nScrollTimer = IDT_PAGE_UP;
            }
        }
        UpdateScrollThumb();
        PaintSkinRect(kRightPanelRect);
    } else if (m_bHoverMenuButton) {
        m_bHoverMenuButton = 0;
        if (!m_bMenuImagesLoaded) LoadMenuImages();
        // The chosen command is kept until RunPopupCommand runs it.
        m_nPopupCommand = m_platform.TrackPopupMenu(BuildOptionsPopup(), kPopupPoint);
        m_bPopupShown = true;
    }
}

// Runs at most once per shown popup: std::exchange resets the stored command, so a repeated call
// finds nothing to run.
void CConverterDlg::RunPopupCommand() {
    if (!m_bPopupShown) return;
    m_bPopupShown = false;
    const int chosen = std::exchange(m_nPopupCommand, 0);
    if (chosen != 0) OnPlatformCommand(chosen);
    // The menu had the mouse; its end counts as a capture change.
    OnCaptureChanged();
}

void CConverterDlg::OnLButtonUp(Point at) {
    // Refreshes hover at the release point. Passing flags 0 also ends any thumb drag first.
    OnMouseMove(0, at);
    if (m_bPressed) {
        const int i = m_nPressedIndex;
        // A release acts only on an item of the kind that was pressed.
        if (m_ePressedKind == SkinItemKind::OptionRow && i < kOptionRowCount && m_abHoverOption[i]) {
            // Toggles the hidden box behind the row, then saves the settings.
            HiddenCheckBox* box = CheckBoxById(OptionRowBox(i));
            if (box) box->SetCheck(!box->GetCheck());
            SaveSettings();
        } else if (m_ePressedKind == SkinItemKind::CommandRow && i < kCommandRowCount && m_abHoverCommand[i]) {
            // Command rows map to these ids by index, top to bottom.
            static constexpr int kCommands[kCommandRowCount] = {ID_OPEN_SWF, ID_SAVE_FLA, ID_SAVE_AND_OPEN_FLA,
                                                                ID_ABOUT, ID_EXIT};
            // The pressed state is cleared before dispatch, so the command runs with nothing shown
            // as pressed.
            m_bPressed = 0;
            m_ePressedKind = SkinItemKind::None;
            DispatchCommand(kCommands[i]);
        }
    }
    m_bPressed = 0;
    m_ePressedKind = SkinItemKind::None;
    m_bDraggingThumb = 0;
    PaintSkinRect(kWholeSkinRect);
    // Kills whichever scroll timer was last started; m_nScrollTimer itself keeps that id.
    m_platform.KillTimer(m_nScrollTimer);
}

void CConverterDlg::OnLButtonDblClk(Point at) {
    OnMouseMove(0, at);
    // The second click of a double click is handled as a fresh press.
    OnLButtonDown(at);
}

void CConverterDlg::OnMouseWheel(int delta, Point) {
    // Only the sign of delta counts: each wheel event moves exactly one line.
    if (delta > 0) m_nScrollOffset = std::max(0, m_nScrollOffset - m_nLineHeight);
    else m_nScrollOffset += m_nLineHeight;
    UpdateScrollThumb();
    PaintSkinRect(kRightPanelRect);
}

// Replays a button-free move at the origin, which ends any drag and recomputes every hover flag
// for that point.
void CConverterDlg::OnCaptureChanged() { OnMouseMove(0, {0, 0}); }

void CConverterDlg::OnScrollLineTick() {
    // The flag limits painting to the log column and makes OnTimer ignore scroll ticks that arrive
    // while this one runs.
    m_bInScrollTimer = true;
    // The direction is read from the up-arrow hover flag at each tick.
    if (m_abHoverScroll[0]) m_nScrollOffset = std::max(0, m_nScrollOffset - m_nLineHeight);
    else m_nScrollOffset += m_nLineHeight;
    UpdateScrollThumb();
    PaintSkinRect(kRightPanelRect);
    m_bInScrollTimer = false;
}

void CConverterDlg::OnScrollPageTick(unsigned timerId) {
    m_bInScrollTimer = true;
    const int page = kPageLines * m_nLineHeight;
    // Only IDT_PAGE_UP pages up; any other id passed here pages down.
    if (timerId == IDT_PAGE_UP) m_nScrollOffset = std::max(0, m_nScrollOffset - page);
    else m_nScrollOffset += page;
    UpdateScrollThumb();
    PaintSkinRect(kRightPanelRect);
    m_bInScrollTimer = false;
}

void CConverterDlg::OnTimer(unsigned timerId) {
    // Scroll timers are skipped while a scroll tick is already being handled.
    if (!m_bInScrollTimer && timerId == IDT_SCROLL_LINE) {
        OnScrollLineTick();
    } else if (!m_bInScrollTimer && timerId < 4) {
        OnScrollPageTick(timerId);
    } else if (timerId == IDT_DELETE_LEFTOVERS) {
        // Each tick removes up to 100 leftover files in the work folder. Starting at 0, that is
        // b00000 through b00099, and the next tick starts at 100.
        const uint32_t end = std::min<uint32_t>(m_nNextLeftoverName + 100, 65535);
        for (uint32_t k = m_nNextLeftoverName; k < end; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "b%05u", k);
            std::remove((m_szWorkFolder + "/" + name).c_str());
        }
        m_nNextLeftoverName += 100;
        // The leftover timer stops once the counter has passed 65535.
        if (m_nNextLeftoverName > 65535) m_platform.KillTimer(m_nLeftoverTimer);
    } else if (timerId == IDT_REDRAW && m_platform.WindowEnabled()) {
        PaintSkinRect(kWholeSkinRect);
    }
}

}  // namespace tarq
