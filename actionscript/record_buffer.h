// The record buffer: one script's statement lines, as frames of u32 length, text, u32 length,
// written by the decompiler and read back by the FLA writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr size_t kRecordFrameOverhead = 8;   // the two length words around a line
inline constexpr std::string_view kFieldSeparator = "\x5E\xB0";
inline constexpr std::string_view kRecordEndMarker = "*";

// The buffer's bytes. They grow through realloc, so that a large buffer grows where it lies
// (the system remaps its pages) instead of being copied: a huge script's lines never exist twice.
class RecordBytes {
public:
    RecordBytes() = default;
    RecordBytes(const RecordBytes& other);
    RecordBytes& operator=(const RecordBytes& other);
    RecordBytes(RecordBytes&& other) noexcept;
    RecordBytes& operator=(RecordBytes&& other) noexcept;
    ~RecordBytes();

    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    size_t capacity() const { return m_nCapacity; }
    const uint8_t* data() const { return m_pBytes; }
    uint8_t& operator[](size_t i) { return m_pBytes[i]; }
    uint8_t operator[](size_t i) const { return m_pBytes[i]; }

    void append(const void* bytes, size_t count);
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    void assign(std::string_view bytes);
    // Cuts the bytes to their first `count`; nothing happens when there are fewer.
    void truncate(size_t count);
    void pop_back() { truncate(m_nSize == 0 ? 0 : m_nSize - 1); }
    // Frees the storage.
    void release();

    std::vector<uint8_t> ToVector() const { return {m_pBytes, m_pBytes + m_nSize}; }

private:
    void Grow(size_t needed);

    uint8_t* m_pBytes = nullptr;
    size_t m_nSize = 0;
    size_t m_nCapacity = 0;
};

class RecordBuffer {
public:
    // Appends one frame; a line ends at its first NUL. Does not count the line.
    void AppendFrame(std::string_view text);
    // Appends one frame and counts it in m_nRecordLines.
    void AppendCountedLine(std::string_view text);

    // The last line's text, or an empty view when the buffer holds no frame.
    std::string_view LastLine() const;
    // Drops the last frame; the line count stays. Nothing happens on an empty buffer.
    void TakeBackLastLine();
    // Replaces byte `position` of the last line in place; false when there is no such byte.
    bool PatchLastLine(size_t position, char byte);

    // Reads the frame at `position`: its text into `line` and the next frame's position into
    // `position`. False when no whole frame starts there (both stay as they were).
    bool ReadFrame(size_t& position, std::string_view& line) const;

    // Frees the bytes; the used length becomes 0, the line count stays.
    void Release();

    uint32_t Used() const { return static_cast<uint32_t>(m_pRecordBuffer.size()); }
    // A copy of the bytes, for tests and tools that compare them.
    std::vector<uint8_t> Bytes() const { return m_pRecordBuffer.ToVector(); }

    RecordBytes m_pRecordBuffer;
    uint32_t m_nRecordLines = 0;
};

}  // namespace tarq
