// Little-endian writers for the working buffers of the morph-shape converter. The cursor is
// 32-bit and the buffer's size is known, so a write that would pass the end is refused (false,
// nothing written, cursor unchanged) instead of wrapping or overrunning.
#pragma once

#include <cstdint>
#include <span>

namespace tarq {

[[nodiscard]] bool PutLe16(std::span<uint8_t> buffer, uint16_t value, uint32_t& cursor);
[[nodiscard]] bool PutLe32(std::span<uint8_t> buffer, uint32_t value, uint32_t& cursor);

}  // namespace tarq
