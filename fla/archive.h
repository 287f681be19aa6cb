// Archive conventions shared by the page streams and the "Contents" stream: one-byte-length
// texts and class references, in one place so both streams encode them alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

inline constexpr size_t kShortStringMax = 255;

struct ShortStringResult {
    std::string bytes;  // length byte, then the text
    bool cut = false;   // the text was longer than a length byte can say
};

// A text behind a one-byte length; longer texts are cut to 255 bytes, backing off to a
// character boundary when the text is valid UTF-8. The caller logs a cut.
ShortStringResult ShortString(std::string_view text);

// A reference to the class declared at `classIndex`: u16 0x8000 + index below 0x7FFF, else the
// archive's long form, u16 0x7FFF then u32 0x80000000 + index.
std::string ArchiveClassRef(uint32_t classIndex);

}  // namespace tarq
