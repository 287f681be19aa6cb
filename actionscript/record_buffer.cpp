/*
 * Keeps a script's emitted lines as length-framed records in a growable byte buffer, and moves
 * older frames to a work file once the buffer passes a set size. Each frame is a little-endian
 * length word, the bytes, then the same length word again, so frames can be walked forward from
 * the start or backward from the end. RecordBytes is the raw storage. RecordBuffer appends plain
 * lines, field records and free statements, keeps the newest frame in memory for LastLine,
 * TakeBackLastLine and PatchLastLine, and reads frames back. RecordFrameReader walks every frame
 * in stream order, the spilled ones first. Spilling happens only after SetSpill has given a path,
 * and Release ends a script and drops its file.
 */
#include "actionscript/record_buffer.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>
#include <stdexcept>
#include <utility>

#include "actionscript/statement_record.h"
#include "platform/work_folder.h"

namespace tarq {

namespace {

// Grow never allocates less than this, so a fresh buffer starts here and doubles from it.
constexpr size_t kFirstCapacity = 256;
// The most a released buffer keeps for the next script.
constexpr size_t kKeptCapacity = 64 * 1024;

// Reads a little-endian 32-bit word; the top byte is widened to unsigned before its shift, so it
// never lands in an int's sign bit.
uint32_t Le32(const uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Reads the length word that starts at position; the caller has already checked that four bytes
// lie there.
uint32_t LengthAt(const RecordBytes& bytes, size_t position) { return Le32(bytes.data() + position); }

// Writes value little-endian and returns the byte just after it, so the parts of a frame can be
// chained.
uint8_t* PutLe32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
    return at + 4;
}

// The fields body: the zero byte, the form byte, this head, then the texts one after another.
// The body never leaves the machine that wrote it, so the head is kept in the machine's own
// byte order.
struct FieldsHead {
    std::array<uint32_t, 3> numbers;  // id, p1, p2
    // Sized from RecordFields itself, so a change to its flag or text counts changes the head, and
    // the frame layout, with it.
    std::array<uint32_t, std::tuple_size_v<decltype(RecordFields::flags)>> flags;
    std::array<uint32_t, std::tuple_size_v<decltype(RecordFields::texts)>> lengths;
};
constexpr size_t kFormBytes = 2;
// The smallest fields body: the zero byte, the form byte and the head, with every text empty.
constexpr size_t kFieldsFixed = kFormBytes + sizeof(FieldsHead);

}  // namespace

// Fills fields from one frame's body and returns false when the body is neither a free statement
// nor a well-formed fields body. Each text length is checked against the bytes still left before
// the text is taken. The texts must end exactly at the body's end, so a body whose sizes don't add
// up is refused even if its first two bytes match.
bool ReadRecordFields(std::string_view frame, RecordFields& fields) {
    if (IsFreeStatementFrame(frame)) {
        fields = FreeStatementFields(FreeStatementFrameText(frame));
        return true;
    }
    if (!IsFieldsFrame(frame) || frame.size() < kFieldsFixed || frame[1] != kFieldsForm) return false;
    FieldsHead head;
    // Copied out rather than cast, since the head sits two bytes into the body and need not be
    // aligned.
    std::memcpy(&head, frame.data() + kFormBytes, sizeof head);
    fields.id = head.numbers[0];
    fields.p1 = head.numbers[1];
    fields.p2 = head.numbers[2];
    fields.flags = head.flags;
    size_t at = kFieldsFixed;
    for (size_t t = 0; t < fields.texts.size(); ++t) {
        const uint32_t length = head.lengths[t];
        if (length > frame.size() - at) return false;
        fields.texts[t] = frame.substr(at, length);
        at += length;
    }
    return at == frame.size();
}

// Gives the text of one frame: plain lines come back as they are, and field and free-statement
// frames are composed into their line.
std::string RecordLineText(std::string_view frame) {
    RecordFields fields;
    if (!ReadRecordFields(frame, fields)) return std::string(frame);
    std::string line;
    ComposeRecordLine(fields, line);
    return line;
}

// The copy's capacity is sized by Grow for the other's bytes, not taken from the other's capacity.
RecordBytes::RecordBytes(const RecordBytes& other) { append(other.m_pBytes, other.m_nSize); }

// Resetting the size first lets append reuse this buffer's memory when it is already large enough.
RecordBytes& RecordBytes::operator=(const RecordBytes& other) {
    if (this != &other) {
        m_nSize = 0;
        append(other.m_pBytes, other.m_nSize);
    }
    return *this;
}

// The source is left with no memory, so its destructor frees nothing and it can be appended to
// afresh.
RecordBytes::RecordBytes(RecordBytes&& other) noexcept
    : m_pBytes(std::exchange(other.m_pBytes, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0)) {}

RecordBytes& RecordBytes::operator=(RecordBytes&& other) noexcept {
    if (this != &other) {
        std::free(m_pBytes);
        m_pBytes = std::exchange(other.m_pBytes, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_nCapacity = std::exchange(other.m_nCapacity, 0);
    }
    return *this;
}

RecordBytes::~RecordBytes() { std::free(m_pBytes); }

// Doubles from at least kFirstCapacity until needed fits, and takes needed itself once doubling
// would overflow. With capacity 256 and needed 1000, capacity goes to 512 and then 1024. On a
// realloc failure the old block and the fields stay as they were.
void RecordBytes::Grow(size_t needed) {
    size_t capacity = m_nCapacity < kFirstCapacity ? kFirstCapacity : m_nCapacity;
    while (capacity < needed) {
        capacity = capacity > std::numeric_limits<size_t>::max() / 2 ? needed : capacity * 2;
    }
    void* grown = std::realloc(m_pBytes, capacity);
    if (!grown) throw std::bad_alloc();
    m_pBytes = static_cast<uint8_t*>(grown);
    m_nCapacity = capacity;
}

// Makes room for count more bytes and returns where they begin. The pointer holds only until the
// next growth, and the caller must fill all count bytes.
uint8_t* RecordBytes::extend(size_t count) {
    // Checked before adding, so m_nSize + count can't wrap.
    if (count > std::numeric_limits<size_t>::max() - m_nSize) throw std::length_error("record buffer too large");
    if (m_nSize + count > m_nCapacity) Grow(m_nSize + count);
    uint8_t* added = m_pBytes + m_nSize;
    m_nSize += count;
    return added;
}

void RecordBytes::append(const void* bytes, size_t count) {
    if (count == 0) return;
    std::memcpy(extend(count), bytes, count);
}

void RecordBytes::assign(std::string_view bytes) {
    m_nSize = 0;
    append(bytes.data(), bytes.size());
}

// Only shortens: a larger count leaves the size alone, and the memory stays allocated.
void RecordBytes::truncate(size_t count) {
    if (count < m_nSize) m_nSize = count;
}

// memmove, because the kept bytes and their new place overlap.
void RecordBytes::erase_front(size_t count) {
    if (count >= m_nSize) {
        m_nSize = 0;
        return;
    }
    std::memmove(m_pBytes, m_pBytes + count, m_nSize - count);
    m_nSize -= count;
}

// Unlike truncate(0), this hands the memory back.
void RecordBytes::release() {
    std::free(m_pBytes);
    m_pBytes = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
}

// The spilled bytes are read back through Bytes, so the copy holds all of its bytes in memory.
RecordBuffer::RecordBuffer(const RecordBuffer& other)
    : m_nRecordLines(other.m_nRecordLines),
      m_strSpillPath(other.m_strSpillPath),
      m_nSpillThreshold(other.m_nSpillThreshold) {
    const std::vector<uint8_t> bytes = other.Bytes();
    m_pRecordBuffer.append(bytes.data(), bytes.size());
}

// Copying first and then moving in means this buffer's own spill file is closed and removed by the
// move's Release.
RecordBuffer& RecordBuffer::operator=(const RecordBuffer& other) {
    if (this != &other) *this = RecordBuffer(other);
    return *this;
}

// The source loses its stream, so only this buffer closes and removes the spill file.
RecordBuffer::RecordBuffer(RecordBuffer&& other) noexcept
    : m_pRecordBuffer(std::move(other.m_pRecordBuffer)),
      m_nRecordLines(std::exchange(other.m_nRecordLines, 0)),
      m_strSpillPath(std::move(other.m_strSpillPath)),
      m_nSpillThreshold(std::exchange(other.m_nSpillThreshold, 0)),
      m_pSpill(std::exchange(other.m_pSpill, nullptr)),
      m_strSpillFile(std::move(other.m_strSpillFile)),
      m_nSpilled(std::exchange(other.m_nSpilled, 0)) {}

RecordBuffer& RecordBuffer::operator=(RecordBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        m_pRecordBuffer = std::move(other.m_pRecordBuffer);
        m_nRecordLines = std::exchange(other.m_nRecordLines, 0);
        m_strSpillPath = std::move(other.m_strSpillPath);
        m_nSpillThreshold = std::exchange(other.m_nSpillThreshold, 0);
        m_pSpill = std::exchange(other.m_pSpill, nullptr);
        m_strSpillFile = std::move(other.m_strSpillFile);
        m_nSpilled = std::exchange(other.m_nSpilled, 0);
    }
    return *this;
}

RecordBuffer::~RecordBuffer() { Release(); }

// The threshold counts bytes held in memory; nothing spills while the path is empty.
void RecordBuffer::SetSpill(std::string_view path, size_t threshold) {
    // Set again for every script, nearly always to the path it has: compared, not copied.
    if (m_strSpillPath != path) m_strSpillPath.assign(path);
    m_nSpillThreshold = threshold;
}

// Writes every frame but the newest to the spill file and drops them from memory. The newest frame
// stays where LastLine, TakeBackLastLine and PatchLastLine work on it, and no frame is ever split
// between file and memory. The newest frame is found from its trailing length word; when that word
// doesn't fit in the bytes held, or the newest frame is all there is, nothing moves.
void RecordBuffer::SpillAllButLastFrame() {
    const size_t used = m_pRecordBuffer.size();
    if (used < kRecordFrameOverhead) return;
    const uint32_t lastLength = LengthAt(m_pRecordBuffer, used - 4);
    if (lastLength > used - kRecordFrameOverhead) return;
    const size_t keepFrom = used - kRecordFrameOverhead - lastLength;
    if (keepFrom == 0) return;
    // A spill that fails ends the task: its lines staying in memory would leave a huge script's
    // memory unbounded.
    if (!m_pSpill) {
        // Unbuffered: a spill is one large write, and the reader takes large pieces.
        m_pSpill = std::fopen(m_strSpillPath.c_str(), "wb+");
        if (!m_pSpill) {
            throw WorkFileFailure(
                WorkFileFailureLine(m_strSpillPath, "the script's lines file", "could not be made", keepFrom, errno));
        }
        std::setvbuf(m_pSpill, nullptr, _IONBF, 0);
        // Only a file of our own is removed again, never whatever else the path names.
        struct stat made {};
        if (::fstat(::fileno(m_pSpill), &made) == 0 && S_ISREG(made.st_mode)) m_strSpillFile = m_strSpillPath;
    }
    // The writer's reads move the stream, so every spill says where it goes.
    errno = 0;
    // Written at m_nSpilled, the bytes already in the file, and flushed at once, so a short or
    // failed write shows here.
    const bool written = fseeko(m_pSpill, static_cast<off_t>(m_nSpilled), SEEK_SET) == 0 &&
                         std::fwrite(m_pRecordBuffer.data(), 1, keepFrom, m_pSpill) == keepFrom &&
                         std::fflush(m_pSpill) == 0 && !std::ferror(m_pSpill);
    if (!written) {
        // fwrite need not set errno, so a failure without one is reported as EIO.
        const int error = errno != 0 ? errno : EIO;
        std::clearerr(m_pSpill);
        throw WorkFileFailure(
            WorkFileFailureLine(m_strSpillPath, "the script's lines file", "could not be written", keepFrom, error));
    }
    // m_nSpilled is also the stream position at which the memory part begins.
    m_nSpilled += keepFrom;
    m_pRecordBuffer.erase_front(keepFrom);
}

// A buffer already past the threshold is spilled before the new frame is added, so memory then
// holds the previous newest frame and this one. A text with a NUL is cut there: "ab", a NUL, then
// "c" is stored as "ab" with length 2.
void RecordBuffer::AppendFrame(std::string_view text) {
    if (!m_strSpillPath.empty() && m_pRecordBuffer.size() > m_nSpillThreshold) SpillAllButLastFrame();
    // The reader measures lines as C strings, so a line never carries a NUL.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const uint32_t length = static_cast<uint32_t>(text.size());
    const uint8_t word[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    // One growth check for the whole frame: the emitter appends a frame per statement.
    uint8_t* frame = m_pRecordBuffer.extend(kRecordFrameOverhead + text.size());
    std::memcpy(frame, word, sizeof word);
    if (!text.empty()) std::memcpy(frame + sizeof word, text.data(), text.size());
    std::memcpy(frame + sizeof word + text.size(), word, sizeof word);
}

// Only the counted appends add to m_nRecordLines; AppendFrame alone adds a frame that the count
// leaves out.
void RecordBuffer::AppendCountedLine(std::string_view text) {
    AppendFrame(text);
    ++m_nRecordLines;
}

// Lays out the little-endian length, the zero byte, the form byte, the head, the texts in order,
// then the length again; ReadRecordFields reads them back in the same order.
void RecordBuffer::AppendFields(const RecordFields& fields) {
    FieldsHead head;
    head.numbers = {fields.id, fields.p1, fields.p2};
    head.flags = fields.flags;
    // Every text goes with its length, so no byte of it, the separator's included, ends it.
    uint64_t length = kFieldsFixed;
    for (size_t t = 0; t < fields.texts.size(); ++t) {
        head.lengths[t] = static_cast<uint32_t>(fields.texts[t].size());
        length += fields.texts[t].size();
    }
    // The sum is kept in 64 bits so an oversized record is refused here, before any spill or byte
    // is added, leaving the buffer as it was.
    if (length > std::numeric_limits<uint32_t>::max()) throw std::length_error("statement record too large");
    if (!m_strSpillPath.empty() && m_pRecordBuffer.size() > m_nSpillThreshold) SpillAllButLastFrame();
    uint8_t* at = m_pRecordBuffer.extend(kRecordFrameOverhead + static_cast<size_t>(length));
    at = PutLe32(at, static_cast<uint32_t>(length));
    *at++ = 0;
    *at++ = kFieldsForm;
    std::memcpy(at, &head, sizeof head);
    at += sizeof head;
    for (const std::string_view text : fields.texts) {
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    PutLe32(at, static_cast<uint32_t>(length));
}

void RecordBuffer::AppendCountedFields(const RecordFields& fields) {
    AppendFields(fields);
    ++m_nRecordLines;
}

// A free-statement body is the zero byte, its form byte and the text, with no head; the size check
// comes first so the length fits its 32-bit word.
void RecordBuffer::AppendCountedFreeStatement(std::string_view text) {
    if (text.size() > std::numeric_limits<uint32_t>::max() - kFormBytes) {
        throw std::length_error("statement record too large");
    }
    const size_t length = kFormBytes + text.size();
    if (!m_strSpillPath.empty() && m_pRecordBuffer.size() > m_nSpillThreshold) SpillAllButLastFrame();
    uint8_t* at = PutLe32(m_pRecordBuffer.extend(kRecordFrameOverhead + length), static_cast<uint32_t>(length));
    *at++ = 0;
    *at++ = kFreeStatementForm;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    PutLe32(at + text.size(), static_cast<uint32_t>(length));
    ++m_nRecordLines;
}

// Returns a view of the newest frame's text, found from the trailing length word. The view is
// empty when the bytes don't hold a whole frame, and it lasts only until the next append, which
// may reallocate.
std::string_view RecordBuffer::LastLine() const {
    const size_t used = m_pRecordBuffer.size();
    if (used < kRecordFrameOverhead) return {};
    const uint32_t length = LengthAt(m_pRecordBuffer, used - 4);
    if (length > used - kRecordFrameOverhead) return {};
    return {reinterpret_cast<const char*>(m_pRecordBuffer.data()) + (used - 4 - length), length};
}

// Removes the newest frame so the one before it becomes last; after a spill, only the frames still
// in memory can be taken back.
void RecordBuffer::TakeBackLastLine() {
    const size_t used = m_pRecordBuffer.size();
    if (used < kRecordFrameOverhead) return;
    const uint32_t length = LengthAt(m_pRecordBuffer, used - 4);
    if (length > used - kRecordFrameOverhead) return;
    m_pRecordBuffer.truncate(used - kRecordFrameOverhead - length);
}

// Overwrites one byte of the newest frame in place. It refuses positions past the frame's end and
// the NUL that no line may hold. For a fields or free-statement frame, position counts from the
// zero and form bytes.
bool RecordBuffer::PatchLastLine(size_t position, char byte) {
    const std::string_view line = LastLine();
    if (position >= line.size() || byte == '\0') return false;
    const size_t start = m_pRecordBuffer.size() - 4 - line.size();
    m_pRecordBuffer[start + position] = static_cast<uint8_t>(byte);
    return true;
}

// position counts over the whole stream, spilled bytes included, and moves past the frame read.
// Frames in the spill file give false here, as does a frame whose two length words differ.
bool RecordBuffer::ReadFrame(size_t& position, std::string_view& line) const {
    if (position < m_nSpilled) return false;
    const size_t at = static_cast<size_t>(position - m_nSpilled);
    const size_t used = m_pRecordBuffer.size();
    if (at > used || used - at < kRecordFrameOverhead) return false;
    const uint32_t length = LengthAt(m_pRecordBuffer, at);
    if (length > used - at - kRecordFrameOverhead) return false;
    if (LengthAt(m_pRecordBuffer, at + 4 + length) != length) return false;
    line = {reinterpret_cast<const char*>(m_pRecordBuffer.data()) + at + 4, length};
    position += kRecordFrameOverhead + length;
    return true;
}

// Gathers the spill file from its start and then the memory part into one vector, in stream order.
// This moves the spill stream.
std::vector<uint8_t> RecordBuffer::Bytes() const {
    std::vector<uint8_t> bytes(static_cast<size_t>(m_nSpilled));
    if (m_nSpilled > 0 && (fseeko(m_pSpill, 0, SEEK_SET) != 0 ||
                           std::fread(bytes.data(), 1, bytes.size(), m_pSpill) != bytes.size())) {
        throw std::runtime_error("the record buffer's spill could not be read");
    }
    bytes.insert(bytes.end(), m_pRecordBuffer.data(), m_pRecordBuffer.data() + m_pRecordBuffer.size());
    return bytes;
}

void RecordBuffer::Release() {
    // A script's worth of bytes is kept for the next script, which would otherwise grow it anew
    // through a string of reallocations; a large buffer is handed back.
    if (m_pRecordBuffer.capacity() <= kKeptCapacity) {
        m_pRecordBuffer.truncate(0);
    } else {
        m_pRecordBuffer.release();
    }
    if (m_pSpill) {
        // Nothing in it is wanted any more, whatever the close says.
        std::fclose(m_pSpill);
        ::unlink(m_strSpillFile.c_str());
    }
    // With these reset, the next script's frames start again at stream position 0.
    m_pSpill = nullptr;
    m_strSpillFile.clear();
    m_nSpilled = 0;
}

// Makes sure spill-file bytes from..from+count are in m_piece, reading only when the current piece
// doesn't cover them. A new piece starts at from and takes a megabyte or count bytes, whichever is
// larger, but never runs past the spilled end. A failed read empties the piece and sets
// m_bReadFailed.
bool RecordFrameReader::Load(uint64_t from, size_t count) {
    if (from >= m_nPieceStart && from + count <= m_nPieceStart + m_piece.size()) return true;
    // Large pieces keep the reads few; a frame longer than a piece gets a piece of its own.
    constexpr size_t kPieceSize = 1 << 20;
    const uint64_t available = m_buffer.m_nSpilled - from;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(available, std::max(count, kPieceSize)));
    m_piece.resize(size);
    if (fseeko(m_buffer.m_pSpill, static_cast<off_t>(from), SEEK_SET) != 0 ||
        std::fread(m_piece.data(), 1, size, m_buffer.m_pSpill) != size) {
        m_piece.clear();
        m_bReadFailed = true;
        return false;
    }
    m_nPieceStart = from;
    return true;
}

bool RecordFrameReader::Next(std::string_view& line) {
    const uint64_t spilled = m_buffer.m_nSpilled;
    if (m_nPosition < spilled) {
        if (spilled - m_nPosition < kRecordFrameOverhead || !Load(m_nPosition, 4)) return false;
        // The first Load holds the length word, and the second reloads from this frame's start if
        // its text runs past the piece. The view points into m_piece and lasts until a later Load
        // replaces it.
        const uint32_t length = Le32(m_piece.data() + (m_nPosition - m_nPieceStart));
        if (length > spilled - m_nPosition - kRecordFrameOverhead || !Load(m_nPosition, 4 + size_t{length})) {
            return false;
        }
        line = {reinterpret_cast<const char*>(m_piece.data()) + (m_nPosition - m_nPieceStart) + 4, length};
        m_nPosition += kRecordFrameOverhead + length;
        return true;
    }
    // Past the spilled bytes, frames are read straight from memory; since spills end on frame
    // boundaries, the first memory frame starts exactly at m_nSpilled.
    const RecordBytes& bytes = m_buffer.m_pRecordBuffer;
    const uint64_t at = m_nPosition - spilled;
    const size_t used = bytes.size();
    if (at > used || used - at < kRecordFrameOverhead) return false;
    const uint32_t length = LengthAt(bytes, static_cast<size_t>(at));
    if (length > used - at - kRecordFrameOverhead) return false;
    line = {reinterpret_cast<const char*>(bytes.data()) + at + 4, length};
    m_nPosition += kRecordFrameOverhead + length;
    return true;
}

}  // namespace tarq
