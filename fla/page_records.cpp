/*
 * Builds the records of a page as little-endian byte strings, writes each in one call, and raises
 * counts already written. Most frame pieces are slices, by fixed offset, of one empty one-frame
 * record from BuildFrameRecord, so those offsets hold only for its layout and its one-byte empty
 * label. PageRecordWriter keeps one state between calls: the last layer record decides whether the
 * next layer head or page tail opens with the lead byte 1.
 */
#include "fla/page_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sys/types.h>

#include "fla/archive.h"
#include "fla/le_bytes.h"
#include "fla/patch_window_file.h"

namespace tarq {
namespace {

constexpr std::string_view kPageClassName = "CPicPage";
constexpr std::string_view kLayerClassName = "CPicLayer";
constexpr std::string_view kFrameClassName = "CPicFrame";
// The length byte 0 alone, so an unlabelled record holds one label byte at offset 75.
constexpr std::string_view kEmptyLabel{"\0", 1};
// WriteShortPrologue stops before offset 58 and WriteFrameEnd and WriteFrameBreak resume there, so
// the two halves give the whole record.
constexpr size_t kFrameEndFrom = 58;         // the missing 00 of the u32 6
constexpr size_t kFrameEmptyTailFrom = 69;   // the u32 0x3FFFFFFF
constexpr size_t kFrameWithHeaderFrom = 3;
constexpr size_t kShapeHeadFrom = 2;
constexpr size_t kShapeHeadSize = 36;        // offsets 2..37
constexpr size_t kPrologueSize = 80;         // offsets 0..79
// So a prologue is 80 + 5 * 4 = 100 bytes, its last four the entry count.
constexpr size_t kPrologueTrailingWords = 5; // the last is the frame script's entry count
constexpr size_t kNumberedLayerLeadZeros = 5;

// The last byte a piece reaches, T + 48, in an unlabelled record.
constexpr size_t kFrameLastWithoutNext = kFrameTailStart + kFrameNextRefFromT - 1;

void WriteBytes(FILE* fp, std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), fp);
}

// A negative value means the position is unknown; each caller below turns it into -1 or
// StreamError.
int64_t Position(FILE* fp) { return StreamPosition(fp); }

// The place of the record's 3-byte frame count, the bytes ExtendFrameSpan reads; -1 passes
// through.
int64_t CountPosition(int64_t recordStart) {
    return recordStart < 0 ? -1 : recordStart + static_cast<int64_t>(kFrameCountOffset);
}

// The same bytes every time, and written for every layer and shape: built once.
const std::string& EmptyOneFrameRecord(bool next) {
    // The two differ only in the closing two bytes of kFrameClassRef in withNext, so any piece
    // before offset 125 matches in both.
    static const std::string withNext = BuildFrameRecord(kEmptyLabel, 1, false, true);
    static const std::string withoutNext = BuildFrameRecord(kEmptyLabel, 1, false, false);
    return next ? withNext : withoutNext;
}

// Offsets from..to (inclusive) of one of the records above.
std::string_view Piece(const std::string& record, size_t from, size_t to) {
    // substr throws std::out_of_range when from passes the end; e.g. Piece(r, 58, 124) is 67
    // bytes.
    return std::string_view(record).substr(from, to - from + 1);
}

// The first `size` bytes of one of the records above from `from` on.
std::string_view Part(const std::string& record, size_t from, size_t size = std::string_view::npos) {
    return std::string_view(record).substr(from, size);
}

std::string PageOpeningBytes() {
    std::string out;
    AppendLe8(out, 1);
    for (std::string_view name : {kPageClassName, kLayerClassName, kFrameClassName}) {
        out.append(ArchiveClassDecl(name));
        AppendLe16(out, 1);
    }
    return out;
}

// The lead byte, 0x8003, u16 1, 0x8005.
std::string LayerHeadBytes(bool withLead) {
    std::string out;
    // Left out after any layer record that was not plain; e.g. after the plain Labels layer record
    // the next head starts with 1.
    if (withLead) AppendLe8(out, 1);
    AppendLe16(out, kLayerClassRef);
    AppendLe16(out, 1);
    AppendLe16(out, kFrameClassRef);
    return out;
}

struct LayerRecordBytes {
    std::string bytes;
    uint8_t omitAfter = 1;
};

// Branches go plain, then firstMasked, then mask, so plain with mask also set still gives the four
// plain bytes. v is written once in the mask branch only when last is set, and in the final branch
// once, or twice when last is set.
LayerRecordBytes BuildLayerRecord(const std::string& nameField, uint8_t afterName, uint32_t colour,
                                  bool plain, bool firstMasked, bool mask, uint32_t v, bool last) {
    LayerRecordBytes r;
    std::string& out = r.bytes;
    // One block for the record: the fixed part and three object references at most.
    out.reserve(64 + nameField.size());
    AppendLe32(out, 0);
    AppendLe32(out, 0x8000);
    out.append("\x00\x80\x0A", 3);
    // nameField already carries its length byte; the bytes after it shift with its length.
    out.append(nameField);
    AppendLe8(out, afterName);
    out.append(2, '\0');
    AppendLe32(out, 0xFFFFFFFF);
    AppendLe32(out, colour);
    AppendLe32(out, 0);
    AppendLe32(out, 1);
    if (plain) {
        out.append("\x00\x00\x00\x01", 4);
        r.omitAfter = 0;
    } else if (firstMasked) {
        AppendLe8(out, 0);
    } else if (mask) {
        out.append("\x04\x00\x00\x01\x01\x01\x01", 7);
        if (last) out.append(ArchiveObjectRef(v));
    } else {
        AppendLe8(out, 0);
        out.append(ArchiveObjectRef(v));
        out.append("\x01\x00", 2);
        if (last) out.append(ArchiveObjectRef(v));
    }
    return r;
}

}  // namespace

// With the one-byte empty label the fixed part runs to offset 74, the label sits at 75, T at 76,
// the anchor byte at T + 45 and the record ends at T + 48, before the optional kFrameClassRef;
// every offset past 74 moves by the label's length.
std::string BuildFrameRecord(std::string_view labelField, uint32_t span, bool anchor, bool next) {
    std::string r;
    r.reserve(kFrameRecordSize + labelField.size());
    AppendLe16(r, 1);
    AppendLe8(r, 0);
    AppendLe32(r, 0);
    AppendLe32(r, 0x80);
    AppendLe32(r, 0x280);
    AppendLe32(r, 1);
    AppendLe32(r, 0);
    AppendLe32(r, 0);
    AppendLe16(r, 1);
    AppendLe32(r, 0);
    AppendLe32(r, 0);
    AppendLe8(r, 5);
    AppendLe32(r, 0);  // a shape symbol's edge count
    r.append(9, '\0');
    // The capped span fills offsets 52..54 above kFrameDurationTag at 51; e.g. span 3 gives the
    // tag, then 03 00 00.
    AppendLe32(r, (std::min(span, kMaxFrameSpan) << 8) | kFrameDurationTag);
    AppendLe32(r, 6);
    AppendLe32(r, 0);
    AppendLe32(r, 0);
    AppendLe16(r, 0);
    AppendLe32(r, 0x3FFFFFFF);
    AppendLe16(r, 0xFFFF);
    r.append(labelField);
    AppendLe8(r, 1);  // T
    r.append(3, '\0');
    AppendLe32(r, 2);
    for (int i = 0; i < 7; ++i) AppendLe32(r, 0);
    AppendLe32(r, 0x100);
    AppendLe32(r, 0);
    AppendLe8(r, 0);
    AppendLe8(r, anchor ? 1 : 0);
    r.append(3, '\0');
    // Set when another frame record follows; WriteLabelsLayer sets it for each label but the last
    // of a layer.
    if (next) AppendLe16(r, kFrameClassRef);
    return r;
}

// Adds addFrames to the 3-byte count at countPos and puts the stream back where it was; e.g. 02 00
// 00 plus 3 becomes 05 00 00. A sum over kMaxFrameSpan leaves the count untouched and returns
// CountOverflow.
SpanResult ExtendFrameSpan(FILE* fp, int64_t countPos, uint32_t addFrames) {
    // A count still in a patch window's memory is patched there: no seek, read and seek back.
    if (countPos >= 0) {
        if (const std::span<char> inWindow = BytesInPatchWindow(fp, static_cast<uint64_t>(countPos), 3);
            !inWindow.empty()) {
            auto* count = reinterpret_cast<unsigned char*>(inWindow.data());
            uint32_t frames = count[0] | (count[1] << 8) | (static_cast<uint32_t>(count[2]) << 16);
            // Testing the room left cannot wrap: at frames == kMaxFrameSpan any addFrames above 0
            // fails.
            if (addFrames > kMaxFrameSpan - frames) return SpanResult::CountOverflow;
            frames += addFrames;
            count[0] = static_cast<unsigned char>(frames);
            count[1] = static_cast<unsigned char>(frames >> 8);
            count[2] = static_cast<unsigned char>(frames >> 16);
            return SpanResult::Ok;
        }
    }
    // Taken before any seek so every later exit can return the stream here.
    const int64_t back = Position(fp);
    if (back < 0 || countPos < 0) return SpanResult::StreamError;
    // A failed seek back turns any result, Ok included, into StreamError.
    auto restore = [&](SpanResult result) {
        if (fseeko(fp, static_cast<off_t>(back), SEEK_SET) != 0) return SpanResult::StreamError;
        return result;
    };
    unsigned char count[3] = {};
    if (fseeko(fp, static_cast<off_t>(countPos), SEEK_SET) != 0 ||
        std::fread(count, 1, sizeof count, fp) != sizeof count) {
        return restore(SpanResult::StreamError);
    }
    uint32_t frames = count[0] | (count[1] << 8) | (static_cast<uint32_t>(count[2]) << 16);
    if (addFrames > kMaxFrameSpan - frames) return restore(SpanResult::CountOverflow);
    frames += addFrames;
    count[0] = static_cast<unsigned char>(frames);
    count[1] = static_cast<unsigned char>(frames >> 8);
    count[2] = static_cast<unsigned char>(frames >> 16);
    // A stream switching from reading to writing must be repositioned first.
    if (fseeko(fp, static_cast<off_t>(countPos), SEEK_SET) != 0 ||
        std::fwrite(count, 1, sizeof count, fp) != sizeof count) {
        return restore(SpanResult::StreamError);
    }
    return restore(SpanResult::Ok);
}

// Adds add, modulo 2^32, to the 4-byte little-endian word at pos and leaves the stream at its end;
// false on a negative pos or a failed flush, seek, read or write.
bool AddToCountAt(FILE* fp, int64_t pos, uint32_t add) {
    if (pos < 0) return false;
    auto addTo = [add](uint8_t* word) {
        const uint32_t old = word[0] | (word[1] << 8) | (word[2] << 16) | (static_cast<uint32_t>(word[3]) << 24);
        const uint32_t value = old + add;
        for (int i = 0; i < 4; ++i) word[i] = static_cast<uint8_t>(value >> (8 * i));
    };
    // A count still in a patch window's memory is patched there, without a read through stdio
    // and without moving the stream, which the caller left at its end. A failed write of what
    // stdio still holds sets the stream's error flag when it leaves, as on any file.
    if (const std::span<char> inWindow = BytesInPatchWindow(fp, static_cast<uint64_t>(pos), 4); !inWindow.empty()) {
        addTo(reinterpret_cast<uint8_t*>(inWindow.data()));
        return true;
    }
    // Flushing first reports a failed write of buffered bytes before any seek.
    if (std::fflush(fp) != 0) return false;
    uint8_t word[4] = {};
    bool ok = fseeko(fp, static_cast<off_t>(pos), SEEK_SET) == 0 && std::fread(word, 1, 4, fp) == 4;
    if (ok) {
        addTo(word);
        ok = fseeko(fp, static_cast<off_t>(pos), SEEK_SET) == 0 && std::fwrite(word, 1, 4, fp) == 4;
    }
    // The stream returns to its end even after a failed read or write, and a failed seek there
    // also makes the result false.
    return fseeko(fp, 0, SEEK_END) == 0 && ok;
}

void PageRecordWriter::Log(const std::string& line) {
    if (m_log) m_log(line);
}

// The logged byte count is the field's length byte, the length the record carries.
std::string PageRecordWriter::LabelField(std::string_view text, const char* what) {
    ShortStringResult field = ShortString(text);
    if (field.cut) {
        Log(std::string(what) + " longer than 255 bytes cut to " +
            std::to_string(static_cast<unsigned char>(field.bytes[0])) + " bytes");
    }
    return std::move(field.bytes);
}

void PageRecordWriter::WritePageClassDecls(FILE* fp) { WriteBytes(fp, PageOpeningBytes()); }

void PageRecordWriter::WriteTimelinePageOpening(FILE* fp) {
    WriteBytes(fp, PageOpeningBytes().substr(0, kTimelinePageOpeningSize));
}

// An empty-label record shown for n frames, closed by the next frame's class reference;
// WriteSpanFrameEnd is the same record without that reference.
void PageRecordWriter::WriteSpanFrame(FILE* fp, uint16_t n) {
    WriteBytes(fp, BuildFrameRecord(kEmptyLabel, n, false, true));
}

void PageRecordWriter::WriteSpanFrameEnd(FILE* fp, uint16_t n) {
    WriteBytes(fp, BuildFrameRecord(kEmptyLabel, n, false, false));
}

void PageRecordWriter::WriteLabelFrame(FILE* fp, std::string_view label, bool next, bool anchor) {
    WriteBytes(fp, BuildFrameRecord(LabelField(label, "Frame label"), 1, anchor, next));
}

// A frame script's prologue: the first bytes of an empty frame and its trailing words.
const std::string& TimelinePrologue() {
    static const std::string prologue =
        EmptyOneFrameRecord(false).substr(0, kPrologueSize) + std::string(kPrologueTrailingWords * 4, '\0');
    return prologue;
}

int64_t PageRecordWriter::WriteTimelinePrologue(FILE* fp) {
    const int64_t start = Position(fp);
    WriteBytes(fp, TimelinePrologue());
    return CountPosition(start);
}

// Closes the current script frame, links the next with kFrameClassRef and opens its prologue,
// returning the new prologue's count position and the place of its entry count, the last four
// bytes written.
ScriptFramePositions PageRecordWriter::WriteNextScriptFrame(FILE* fp) {
    // Written for every frame that gets a script: the bytes are made once.
    static const std::string bytes = [] {
        std::string out = ScriptFrameEnd();
        AppendLe16(out, kFrameClassRef);
        return out;
    }() + TimelinePrologue();
    const int64_t start = Position(fp);
    WriteBytes(fp, bytes);
    if (start < 0) return {-1, -1};
    // kScriptFrameEndSize must equal the length of ScriptFrameEnd, or this position misses the new
    // prologue.
    const int64_t prologueStart = start + static_cast<int64_t>(kScriptFrameEndSize + 2);
    return {CountPosition(prologueStart), start + static_cast<int64_t>(bytes.size()) - 4};
}

// Offsets 0..57, which WriteFrameEnd completes; the count lies within them, so its position can be
// returned.
int64_t PageRecordWriter::WriteShortPrologue(FILE* fp) {
    const int64_t start = Position(fp);
    WriteBytes(fp, Part(EmptyOneFrameRecord(false), 0, kFrameEndFrom));
    return CountPosition(start);
}

// Offsets 58..124, 67 bytes, with no next reference, so no frame record follows.
void PageRecordWriter::WriteFrameEnd(FILE* fp) {
    WriteBytes(fp, Piece(EmptyOneFrameRecord(false), kFrameEndFrom, kFrameLastWithoutNext));
}

// Ends the current record with its next reference, offsets 58..126 or 69 bytes, then opens a new
// one; the count returned is the new record's, 69 bytes past start.
int64_t PageRecordWriter::WriteFrameBreak(FILE* fp) {
    const int64_t start = Position(fp);
    const std::string ending = EmptyOneFrameRecord(true).substr(kFrameEndFrom);
    WriteBytes(fp, ending + EmptyOneFrameRecord(false).substr(0, kFrameEndFrom));
    return start < 0 ? -1 : CountPosition(start + static_cast<int64_t>(ending.size()));
}

void PageRecordWriter::WriteEmptyFrameTail(FILE* fp) {
    WriteBytes(fp, Piece(EmptyOneFrameRecord(false), kFrameEmptyTailFrom, kFrameLastWithoutNext));
}

// Writes offsets 3..124 with the count set to frames and returns where that count lies, countAt
// past start since the piece begins at offset 3; e.g. frames 0x0102 gives 02 01 00.
int64_t PageRecordWriter::WriteFrameWithHeader(FILE* fp, uint16_t frames) {
    const int64_t start = Position(fp);
    const std::string_view record = Piece(EmptyOneFrameRecord(false), kFrameWithHeaderFrom, kFrameLastWithoutNext);
    const size_t countAt = kFrameCountOffset - kFrameWithHeaderFrom;
    const char count[3] = {static_cast<char>(frames), static_cast<char>(frames >> 8), 0};
    // One write per frame: this runs once per key frame of every layer.
    std::array<char, 256> bytes;
    // With the shown layout the piece is 122 bytes and goes in one write; the split path writes
    // the same bytes in three.
    if (record.size() <= bytes.size() && countAt + sizeof count <= record.size()) {
        std::memcpy(bytes.data(), record.data(), record.size());
        std::memcpy(bytes.data() + countAt, count, sizeof count);
        WriteBytes(fp, std::string_view(bytes.data(), record.size()));
    } else {
        WriteBytes(fp, record.substr(0, countAt));
        WriteBytes(fp, std::string_view(count, sizeof count));
        WriteBytes(fp, record.substr(countAt + sizeof count));
    }
    return start < 0 ? -1 : start + static_cast<int64_t>(kFrameCountOffset - kFrameWithHeaderFrom);
}

void PageRecordWriter::WriteLayerHead(FILE* fp) { WriteBytes(fp, LayerHeadBytes(m_omitNextLeadByte == 0)); }

void PageRecordWriter::WriteLayerStreamHead(FILE* fp) { WriteBytes(fp, LayerHeadBytes(true)); }

void PageRecordWriter::WriteLayerRecordWith(FILE* fp, std::string_view name, uint8_t afterName,
                                            uint32_t colour, bool plain, bool firstMasked,
                                            bool mask, uint32_t v, bool last) {
    const LayerRecordBytes r = BuildLayerRecord(LabelField(name, "Layer name"), afterName, colour,
                                                plain, firstMasked, mask, v, last);
    WriteBytes(fp, r.bytes);
    m_omitNextLeadByte = r.omitAfter;
}

void PageRecordWriter::WriteLayerRecord(FILE* fp, std::string_view name, bool plain,
                                        bool firstMasked, bool mask, uint32_t v, bool last) {
    WriteLayerRecordWith(fp, name, 0, kLayerColour, plain, firstMasked, mask, v, last);
}

void PageRecordWriter::WriteLayerRecordAlt(FILE* fp, std::string_view name, bool plain,
                                           bool firstMasked, bool mask, uint32_t v, bool last) {
    WriteLayerRecordWith(fp, name, 1, kLayerColour, plain, firstMasked, mask, v, last);
}

void PageRecordWriter::WriteLayerRecordAltColour(FILE* fp, std::string_view name, uint32_t colour,
                                                 bool plain, bool firstMasked, bool mask, uint32_t v,
                                                 bool last) {
    WriteLayerRecordWith(fp, name, 1, colour, plain, firstMasked, mask, v, last);
}

// The plain layer record written here leaves m_omitNextLeadByte as it was, unlike
// WriteLayerRecordWith.
void PageRecordWriter::WriteNumberedLayer(FILE* fp, uint16_t n) {
    std::string out(kNumberedLayerLeadZeros, '\0');
    out.append(Piece(EmptyOneFrameRecord(false), kFrameDurationOffset, kFrameLastWithoutNext));
    // The length byte is the name's real length, also from layer 1000 on.
    const std::string name = "Layer " + std::to_string(n);
    out.append(BuildLayerRecord(ShortString(name).bytes, 0, kNumberedLayerColour, true, false,
                                false, 0, false)
                   .bytes);
    WriteBytes(fp, out);
}

void PageRecordWriter::WriteNextLayerHead(FILE* fp) {
    std::string out = LayerHeadBytes(true);
    AppendLe16(out, 1);
    WriteBytes(fp, out);
}

void PageRecordWriter::WritePageTail(FILE* fp, uint32_t value) {
    std::string out;
    if (m_omitNextLeadByte == 0) AppendLe8(out, 1);
    out.append("\x00\x00\x00\x00\x00\x80\x00\x00\x00\x80\x03", 11);
    AppendLe32(out, value);
    AppendLe16(out, 0);
    WriteBytes(fp, out);
}

// Ends with the u8 5 at offset 37; the edge count at offset 38 is left to the caller.
void PageRecordWriter::WriteShapeHeadNoCount(FILE* fp, bool declare) {
    if (declare) WritePageClassDecls(fp);
    WriteBytes(fp, Part(EmptyOneFrameRecord(false), kShapeHeadFrom, kShapeHeadSize));
}

void PageRecordWriter::WriteShapeHead(FILE* fp, bool declare) {
    WriteShapeHeadNoCount(fp, declare);
    std::string count;
    AppendLe32(count, 0);  // patched by the shape converter once the edges are known
    WriteBytes(fp, count);
}

}  // namespace tarq
