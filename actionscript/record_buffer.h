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
    const std::vector<uint8_t>& Bytes() const { return m_pRecordBuffer; }

    std::vector<uint8_t> m_pRecordBuffer;
    uint32_t m_nRecordLines = 0;
};

}  // namespace tarq
