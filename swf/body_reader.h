// The checked reader every tag body goes through. It owns a copy of the body followed by a
// zero-filled pad, so the bit-field parsers that run over the body in place (which may read a
// little past a cut-off record before noticing) stay inside memory that is ours and zero. Byte
// reads never use the pad: a read that does not fit in the body gives 0, moves the cursor to
// the end and marks an overrun, which the caller tests once where it decides what to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tarq {

class MovieView;

// Zero bytes kept behind every body; the largest MATRIX takes 26 bytes.
inline constexpr size_t kBodyPad = 32;

class BodyReader {
public:
    BodyReader() : m_bytes(kBodyPad, 0) {}
    explicit BodyReader(std::span<const uint8_t> body);

    // Reads `length` bytes from the file's position into a new body. The caller has checked
    // that the tag fits in the movie; a short read still gives a body of `length` bytes whose
    // missing tail is zero, and returns false.
    [[nodiscard]] bool LoadFrom(std::FILE* file, uint32_t length);
    // The same, when the body's first bytes were already read from the file: `head` (at most
    // `length` bytes) starts the body and the rest is read from the file's position.
    [[nodiscard]] bool LoadFrom(std::FILE* file, uint32_t length, std::span<const uint8_t> head);

    // A new body of `length` bytes for the caller to fill in place: they hold whatever the buffer
    // held before, and only the pad behind them is zero.
    std::span<uint8_t> Prepare(size_t length);
    // A copy of `body` as the new body, in the buffer this reader already has where it fits.
    void Assign(std::span<const uint8_t> body);
    // The `length` bytes at `pos` of the movie as the new body, copied in as they are read: no
    // byte is zeroed before its own arrives. A short read leaves the missing tail zero and
    // returns false.
    [[nodiscard]] bool ReadFrom(MovieView& view, uint64_t pos, size_t length);

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    // A zero-terminated text; the zero is consumed. A text that runs to the end of the body
    // without its zero is returned as far as it goes and marks an overrun.
    std::string CString();
    // Moves the cursor `count` bytes on; past the end it stops at the end and marks an overrun.
    void Skip(size_t count);
    // Moves the cursor to `pos`; past the end it stops at the end and marks an overrun.
    void Seek(size_t pos);

    size_t Pos() const { return m_pos; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_pos; }
    bool Overrun() const { return m_overrun; }
    void MarkOverrun() { m_overrun = true; }

    // The body in place, for the bit-field parsers: Size() bytes followed by kBodyPad zero
    // bytes. Parsers take Size() as their bound; the pad is there for safety only.
    uint8_t* Data() { return m_bytes.data(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    std::span<uint8_t> Body() { return {m_bytes.data(), m_size}; }
    std::span<const uint8_t> Body() const { return {m_bytes.data(), m_size}; }
    // Hands the body's buffer (Size() bytes, then the pad) to a reader that keeps it, so that a
    // large body is never held twice; the reader is left empty.
    std::vector<uint8_t> TakeBody();

private:
    bool Fits(size_t count) const { return count <= m_size - m_pos; }

    std::vector<uint8_t> m_bytes;
    size_t m_size = 0;
    size_t m_pos = 0;
    bool m_overrun = false;
};

}  // namespace tarq
