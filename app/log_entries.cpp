/*
 * Builds the log file's entries for each task (conversion, compression, protection, start notes),
 * each headed by a date line, and writes one entry at a time as the options menu's log mode
 * chooses. The conversion entry is driven by a table: one row per element kind, read against the
 * dialog's counts, option flags and extract folders through member pointers.
 */
#include <cstdio>

#include "app/ConverterDlg.h"
#include "app/path_rules.h"

namespace tarq {

namespace {

// One element kind of the conversion entry. counter indexes m_anElementCounts. flag and folder
// point into the dialog, and extractItem is the menu item that switches to the "extracted to"
// wording.
struct EntryKind {
    ElementCount counter;
    uint8_t CConverterDlg::*flag;  // null: always reported
    const char* singular;
    const char* plural;
    int extractItem;  // 0: never extracted
    std::string CConverterDlg::*folder;
    const char* extractedSingular;
    const char* extractedPlural;
};

// The rows' order is the order of the entry's lines. Sounds and videos have no flag, so they are
// listed whenever their count is not 0.
const EntryKind kEntryKinds[] = {
    {kCountButtons, &CConverterDlg::m_bOptionButtons, " Button\n", " Buttons\n", 0, nullptr, nullptr, nullptr},
    {kCountFrameLabels, &CConverterDlg::m_bOptionFrameLabels, " Frame Label\n", " Frame Labels\n", 0, nullptr,
     nullptr, nullptr},
    {kCountLinkages, &CConverterDlg::m_bOptionLinkages, " Linkage\n", " Linkages\n", 0, nullptr, nullptr, nullptr},
    {kCountMorphShapes, &CConverterDlg::m_bOptionMorphShapes, " Morph Shape\n", " Morph Shapes\n", 0, nullptr,
     nullptr, nullptr},
    {kCountPictures, &CConverterDlg::m_bOptionPictures, " Picture\n", " Pictures\n", ID_OPTIONS_EXTRACT_PICTURES,
     &CConverterDlg::m_strPicturesFolder, " Picture (extracted to ", " Pictures (extracted to "},
    {kCountShapes, &CConverterDlg::m_bOptionShapes, " Shape\n", " Shapes\n", 0, nullptr, nullptr, nullptr},
    {kCountSounds, nullptr, " Sound\n", " Sounds\n", ID_OPTIONS_EXTRACT_SOUNDS, &CConverterDlg::m_strSoundsFolder,
     " Sound (extracted to ", " Sounds (extracted to "},
    {kCountSprites, &CConverterDlg::m_bOptionSprites, " Sprite\n", " Sprites\n", 0, nullptr, nullptr, nullptr},
    {kCountTextFields, &CConverterDlg::m_bOptionTexts, " Text Field\n", " Text Fields\n", 0, nullptr, nullptr,
     nullptr},
    {kCountVideos, nullptr, " Video\n", " Videos\n", ID_OPTIONS_EXTRACT_VIDEOS, &CConverterDlg::m_strVideosFolder,
     " Video (extracted to ", " Videos (extracted to "},
};

// A blank line, then day.month.year and the time, each field zero-padded to two digits and the
// year to four.
std::string DateLine(const LocalTime& now) {
    char line[64];
    std::snprintf(line, sizeof line, "\n%2.2d.%2.2d.%4.4d  -  %2.2d:%2.2d:%2.2d\n", now.day, now.month, now.year,
                  now.hour, now.minute, now.second);
    return line;
}

}  // namespace

// Append wins when both are checked. Anything else, the None item included, writes no log.
LogMode CConverterDlg::GetLogMode() const {
    if (m_menu.IsChecked(ID_OPTIONS_LOG_APPEND)) return LogMode::Append;
    if (m_menu.IsChecked(ID_OPTIONS_LOG_OVERWRITE)) return LogMode::Overwrite;
    return LogMode::None;
}

std::string CConverterDlg::BuildConversionEntry(const std::string& swfPath, const std::string& flaPath) {
    std::string entry = DateLine(m_platform.Now());
    entry += "Task: Converting " + swfPath + " to " + flaPath + ".\nThe following elements were converted:\n";
    for (const EntryKind& kind : kEntryKinds) {
        const uint32_t count = m_anElementCounts[kind.counter];
        // A kind is skipped when nothing of it was counted or its option is off.
        if (count == 0 || (kind.flag && !(this->*kind.flag))) continue;
        entry += std::to_string(static_cast<int32_t>(count));
        // With extraction checked, the folder closes the line. Example: 3 pictures give "3
        // Pictures (extracted to <folder>)\n", while 1 button gives "1 Button\n".
        if (kind.extractItem != 0 && m_menu.IsChecked(kind.extractItem)) {
            entry += count == 1 ? kind.extractedSingular : kind.extractedPlural;
            entry += this->*kind.folder;
            entry += ")\n";
        } else {
            entry += count == 1 ? kind.singular : kind.plural;
        }
    }
    entry += ".\n";
    if (m_nMissingFonts != 0) {
        entry += m_nMissingFonts == 1 ? "The following font is not installed on your system:\n"
                                      : "The following fonts are not installed on your system:\n";
        entry += m_strMissingFonts;
        entry += "\n.\n";
    }
    // The font names are cleared after every conversion entry, even one that had none to report;
    // m_nMissingFonts is not reset here.
    m_strMissingFonts.clear();
    entry += m_strMessages;
    entry += "\n\n\n\n";
    // Only the conversion entry also goes through WithoutSpacedBackslashes; the other entries get
    // WithCrLf alone.
    return WithoutSpacedBackslashes(WithCrLf(entry));
}

std::string CConverterDlg::BuildCompressEntry(const std::string& sourcePath, const std::string& destinationPath) {
    const std::string entry = DateLine(m_platform.Now()) + "Task: Compressing " + sourcePath + " as " +
                              destinationPath + ".\nCompression completed.\n";
    return WithCrLf(entry);
}

std::string CConverterDlg::BuildProtectEntry(const std::string& sourcePath, const std::string& destinationPath,
                                             bool shapeRewritten) {
    std::string entry =
        DateLine(m_platform.Now()) + "Task: Protecting " + sourcePath + " as " + destinationPath + ".\n";
    entry += shapeRewritten ? "Protection completed.\n"
                            : "Protection failed.\nThe selected file is too simple to be protcted.\n";
    return WithCrLf(entry);
}

std::string CConverterDlg::BuildStartNoteEntry(const std::string& note) {
    return WithCrLf(DateLine(m_platform.Now()) + note + "\n");
}

// Does nothing when no log mode is chosen, the work folder is unknown or the file cannot be
// opened. Overwrite truncates on each call, so the file keeps only the latest entry, and the
// write's result is not checked.
void CConverterDlg::LogTaskEntry(const std::string& entry) {
    const LogMode mode = GetLogMode();
    if (mode == LogMode::None || m_szWorkFolder.empty()) return;
    // The log stays in the work folder itself, whatever run is in progress.
    std::FILE* file = std::fopen((m_szWorkFolder + "/" + kLogFileName).c_str(), mode == LogMode::Append ? "ab+" : "wb");
    if (!file) return;
    std::fwrite(entry.data(), 1, entry.size(), file);
    std::fclose(file);
}

}  // namespace tarq
