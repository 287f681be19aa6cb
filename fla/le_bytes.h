// Little-endian values appended to a byte string: every record of the document is built this
// way and then written in one call.
#pragma once

#include <cstdint>
#include <string>

namespace tarq {

inline void AppendLe8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }

inline void AppendLe16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

inline void AppendLe32(std::string& out, uint32_t v) {
    AppendLe16(out, static_cast<uint16_t>(v & 0xFFFF));
    AppendLe16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace tarq
