// Pieces of record lines that the walk and its value handling both write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// A free statement (record 41) around a text written as it stands, added to `line`.
inline void AppendFreeStatementLine(std::string& line, std::string_view text) {
    constexpr std::string_view kHead = "41\x5E\xB0" "1\x5E\xB0" "1\x5E\xB0";
    constexpr std::string_view kTail =
        "\x5E\xB0\x5E\xB0\x5E\xB0\x5E\xB0\x5E\xB0" "1\x5E\xB0" "1\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0";
    line.reserve(line.size() + kHead.size() + text.size() + kTail.size());
    line.append(kHead).append(text).append(kTail);
}

inline std::string FreeStatementLine(std::string_view text) {
    std::string line;
    AppendFreeStatementLine(line, text);
    return line;
}

inline bool IsChainOperator(std::string_view token) { return token == " && " || token == " || "; }

// The block end of a function literal stored into a register: its StoreRegister and Pop follow.
inline constexpr int32_t kBlockEndRegisterLiteral = 0x52654C69;  // 'ReLi'

// The variable a register stands for when nothing names it otherwise.
inline std::string RegisterVariableName(uint8_t reg) { return "Register_" + std::to_string(reg) + "_"; }

}  // namespace tarq
