// Byte-exact text searches shared by the decompiler, the driver and the SWF tools.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarq {

// First occurrence of `pattern` at 0-based position start - 1 or later (start is 1-based),
// or -1. A start below 1 counts as 1; a start past the text's end finds nothing.
int32_t FindText(int32_t start, std::string_view text, std::string_view pattern);

// Last occurrence of `pattern` in `text`, or -1; an empty pattern is found at the text's end.
int32_t FindLastText(std::string_view text, std::string_view pattern);

// Last occurrence of `pattern` that ends at or before 0-based position `last`, or -1.
// `last` is clamped into the text.
int32_t FindLastTextBefore(std::string_view text, std::string_view pattern, int32_t last);

}  // namespace tarq
