// Pieces of record lines that the walk and its value handling both write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

inline bool IsChainOperator(std::string_view token) { return token == " && " || token == " || "; }

// The variable a register stands for when nothing names it otherwise.
inline std::string RegisterVariableName(uint8_t reg) { return "Register_" + std::to_string(reg) + "_"; }

}  // namespace tarq
