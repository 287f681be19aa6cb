/*
 * Builds the log view's path blocks, the default and chosen FLA names, the media folders beside an
 * FLA, and the local path of a dropped uri list. Replacements go through ReplaceAll, which writes
 * into a new string, and every rule leaves its input as it was.
 */
#include "app/path_rules.h"

namespace tarq {

namespace {

constexpr char kBlockRule[] = "****************************\n";

// The scan copies into a new string, so text put in is never searched again: "a\nb" with "\n" to
// "\r\n" gives "a\r\nb" once.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (true) {
        const size_t found = text.find(from, start);
        if (found == std::string_view::npos) break;
        out.append(text.substr(start, found - start));
        out.append(to);
        start = found + from.size();
    }
    out.append(text.substr(start));
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" escapes decoded; false for a broken escape or an encoded zero byte.
bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A missing digit reads as -1, so "%" or "%4" at the end of the text fails the decode.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        // Two hex digits make one byte: "%41" gives 4 * 16 + 1 = 65, 'A'; an encoded zero ("%00")
        // then fails the whole text rather than entering the path.
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') return false;
        out += byte;
        i += 2;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only the text is lowered, so the prefix must be given in lowercase, as the "file:"
        // caller does.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string SpacedPath(std::string_view path, char separator) {
    const char sep[] = {separator, '\0'};
    const char spaced[] = {' ', separator, ' ', '\0'};
    return ReplaceAll(path, sep, spaced);
}

std::string SourceSelectedBlock(std::string_view path, char separator) {
    return std::string(kBlockRule) + "New SWF selected:\n" + SpacedPath(path, separator) + "\n" + kBlockRule + "\n";
}

std::string ToolTargetBlock(std::string_view what, std::string_view sourcePath, std::string_view targetPath,
                            char separator) {
    return std::string(kBlockRule) + "Saving " + std::string(what) + " " + FileNameOf(sourcePath, separator) +
           " as:\n" + SpacedPath(targetPath, separator) + "\n" + kBlockRule + "\n";
}

std::string FileNameOf(std::string_view path, char separator) {
    const size_t last = path.rfind(separator);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string DefaultFlaName(std::string_view sourcePath) {
    // Shorter paths lose everything: "x.swf" gives "x_.fla", "a.s" gives "_.fla".
    const size_t keep = sourcePath.size() >= 4 ? sourcePath.size() - 4 : 0;
    return std::string(sourcePath.substr(0, keep)) + "_.fla";
}

std::string ApplyFlaExtension(std::string chosen) {
    // The search covers the whole name, so "a.fla.bak" is returned as it is, while ".Fla" in mixed
    // case is not found.
    if (chosen.find(".fla") != std::string::npos || chosen.find(".FLA") != std::string::npos) return chosen;
    // A trailing dot is reused: "song." and "song" both give "song.fla", and "" gives ".fla".
    if (chosen.empty() || chosen.back() != '.') chosen += '.';
    chosen += "fla";
    return chosen;
}

std::string ProposedStem(const std::string& proposed, std::string (*addExtension)(std::string)) {
    const size_t dot = proposed.rfind('.');
    const size_t slash = proposed.rfind('/');
    // No dot, a dot inside a folder name ("a.b/c"), or a dot first in the last name ("d/.x")
    // leaves no extension to strip.
    if (dot == std::string::npos || (slash != std::string::npos && dot <= slash + 1)) return {};
    std::string stem = proposed.substr(0, dot);
    // With ApplyFlaExtension, "a/b.fla" gives "a/b", which maps back to "a/b.fla"; "a/b.txt" gives
    // "a/b" too, but that maps to "a/b.fla", so the answer is empty.
    return addExtension(stem) == proposed ? stem : std::string();
}

std::optional<MediaFolders> MediaFolderNames(std::string_view flaPath, char separator) {
    // The walk stops before index 0, so "/x.fla" gives none, while "d/x.fla" gives
    // "d/Pictures_x.fla" and the two like it.
    for (size_t i = flaPath.size(); i-- > 1;) {
        if (flaPath[i] != separator) continue;
        const std::string folder(flaPath.substr(0, i));
        const std::string name(flaPath.substr(i + 1));
        const std::string sep(1, separator);
        return MediaFolders{folder + sep + "Pictures_" + name, folder + sep + "Sounds_" + name,
                            folder + sep + "Videos_" + name};
    }
    return std::nullopt;
}

std::string WithCrLf(std::string_view text) { return ReplaceAll(text, "\n", "\r\n"); }

std::string WithoutSpacedBackslashes(std::string_view text) { return ReplaceAll(text, " \\ ", "\\"); }

std::string FirstLocalPathFromUriList(std::string_view uriList) {
    size_t start = 0;
    // The "<=" lets a last line without a line feed be read; after it start is size + 1 and the
    // loop ends.
    while (start <= uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string_view::npos) end = uriList.size();
        std::string_view line = uriList.substr(start, end - start);
        start = end + 1;
        // The CR of CR LF lists and blanks around the line are dropped before the comment and
        // scheme tests.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!StartsWithNoCase(line, "file:")) continue;
        std::string_view rest = line.substr(5);
        // file:///path, file://localhost/path, or file:/path; another host is not local.
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const size_t slash = rest.find('/');
            if (slash == std::string_view::npos) continue;
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") continue;
            rest.remove_prefix(slash);
        }
        if (rest.empty() || rest.front() != '/') continue;
        // A query or fragment is not part of a file's name.
        const size_t cut = rest.find_first_of("?#");
        if (cut != std::string_view::npos) rest = rest.substr(0, cut);
        std::string path;
        // A line with a broken escape is passed over and the next line tried.
        if (!PercentDecode(rest, path)) continue;
        return path;
    }
    return {};
}

}  // namespace tarq
