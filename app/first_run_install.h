// The first-run installation's pieces that need no dialog: the shortcut's component list and
// its shell-link bytes, and the desktop entries that offer the shell verbs on Linux desktops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bitmap/bmp_file.h"

namespace tarq {

// The companion program that may lie beside the program when it is first started; one of
// any other size is not the companion and is not copied.
inline constexpr char kCompanionName[] = "TARQui.exe";
inline constexpr uint32_t kCompanionBytes = 28672;
// Inside the work folder: the stand-ins of the system folder and the program-menu folder.
inline constexpr char kSystemFolderName[] = "system";
inline constexpr char kProgramsFolderName[] = "programs";

inline constexpr char kShellVerbsKey[] = "ShockwaveFlash.ShockwaveFlash\\Shell";
inline constexpr char kSaveFlaVerb[] = "Save FLA...";
inline constexpr char kSaveAndOpenFlaVerb[] = "Save and Open FLA...";
inline constexpr char kMakerKey[] = "Software\\VELDMARSH";
inline constexpr char kProgramFolderValue[] = "TARQ PATH";

// The shared-mime-info type of *.swf and its alias.
inline constexpr char kSwfMimeType[] = "application/vnd.adobe.flash.movie";
inline constexpr char kSwfMimeAlias[] = "application/x-shockwave-flash";
inline constexpr char kMainDesktopEntry[] = "veldmarsh-tarq.desktop";
inline constexpr char kSaveFlaDesktopEntry[] = "veldmarsh-tarq.save-fla.desktop";
inline constexpr char kSaveAndOpenFlaDesktopEntry[] = "veldmarsh-tarq.save-open-fla.desktop";

// A Linux path in the form the shell link expects: drive Z stands for the root, and every
// "/" becomes "\".
std::string ShellPathOf(const std::string& posixPath);

// Builds the component list of a target path (drive letter, then "long,short," per
// component) and returns the number of components. The path is changed as the shortcut
// rules change it: upper case, and the spaces of folder components removed.
int BuildComponentList(std::string& path, bool isMain, std::string& list);

// The shell-link file for a component list. Pairs missing from the list end the items there.
std::vector<uint8_t> ShellLinkBytes(const std::string& list, int count);
// Writes it under a temporary name and renames it into place; false when any step failed.
[[nodiscard]] bool WriteShellLink(const std::string& list, int count, const std::string& linkPath);

// The folder of the user's desktop entries: $XDG_DATA_HOME/applications when that is
// absolute, else ~/.local/share/applications; empty when neither is known.
std::string LocateApplicationsFolder(const std::optional<std::string>& xdgDataHome,
                                     const std::optional<std::string>& home);
std::string ApplicationsFolderFromProcess();

// The program path as an Exec key's first argument: as it is, or quoted when it holds a
// character the desktop entry rules reserve (escaped for the key's string type); none for a
// path that an Exec key cannot carry safely.
std::optional<std::string> DesktopExecProgram(const std::string& programPath);

struct DesktopEntryFile {
    std::string name;  // file name in the applications folder
    std::string text;
};
// The three entries for a program path; empty when the path cannot be carried.
std::vector<DesktopEntryFile> BuildDesktopEntries(const std::string& programPath);
// Writes each entry atomically, replacing an earlier one; false when one could not be written.
[[nodiscard]] bool WriteDesktopEntries(const std::string& folder, const std::vector<DesktopEntryFile>& entries);
// The user's hicolor icon theme beside an applications folder: <data home>/icons/hicolor.
std::string IconThemeFolderOf(const std::string& applicationsFolder);
// The program icon as PNG files of the theme: the big icon as it is and the small one made
// from it, each under <size>x<size>/apps/; false when one could not be written.
[[nodiscard]] bool WriteThemeIcons(const std::string& themeFolder, const SkinImage& bigIcon);

// Starts update-desktop-database on the folder when it is installed; never waits for it and
// never fails the caller.
void StartDesktopDatabaseUpdate(const std::string& folder);

// Writes bytes to path through AtomicOutput (mode 0644); false on any failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace tarq
