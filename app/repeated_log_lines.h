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
    void Append(std::string& text, std::string_view line) {
        if (!CountAgain(text, line)) AppendOrCount(text, line);
    }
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
        // The line and what follows it in the text: nothing once, " ×count" after. Kept as one
        // piece, so that one compare tells whether the text still holds both.
        std::string shown;
        size_t lineSize = 0;
        size_t start = 0;  // where the line begins in the text
        uint64_t count = 1;
        // The counted line said right after this one last time: the first one tried next.
        size_t next = kNone;
        bool Holds(std::string_view line) const {
            return lineSize == line.size() && std::char_traits<char>::compare(shown.data(), line.data(), line.size()) == 0;
        }
        // The count and its suffix one higher; returns the offset in `shown` of the first byte
        // that changed.
        size_t Increment();
    };
    // Nearly every call, kept apart from the rest so that it stays short: the line said after
    // the last one last time, said again, its count still in the text and one digit changing.
    // False, with nothing changed, for any other.
    bool CountAgain(std::string& text, std::string_view line) {
        if (m_nLast >= m_lines.size()) return false;
        const size_t guess = m_lines[m_nLast].next;
        if (guess >= m_lines.size()) return false;
        Counted& counted = m_lines[guess];
        const size_t end = counted.start + counted.shown.size();
        char& last = counted.shown.back();
        if (counted.count < 2 || last == '9' || !counted.Holds(line) || end >= text.size() || text[end] != '\n' ||
            std::char_traits<char>::compare(text.data() + counted.start, counted.shown.data(), counted.shown.size()) != 0) {
            return false;
        }
        ++counted.count;
        ++last;
        ++text[end - 1];
        m_nLast = guess;
        return true;
    }
    void AppendOrCount(std::string& text, std::string_view line);
    // The place of the counted line in m_lines; kNone when it is not counted.
    size_t Find(std::string_view line) const;
    // Whether the text still holds the counted line and its suffix where they were put;
    // whoever owns the text may have replaced it since.
    static bool StillInText(const std::string& text, const Counted& counted);

    std::vector<Counted> m_lines;  // in the order of their places in the text
    size_t m_nLast = kNone;        // the counted line said last
};

}  // namespace tarq
