/*
 * Turns the dialog's boxes and the options menu's marks into the stored option string and back,
 * and handles the option commands. A handler changes the menu, then calls SaveSettings, which
 * builds the string, stores it in the registry and ends in LoadSettings, so what the dialog shows
 * is read back from that one string. A string that cannot be stored is held in
 * m_strUnstoredOptions, and LoadSettings reads it in place of the registry. A priority the system
 * refuses is held in m_eRefusedPriority, so the string keeps the user's choice while the mark
 * shows the priority the process has.
 */
#include "app/ConverterDlg.h"
#include "app/option_string.h"

namespace tarq {

namespace {

// Positions 17 to 20: the item of each bit, bit 0 first.
constexpr int kBitItems[4][4] = {
    {ID_OPTIONS_FOLDERS_FONTS, ID_OPTIONS_FOLDERS_PICTURES, ID_OPTIONS_FOLDERS_SOUNDS, ID_OPTIONS_FOLDERS_CLOSED},
    {ID_OPTIONS_EXTRACT_PICTURES, ID_OPTIONS_EXTRACT_SOUNDS, ID_OPTIONS_SHOW_RULERS, ID_OPTIONS_SNAP_OBJECTS},
    {ID_OPTIONS_SNAP_PIXELS, ID_OPTIONS_SHOW_TIMELINE, ID_OPTIONS_SHOW_WORK_AREA, ID_OPTIONS_SHOW_GRID},
    {ID_OPTIONS_SNAP_GRID, ID_OPTIONS_SNAP_GUIDES, ID_OPTIONS_SHOW_GUIDES, ID_OPTIONS_LOCK_GUIDES},
};

// The priority radio group, with the captions the menu shows.
struct PriorityItem {
    ProcessPriority priority;
    int item;
    const char* caption;
};
constexpr PriorityItem kPriorityItems[] = {
    {ProcessPriority::Idle, ID_OPTIONS_PRIORITY_IDLE, "Idle"},
    {ProcessPriority::Normal, ID_OPTIONS_PRIORITY_NORMAL, "Normal"},
    {ProcessPriority::High, ID_OPTIONS_PRIORITY_HIGH, "High"},
    {ProcessPriority::Realtime, ID_OPTIONS_PRIORITY_REALTIME, "Real Time"},
};

// A value not in the table gets the Normal entry.
const PriorityItem& ItemOf(ProcessPriority priority) {
    for (const PriorityItem& entry : kPriorityItems)
        if (entry.priority == priority) return entry;
    return kPriorityItems[1];
}

// The stored digit of a priority, before the two video items are added.
int PriorityDigit(ProcessPriority priority) {
    // The digits LoadSettings decodes: Idle 0, Normal 1, High 2, Realtime 3, and anything else as
    // Normal.
    switch (priority) {
        case ProcessPriority::Idle: return 0;
        case ProcessPriority::High: return 2;
        case ProcessPriority::Realtime: return 3;
        default: return 1;
    }
}

}  // namespace

std::string CConverterDlg::BuildOptionString() {
    // Starts all '0', so any position nothing below sets stays '0'.
    std::string text(kOptionStringLength, '0');
    for (size_t pos = 0; pos < std::size(kOptionBoxOfPosition); ++pos)
        if (IsDlgButtonChecked(kOptionBoxOfPosition[pos])) text[pos] = '1';

    // Static text: '1' to text, '2' ask fonts, and '0', left as is, to shapes.
    if (m_menu.IsChecked(ID_OPTIONS_STATIC_TO_TEXT)) text[kStaticTextPos] = '1';
    else if (m_menu.IsChecked(ID_OPTIONS_STATIC_ASK_FONTS)) text[kStaticTextPos] = '2';

    // Log: '1' append, '2' overwrite, '0' none.
    if (m_menu.IsChecked(ID_OPTIONS_LOG_APPEND)) text[kLogModePos] = '1';
    else if (m_menu.IsChecked(ID_OPTIONS_LOG_OVERWRITE)) text[kLogModePos] = '2';

    for (size_t group = 0; group < 4; ++group) {
        int bits = 0;
        for (int bit = 0; bit < 4; ++bit)
            if (m_menu.IsChecked(kBitItems[group][bit])) bits |= 1 << bit;
        text[kFirstBitsPos + group] = static_cast<char>('0' + bits);
    }

    // The digit packs the priority (0 to 3), 4 when videos are extracted and 8 when the videos
    // folder item is unchecked: High with both gives 2 + 4 + 8 = 14, stored as '0' + 14 = '>'. A
    // refused choice is stored over the mark the menu shows.
    int priority = 0;
    if (m_eRefusedPriority) priority = PriorityDigit(*m_eRefusedPriority);  // kept for the next start
    else if (m_menu.IsChecked(ID_OPTIONS_PRIORITY_REALTIME)) priority = 3;
    else if (m_menu.IsChecked(ID_OPTIONS_PRIORITY_NORMAL)) priority = 1;
    else if (m_menu.IsChecked(ID_OPTIONS_PRIORITY_HIGH)) priority = 2;
    if (m_menu.IsChecked(ID_OPTIONS_EXTRACT_VIDEOS)) priority += 4;
    if (!m_menu.IsChecked(ID_OPTIONS_FOLDERS_VIDEOS)) priority += 8;
    text[kPriorityPos] = static_cast<char>('0' + priority);
    return text;
}

void CConverterDlg::SaveSettings() {
    const std::string text = BuildOptionString();
    RegKey key;
    // Each step runs only if the one before succeeded; any failure counts the change as unstored.
    const bool stored = m_registry.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key) == RegStatus::Ok &&
                        m_registry.FlushKey(key) == RegStatus::Ok &&
                        m_registry.SetStringValue(key, "", text) == RegStatus::Ok;
    // CloseKey is called on every path, including when CreateKey failed.
    RegistryStore::CloseKey(key);
    // A change that cannot be stored still holds until the program ends, so that the boxes,
    // the menu and the conversion agree; that it is gone at the next start is said now, with
    // the file and the cause.
    if (stored) m_strUnstoredOptions.reset();
    else m_strUnstoredOptions = text;
    if (!stored)
        m_platform.MessageBox("The change cannot be kept: " + m_registry.LastError() +
                                  ".\nIt applies until the program ends.",
                              "VELDMARSH TARQ Error", BoxButtons::Ok, BoxIcon::Exclamation);
    // LoadSettings reads back what holds: the boxes show the settings in force.
    LoadSettings();
}

void CConverterDlg::LoadSettings() {
    // Positions 0 to 13 in order; position 14, stay on top, is handled apart below, so this list
    // is one shorter than kOptionBoxOfPosition.
    uint8_t* const flags[] = {&m_bOptionButtons,      &m_bOptionMorphShapes, &m_bOptionTimeline,
                              &m_bOptionSprites,      &m_bOptionSounds,      &m_bOptionShapes,
                              &m_bOptionTexts,        &m_bOptionFrameActions, &m_bOptionObjectActions,
                              &m_bOptionPictures,     &m_bOptionBox1019,     &m_bOptionFrameLabels,
                              &m_bOptionLinkages,     &m_bOpenFlaAfterConversion};

    std::string text;
    RegKey key;
    // While a save has failed the registry is not read, since its older string would undo the
    // change in force.
    if (m_strUnstoredOptions) {
        text = *m_strUnstoredOptions;
    } else if (m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) != RegStatus::Ok) {
        if (m_registry.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key) == RegStatus::Ok) {
            const bool stored = m_registry.FlushKey(key) == RegStatus::Ok &&
                                m_registry.SetStringValue(key, "", kDefaultOptionString) == RegStatus::Ok;
            RegistryStore::CloseKey(key);
            // A key without its value would keep the next start from installing.
            if (!stored) (void)m_registry.DeleteTree(RegistryHive::CurrentUser, kSettingsKey);  // nothing more to try
        }
        // The flags follow the string just stored, so that box and flag agree.
        for (size_t pos = 0; pos < std::size(flags); ++pos) *flags[pos] = kDefaultOptionString[pos] == '1';
        return;
    } else {
        uint32_t type = 0;
        std::vector<uint8_t> stored;
        // A failed query reads as an empty value, which the default then fills.
        if (m_registry.QueryValue(key, "", type, stored) != RegStatus::Ok) stored.clear();
        RegistryStore::CloseKey(key);
        // A REG_SZ carries its terminating zero; positions the value lacks come from the default.
        text.assign(stored.begin(), stored.end());
        // A value one longer than the full string keeps its zero, but that zero lies past every
        // position read.
        if (!text.empty() && text.back() == '\0' && text.size() <= kOptionStringLength) text.pop_back();
        // A shorter value such as "1111" takes positions 4 onward from kDefaultOptionString, so
        // every position can be read.
        if (text.size() < kOptionStringLength) text += std::string(kDefaultOptionString).substr(text.size());
    }

    for (size_t pos = 0; pos < std::size(flags); ++pos) *flags[pos] = text[pos] == '1';

    // The window is set to stay on top only when the box is not already checked; '0' clears the
    // box alone, and any other character leaves box, mark and window as they are.
    if (text[kStayOnTopPos] == '1') {
        if (!IsDlgButtonChecked(IDC_STAY_ON_TOP)) {
            CheckDlgButton(IDC_STAY_ON_TOP, true);
            m_menu.CheckMenuItem(ID_OPTIONS_STAY_ON_TOP, true);
            m_platform.SetStayOnTop(true);
        }
    } else if (text[kStayOnTopPos] == '0') {
        CheckDlgButton(IDC_STAY_ON_TOP, false);
    }

    // Any character but '0' and '1' selects ask fonts.
    const char staticText = text[kStaticTextPos];
    m_menu.CheckMenuRadioItem(ID_OPTIONS_STATIC_TO_SHAPES, ID_OPTIONS_STATIC_ASK_FONTS,
                              staticText == '0'   ? ID_OPTIONS_STATIC_TO_SHAPES
                              : staticText == '1' ? ID_OPTIONS_STATIC_TO_TEXT
                                                  : ID_OPTIONS_STATIC_ASK_FONTS);
    // '0' is the last item, none; any character but '0' and '1' selects overwrite.
    const char logMode = text[kLogModePos];
    m_menu.CheckMenuRadioItem(ID_OPTIONS_LOG_APPEND, ID_OPTIONS_LOG_NONE,
                              logMode == '0'   ? ID_OPTIONS_LOG_NONE
                              : logMode == '1' ? ID_OPTIONS_LOG_APPEND
                                               : ID_OPTIONS_LOG_OVERWRITE);

    for (size_t group = 0; group < 4; ++group) {
        const unsigned code = static_cast<unsigned char>(text[kFirstBitsPos + group]);
        // The raw character's low four bits are read, which works because '0' has those bits
        // clear: '5' (53) gives bits 0 and 2, '?' (63) all four.
        for (int bit = 0; bit < 4; ++bit) m_menu.CheckMenuItem(kBitItems[group][bit], (code >> bit) & 1u);
    }

    // Undone in reverse: above '7' strips the 8, above '3' the 4; '>' (62) gives 54 with the
    // folder item unchecked, then 50, '2', with extraction on, so High.
    int c = static_cast<unsigned char>(text[kPriorityPos]);
    if (c > '7') {
        c -= 8;
        m_menu.CheckMenuItem(ID_OPTIONS_FOLDERS_VIDEOS, false);
    } else {
        m_menu.CheckMenuItem(ID_OPTIONS_FOLDERS_VIDEOS, true);
    }
    if (c > '3') {
        c -= 4;
        m_menu.CheckMenuItem(ID_OPTIONS_EXTRACT_VIDEOS, true);
    } else {
        m_menu.CheckMenuItem(ID_OPTIONS_EXTRACT_VIDEOS, false);
    }
    // Anything left other than '0' to '2' reads as Realtime.
    const ProcessPriority wanted = c == '0'   ? ProcessPriority::Idle
                                   : c == '1' ? ProcessPriority::Normal
                                   : c == '2' ? ProcessPriority::High
                                              : ProcessPriority::Realtime;
    // The check mark shows the priority the process has: the stored one when the system
    // takes it, else the one it kept.
    const PriorityChange change = m_platform.SetPriority(wanted);
    const ProcessPriority held = change.ok ? wanted : m_platform.CurrentPriority();
    m_menu.CheckMenuRadioItem(ID_OPTIONS_PRIORITY_IDLE, ID_OPTIONS_PRIORITY_REALTIME, ItemOf(held).item);
    // A stored choice the system refuses stays stored: it is the user's, and may hold at a later start.
    if (change.ok) m_eRefusedPriority.reset();
    else m_eRefusedPriority = wanted;
    // Only while m_dwReady is not kReadyMarker; later loads, such as the one ending SaveSettings,
    // leave the note as it is.
    if (!change.ok && m_dwReady != kReadyMarker)
        m_strPriorityNote = std::string("Process priority ") + ItemOf(wanted).caption + " cannot be set (" +
                            change.cause + "); it stays " + ItemOf(held).caption + ".\n";
}

void CConverterDlg::ChoosePriority(ProcessPriority priority) {
    const PriorityChange change = m_platform.SetPriority(priority);
    if (!change.ok) {
        // The check mark keeps the priority the process has; the choice is stored, so that a
        // start where the system allows it applies it (an ordinary user cannot raise it again
        // within one run, but can go back to Normal by starting anew).
        const ProcessPriority held = m_platform.CurrentPriority();
        // Set before SaveSettings, so the string stores the refused choice and the LoadSettings
        // inside it tries it again, showing the held priority's mark.
        m_eRefusedPriority = priority;
        SaveSettings();
        m_platform.MessageBox(std::string("The process priority cannot be set to ") + ItemOf(priority).caption +
                                  " now: " + change.cause + ".\nIt stays " + ItemOf(held).caption + " until the "
                                  "program ends; " + ItemOf(priority).caption + " applies from the next start.",
                              "VELDMARSH TARQ Error", BoxButtons::Ok, BoxIcon::Exclamation);
        return;
    }
    // Cleared and the mark moved before saving, so the string takes its digit from the new mark.
    m_eRefusedPriority.reset();
    m_menu.CheckMenuRadioItem(ID_OPTIONS_PRIORITY_IDLE, ID_OPTIONS_PRIORITY_REALTIME, ItemOf(priority).item);
    SaveSettings();
}

// --- handlers ---

void CConverterDlg::OnElementCheck() { SaveSettings(); }

namespace {

// Flips the current mark; for an id the menu does not hold, IsChecked is false and CheckMenuItem
// changes nothing.
void Toggle(OptionsMenu& menu, int id) { menu.CheckMenuItem(id, !menu.IsChecked(id)); }

}  // namespace

// Toggle first, then save: SaveSettings reads the new mark into the string and reloads from it.
void CConverterDlg::OnFolderFirst() {
    Toggle(m_menu, ID_OPTIONS_FOLDERS_FONTS);
    SaveSettings();
}
void CConverterDlg::OnFolderPictures() {
    Toggle(m_menu, ID_OPTIONS_FOLDERS_PICTURES);
    SaveSettings();
}
void CConverterDlg::OnFolderSounds() {
    Toggle(m_menu, ID_OPTIONS_FOLDERS_SOUNDS);
    SaveSettings();
}
void CConverterDlg::OnFolderVideos() {
    Toggle(m_menu, ID_OPTIONS_FOLDERS_VIDEOS);
    SaveSettings();
}
void CConverterDlg::OnFolderCollapse() {
    Toggle(m_menu, ID_OPTIONS_FOLDERS_CLOSED);
    SaveSettings();
}
void CConverterDlg::OnLockGuides() {
    Toggle(m_menu, ID_OPTIONS_LOCK_GUIDES);
    SaveSettings();
}
void CConverterDlg::OnExtractPictures() {
    Toggle(m_menu, ID_OPTIONS_EXTRACT_PICTURES);
    SaveSettings();
}
void CConverterDlg::OnExtractSounds() {
    Toggle(m_menu, ID_OPTIONS_EXTRACT_SOUNDS);
    SaveSettings();
}
void CConverterDlg::OnExtractVideos() {
    Toggle(m_menu, ID_OPTIONS_EXTRACT_VIDEOS);
    SaveSettings();
}
void CConverterDlg::OnShowGrid() {
    Toggle(m_menu, ID_OPTIONS_SHOW_GRID);
    SaveSettings();
}
void CConverterDlg::OnShowGuides() {
    Toggle(m_menu, ID_OPTIONS_SHOW_GUIDES);
    SaveSettings();
}
void CConverterDlg::OnShowRulers() {
    Toggle(m_menu, ID_OPTIONS_SHOW_RULERS);
    SaveSettings();
}
void CConverterDlg::OnShowTimeline() {
    Toggle(m_menu, ID_OPTIONS_SHOW_TIMELINE);
    SaveSettings();
}
void CConverterDlg::OnShowWorkArea() {
    Toggle(m_menu, ID_OPTIONS_SHOW_WORK_AREA);
    SaveSettings();
}
void CConverterDlg::OnSnapToGrid() {
    Toggle(m_menu, ID_OPTIONS_SNAP_GRID);
    SaveSettings();
}
void CConverterDlg::OnSnapToGuides() {
    Toggle(m_menu, ID_OPTIONS_SNAP_GUIDES);
    SaveSettings();
}
void CConverterDlg::OnSnapToObjects() {
    Toggle(m_menu, ID_OPTIONS_SNAP_OBJECTS);
    SaveSettings();
}
void CConverterDlg::OnSnapToPixels() {
    Toggle(m_menu, ID_OPTIONS_SNAP_PIXELS);
    SaveSettings();
}

// The range is the whole static-text group, so the other two items lose their marks.
void CConverterDlg::OnStaticTextToShapes() {
    m_menu.CheckMenuRadioItem(ID_OPTIONS_STATIC_TO_SHAPES, ID_OPTIONS_STATIC_ASK_FONTS, ID_OPTIONS_STATIC_TO_SHAPES);
    SaveSettings();
}
void CConverterDlg::OnStaticTextToText() {
    m_menu.CheckMenuRadioItem(ID_OPTIONS_STATIC_TO_SHAPES, ID_OPTIONS_STATIC_ASK_FONTS, ID_OPTIONS_STATIC_TO_TEXT);
    SaveSettings();
}
void CConverterDlg::OnStaticTextAskFonts() {
    m_menu.CheckMenuRadioItem(ID_OPTIONS_STATIC_TO_SHAPES, ID_OPTIONS_STATIC_ASK_FONTS, ID_OPTIONS_STATIC_ASK_FONTS);
    SaveSettings();
}
// Same for the log group, 32784 to 32786.
void CConverterDlg::OnLogAppend() {
    m_menu.CheckMenuRadioItem(ID_OPTIONS_LOG_APPEND, ID_OPTIONS_LOG_NONE, ID_OPTIONS_LOG_APPEND);
    SaveSettings();
}
void CConverterDlg::OnLogOverwrite() {
    m_menu.CheckMenuRadioItem(ID_OPTIONS_LOG_APPEND, ID_OPTIONS_LOG_NONE, ID_OPTIONS_LOG_OVERWRITE);
    SaveSettings();
}
void CConverterDlg::OnLogNone() {
    m_menu.CheckMenuRadioItem(ID_OPTIONS_LOG_APPEND, ID_OPTIONS_LOG_NONE, ID_OPTIONS_LOG_NONE);
    SaveSettings();
}
// ChoosePriority moves the mark to the new priority only when the system takes it.
void CConverterDlg::OnPriorityIdle() { ChoosePriority(ProcessPriority::Idle); }
void CConverterDlg::OnPriorityNormal() { ChoosePriority(ProcessPriority::Normal); }
void CConverterDlg::OnPriorityHigh() { ChoosePriority(ProcessPriority::High); }
void CConverterDlg::OnPriorityRealtime() { ChoosePriority(ProcessPriority::Realtime); }

void CConverterDlg::OnStayOnTop() {
    const bool wasChecked = m_menu.IsChecked(ID_OPTIONS_STAY_ON_TOP);
    // Window, mark and box all follow the menu's old state, so a box out of step is brought in
    // line.
    m_platform.SetStayOnTop(!wasChecked);
    m_menu.CheckMenuItem(ID_OPTIONS_STAY_ON_TOP, !wasChecked);
    // The box must be set before SaveSettings: position 14 of the string is read from the box, not
    // the menu.
    CheckDlgButton(IDC_STAY_ON_TOP, !wasChecked);
    SaveSettings();
}

}  // namespace tarq
