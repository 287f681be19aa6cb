#include "swf/bit_reader.h"

namespace tarq {

int32_t SignExtend(uint32_t value, unsigned bits) {
    if (bits == 0) return 0;
    if (bits >= 32) return static_cast<int32_t>(value);
    if (value & (1u << (bits - 1))) value |= ~0u << bits;
    return static_cast<int32_t>(value);
}

ClearingBitReader::ClearingBitReader(uint8_t* data, size_t size, size_t bytePos, unsigned bitsLeft)
    : m_data(data), m_size(size), m_pos(bytePos), m_bitsLeft(bitsLeft) {
    if (m_bitsLeft == 0) {
        ++m_pos;
        m_bitsLeft = 8;
    } else if (m_bitsLeft > 8) {
        m_bitsLeft = 8;
    }
    if (m_pos > m_size) {
        m_pos = m_size;
        m_bitsLeft = 8;
    }
}

uint32_t ClearingBitReader::ReadUnsigned(unsigned bits) {
    if (bits > 32) {
        bits = 32;
        m_overrun = true;
    }
    uint32_t acc = 0;
    unsigned wanted = bits;
    while (wanted > 0) {
        if (m_pos >= m_size) {
            m_overrun = true;
            break;
        }
        uint8_t& byte = m_data[m_pos];
        if (wanted < m_bitsLeft) {
            const unsigned s = m_bitsLeft - wanted;
            const uint32_t v = static_cast<uint32_t>(byte) >> s;
            acc = (acc << wanted) + v;
            byte = static_cast<uint8_t>(byte - (v << s));
            m_bitsLeft = s;
            wanted = 0;
        } else {
            // The whole byte is added: earlier partial reads have already taken their bits out.
            acc = (acc << m_bitsLeft) + byte;
            wanted -= m_bitsLeft;
            ++m_pos;
            m_bitsLeft = 8;
        }
    }
    return acc;
}

int32_t ClearingBitReader::ReadSigned(unsigned bits) {
    const uint32_t raw = ReadUnsigned(bits);
    return SignExtend(raw, bits > 32 ? 32 : bits);
}

void ClearingBitReader::AlignToByte() {
    if (m_bitsLeft < 8) {
        ++m_pos;
        m_bitsLeft = 8;
    }
}

}  // namespace tarq
