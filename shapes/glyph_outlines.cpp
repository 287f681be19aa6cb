/*
 * Builds each embedded glyph's outline and bounds from the font's offset table. ScanGlyphBounds
 * walks the offsets and gives each glyph a bit reader over its own byte range, starting one byte
 * past its offset. ScanGlyph reads that glyph's shape records, keeping the absolute pen position
 * and an EdgeCarry of pending styles and move. It encodes every edge with the glyph-outline policy
 * into pEdges and widens the bounds by each edge's end point. Offsets that run past the table, or
 * glyphs that lack an end record, are reported in the result flags rather than failing the scan.
 */
#include "shapes/glyph_outlines.h"

#include <algorithm>
#include <optional>

#include "shapes/edge_encoder.h"
#include "shapes/edge_record_reader.h"
#include "swf/bit_reader.h"

namespace tarq {
namespace {

constexpr uint32_t kFlagNewStyles = 0x10;
constexpr uint32_t kFlagLineStyle = 0x08;
constexpr uint32_t kFlagFillStyle1 = 0x04;
constexpr uint32_t kFlagFillStyle0 = 0x02;
constexpr uint32_t kFlagMoveTo = 0x01;
// A glyph is read with one fill bit and no line bits, whatever its first byte says.
constexpr unsigned kGlyphFillBits = 1;

// Cuts to 32 bits through unsigned types, so wrapping is defined instead of being a signed
// overflow.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t Doubled(int64_t v) { return Low32(v * 2); }
// Sums in 64 bits and keeps the low 32. For example, 0x7FFFFFFF + 1 gives INT32_MIN rather than
// undefined behaviour.
EdgePair Add(EdgePair a, EdgePair b) {
    return {Low32(static_cast<int64_t>(a.x) + b.x), Low32(static_cast<int64_t>(a.y) + b.y)};
}
EdgePair Sub(EdgePair a, EdgePair b) {
    return {Low32(static_cast<int64_t>(a.x) - b.x), Low32(static_cast<int64_t>(a.y) - b.y)};
}

// Reads entry `index` as a little-endian u16 when the width is kNarrowGlyphOffsets and as a u32
// otherwise. An entry that does not fit the table sets `cut` and reads as 0.
uint64_t ReadOffset(std::span<const uint8_t> table, uint8_t width, uint64_t index, bool& cut) {
    const uint64_t size = width == kNarrowGlyphOffsets ? 2 : 4;
    const uint64_t at = index * size;
    if (at + size > table.size()) {
        cut = true;
        return 0;
    }
    uint64_t v = 0;
    // Goes from the highest byte down, so the first byte ends lowest. With narrow offsets at index
    // 3, this gives table[7] << 8 | table[6].
    for (uint64_t i = size; i-- > 0;) v = (v << 8) | table[at + i];
    return v;
}

// True when the glyph ends with its end record.
bool ScanGlyph(ClearingBitReader& reader, GlyphItem& glyph) {
    // The bounds start at opposite extremes, so the first end point replaces all four. A glyph
    // with no edges keeps kNoGlyphMin and kNoGlyphMax.
    glyph.nXMin = glyph.nYMin = kNoGlyphMin;
    glyph.nXMax = glyph.nYMax = kNoGlyphMax;
    glyph.pEdges.clear();
    glyph.nEdgeBytes = 0;
    glyph.nEdgeCount = 0;

    EdgePair position;
    EdgeCarry carry;
    bool ended = false;
    EdgeInput edge;
    while (!reader.Overrun()) {
        if (!ReadEdgeOrStyleChange(reader, edge)) {
            // Five flag bits follow a style-change type bit; all five clear is the end record.
            const uint32_t flags = reader.ReadUnsigned(5);
            if (reader.Overrun()) break;
            if (flags == 0) {
                ended = true;
                break;
            }
            std::optional<EdgePair> moveTo;
            if (flags & kFlagMoveTo) {
                const unsigned bits = reader.ReadUnsigned(5);
                const int32_t x = reader.ReadSigned(bits);
                const int32_t y = reader.ReadSigned(bits);
                // The move-to is absolute and is doubled like the edge deltas.
                moveTo = EdgePair{Doubled(x), Doubled(y)};
            }
            if (flags & kFlagFillStyle0) carry.styles.fill0 = static_cast<uint8_t>(reader.ReadUnsigned(kGlyphFillBits));
            if (flags & kFlagFillStyle1) carry.styles.fill1 = static_cast<uint8_t>(reader.ReadUnsigned(kGlyphFillBits));
            // Glyphs have no line bits, so a line change reads nothing and sets the line style to
            // 0.
            if (flags & kFlagLineStyle) carry.styles.line = 0;
            if (reader.Overrun()) break;
            if (moveTo) {
                // A move that no written edge has used yet is undone first. The pen goes back to
                // where it stood before that move, so the new move is measured from the last
                // written point and the two merge into one.
                if (carry.state == StyleState::kStylesAndMove) position = Sub(position, carry.move);
                // With the new-styles flag set, the move is measured from the origin.
                if (flags & kFlagNewStyles) position = EdgePair{};
                carry.move = Sub(*moveTo, position);
                position = *moveTo;
            }
            // Without a move-to, the state becomes kStyles.
            carry.state = moveTo ? StyleState::kStylesAndMove : StyleState::kStyles;
            continue;
        }

        if (reader.Overrun()) break;

        // The pen advances even for edges the policy does not write, because their anchor is zero
        // or they are measured anyway.
        position = Add(position, edge.anchor);
        // Only end points are measured, zero-length edges included; halved toward zero.
        const int32_t x = position.x / 2, y = position.y / 2;
        // Every delta and move is doubled, so the position is always even and halving is exact;
        // for example, 40 gives 20.
        glyph.nXMin = std::min(glyph.nXMin, x);
        glyph.nYMin = std::min(glyph.nYMin, y);
        glyph.nXMax = std::max(glyph.nXMax, x);
        glyph.nYMax = std::max(glyph.nYMax, y);

        const EdgeRecord record = EncodeEdge(EdgePolicy::kGlyphOutline, edge, carry);
        // Under the glyph policy, a zero-length straight edge is not written and drops the waiting
        // styles, so the carry returns to kNone.
        carry.state = record.stateAfter;
        if (record.size == 0) continue;
        glyph.pEdges.insert(glyph.pEdges.end(), record.bytes.begin(), record.bytes.begin() + static_cast<ptrdiff_t>(record.size));
        // Only written edges are counted, so nEdgeCount always matches the records in pEdges.
        ++glyph.nEdgeCount;
    }
    // The byte count is taken once at the end and cut to 32 bits.
    glyph.nEdgeBytes = static_cast<uint32_t>(glyph.pEdges.size());
    return ended;
}

}  // namespace

GlyphScanResult ScanGlyphBounds(uint8_t offsetWidth, std::span<uint8_t> table, uint64_t end, uint32_t count,
                                std::span<GlyphItem> glyphs) {
    GlyphScanResult result;
    // Glyphs past the span given are not filled.
    count = static_cast<uint32_t>(std::min<uint64_t>(count, glyphs.size()));
    const uint64_t limit = table.size();
    // Each offset is read once: the first here, then the next one inside each step. offsetsCut
    // stays set once any read falls outside the table.
    uint64_t start = ReadOffset(table, offsetWidth, 0, result.offsetsCut);
    for (uint32_t i = 0; i < count; ++i) {
        // The last glyph ends at `end`, not at an offset entry.
        const uint64_t next = i + 1 < count ? ReadOffset(table, offsetWidth, i + 1, result.offsetsCut) : end;
        // Reading starts one byte past the offset, skipping the glyph's first byte, whose bits
        // kGlyphFillBits overrides. Both ends are clamped to the table. For example, offsets 20
        // and 32 read bytes 21 to 31.
        const uint64_t from = std::min(start + 1, limit);
        const uint64_t to = std::min(next, limit);
        if (from < to) {
            // The reader runs from `from` up to `to` over the table's own bytes, which it clears
            // as it reads them.
            ClearingBitReader reader(table.data(), static_cast<size_t>(to), static_cast<size_t>(from));
            if (!ScanGlyph(reader, glyphs[i])) result.glyphsCut = true;
        } else {
            // Nothing to read: a glyph without edges.
            ClearingBitReader reader(table.data(), 0, 0);
            // The empty reader resets the glyph to no edges and sentinel bounds. Because no end
            // record can be read, the glyph counts as cut.
            ScanGlyph(reader, glyphs[i]);
            result.glyphsCut = true;
        }
        // The next glyph starts at this end, even when the range was inverted.
        start = next;
    }
    return result;
}

}  // namespace tarq
