// Pieces of record lines that the walk and its value handling both write.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// A free statement (record 41) around a text written as it stands.
inline std::string FreeStatementLine(std::string_view text) {
    constexpr std::string_view kHead = "41\x5E\xB0" "1\x5E\xB0" "1\x5E\xB0";
    constexpr std::string_view kTail =
        "\x5E\xB0\x5E\xB0\x5E\xB0\x5E\xB0\x5E\xB0" "1\x5E\xB0" "1\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0";
    std::string line;
    line.reserve(kHead.size() + text.size() + kTail.size());
    line.append(kHead).append(text).append(kTail);
    return line;
}

inline bool IsChainOperator(std::string_view token) { return token == " && " || token == " || "; }

}  // namespace tarq
