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

}  // namespace tarq
