// The window's log text keeps a progress line (one that ends in "...", said again for each
// sprite, shape or picture) once, with how often it was said: "adding sprite frame action...
// ×20000". Said line by line, 20,000 sprites fill the window's text with tens of megabytes of
// the same few lines. Other lines (messages naming what went wrong) are kept as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

class RepeatedLogLines {
public:
    // Appends `line` and a line feed to `text`, or counts it on the same progress line that an
    // earlier call put there. A count is compared and rewritten in the text in place.
    void Append(std::string& text, std::string_view line);
    // The next progress line starts a count of its own (a new conversion's lines are its own).
    void Forget() {
        m_lines.clear();
        m_nLast = kNone;
    }
    // How often the progress line was said since it was first put in the text; 0 when it is
    // not counted.
    uint64_t Count(std::string_view line) const;

private:
    static constexpr size_t kNone = SIZE_MAX;
    // " ×" (U+00D7 in UTF-8) before a count.
    static constexpr std::string_view kCountMark = " \xC3\x97";
    struct Counted {
        std::string line;
        size_t start = 0;  // where the line begins in the text
        uint64_t count = 1;
        // What follows the line in the text: nothing once, " ×count" after (21 digits hold
        // any count).
        char suffix[kCountMark.size() + 21] = {};
        size_t suffixSize = 0;
        // The counted line said right after this one last time: the first one tried next.
        size_t next = kNone;
        // The count and its suffix one higher.
        void Increment();
    };
    // The place of the counted line in m_lines; kNone when it is not counted.
    size_t Find(std::string_view line) const;
    // Whether the text still holds the counted line and its suffix where they were put;
    // whoever owns the text may have replaced it since.
    static bool StillInText(const std::string& text, const Counted& counted);

    std::vector<Counted> m_lines;  // in the order of their places in the text
    size_t m_nLast = kNone;        // the counted line said last
};

}  // namespace tarq
