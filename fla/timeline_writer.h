// What the timeline writer needs besides the page-stream records: the texts of the credit
// layer the main timeline ends with.
#pragma once

#include <array>
#include <string_view>

namespace tarq {

// Each under 64 bytes, so each is written with a one-byte length.
inline constexpr std::string_view kCreditName = "VELDMARSH TARQ 1.0";
inline constexpr std::string_view kCreditMadeBy = "converted from SWF by VELDMARSH TARQ";
inline constexpr std::string_view kCreditNote = "see the program's README for more";
inline constexpr std::array<std::string_view, 3> kCreditTexts = {kCreditName, kCreditMadeBy, kCreditNote};

}  // namespace tarq
