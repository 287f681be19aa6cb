// Archive conventions shared by the page streams and the "Contents" stream: one-byte-length
// texts and class references, in one place so both streams encode them alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

inline constexpr size_t kShortStringMax = 255;
inline constexpr uint16_t kArchiveNewClassTag = 0xFFFF;
inline constexpr uint16_t kArchiveClassSchema = 1;
inline constexpr uint16_t kArchiveClassRefBit = 0x8000;
// Indices from here on take the long form: this u16, then a u32.
inline constexpr uint16_t kArchiveLongIndexEscape = 0x7FFF;

struct [[nodiscard]] ShortStringResult {
    std::string bytes;  // length byte, then the text
    bool cut = false;   // the text was longer than a length byte can say
};

// A text behind a one-byte length; longer texts are cut to 255 bytes, backing off to a
// character boundary when the text is valid UTF-8. The caller logs a cut.
ShortStringResult ShortString(std::string_view text);

// How many bytes of the text to keep under a limit of `limit` bytes: the limit, backed off to a
// character boundary when the text is valid UTF-8 (the whole text when it fits).
size_t CutAtCharacterBoundary(std::string_view text, size_t limit);

// The declaration of a class met for the first time: u16 0xFFFF, u16 schema 1, u16 name
// length, the name. It takes the next index of the stream; its first object the one after.
std::string ArchiveClassDecl(std::string_view className);

// A back-reference to an object already written: the u16 index below 0x7FFF, else u16 0x7FFF
// then the u32 index.
std::string ArchiveObjectRef(uint32_t objectIndex);

// A reference to the class declared at `classIndex`: u16 0x8000 + index below 0x7FFF, else the
// archive's long form, u16 0x7FFF then u32 0x80000000 + index.
std::string ArchiveClassRef(uint32_t classIndex);

}  // namespace tarq
