// Little-endian values appended to a byte string: every record of the document is built this
// way and then written in one call.
#pragma once

#include <cstdint>
#include <string>

namespace tarq {

inline void AppendLe8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }

// Each value goes on in one append: records are built of millions of them.
inline void AppendLe16(std::string& out, uint16_t v) {
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.append(bytes, sizeof bytes);
}

inline void AppendLe32(std::string& out, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out.append(bytes, sizeof bytes);
}

// Into a fixed head composed in place, for records whose start never changes in length: each
// puts its value at `at` and returns the place after it.
inline char* PutLe8(char* at, uint8_t v) {
    *at = static_cast<char>(v);
    return at + 1;
}

inline char* PutLe16(char* at, uint16_t v) {
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
    return at + 2;
}

inline char* PutLe32(char* at, uint32_t v) {
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>((v >> 8) & 0xFF);
    at[2] = static_cast<char>((v >> 16) & 0xFF);
    at[3] = static_cast<char>(v >> 24);
    return at + 4;
}

}  // namespace tarq
