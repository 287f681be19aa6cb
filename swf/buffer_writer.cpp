/*
 * Writes 16- and 32-bit values little-endian into a bounded span, advancing the caller's cursor
 * only on success.
 */
#include "swf/buffer_writer.h"

namespace tarq {

namespace {

bool PutLe(std::span<uint8_t> buffer, uint32_t value, unsigned bytes, uint32_t& cursor) {
    // Testing cursor against the size first keeps the subtraction from wrapping.
    if (cursor > buffer.size() || buffer.size() - cursor < bytes) return false;
    for (unsigned i = 0; i < bytes; ++i) buffer[cursor + i] = static_cast<uint8_t>(value >> (8 * i));
    cursor += bytes;
    return true;
}

}  // namespace

bool PutLe16(std::span<uint8_t> buffer, uint16_t value, uint32_t& cursor) { return PutLe(buffer, value, 2, cursor); }

bool PutLe32(std::span<uint8_t> buffer, uint32_t value, uint32_t& cursor) { return PutLe(buffer, value, 4, cursor); }

}  // namespace tarq
