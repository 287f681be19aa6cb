// The "Contents" stream, built in memory in 512-byte pages so that its sectors are written to
// the FLA as they stand. The driver begins it (header and main page record) at conversion
// start; the document writer appends the rest before assembly.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr uint32_t kContentsPageSize = 512;
inline constexpr uint16_t kContentsHeaderSize = 15;

class ContentsStream {
public:
    using Page = std::array<uint8_t, kContentsPageSize>;

    // Fresh stream: page 0 zeroed, header 29 01 and 13 zero bytes, then the main page record.
    void Begin();

    // Kind 1, 2, 3: the low 8, 16 or all 32 bits of value; kind 4: the text's bytes.
    void PutContentsValue(uint8_t kind, uint32_t value, std::string_view text = {});
    void PutU8(uint32_t v) { PutContentsValue(1, v); }
    void PutU16(uint32_t v) { PutContentsValue(2, v); }
    void PutU32(uint32_t v) { PutContentsValue(3, v); }
    void PutBytes(std::string_view bytes) { PutContentsValue(4, 0, bytes); }

    uint64_t Size() const {
        if (m_nContentsPages == 0) return 0;
        return static_cast<uint64_t>(m_nContentsPages - 1) * kContentsPageSize + m_wContentsCursor;
    }
    // The stream's bytes as one block (tests and the walker).
    std::vector<uint8_t> Bytes() const;

    std::vector<Page> m_apContentsPages;
    uint32_t m_nContentsPages = 0;
    uint16_t m_wContentsCursor = 0;

private:
    void PutByte(uint8_t b);
};

}  // namespace tarq
