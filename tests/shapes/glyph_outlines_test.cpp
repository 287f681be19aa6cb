// Glyph outlines and bounds read from a font's glyph table, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "shapes/edge_encoder.h"
#include "shapes/glyph_outlines.h"
#include "support/edge_stream_walker.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

using test::Bytes;
using test::Change;
using test::Curve;
using test::GlyphShapeBytes;
using test::Line;
using test::ShapeRecord;
using test::StyleChange;

// A glyph table as DefineFont lays it out (u16 offsets from the table), or with u32 offsets.
Bytes Table(const std::vector<Bytes>& glyphs, bool wide = false) {
    test::ByteWriter w;
    const uint32_t width = wide ? 4 : 2;
    uint32_t offset = width * static_cast<uint32_t>(glyphs.size());
    for (const Bytes& g : glyphs) {
        if (wide) w.U32(offset);
        else w.U16(static_cast<uint16_t>(offset));
        offset += static_cast<uint32_t>(g.size());
    }
    for (const Bytes& g : glyphs) w.Append(g);
    return w.bytes();
}

std::vector<GlyphItem> Scan(Bytes table, uint32_t count, bool wide = false, std::optional<uint64_t> end = {}) {
    std::vector<GlyphItem> items(count);
    // The tests of this helper read the glyph rows; the scan's own result has tests of its own.
    (void)ScanGlyphBounds(wide ? 48 : kNarrowGlyphOffsets, table, end.value_or(table.size()), count, items);
    return items;
}

ShapeRecord MoveFill1(int32_t x, int32_t y) {
    StyleChange c;
    c.moveTo = std::make_pair(x, y);
    c.fill1 = 1;
    return Change(c);
}

std::vector<ShapeRecord> Square() {
    return {MoveFill1(0, 0), Line(1024, 0), Line(0, 1024), Line(-1024, 0), Line(0, -1024)};
}

TEST(GlyphOutlines, SquareOf1024Units) {
    const auto items = Scan(Table({GlyphShapeBytes(Square())}), 1);
    const Bytes expected = {0xF1, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,  // F1, move (0,0)×128, anchor (2048,0)
                            0x30, 0x00, 0x00, 0x00, 0x08,
                            0x30, 0x00, 0xF8, 0x00, 0x00,
                            0x30, 0x00, 0x00, 0x00, 0xF8};
    EXPECT_EQ(items[0].pEdges, expected);
    EXPECT_EQ(items[0].nEdgeBytes, expected.size());
    EXPECT_EQ(items[0].nEdgeCount, 4u);
    EXPECT_EQ(items[0].nXMin, 0);
    EXPECT_EQ(items[0].nYMin, 0);
    EXPECT_EQ(items[0].nXMax, 1024);
    EXPECT_EQ(items[0].nYMax, 1024);
}

TEST(GlyphOutlines, EdgeCasesOfTheBounds) {
    struct Case {
        const char* name;
        std::vector<ShapeRecord> records;
        Bytes edges;
        uint32_t count;
        int32_t xMin, yMin, xMax, yMax;
    };
    const Case cases[] = {
        // Only the point where it lies; the move is dropped with it.
        {"lone zero-length edge", {MoveFill1(10, 20), Line(0, 0)}, {}, 0, 10, 20, 10, 20},
        {"no edges", {MoveFill1(10, 20)}, {}, 0, kNoGlyphMin, kNoGlyphMin, kNoGlyphMax, kNoGlyphMax},
        // End points only: the control point 200 units above does not widen the bounds.
        {"bulging curve", {Curve(100, -200, 100, 200)}, {0x3C, 0xC8, 0x00, 0x70, 0xFE, 0x90, 0x01, 0x00, 0x00}, 1, 200,
         0, 200, 0},
        // A zero-length curve is written.
        {"zero-length curve", {Curve(0, 0, 0, 0)}, {0x14, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 0},
        // Negative values take their form by their size.
        {"negative, form 1", {Line(-100, 0)}, {0x10, 0x00, 0x9C, 0x00, 0x00}, 1, -100, 0, -100, 0},
        {"negative, form 3", {Line(-200, 0)}, {0x30, 0x70, 0xFE, 0x00, 0x00}, 1, -200, 0, -200, 0},
        // Beyond the glyph limits a value keeps every bit, in the shape's form, and is counted.
        {"16383 and above", {Line(8192, 0)}, {0x30, 0x00, 0x40, 0x00, 0x00}, 1, 8192, 0, 8192, 0},
        {"32767 and above", {Line(16384, 0)}, {0x20, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00}, 1, 16384, 0, 16384, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = Scan(Table({GlyphShapeBytes(c.records)}), 1);
        EXPECT_EQ(items[0].pEdges, c.edges);
        EXPECT_EQ(items[0].nEdgeCount, c.count);
        EXPECT_EQ(items[0].nXMin, c.xMin);
        EXPECT_EQ(items[0].nYMin, c.yMin);
        EXPECT_EQ(items[0].nXMax, c.xMax);
        EXPECT_EQ(items[0].nYMax, c.yMax);
    }
}

TEST(GlyphOutlines, WideAndNarrowOffsetsGiveEqualOutlines) {
    const std::vector<Bytes> glyphs = {GlyphShapeBytes(Square()),
                                       GlyphShapeBytes({MoveFill1(5, 5), Curve(30, 0, 0, 30), Line(-30, -30)})};
    const auto narrow = Scan(Table(glyphs), 2);
    const auto wide = Scan(Table(glyphs, true), 2, true);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(narrow[i].pEdges, wide[i].pEdges);
        EXPECT_EQ(narrow[i].nXMin, wide[i].nXMin);
        EXPECT_EQ(narrow[i].nYMax, wide[i].nYMax);
        EXPECT_FALSE(narrow[i].pEdges.empty());
    }
}

TEST(GlyphOutlines, LargeValuesWalkAsShapeEdges) {
    // Every record of a hostile glyph is written, so the count matches what a reader finds.
    std::vector<ShapeRecord> records = {MoveFill1(20000, -20000), Line(8191, 0), Line(8192, 0), Line(16383, 16384),
                                        Line(-16384, 0), Curve(20000, 0, 0, 20000), Line(0, 0), Line(100, 100)};
    const auto items = Scan(Table({GlyphShapeBytes(records)}), 1);
    // The stream a symbol wraps: prefix of a shape head, the count, one black fill, the edges.
    size_t at = 0, edges = 0;
    while (at < items[0].pEdges.size()) {
        const uint8_t command = items[0].pEdges[at];
        size_t size = 1 + ((command & 0xC0) == 0xC0 ? 3 : 0);
        for (int shift : {0, 2, 4}) size += PairSize(static_cast<PairForm>((command >> shift) & 3));
        at += size;
        ++edges;
    }
    EXPECT_EQ(at, items[0].pEdges.size());
    EXPECT_EQ(edges, items[0].nEdgeCount);
    EXPECT_EQ(items[0].nEdgeCount, 6u);
}

TEST(GlyphOutlines, RangesAreClampedToTheTable) {
    // Offsets past the table, an inverted range and a last glyph running to a far end bound.
    const Bytes square = GlyphShapeBytes(Square());
    test::ByteWriter w;
    w.U16(6);
    w.U16(500);  // past the table
    w.U16(3);    // before the glyph before it
    w.Append(square);
    const auto items = Scan(w.bytes(), 3, false, 100000);
    EXPECT_EQ(items[0].nEdgeCount, 4u) << "runs to the end of the table, not to 500";
    EXPECT_EQ(items[1].nEdgeCount, 0u);
    EXPECT_EQ(items[1].nXMin, kNoGlyphMin);
    // The last runs from inside the offsets to the table's end: read, whatever it finds.
    EXPECT_LE(items[2].pEdges.size(), w.bytes().size() * 8);
    // More glyphs than offsets: the missing offsets read as 0 and are reported.
    std::vector<GlyphItem> many(40);
    Bytes t = Table({square});
    const GlyphScanResult r = ScanGlyphBounds(kNarrowGlyphOffsets, t, t.size(), 40, many);
    EXPECT_TRUE(r.offsetsCut);
}

}  // namespace
}  // namespace tarq
