/*
 * Wraps text to a pixel width measured by a callback. WrapToWidth splits the text at each '\n' and
 * hands each piece to WrapLine. WrapLine leaves a fitting line whole, otherwise joins
 * space-separated words greedily and cuts a too-wide word with CutOf. The lines are joined back
 * with '\n'.
 */
#include "platform/fltk/box_text.h"

#include <vector>

namespace tarq {

namespace {

// UTF-8 continuation bytes are 10xxxxxx; every other byte begins a character.
bool StartsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// Where a word too wide for a line is cut: the longest start that fits, ended after its last
// '/' when it has one, never inside a UTF-8 character, and at least one character long.
size_t CutOf(std::string_view word, int maxWidth, const std::function<int(std::string_view)>& width) {
    size_t fits = 0;
    for (size_t end = 1; end <= word.size(); ++end) {
        // Only ends on a character boundary are measured; the end of the word counts as a
        // boundary.
        if (end < word.size() && !StartsCharacter(static_cast<unsigned char>(word[end]))) continue;
        if (width(word.substr(0, end)) > maxWidth) break;
        fits = end;
    }
    // Not even the first character fits, so it is taken with its continuation bytes, which lets
    // WrapLine's loop still advance.
    if (fits == 0) {
        fits = 1;
        while (fits < word.size() && !StartsCharacter(static_cast<unsigned char>(word[fits]))) ++fits;
        return fits;
    }
    const size_t slash = word.substr(0, fits).rfind('/');
    // A slash at 0 would leave the piece "/" alone, so the full fit is used instead. Example: with
    // "/home/us" fitting, rfind gives 5 and the cut is after "/home/".
    return slash != std::string_view::npos && slash > 0 ? slash + 1 : fits;
}

void WrapLine(std::string_view line, int maxWidth, const std::function<int(std::string_view)>& width,
              std::vector<std::string>& out) {
    if (width(line) <= maxWidth) {
        out.emplace_back(line);
        return;
    }
    std::string current;
    bool started = false;
    size_t at = 0;
    while (at <= line.size()) {
        const size_t space = line.find(' ', at);
        std::string_view word = line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        // Setting at to size+1 ends the loop after the last word, which may be empty.
        at = space == std::string_view::npos ? line.size() + 1 : space + 1;
        if (started) {
            const std::string joined = current + ' ' + std::string(word);
            if (width(joined) <= maxWidth) {
                current = joined;
                continue;
            }
            out.push_back(current);
        }
        while (width(word) > maxWidth) {
            const size_t cut = CutOf(word, maxWidth, width);
            if (cut >= word.size()) break;  // one character wider than a line stands alone
            out.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        current = std::string(word);
        started = true;
    }
    out.push_back(current);
}

}  // namespace

std::string WrapToWidth(const std::string& text, int maxWidth, const std::function<int(std::string_view)>& width) {
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (true) {
        const size_t end = rest.find('\n');
        WrapLine(rest.substr(0, end), maxWidth, width, lines);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace tarq
