// The one bit-field reader of the system. SWF packs RECT, MATRIX, CXFORM and shape records as
// runs of fields, most significant bit first, across byte boundaries. This reader follows the
// clearing convention the converter has always used: a field that ends inside a byte subtracts
// the bits it took from that byte in the buffer, so the byte keeps only its unread low bits;
// bytes read to their end are left as they stand. A byte entered part-way (bitsLeft < 8) must
// already hold only its unread bits, because its whole value is added when it is finished.
//
// Parsers whose caller still needs the bytes work on a copy. The shape, morph-shape and glyph
// parsers use this class rather than repeating the loop inline.
//
// Bounds: the reader never touches a byte at or past `size`. A field that would cross the end
// stops there, holding the bits read so far (not shifted further), and sets Overrun(); every
// later field reads 0 bits of data and keeps the flag. Test the flag once, where the result is
// used.
//
// Use over a tag body, for example a shape after its byte-aligned header:
//     BodyReader& body = ...;                       // body.Pos() at the first bit field
//     ClearingBitReader bits(body.Data(), body.Size(), body.Pos());
//     const unsigned fillBits = bits.ReadUnsigned(4);
//     const int32_t dx = bits.ReadSigned(n);
//     bits.AlignToByte();                           // back to bytes, where the format says so
//     body.Seek(bits.BytePos());                    // byte reads go on from there
//     if (bits.Overrun() || body.Overrun()) ...     // the record was cut off
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarq {

// A signed field of `bits` bits whose top bit is set gets every higher bit set; a field of 0
// bits is 0, and a field of 32 bits is taken as it stands.
inline int32_t SignExtend(uint32_t value, unsigned bits) {
    if (bits == 0) return 0;
    if (bits >= 32) return static_cast<int32_t>(value);
    if (value & (1u << (bits - 1))) value |= ~0u << bits;
    return static_cast<int32_t>(value);
}

class ClearingBitReader {
public:
    // `data` is the first byte of the buffer (index 0) and `size` its length; reading starts
    // at byte `bytePos` with `bitsLeft` (1..8) unread bits in it.
    ClearingBitReader(uint8_t* data, size_t size, size_t bytePos = 0, unsigned bitsLeft = 8);

    // A field of `bits` bits, 0 to 32 (larger counts are read as 32 and mark an overrun).
    uint32_t ReadUnsigned(unsigned bits) {
        // Shape records are runs of small fields: away from the end, one load of eight bytes
        // holds any field, so it is taken whole rather than byte by byte.
        // (The cursor may stand past the end: aligning a partly read last byte moves it there.)
        if (bits - 1 < 32 && m_pos + 8 <= m_size && (m_data[m_pos] >> m_bitsLeft) == 0) return ReadFromWord(bits);
        return ReadByteByByte(bits);
    }
    // The same field sign-extended to 32 bits (SignExtend).
    int32_t ReadSigned(unsigned bits) { return SignExtend(ReadUnsigned(bits), bits > 32 ? 32 : bits); }
    // One bit, as SWF's flag fields are.
    bool ReadFlag() { return ReadUnsigned(1) != 0; }

    // Leaves a partly read byte: the cursor moves to the start of the next byte.
    void AlignToByte();

    // Index of the byte the cursor stands on (== size once everything is read).
    size_t BytePos() const { return m_pos; }
    // Unread bits of that byte, 1..8 (8 for a fresh byte).
    unsigned BitsLeft() const { return m_bitsLeft; }
    // Bytes touched from index 0: the cursor's byte counts when it is partly read.
    size_t BytesUsed() const { return m_pos + (m_bitsLeft < 8 ? 1 : 0); }
    bool Overrun() const { return m_overrun; }

    // Fields taken from one load of eight bytes, with the values and the clearing that reading
    // them one by one gives, for records of many small fields (a shape's edges). Loaded() is
    // false near the end of the buffer and where the cursor's byte still holds read bits: the
    // fields are then read one by one. A loaded window holds Room() unread bits (57 to 64),
    // first bit highest in Ahead(); Take moves over a run of fields, Commit moves the reader.
    class Window {
    public:
        explicit Window(ClearingBitReader& reader) : m_reader(reader) {
            if (reader.m_pos + 8 > reader.m_size || (reader.m_data[reader.m_pos] >> reader.m_bitsLeft) != 0) return;
            std::memcpy(&m_word, reader.m_data + reader.m_pos, sizeof m_word);
            if constexpr (std::endian::native == std::endian::little) m_word = __builtin_bswap64(m_word);
            m_used = 8 - reader.m_bitsLeft;
            m_loaded = true;
        }
        bool Loaded() const { return m_loaded; }
        unsigned Room() const { return 64 - m_used; }
        // The unread bits, the next one highest; below Room() bits, zeros.
        uint64_t Ahead() const { return m_word << m_used; }
        // Moves over `bits` bits (at most Room()) of fields that end where `ends` has a bit:
        // bit k for a field that ends k bits before the run does, so bit 0 always.
        void Take(unsigned bits, uint64_t ends) {
            m_used += bits;
            m_lastBits |= ends << (64 - m_used);
        }
        // One field of 1 to 32 bits.
        uint32_t Unsigned(unsigned bits) {
            const uint32_t value = static_cast<uint32_t>(Ahead() >> (64 - bits));
            Take(bits, 1);
            return value;
        }
        void Commit() {
            // A field that ends inside a byte clears that byte's bits up to its end (a later
            // field ending on the byte's boundary clears nothing): each byte loses the bits up
            // to its last field end that is not its last bit.
            uint64_t cleared = m_lastBits & ~0x0101010101010101ull;
            cleared |= (cleared << 1) & 0xFEFEFEFEFEFEFEFEull;
            cleared |= (cleared << 2) & 0xFCFCFCFCFCFCFCFCull;
            cleared |= (cleared << 4) & 0xF0F0F0F0F0F0F0F0ull;
            uint64_t word = m_word & ~cleared;
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            std::memcpy(m_reader.m_data + m_reader.m_pos, &word, sizeof word);
            m_reader.m_pos += m_used / 8;
            m_reader.m_bitsLeft = 8 - m_used % 8;
        }

    private:
        ClearingBitReader& m_reader;
        uint64_t m_word = 0;      // the eight bytes from the cursor's, first byte highest
        uint64_t m_lastBits = 0;  // the last bit of every field taken, in the word
        unsigned m_used = 0;      // bits of the word read, the cursor's byte's read bits included
        bool m_loaded = false;
    };

private:
    // Fields of 1 to 32 bits with eight bytes ahead, and the cursor's byte holding only its
    // unread bits: the same result and clearing as the byte loop, from one big-endian load.
    uint32_t ReadFromWord(unsigned bits) {
        uint64_t word;
        std::memcpy(&word, m_data + m_pos, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        const unsigned taken = 8 - m_bitsLeft;  // bits of the cursor's byte read before
        const uint32_t value = static_cast<uint32_t>((word << taken) >> (64 - bits));
        const unsigned end = taken + bits;  // at most 39: the field ends within the loaded bytes
        m_pos += end / 8;
        m_bitsLeft = 8 - end % 8;
        // A field that ends inside a byte leaves it only its unread low bits.
        if (m_bitsLeft < 8) m_data[m_pos] = static_cast<uint8_t>(m_data[m_pos] & ((1u << m_bitsLeft) - 1));
        return value;
    }
    uint32_t ReadByteByByte(unsigned bits);

    uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
    unsigned m_bitsLeft;
    bool m_overrun = false;
};

}  // namespace tarq
