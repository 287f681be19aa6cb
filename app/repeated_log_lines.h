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
    // earlier call put there.
    void Append(std::string& text, std::string_view line);
    // The next progress line starts a count of its own (a new conversion's lines are its own).
    void Forget() { m_lines.clear(); }
    // How often the progress line was said since it was first put in the text; 0 when it is
    // not counted.
    uint64_t Count(std::string_view line) const;

private:
    struct Counted {
        std::string line;
        size_t start = 0;  // where the line begins in the text
        uint64_t count = 0;
    };
    // Whether the text still holds the counted line where it was put; whoever owns the text
    // may have replaced it since.
    static bool StillInText(const std::string& text, const Counted& counted);

    std::vector<Counted> m_lines;  // in the order of their places in the text
};

}  // namespace tarq
