// A message box's text laid out for the screen: every line fits, nothing is lost, and paths
// break after their separators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fltk/box_text.h"

namespace tarq {
namespace {

// Ten pixels a character, a UTF-8 character counted once.
int TenPixelsACharacter(std::string_view text) {
    // Counts only the bytes that are not UTF-8 continuation bytes (those whose top bits are 10),
    // so a two-byte character adds 10 once, not 20.
    int width = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) width += 10;
    return width;
}

// Splits at every '\n' and keeps what follows the last one, so a trailing break gives a final
// empty line: a wrapper that adds a stray break fails the comparison.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (true) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// Each case is wrapped with the ten-pixel measure. At 120 pixels, "The change" is 10 characters
// and 100 pixels, and adding " cannot" would reach 170, so the line breaks there.
TEST(BoxText, LinesFitAndTheTextIsKept) {
    struct Case {
        const char* name;
        std::string text;
        int maxWidth;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits: unchanged", "Conversion failed.", 200, {"Conversion failed."}},
        {"words", "The change cannot be kept now", 120, {"The change", "cannot be", "kept now"}},
        {"own breaks kept", "first line\nsecond", 200, {"first line", "second"}},
        {"a path after its separators", "The work folder /home/someone/deeper/movies is not a folder.", 160,
         {"The work folder", "/home/someone/", "deeper/movies is", "not a folder."}},
        {"a name with no separator, between characters", "abcdefghijklmnopqrstuvwxyz", 100,
         {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"a separator first is no place to break", "/abcdefghijklmno", 100, {"/abcdefghi", "jklmno"}},
        {"UTF-8 characters stay whole", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 30,
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
        {"narrower than a character: one a line", "abc", 5, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wrapped = WrapToWidth(c.text, c.maxWidth, TenPixelsACharacter);
        EXPECT_EQ(LinesOf(wrapped), c.lines);
    }
}

// A long path in a sentence, at every width from narrow to wide: each line fits and the
// characters are all there, in order.
TEST(BoxText, EveryWidthKeepsEveryCharacter) {
    const std::string text =
        "The work folder /tmp/a-rather-long-folder-name/and-another-one/veldmarsh-tarq-home-of-someone is not a "
        "folder.\nIt cannot be used: Not a directory.";
    // Steps of 7 from 10 to 1200 give widths both on and between multiples of the 10-pixel
    // character.
    for (int maxWidth = 10; maxWidth <= 1200; maxWidth += 7) {
        SCOPED_TRACE(maxWidth);
        const std::string wrapped = WrapToWidth(text, maxWidth, TenPixelsACharacter);
        std::string joined;
        for (const std::string& line : LinesOf(wrapped)) {
            // A line may reach 10 pixels even when the width is narrower, since one character
            // still goes on each line.
            EXPECT_LE(TenPixelsACharacter(line), std::max(maxWidth, 10)) << line;
            joined += line;
        }
        // Blanks are dropped on both sides because a break may take a blank's place. The text's
        // own breaks vanish when the lines are joined.
        std::string expected;
        for (const char c : text)
            if (c != ' ' && c != '\n') expected += c;
        std::string got;
        for (const char c : joined)
            if (c != ' ') got += c;
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace tarq
