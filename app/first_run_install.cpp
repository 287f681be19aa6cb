/*
 * Builds the bytes of a shell link from a program path and writes the files that register the
 * program with the desktop. A Posix path becomes a drive-Z backslash path, BuildComponentList
 * splits it into long and short names per component, and ShellLinkBytes packs that list for
 * WriteShellLink. The applications folder is found from XDG_DATA_HOME or HOME. Three desktop
 * entries naming the program and its /s and /o switches are written there, and icons go into the
 * hicolor theme beside it. Every file goes out through WriteFileAtomically, and
 * update-desktop-database is started without waiting for it.
 */
#include "app/first_run_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/atomic_output.h"
#include "platform/bitmap/png_file.h"
#include "platform/bitmap/program_icon.h"

// The process environment, handed unchanged to the spawned database tool.
extern char** environ;

namespace tarq {

namespace {

// The fixed short name that ends the component list in place of the program file's own, chosen by
// isMain.
constexpr char kMainShortName[] = "VELDMA~1.EXE";
constexpr char kCompanionShortName[] = "TARQUI.EXE";
// Backslashes closer to the end than this are not looked for: the file name is taken to be
// at least this long.
constexpr size_t kFileNameReserve = 6;

// Little-endian writers: each puts the low byte first, and the wider ones are built from two
// halves, low half first.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
void PutU64(std::vector<uint8_t>& out, uint64_t value) {
    PutU32(out, static_cast<uint32_t>(value));
    PutU32(out, static_cast<uint32_t>(value >> 32));
}
void PutBytes(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Finds the first backslash at or after from, but never looks at the last kFileNameReserve
// characters, so a backslash there counts as part of the file name. A path no longer than the
// reserve has no backslash at all.
size_t FindBackslashBefore(const std::string& path, size_t from) {
    const size_t limit = path.size() > kFileNameReserve ? path.size() - kFileNameReserve : 0;
    for (size_t i = from; i < limit; ++i)
        if (path[i] == '\\') return i;
    return std::string::npos;
}

// A strict check that rejects stray continuation bytes, lead bytes beyond four-byte forms,
// truncated sequences, overlong forms, surrogates and code points past 0x10FFFF. Empty text
// passes.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The sequence's last byte sits at i + extra, so that index must still be inside the text.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point each length may carry. For example, C0 80 decodes to 0, which is
        // below 0x80, so it is refused as overlong.
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Creates each prefix that ends before a slash, then the whole path, with mode 0700. Starting at
// index 1 skips the lone root of an absolute path. An existing entry is accepted, so only the
// final stat proves the path is a directory and not a file.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ShellPathOf(const std::string& posixPath) {
    std::string path = "Z:" + posixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Uppercases path in place, then writes the drive letter followed by "long,short," for each
// component after the first backslash. It returns the component count, or 0 without a backslash or
// when too little follows it. Folder components also lose their spaces inside path. Example:
// Z:\HOME\USER\TARQ.EXE gives ZHOME,HOME,USER,USER,TARQ.EXE, then the fixed short name and a
// comma, and returns 3.
int BuildComponentList(std::string& path, bool isMain, std::string& list) {
    list.clear();
    for (char& c : path)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (path.empty()) return 0;
    list += path[0];

    const size_t first = FindBackslashBefore(path, 0);
    if (first == std::string::npos) return 0;
    size_t start = first + 1;
    if (start + kFileNameReserve >= path.size()) return 0;

    int count = 0;
    while (true) {
        ++count;
        const size_t next = FindBackslashBefore(path, start);
        if (next == std::string::npos) {
            list += path.substr(start);
            list += ',';
            list += isMain ? kMainShortName : kCompanionShortName;
            list += ',';
            return count;
        }
        const std::string component = path.substr(start, next - start);
        list += component;
        list += ',';
        std::string compact;
        for (char c : component)
            if (c != ' ') compact += c;
        const bool spaceRemoved = compact.size() != component.size();
        path.replace(start, component.size(), compact);
        // The short name is the compact name when it is under nine characters and nothing was
        // removed; otherwise it is the first six characters plus ~1. PROGRAM FILES gives PROGRA~1,
        // and DOCUMENTS gives DOCUME~1.
        list += compact.size() < 9 && !spaceRemoved ? compact : compact.substr(0, 6) + "~1";
        list += ',';
        // path now holds the compacted component, so the step uses compact's length, plus one for
        // the backslash.
        start += compact.size() + 1;
    }
}

// Writes a fixed header, two fixed items, then one item per long/short pair read from list after
// its drive letter. Reading stops early if the commas run out. Returns an empty vector when an
// item or the whole list would not fit in 16 bits.
std::vector<uint8_t> ShellLinkBytes(const std::string& list, int count) {
    std::vector<uint8_t> out;
    PutU32(out, 0x4C);
    PutBytes(out, {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
    PutU32(out, 0x00000001);  // an item-identifier list, nothing else
    PutU32(out, 0x00000020);  // archive
    PutU64(out, 0x01BF21A75F8E9CA0ULL);
    PutU64(out, 0x01BF218FC7747000ULL);
    PutU64(out, 0x01B505B5EB73A200ULL);
    PutU32(out, 0xB000);
    PutU32(out, 0);
    PutU32(out, 1);
    PutU16(out, 0);
    out.insert(out.end(), 10, 0);
    PutU16(out, 0);  // the list size, known at the end
    // My Computer.
    PutBytes(out, {0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00,
                   0x2B, 0x30, 0x30, 0x9D});
    // The drive.
    PutBytes(out, {0x19, 0x00, 0x23, static_cast<uint8_t>(list.empty() ? 'C' : list[0]), 0x3A, 0x5C});
    out.insert(out.end(), 16, 0);
    PutBytes(out, {0x00, 0x4D, 0xAC});

    size_t pos = 1;
    for (int i = 0; i < count; ++i) {
        const size_t longEnd = list.find(',', pos);
        if (longEnd == std::string::npos) break;
        const size_t shortEnd = list.find(',', longEnd + 1);
        if (shortEnd == std::string::npos) break;
        const std::string longName = list.substr(pos, longEnd - pos);
        const std::string shortName = list.substr(longEnd + 1, shortEnd - longEnd - 1);
        pos = shortEnd + 1;
        // The item holds a two-byte size, two single bytes, eight fixed bytes, a two-byte word and
        // a NUL after each name, which is 16 plus both lengths. For example, HOME,HOME gives 24.
        const size_t itemSize = 16 + longName.size() + shortName.size();
        if (itemSize > 0xFFFF) return {};
        // The last component gets different marker values from the components before it.
        const bool last = i == count - 1;
        PutU16(out, static_cast<uint32_t>(itemSize));
        out.push_back(last ? 0x32 : 0x31);
        out.push_back(0);
        PutU32(out, 0);
        PutBytes(out, {0xEE, 0x14, 0x3C, 0xBD});
        PutU16(out, last ? 0x0020 : 0x0010);
        out.insert(out.end(), longName.begin(), longName.end());
        out.push_back(0);
        out.insert(out.end(), shortName.begin(), shortName.end());
        out.push_back(0);
    }
    PutU16(out, 0);
    // The size word sits at offsets 76 and 77, right after the 76-byte header. It counts every
    // byte that follows it, the closing zero word included.
    const size_t listSize = out.size() - 78;
    if (listSize > 0xFFFF) return {};
    out[76] = static_cast<uint8_t>(listSize);
    out[77] = static_cast<uint8_t>(listSize >> 8);
    return out;
}

bool WriteShellLink(const std::string& list, int count, const std::string& linkPath) {
    const std::vector<uint8_t> bytes = ShellLinkBytes(list, count);
    // Nothing is written when the bytes could not be built.
    return !bytes.empty() && WriteFileAtomically(linkPath, bytes.data(), bytes.size());
}

// True only when open, write and commit all succeed; the && chain stops at the first failure.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    AtomicOutput out;
    return out.Open(path, 0644, AtomicOutput::Mode::Exact) && out.Write(data, size) && out.Commit();
}

// Only an absolute value counts, with XDG_DATA_HOME tried before HOME. For example, HOME=/home/u
// gives /home/u/.local/share/applications. With neither, the result is an empty string.
std::string LocateApplicationsFolder(const std::optional<std::string>& xdgDataHome,
                                     const std::optional<std::string>& home) {
    if (xdgDataHome && !xdgDataHome->empty() && (*xdgDataHome)[0] == '/') return *xdgDataHome + "/applications";
    if (home && !home->empty() && (*home)[0] == '/') return *home + "/.local/share/applications";
    return {};
}

std::string ApplicationsFolderFromProcess() {
    // An unset variable becomes nullopt, so unset and set-but-empty both fall through in
    // LocateApplicationsFolder.
    auto get = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    return LocateApplicationsFolder(get("XDG_DATA_HOME"), get("HOME"));
}

std::optional<std::string> DesktopExecProgram(const std::string& programPath) {
    if (programPath.empty() || !IsValidUtf8(programPath)) return std::nullopt;
    // The desktop entry rules' reserved characters: only a path with one of them is quoted, since
    // launchers such as xdg-open's generic mode split the key at blanks and keep any quotes.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    bool needsQuotes = false;
    std::string quoted = "\"";
    for (char c : programPath) {
        const auto u = static_cast<unsigned char>(c);
        // A field code could not be told from the path, and control characters end the line.
        if (c == '%' || u < 0x20 || u == 0x7F) return std::nullopt;
        if (kReserved.find(c) != std::string_view::npos) needsQuotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The quoted form is built in every case, but it is used only when a reserved character turned
    // up.
    if (!needsQuotes) return programPath;
    // The key's string type escapes the backslash once more.
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

// One shown entry opens a movie with %f, and two hidden ones carry the /s and /o switches, all for
// the SWF MIME types. A rejected program path gives no entries.
std::vector<DesktopEntryFile> BuildDesktopEntries(const std::string& programPath) {
    const std::optional<std::string> program = DesktopExecProgram(programPath);
    if (!program) return {};
    const std::string mimeTypes = std::string("MimeType=") + kSwfMimeType + ";" + kSwfMimeAlias + ";\n";
    auto entry = [&](const char* name, const std::string& exec, bool hidden) {
        std::string text = "[Desktop Entry]\nType=Application\nName=";
        text += name;
        text += "\nExec=" + *program + exec + "\n" + mimeTypes;
        text += std::string("Icon=") + kIconName + "\nStartupWMClass=" + kWindowClassName + "\n";
        if (hidden) text += "NoDisplay=true\n";
        return text;
    };
    return {{kMainDesktopEntry, entry("VELDMARSH TARQ", " %f", false)},
            {kSaveFlaDesktopEntry, entry(kSaveFlaVerb, " /s %f", true)},
            {kSaveAndOpenFlaDesktopEntry, entry(kSaveAndOpenFlaVerb, " /o %f", true)}};
}

bool WriteDesktopEntries(const std::string& folder, const std::vector<DesktopEntryFile>& entries) {
    if (!MakeFolders(folder)) return false;
    // Every entry is written even after one fails, because the write stands left of && ok; the
    // result is false if any write failed.
    bool ok = true;
    for (const DesktopEntryFile& entry : entries)
        ok = WriteFileAtomically(folder + "/" + entry.name, entry.text.data(), entry.text.size()) && ok;
    return ok;
}

// The hicolor theme beside the applications folder: /home/u/.local/share/applications gives
// /home/u/.local/share/icons/hicolor. A path with no slash, or only a leading one, gives an empty
// string.
std::string IconThemeFolderOf(const std::string& applicationsFolder) {
    const size_t slash = applicationsFolder.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    return applicationsFolder.substr(0, slash) + "/icons/hicolor";
}

bool WriteThemeIcons(const std::string& themeFolder, const SkinImage& bigIcon) {
    if (themeFolder.empty()) return false;
    bool ok = true;
    // Writes two sizes, the given icon and its half, each under a WxH/apps folder named from the
    // image's own size. A failed size does not stop the other.
    for (const SkinImage& icon : {bigIcon, HalfSize(bigIcon)}) {
        const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height);
        const std::string folder = themeFolder + "/" + size + "/apps";
        const std::vector<uint8_t> png = EncodePng(icon);
        ok = !png.empty() && MakeFolders(folder) &&
             WriteFileAtomically(folder + "/" + kIconName + ".png", png.data(), png.size()) && ok;
    }
    return ok;
}

void StartDesktopDatabaseUpdate(const std::string& folder) {
    // The tool runs in a grandchild, so that nothing here waits for it and no zombie stays.
    const pid_t child = ::fork();
    // A failed fork is not reported; the update is simply skipped.
    if (child < 0) return;
    // The child only spawns the tool and exits, leaving the tool orphaned so that no one here has
    // to reap it. _exit skips atexit handlers and the stdio buffers copied from the parent.
    if (child == 0) {
        std::string program = "update-desktop-database";
        std::string argument = folder;
        // posix_spawnp needs writable char pointers, so the names are copied into strings first;
        // the tool is looked up on PATH.
        char* argv[] = {program.data(), argument.data(), nullptr};
        pid_t grandchild = 0;
        const int failed = ::posix_spawnp(&grandchild, argv[0], nullptr, nullptr, argv, environ);
        ::_exit(failed ? 1 : 0);
    }
    // Reaps the short-lived child, retrying when a signal interrupts the wait.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace tarq
