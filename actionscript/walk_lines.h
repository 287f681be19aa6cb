// Pieces of record lines that the walk and its value handling both write.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// A free statement (record 41) around a text written as it stands.
inline std::string FreeStatementLine(std::string_view text) {
    std::string line("41\x5E\xB0" "1\x5E\xB0" "1\x5E\xB0");
    line += text;
    line += "\x5E\xB0\x5E\xB0\x5E\xB0\x5E\xB0\x5E\xB0" "1\x5E\xB0" "1\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0";
    return line;
}

inline bool IsChainOperator(std::string_view token) { return token == " && " || token == " || "; }

}  // namespace tarq
