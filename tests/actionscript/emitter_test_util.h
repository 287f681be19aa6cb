// Helpers shared by the emitter tests: readable record lines and the lines of a buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "actionscript/decompiler.h"

namespace tarq::testing {

// Writes the field separator as "^°" (UTF-8 in the source) and turns it into the bytes 5E B0.
inline std::string Line(std::string_view readable) {
    std::string out;
    for (size_t i = 0; i < readable.size(); ++i) {
        if (readable.substr(i, 3) == "^\xC2\xB0") {
            out += "\x5E\xB0";
            i += 2;
        } else {
            out += readable[i];
        }
    }
    return out;
}

inline std::vector<std::string> Lines(const RecordBuffer& buffer) {
    std::vector<std::string> lines;
    size_t position = 0;
    std::string_view line;
    while (buffer.ReadFrame(position, line)) lines.push_back(RecordLineText(line));
    return lines;
}

inline std::vector<std::string> Lines(std::initializer_list<std::string_view> readable) {
    std::vector<std::string> lines;
    for (auto r : readable) lines.push_back(Line(r));
    return lines;
}

}  // namespace tarq::testing
