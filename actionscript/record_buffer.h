// The record buffer: one script's statement lines, as frames of u32 length, body, u32 length,
// written by the decompiler and read back by the FLA writer. A body is a line of text (a block
// code, the end marker) or a statement's fields as they were produced, so that the writer takes
// them as they stand instead of parsing a line back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr size_t kRecordFrameOverhead = 8;   // the two length words around a line
inline constexpr std::string_view kFieldSeparator = "\x5E\xB0";
inline constexpr std::string_view kRecordEndMarker = "*";

// A statement's fourteen fields: id, p1, p2, the texts t1..t5 and the flags f1..f6.
struct RecordFields {
    uint32_t id = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    std::array<std::string_view, 5> texts;
    std::array<uint32_t, 6> flags{};
};

// The free statement (id 41) for a whole statement text, which must outlive the fields.
inline RecordFields FreeStatementFields(std::string_view text) {
    RecordFields fields;
    fields.id = 41;
    fields.p1 = 1;
    fields.p2 = 1;
    fields.texts[0] = text;
    fields.flags[0] = 1;
    fields.flags[1] = 1;
    return fields;
}

// A statement's body starts with a zero byte, which no line of text holds, and a byte that says
// its form: all fourteen fields, or a free statement's text alone.
inline constexpr char kFieldsForm = 1;
inline constexpr char kFreeStatementForm = 2;
inline bool IsFieldsFrame(std::string_view frame) { return !frame.empty() && frame.front() == '\0'; }
inline bool IsFreeStatementFrame(std::string_view frame) {
    return frame.size() >= 2 && frame[0] == '\0' && frame[1] == kFreeStatementForm;
}
// The text of a free statement's body.
inline std::string_view FreeStatementFrameText(std::string_view frame) { return frame.substr(2); }

// Reads a statement's body, of either form, into `fields`, whose texts then point into `frame`;
// false when the frame is not one or does not hold whole fields.
bool ReadRecordFields(std::string_view frame, RecordFields& fields);

// A frame's body as a line: a fields body composed, a line of text as it stands.
std::string RecordLineText(std::string_view frame);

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

    // Adds `count` bytes for the caller to fill and returns where they start.
    uint8_t* extend(size_t count);
    void append(const void* bytes, size_t count);
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    void assign(std::string_view bytes);
    // Cuts the bytes to their first `count`; nothing happens when there are fewer.
    void truncate(size_t count);
    void pop_back() { truncate(m_nSize == 0 ? 0 : m_nSize - 1); }
    // Drops the first `count` bytes, moving the rest to the front.
    void erase_front(size_t count);
    // Frees the storage.
    void release();

    std::vector<uint8_t> ToVector() const { return {m_pBytes, m_pBytes + m_nSize}; }

private:
    void Grow(size_t needed);

    uint8_t* m_pBytes = nullptr;
    size_t m_nSize = 0;
    size_t m_nCapacity = 0;
};

// One script's lines. A huge script's older lines may move to a scratch file (see SetSpill), so
// that they never all stay in memory; the newest line always stays, for the emitter's look-back.
class RecordBuffer {
public:
    RecordBuffer() = default;
    // A copy holds every line in memory, the spilled ones read back.
    RecordBuffer(const RecordBuffer& other);
    RecordBuffer& operator=(const RecordBuffer& other);
    RecordBuffer(RecordBuffer&& other) noexcept;
    RecordBuffer& operator=(RecordBuffer&& other) noexcept;
    ~RecordBuffer();

    // Once more than `threshold` bytes are in memory, the lines before the newest move to a
    // scratch file at `path` (made only then, removed on Release). An empty path keeps every
    // line in memory. When the file cannot be made or a write to it fails, the append throws
    // WorkFileFailure with the line that says why.
    void SetSpill(std::string_view path, size_t threshold);

    // Appends one frame; a line ends at its first NUL. Does not count the line.
    void AppendFrame(std::string_view text);
    // Appends one frame and counts it in m_nRecordLines.
    void AppendCountedLine(std::string_view text);
    // Appends a statement's fields as one frame, each text with its length; does not count it.
    void AppendFields(const RecordFields& fields);
    // Appends a statement's fields and counts the frame.
    void AppendCountedFields(const RecordFields& fields);
    // Appends and counts the free statement of `text` (FreeStatementFields) as its text alone.
    void AppendCountedFreeStatement(std::string_view text);

    // The last frame's body, or an empty view when the buffer holds no frame in memory.
    std::string_view LastLine() const;
    // Drops the last frame in memory; the line count stays. Nothing happens when there is none.
    void TakeBackLastLine();
    // Replaces byte `position` of the last line in place; false when there is no such byte.
    bool PatchLastLine(size_t position, char byte);

    // Reads the frame in memory at `position` (of the whole buffer): its text into `line` and
    // the next frame's position into `position`. False when no whole frame starts there in
    // memory (both stay as they were); spilled frames are read through RecordFrameReader.
    bool ReadFrame(size_t& position, std::string_view& line) const;

    // Empties the buffer and removes any spill; the used length becomes 0, the line count stays.
    // Storage of up to a script's usual size stays for the next script; more is freed.
    void Release();

    uint32_t Used() const { return static_cast<uint32_t>(Size()); }
    // Bytes in all, spilled and in memory.
    uint64_t Size() const { return m_nSpilled + m_pRecordBuffer.size(); }
    uint64_t Spilled() const { return m_nSpilled; }
    // A copy of the bytes, for tests and tools that compare them.
    std::vector<uint8_t> Bytes() const;

    // The newest bytes; the whole buffer when nothing has spilled.
    RecordBytes m_pRecordBuffer;
    uint32_t m_nRecordLines = 0;

private:
    friend class RecordFrameReader;
    void SpillAllButLastFrame();

    std::string m_strSpillPath;
    size_t m_nSpillThreshold = 0;
    std::FILE* m_pSpill = nullptr;
    std::string m_strSpillFile;  // the file m_pSpill was made as, removed with it
    uint64_t m_nSpilled = 0;  // bytes in the spill, whole frames only
};

// Reads a buffer's frames front to back as the writer does: a u32 length, that many bytes of
// text, and the closing length word skipped unread. Spilled frames come through a piece of
// the file in memory. A view stays valid until the next call.
class RecordFrameReader {
public:
    explicit RecordFrameReader(const RecordBuffer& buffer) : m_buffer(buffer) {}

    // The next frame's text, or false when no whole frame starts at Position(): the buffer
    // ends there, a length runs past its end, or the spill could not be read (ReadFailed()).
    bool Next(std::string_view& line);
    uint64_t Position() const { return m_nPosition; }
    bool ReadFailed() const { return m_bReadFailed; }

private:
    // Makes the piece hold spilled bytes [from, from + count); false when they cannot be read.
    bool Load(uint64_t from, size_t count);

    const RecordBuffer& m_buffer;
    uint64_t m_nPosition = 0;
    std::vector<uint8_t> m_piece;
    uint64_t m_nPieceStart = 0;
    bool m_bReadFailed = false;
};

}  // namespace tarq
