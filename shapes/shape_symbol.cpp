#include "shapes/shape_symbol.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fla/page_records.h"
#include "fla/patch_window_file.h"
#include "shapes/edge_encoder.h"
#include "shapes/edge_record_reader.h"
#include "shapes/path_closing.h"
#include "shapes/shape_styles.h"
#include "swf/bit_reader.h"

namespace tarq {
namespace {

// The first shape head's edge count lies here, after the page opening.
constexpr int64_t kFirstEdgeCountPos = 87;

constexpr uint32_t kFlagNewStyles = 0x10;
constexpr uint32_t kFlagLineStyle = 0x08;
constexpr uint32_t kFlagFillStyle1 = 0x04;
constexpr uint32_t kFlagFillStyle0 = 0x02;
constexpr uint32_t kFlagMoveTo = 0x01;
// Edge bytes gathered before they go to the stream.
constexpr size_t kPendingCapacity = 1 << 16;
// Every path point costs the body at least 10 bits (an edge along an axis with 2-bit deltas; a
// move-to takes 11), so the points are reserved once from the body's length; the room taken at
// once stops at about 630 KB, whatever the body claims: a larger shape grows its points as it goes.
constexpr size_t kPointsReservedAtMost = size_t{1} << 16;
size_t MostPathPoints(size_t length) { return std::min(length, kPointsReservedAtMost) * 8 / 10 + 1; }

// Doubling and pen arithmetic in 64 bits, kept to the 32 bits of the document's fields.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t Doubled(int64_t v) { return Low32(v * 2); }
EdgePair Add(EdgePair a, EdgePair b) {
    return {Low32(static_cast<int64_t>(a.x) + b.x), Low32(static_cast<int64_t>(a.y) + b.y)};
}
EdgePair Sub(EdgePair a, EdgePair b) {
    return {Low32(static_cast<int64_t>(a.x) - b.x), Low32(static_cast<int64_t>(a.y) - b.y)};
}

const char* kTruncatedMessage = "shape: the shape data ends early; the shape is kept as far as it was read";

std::string UnknownFillTypeMessage(uint8_t type) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string line = "shape: fill style type 0x";
    line += kHex[type >> 4];
    line += kHex[type & 0x0F];
    line += " is not supported; the shape ends before it";
    return line;
}

class ShapeSymbolWriter {
public:
    ShapeSymbolWriter(std::FILE* out, uint16_t tagCode, uint8_t* body, size_t length)
        : m_records(out, nullptr), m_out(out), m_tagCode(tagCode), m_reader(body, length) {
        m_points.reserve(MostPathPoints(length));
    }

    ShapeSymbolResult Run() {
        SkipBounds();
        m_records.WriteShapeHead(m_out, true);
        m_end = Tell();
        m_countPos = kFirstEdgeCountPos;
        m_result.layers = 1;
        if (Truncated()) {
            // Cut off inside the bounds: still a whole symbol, with no styles.
            Write(StyleSetRecords(StyleSet{}));
        } else if (WriteStyleSet()) {
            WalkRecords();
        }

        if (m_reader.Overrun()) m_result.messages.emplace_back(kTruncatedMessage);
        CloseLastPath();
        PatchEdgeCount();
        Flush();
        m_records.WriteNumberedLayer(m_out, static_cast<uint16_t>(m_layer));
        ++m_layer;
        m_records.WritePageTail(m_out, m_layer);
        if (std::fflush(m_out) != 0 || std::ferror(m_out)) m_result.writeFailed = true;
        return m_result;
    }

private:
    bool Truncated() const { return m_reader.Overrun(); }

    void SkipBounds() {
        const unsigned bits = m_reader.ReadUnsigned(5);
        for (int i = 0; i < 4; ++i) m_reader.ReadUnsigned(bits);
        m_reader.AlignToByte();
    }

    // Reads a style set and writes its records; false when the shape's records end with it.
    bool WriteStyleSet() {
        const StyleSet styles = ReadStyleSet(m_reader, m_tagCode);
        Write(StyleSetRecords(styles));
        m_lastAnchorPos.reset();
        m_fillBits = styles.fillBits;
        m_lineBits = styles.lineBits;
        if (styles.stop == StyleStop::kUnknownFillType) {
            m_result.messages.push_back(UnknownFillTypeMessage(styles.unknownType));
            return false;
        }
        return styles.stop == StyleStop::kComplete;
    }

    void WalkRecords() {
        EdgeInput edge;
        while (!m_reader.Overrun()) {
            if (ReadEdgeOrStyleChange(m_reader, edge)) {
                if (m_reader.Overrun()) return;
                WriteEdgeRecord(edge);
                continue;
            }
            const uint32_t flags = m_reader.ReadUnsigned(5);
            if (m_reader.Overrun() || flags == 0) return;
            if (!ReadStyleChange(flags)) return;
        }
    }

    // False when the records end here.
    bool ReadStyleChange(uint32_t flags) {
        std::optional<EdgePair> moveTo;
        if (flags & kFlagMoveTo) {
            const unsigned bits = m_reader.ReadUnsigned(5);
            const int32_t x = m_reader.ReadSigned(bits);
            const int32_t y = m_reader.ReadSigned(bits);
            moveTo = EdgePair{Doubled(x), Doubled(y)};
        }
        uint32_t fill0 = m_carry.styles.fill0, fill1 = m_carry.styles.fill1, line = m_carry.styles.line;
        if (flags & kFlagFillStyle0) fill0 = m_reader.ReadUnsigned(m_fillBits);
        if (flags & kFlagFillStyle1) fill1 = m_reader.ReadUnsigned(m_fillBits);
        if (flags & kFlagLineStyle) line = m_reader.ReadUnsigned(m_lineBits);
        if (m_reader.Overrun()) return false;

        const bool newStyles = (flags & kFlagNewStyles) != 0;
        // Style indices are one byte wide in the document's edge records.
        m_carry.styles = EdgeStyles{static_cast<uint8_t>(line), static_cast<uint8_t>(fill0), static_cast<uint8_t>(fill1)};

        if (moveTo) {
            // A move-to that no edge used leaves no trace: the new one starts where it started.
            if (m_carry.state == StyleState::kStylesAndMove) m_position = Sub(m_position, m_carry.move);
            if (newStyles) m_position = EdgePair{};
            m_carry.move = Sub(*moveTo, m_position);
            m_position = *moveTo;
            AddPoint();
        }
        // A new shape's pen starts at the origin; without a move-to of its own it moves to where
        // the tag's pen stands.
        const bool penAway = newStyles && !moveTo && !(m_position == EdgePair{});
        if (penAway) m_carry.move = m_position;
        // A later style change without a move-to keeps a move that no edge has used yet.
        const bool carriesMove = moveTo || penAway || (m_carry.state == StyleState::kStylesAndMove && !newStyles);
        m_carry.state = carriesMove ? StyleState::kStylesAndMove : StyleState::kStyles;

        if (newStyles) return StartNextLayer();
        return true;
    }

    bool StartNextLayer() {
        PatchEdgeCount();
        Flush();
        m_records.WriteNumberedLayer(m_out, static_cast<uint16_t>(m_layer));
        ++m_layer;
        m_records.WriteNextLayerHead(m_out);
        m_records.WriteShapeHead(m_out, false);
        m_end = Tell();
        m_countPos = m_end - 4;
        m_edgeCount = 0;
        ++m_result.layers;
        return WriteStyleSet();
    }

    void WriteEdgeRecord(const EdgeInput& edge) {
        m_position = Add(m_position, edge.anchor);
        AddPoint();
        // The record is written where it goes, behind the pending bytes.
        if (m_pendingSize + kMaxEdgeRecord > kPendingCapacity) Flush();
        if (m_pendingSize == 0) m_pendingStart = m_end;
        const EdgeWritten record = WriteEdge(EdgePolicy::kShapeSymbol, edge, m_carry, m_pending.get() + m_pendingSize);
        m_carry.state = record.stateAfter;
        if (record.size == 0) {
            m_lastPointIsLastEdge = false;
            return;
        }
        const int64_t start = m_end;
        m_pendingSize += record.size;
        m_end += static_cast<int64_t>(record.size);
        ++m_edgeCount;
        ++m_result.edgesWritten;
        m_lastCommand = record.command;
        m_lastAnchorPos = start + static_cast<int64_t>(record.anchorOffset);
        m_lastPointIsLastEdge = true;
    }

    void AddPoint() {
        m_points.push_back(PathPoint{m_position.x, m_position.y, m_carry.styles.fill0, m_carry.styles.fill1,
                                     m_carry.styles.line});
        m_lastPointIsLastEdge = false;
    }

    // Re-aims the last edge only when it ends the path and the new anchor keeps its form.
    void CloseLastPath() {
        if (!m_lastAnchorPos || !m_lastPointIsLastEdge) return;
        const std::optional<EdgePair> anchor = FindReaimedAnchor(m_points);
        if (!anchor) return;
        const PairForm form = AnchorForm(m_lastCommand);
        if (!PairFitsForm(form, *anchor)) return;
        uint8_t bytes[8];
        const size_t size = PutEdgePair(bytes, form, *anchor);
        WriteAt(*m_lastAnchorPos, bytes, size);
        m_result.reaimed = true;
    }

    void PatchEdgeCount() {
        const uint8_t bytes[4] = {static_cast<uint8_t>(m_edgeCount & 0xFF), static_cast<uint8_t>((m_edgeCount >> 8) & 0xFF),
                                  static_cast<uint8_t>((m_edgeCount >> 16) & 0xFF),
                                  static_cast<uint8_t>((m_edgeCount >> 24) & 0xFF)};
        WriteAt(m_countPos, bytes, sizeof bytes);
    }

    int64_t Tell() {
        Flush();
        const off_t pos = ftello(m_out);
        if (pos < 0) m_result.writeFailed = true;
        return pos;
    }

    void WriteAt(int64_t pos, const uint8_t* bytes, size_t size) {
        if (pos >= m_pendingStart) {
            // Still in memory: patched there, the stream never sees the old bytes.
            std::copy_n(bytes, size, m_pending.get() + (pos - m_pendingStart));
            return;
        }
        // A patch never starts behind the pending bytes and ends in them; if one did, the bytes
        // before it would have to reach the stream first.
        if (pos + static_cast<int64_t>(size) > m_pendingStart) Flush();
        if (pos >= 0) {
            // Still in the page window's memory: patched there, without a seek there and back.
            if (const std::span<char> inWindow = BytesInPatchWindow(m_out, static_cast<uint64_t>(pos), size);
                !inWindow.empty()) {
                std::copy_n(bytes, size, inWindow.begin());
                return;
            }
        }
        if (pos < 0 || fseeko(m_out, pos, SEEK_SET) != 0) {
            m_result.writeFailed = true;
            return;
        }
        WriteRaw(bytes, size);
        if (fseeko(m_out, 0, SEEK_END) != 0) m_result.writeFailed = true;
    }

    void Write(const std::string& bytes) { Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    // Our own writes keep track of the end, so no edge has to ask the stream where it is. They
    // gather in memory and reach the stream in large writes, before anything else writes to it.
    void Append(const uint8_t* bytes, size_t size) {
        if (m_pendingSize + size > kPendingCapacity) Flush();
        if (size > kPendingCapacity) {
            // Larger than the pending bytes can ever be (a set of many styles): straight on.
            WriteRaw(bytes, size);
            m_end += static_cast<int64_t>(size);
            return;
        }
        if (m_pendingSize == 0) m_pendingStart = m_end;
        std::copy_n(bytes, size, m_pending.get() + m_pendingSize);
        m_pendingSize += size;
        m_end += static_cast<int64_t>(size);
    }
    void Flush() {
        WriteRaw(m_pending.get(), m_pendingSize);
        m_pendingSize = 0;
        m_pendingStart = INT64_MAX;
    }
    void WriteRaw(const uint8_t* bytes, size_t size) {
        if (size != 0 && std::fwrite(bytes, 1, size, m_out) != size) m_result.writeFailed = true;
    }

    PageRecordWriter m_records;  // the stream is a page of its own
    std::FILE* m_out;
    uint16_t m_tagCode;
    ClearingBitReader m_reader;
    ShapeSymbolResult m_result;

    EdgePair m_position;
    EdgeCarry m_carry;
    uint8_t m_fillBits = 0;
    uint8_t m_lineBits = 0;
    uint32_t m_layer = 1;
    uint32_t m_edgeCount = 0;
    int64_t m_countPos = kFirstEdgeCountPos;
    int64_t m_end = 0;  // the stream's length, where the next record goes
    uint8_t m_lastCommand = 0;
    std::optional<int64_t> m_lastAnchorPos;  // set while the last record of the shape is an edge
    bool m_lastPointIsLastEdge = false;
    std::vector<PathPoint> m_points;
    // Bytes from m_pendingStart on, not yet in the stream: room for all of them, taken once.
    std::unique_ptr<uint8_t[]> m_pending = std::make_unique_for_overwrite<uint8_t[]>(kPendingCapacity);
    size_t m_pendingSize = 0;
    int64_t m_pendingStart = INT64_MAX;   // none pending
};

}  // namespace

ShapeSymbolResult WriteShapeSymbol(std::FILE* out, uint16_t tagCode, uint8_t* body, size_t length) {
    return ShapeSymbolWriter(out, tagCode, body, length).Run();
}

}  // namespace tarq
