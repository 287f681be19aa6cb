#include <gtest/gtest.h>

#include <cstring>

#include "shape_fixture.h"

namespace tarq::shape_test {
namespace {

using test::FillStyle;
using test::LineStyle;
using test::Shape;
using test::ShapeRecord;
using test::StyleChange;

// Offset and size come from the walk, so the result is exactly one edge's record. at() throws on a
// missing shape or edge instead of reading past the stream.
Bytes EdgeBytes(const Converted& out, size_t shape, size_t edge) {
    const auto& e = out.walk.shapes.at(shape).edges.at(edge);
    return Bytes(out.stream.begin() + static_cast<long>(e.offset), out.stream.begin() + static_cast<long>(e.offset + e.size));
}

// Little-endian. The top byte is widened to uint32_t first, because a byte of 0x80 or more shifted
// 24 places as an int would overflow.
uint32_t U32At(const Bytes& b, size_t pos) {
    return b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<uint32_t>(b[pos + 3]) << 24);
}

// Builds a style change without new style arrays; fields left nullopt are not set in the record.
ShapeRecord Styled(std::optional<std::pair<int32_t, int32_t>> moveTo, std::optional<uint32_t> fill0,
                   std::optional<uint32_t> fill1, std::optional<uint32_t> line) {
    StyleChange c;
    c.moveTo = moveTo;
    c.fill0 = fill0;
    c.fill1 = fill1;
    c.line = line;
    return test::Change(c);
}

// New fill and line arrays in a style change open a new layer in the stream, as
// ThreeStyleSetsMakeThreeLayers counts.
ShapeRecord NewStyles(std::vector<FillStyle> fills, std::vector<LineStyle> lines, std::optional<std::pair<int32_t, int32_t>> moveTo,
                      std::optional<uint32_t> fill0, std::optional<uint32_t> fill1, std::optional<uint32_t> line) {
    StyleChange c;
    c.newStyles = std::make_pair(std::move(fills), std::move(lines));
    c.moveTo = moveTo;
    c.fill0 = fill0;
    c.fill1 = fill1;
    c.line = line;
    return test::Change(c);
}

Shape WithRecords(std::vector<ShapeRecord> records) {
    Shape s;
    s.fills = {Solid(0xFF, 0, 0), Solid(0, 0xFF, 0)};
    s.lines = {LineStyle{20, {0, 0, 0, 0xFF}}};
    s.records = std::move(records);
    return s;
}

// Each case checks the first edge record: a command byte, then (for a style edge) the line, fill0
// and fill1 bytes and any move, then the anchor. The anchor uses the smallest form that holds its
// doubled values; for example, form 3 writes 300 twips as the u16 600, bytes 58 02.
TEST(ShapeSymbol, EdgesOfTheTag) {
    struct Case {
        const char* name;
        std::vector<ShapeRecord> records;
        Bytes firstEdge;
    };
    // In "move then a style change without one", the first record's move survives the second
    // record, which brings only fill1 = 2. Both end up in a single style edge.
    const Case cases[] = {
        {"straight, form 1", {test::Line(10, -3)}, {0x10, 0x00, 0x0A, 0x00, 0xFD}},
        {"straight, form 3", {test::Line(300, 0)}, {0x30, 0x58, 0x02, 0x00, 0x00}},
        {"straight, form 2", {test::Line(20000, 0)}, {0x20, 0x00, 0x20, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"curve, form 1", {test::Curve(10, 0, 0, 10)}, {0x14, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A}},
        // The form is chosen on doubled values: 128 twips is already 256.
        {"128 twips", {test::Line(0, 128)}, {0x30, 0x00, 0x00, 0x00, 0x01}},
        {"127 twips", {test::Line(0, -127)}, {0x10, 0x00, 0x00, 0x00, 0x81}},
        {"vertical", {test::Line(0, 5)}, {0x10, 0x00, 0x00, 0x00, 0x05}},
        {"styles and move",
         {NewStyles({Solid(1, 1, 1), Solid(2, 2, 2)}, {LineStyle{}}, std::make_pair(50, 50), 0u, 2u, 1u), test::Line(100, 0)},
         {0xD1, 0x01, 0x00, 0x02, 0x00, 0x32, 0x00, 0x32, 0x00, 0x64, 0x00, 0x00}},
        // The zero-length edge leaves the styles and the move to the next one.
        {"zero-length edge first",
         {Styled(std::make_pair(50, 50), 0u, 2u, 1u), test::Line(0, 0), test::Line(100, 0)},
         {0xD1, 0x01, 0x00, 0x02, 0x00, 0x32, 0x00, 0x32, 0x00, 0x64, 0x00, 0x00}},
        {"zero-length curve first",
         {Styled(std::make_pair(50, 50), 0u, 2u, 1u), test::Curve(0, 0, 0, 0), test::Line(100, 0)},
         {0xD1, 0x01, 0x00, 0x02, 0x00, 0x32, 0x00, 0x32, 0x00, 0x64, 0x00, 0x00}},
        // The pen already stands at the new shape's origin: nothing to move.
        {"new styles at the origin without a move",
         {NewStyles({Solid(1, 1, 1)}, {}, std::nullopt, std::nullopt, 1u, std::nullopt), test::Line(1, 0)},
         {0xD0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}},
        {"styles without a move", {Styled(std::nullopt, 1u, std::nullopt, std::nullopt), test::Line(1, 0)}, {0xD0, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00}},
        // A move that no edge used leaves no trace: the second is taken from where the first began.
        {"two move-tos in a row",
         {Styled(std::make_pair(100, 100), std::nullopt, 1u, std::nullopt), Styled(std::make_pair(50, 50), std::nullopt, std::nullopt, std::nullopt),
          test::Line(100, 0)},
         {0xD1, 0x00, 0x00, 0x01, 0x00, 0x32, 0x00, 0x32, 0x00, 0x64, 0x00, 0x00}},
        {"move then a style change without one",
         {Styled(std::make_pair(50, 50), std::nullopt, 1u, std::nullopt), Styled(std::nullopt, std::nullopt, 2u, std::nullopt), test::Line(100, 0)},
         {0xD1, 0x00, 0x00, 0x02, 0x00, 0x32, 0x00, 0x32, 0x00, 0x64, 0x00, 0x00}},
        {"wide anchor with a short move",
         {Styled(std::make_pair(50, 0), std::nullopt, 1u, std::nullopt), test::Line(50000, 0)},
         {0xE3, 0x00, 0x00, 0x01, 0x64, 0x00, 0x00, 0x00, 0x00, 0x50, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    // The last layer is taken because the NewStyles cases open a layer whose first edge holds the
    // styles.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = ConvertShape(2, WithRecords(c.records));
        ASSERT_TRUE(out.walked) << out.walkError;
        ASSERT_FALSE(out.walk.shapes.at(out.walk.shapes.size() - 1).edges.empty());
        EXPECT_EQ(EdgeBytes(out, out.walk.shapes.size() - 1, 0), c.firstEdge);
        EXPECT_TRUE(out.result.messages.empty());
    }
}

// Each style set becomes a layer of its own. The edge counts are two lines, then one line, then a
// curve and two lines.
TEST(ShapeSymbol, ThreeStyleSetsMakeThreeLayers) {
    Shape s = WithRecords({
        Styled(std::make_pair(10, 10), std::nullopt, 1u, std::nullopt),
        test::Line(100, 0),
        test::Line(0, 100),
        NewStyles({Solid(0, 0xFF, 0)}, {LineStyle{40, {1, 2, 3, 4}}}, std::make_pair(20, 20), std::nullopt, 1u, 1u),
        test::Line(50, 50),
        NewStyles({Solid(0, 0, 0xFF), Solid(9, 9, 9)}, {}, std::make_pair(0, 0), 2u, std::nullopt, std::nullopt),
        test::Curve(10, 0, 0, 10),
        test::Line(-5, 0),
        test::Line(0, -5),
    });
    const Converted out = ConvertShape(2, s);
    ASSERT_TRUE(out.walked) << out.walkError;
    ASSERT_EQ(out.walk.shapes.size(), 3u);
    const uint32_t counts[] = {2, 1, 3};
    for (size_t i = 0; i < 3; ++i) {
        const auto& shape = out.walk.shapes[i];
        EXPECT_EQ(shape.layerName, "Layer " + std::to_string(i + 1));
        EXPECT_EQ(shape.edgeCount, counts[i]);
        // Each layer's edge count is a u32 in the stream at the offset the walk reports; the first
        // layer's sits at 87.
        EXPECT_EQ(U32At(out.stream, shape.countOffset), counts[i]);
    }
    EXPECT_EQ(out.walk.shapes[0].countOffset, 87u);
    EXPECT_EQ(out.walk.shapes[1].lines.at(0).width, 40);
    EXPECT_EQ(out.walk.shapes[2].fills.size(), 2u);
    // A new style set starts its pen at the origin, so its first move is absolute.
    const auto& first = out.walk.shapes[1].edges.at(0);
    ASSERT_TRUE(first.move.has_value());
    // The move (20, 20) in twips is written doubled, as (40, 40).
    EXPECT_EQ(first.move->x, 40);
    EXPECT_EQ(first.move->y, 40);
    // pageTailValue is one more than the layer count in every test here: 2 for one layer, 3 for
    // two, 4 for three.
    EXPECT_EQ(out.walk.pageTailValue, 4u);
    EXPECT_TRUE(out.walk.tailLead);
    EXPECT_EQ(out.result.layers, 3u);
}

TEST(ShapeSymbol, NewStylesWithoutAMoveStartFromThePen) {
    // The tag's pen stands at (110, 10) when the second set begins; the new shape's pen at 0.
    Shape s = WithRecords({
        Styled(std::make_pair(10, 10), std::nullopt, 1u, std::nullopt),
        test::Line(100, 0),
        NewStyles({Solid(0, 0xFF, 0)}, {}, std::nullopt, std::nullopt, 1u, std::nullopt),
        test::Line(0, 7),
    });
    const Converted out = ConvertShape(2, s);
    ASSERT_TRUE(out.walked) << out.walkError;
    ASSERT_EQ(out.walk.shapes.size(), 2u);
    const auto& edge = out.walk.shapes[1].edges.at(0);
    ASSERT_TRUE(edge.move.has_value());
    // The move written is the whole (110, 10), doubled to (220, 20), because the new layer's pen
    // starts at the origin. Line(0, 7) doubled gives the anchor's 14.
    EXPECT_EQ(edge.move->x, 220);
    EXPECT_EQ(edge.move->y, 20);
    EXPECT_EQ(edge.anchor.y, 14);
}

// A closed path of four edges starting at a move-to (0, 0), first edge ending at (4, 0)
// (doubled units), all points with fill style 0 = fill style 1 = 1.
std::vector<ShapeRecord> Square() {
    return {Styled(std::make_pair(0, 0), 1u, 1u, std::nullopt), test::Line(2, 0), test::Line(0, 2), test::Line(-2, 0), test::Line(0, -2)};
}

// When the last edge ends where the path's move-to began, the converter re-aims that edge at the
// first edge's end. In the square, the last edge starts at (0, 4) and gets anchor (4, -4) instead
// of (0, -4), so it lands on (4, 0).
TEST(ShapeSymbol, PathClosing) {
    struct Case {
        const char* name;
        std::vector<ShapeRecord> records;
        bool reaimed;
        int64_t lastX, lastY;  // the last edge's anchor, doubled units
    };
    // Doubled, this path runs (0,4), (200,4), (200,-254), (0,-254), then back to (0,0). The last
    // edge's form 1 holds 254, but re-aimed at (0, 4) it would need 258.
    std::vector<ShapeRecord> noFit = {Styled(std::make_pair(0, 0), 1u, 1u, std::nullopt), test::Line(0, 2), test::Line(100, 0),
                                      test::Line(0, -129), test::Line(-100, 0), test::Line(0, 127)};
    // The square followed by a move-to that no edge uses.
    std::vector<ShapeRecord> trailingMove = Square();
    trailingMove.push_back(Styled(std::make_pair(2, 2), std::nullopt, std::nullopt, std::nullopt));
    const Case cases[] = {
        {"square", Square(), true, 4, -4},
        {"last point matches nothing", {Styled(std::make_pair(0, 0), 1u, 1u, std::nullopt), test::Line(2, 0), test::Line(0, 2), test::Line(-2, 0)}, false, -4, 0},
        // The new anchor (0, 258) would not fit the last record's form 1.
        {"re-aim that does not fit", noFit, false, 0, 254},
        // The last point is a move-to, not the end of the last edge.
        {"path ends with a move-to", trailingMove, false, 0, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = ConvertShape(2, WithRecords(c.records));
        ASSERT_TRUE(out.walked) << out.walkError;
        const auto& edges = out.walk.shapes.at(0).edges;
        ASSERT_FALSE(edges.empty());
        // result.reaimed tells whether the re-aim happened. In every case the last edge is still a
        // form 1 straight edge, command 0x10.
        EXPECT_EQ(out.result.reaimed, c.reaimed);
        EXPECT_EQ(edges.back().command, 0x10);
        EXPECT_EQ(edges.back().anchor.x, c.lastX);
        EXPECT_EQ(edges.back().anchor.y, c.lastY);
    }
}

// With only zero-length edges, none is written (edgeCount 0), so there is no last edge to re-aim.
// The single layer still gives a page tail of 2.
TEST(ShapeSymbol, ShapeWithoutWrittenEdgesIsNotReaimed) {
    const Converted out = ConvertShape(2, WithRecords({Styled(std::make_pair(0, 0), 1u, 1u, std::nullopt), test::Line(0, 0), test::Line(0, 0),
                                                       test::Line(0, 0)}));
    ASSERT_TRUE(out.walked) << out.walkError;
    EXPECT_EQ(out.walk.shapes.at(0).edgeCount, 0u);
    EXPECT_FALSE(out.result.reaimed);
    EXPECT_EQ(out.walk.pageTailValue, 2u);
}

// The shape of the fill-type table: the type at both places, the first array and a new one.
Shape FillTypeShape(uint8_t type) {
    FillStyle bitmap;
    bitmap.type = type;
    bitmap.bitmapId = 7;
    bitmap.matrix.scale = std::make_pair(0x20000, 0x20000);
    bitmap.matrix.translateX = 33;
    Shape s;
    s.fills = {Solid(1, 2, 3), bitmap};
    s.lines = {LineStyle{20, {0, 0, 0, 0xFF}}};
    // Fill 2 of the first set and fill 1 of the new set are both the bitmap, so its type byte
    // appears once in each layer.
    s.records = {Styled(std::make_pair(0, 0), std::nullopt, 2u, 1u), test::Line(100, 0), test::Line(0, 100),
                 NewStyles({bitmap}, {}, std::make_pair(5, 5), 1u, std::nullopt, std::nullopt), test::Curve(10, 10, 10, -10)};
    return s;
}

// Types 0x41 to 0x43 must give a stream the same size as 0x40's, differing only at the two type
// bytes, which keep the type as read. The second layer's bitmap id 7 must still be found.
TEST(ShapeSymbol, HardEdgedBitmapsReadAsBitmaps) {
    const Converted base = ConvertShape(3, FillTypeShape(0x40));
    ASSERT_TRUE(base.walked) << base.walkError;
    for (uint8_t type : {uint8_t{0x41}, uint8_t{0x42}, uint8_t{0x43}}) {
        SCOPED_TRACE(static_cast<int>(type));
        const Converted out = ConvertShape(3, FillTypeShape(type));
        ASSERT_TRUE(out.walked) << out.walkError;
        ASSERT_EQ(out.stream.size(), base.stream.size());
        std::vector<size_t> differing;
        for (size_t i = 0; i < out.stream.size(); ++i) {
            if (out.stream[i] != base.stream[i]) differing.push_back(i);
        }
        ASSERT_EQ(differing.size(), 2u);
        for (size_t i : differing) {
            EXPECT_EQ(out.stream[i], type);
            EXPECT_EQ(base.stream[i], 0x40);
        }
        EXPECT_EQ(out.walk.shapes.at(1).fills.at(0).bitmapId, 7);
        EXPECT_TRUE(out.result.messages.empty());
    }
}

// A focal gradient, 0x13, differs in the tag from a radial one, 0x12, only by a u16 focal point
// after the entries. The converter writes the radial record, so both bodies give the same stream.
TEST(ShapeSymbol, FocalGradientIsWrittenAsRadial) {
    FillStyle radial;
    radial.type = 0x12;
    radial.matrix.translateX = 10;
    radial.stops = {{0, {1, 2, 3, 4}}, {128, {5, 6, 7, 8}}, {255, {9, 10, 11, 12}}};
    Shape s = WithRecords({Styled(std::make_pair(1, 1), std::nullopt, 3u, std::nullopt), test::Line(10, 10)});
    s.fills.push_back(radial);
    const Bytes radialBody = ShapeBody(3, s);

    // The same tag as a focal gradient: type 0x13 and the u16 focal point after the entries.
    const size_t rect = test::RectBytes(s.bounds).size();
    const size_t typePos = rect + 1 + 5 + 5;  // count byte, two solid fills of 5 bytes
    ASSERT_EQ(radialBody[typePos], 0x12);
    // Type byte, then the matrix, then the stop count byte, then three stops of five bytes each
    // puts the position right after the entries.
    const size_t focalPos = typePos + 1 + test::MatrixBytes(radial.matrix).size() + 1 + 3 * 5;
    Bytes focalBody = radialBody;
    focalBody[typePos] = 0x13;
    focalBody.insert(focalBody.begin() + static_cast<long>(focalPos), {0x80, 0xFF});

    // 32 is the SWF tag code of DefineShape3, matching ShapeBody(3, ...).
    const Converted expected = ConvertBody(32, radialBody);
    const Converted out = ConvertBody(32, focalBody);
    ASSERT_TRUE(out.walked) << out.walkError;
    EXPECT_EQ(out.stream, expected.stream);
    EXPECT_EQ(out.walk.shapes.at(0).fills.at(2).gradient.size(), 3u);
    EXPECT_EQ(out.walk.shapes.at(0).edges.size(), 1u);
}

// An unknown fill type ends the shape at that fill. The fills before it are kept; later fills, the
// lines and the edges of that layer are not written; and one message names the type in hex.
TEST(ShapeSymbol, UnknownFillTypeEndsTheShapeThere) {
    FillStyle unknown;
    unknown.type = 0x77;
    {
        Shape s = WithRecords({Styled(std::make_pair(1, 1), std::nullopt, 1u, std::nullopt), test::Line(10, 10)});
        s.fills = {Solid(1, 2, 3), unknown, Solid(4, 5, 6)};
        const Converted out = ConvertShape(2, s);
        ASSERT_TRUE(out.walked) << out.walkError;
        ASSERT_EQ(out.walk.shapes.size(), 1u);
        EXPECT_EQ(out.walk.shapes[0].fills.size(), 1u);
        // The low 16 bits are taken because the fill count at 91 is a u16.
        EXPECT_EQ(U32At(out.stream, 91) & 0xFFFF, 1u);  // the fill count written
        EXPECT_TRUE(out.walk.shapes[0].lines.empty());
        EXPECT_TRUE(out.walk.shapes[0].edges.empty());
        EXPECT_EQ(out.walk.pageTailValue, 2u);
        ASSERT_EQ(out.result.messages.size(), 1u);
        EXPECT_NE(out.result.messages[0].find("0x77"), std::string::npos);
    }
    {
        // In a new style set: the first layer is whole, the second ends at the type.
        Shape s = WithRecords({Styled(std::make_pair(1, 1), std::nullopt, 1u, std::nullopt), test::Line(10, 10), test::Line(0, 10),
                               NewStyles({Solid(7, 7, 7), Solid(8, 8, 8), unknown}, {LineStyle{}}, std::make_pair(0, 0), 1u, std::nullopt, std::nullopt),
                               test::Line(5, 5)});
        const Converted out = ConvertShape(2, s);
        ASSERT_TRUE(out.walked) << out.walkError;
        // The first layer is whole, with its two edges. The second stops after its two good fills,
        // with no lines or edges, and two layers give a page tail of 3.
        ASSERT_EQ(out.walk.shapes.size(), 2u);
        EXPECT_EQ(out.walk.shapes[0].edgeCount, 2u);
        EXPECT_EQ(out.walk.shapes[1].fills.size(), 2u);
        EXPECT_TRUE(out.walk.shapes[1].lines.empty());
        EXPECT_EQ(out.walk.shapes[1].edgeCount, 0u);
        EXPECT_EQ(out.walk.pageTailValue, 3u);
        EXPECT_EQ(out.result.messages.size(), 1u);
    }
}

// The built-in dummy that replaces an unrecoverable static text: a green circle.
const Bytes kDummyShapeBody = {0x50, 0x00, 0xC8, 0x00, 0x0C, 0x80, 0x01, 0x00, 0x00, 0xFF, 0x33, 0x00, 0x10, 0x15,
                               0x4C, 0x81, 0x91, 0x98, 0x01, 0x4F, 0x14, 0xEA, 0x6C, 0x53, 0xBA, 0xE0, 0x09, 0xAB,
                               0x40, 0x31, 0x71, 0x66, 0xC6, 0xC6, 0x00, 0xAD, 0x98, 0x02, 0xB4, 0xEB, 0x16, 0x63,
                               0xBC, 0x65, 0x30, 0x09, 0x94, 0x80, 0x0E, 0xCE, 0xA6, 0x3B, 0x3B, 0x00, 0x53, 0x00};

// The dummy body is read as a DefineShape, SWF tag code 2: one opaque fill, no lines and eight
// curves.
TEST(ShapeSymbol, DummyShape) {
    ASSERT_EQ(kDummyShapeBody.size(), 56u);
    const Converted out = ConvertBody(2, kDummyShapeBody);
    ASSERT_TRUE(out.walked) << out.walkError;
    ASSERT_EQ(out.walk.shapes.size(), 1u);
    const auto& shape = out.walk.shapes[0];
    ASSERT_EQ(shape.fills.size(), 1u);
    // The tag's colour comes out with alpha 0xFF and the two zero bytes of a solid record.
    EXPECT_EQ(shape.fills[0].bytes, (Bytes{0x00, 0xFF, 0x33, 0xFF, 0x00, 0x00}));
    EXPECT_TRUE(shape.lines.empty());
    ASSERT_EQ(shape.edges.size(), 8u);
    // Adding each edge's move and anchor gives the end point of the walk, in doubled units.
    int64_t x = 0, y = 0;
    for (const auto& e : shape.edges) {
        EXPECT_TRUE(e.control.has_value());
        if (e.move) x += e.move->x, y += e.move->y;
        x += e.anchor.x;
        y += e.anchor.y;
    }
    // Around the centre and back to the start at (400, 200) twips.
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 400);
    EXPECT_FALSE(out.result.reaimed);  // fill style 0 is 0
    EXPECT_EQ(out.walk.pageTailValue, 2u);
    EXPECT_TRUE(out.result.messages.empty());
}

TEST(ShapeSymbol, PageTailKeepsItsLeadByte) {
    const Converted out = ConvertBody(2, kDummyShapeBody);
    ASSERT_TRUE(out.walked) << out.walkError;
    // The page tail keeps its lead byte when the stream is written from this body too.
    EXPECT_TRUE(out.walk.tailLead);
}

// The writer reads the body through the buffer it is given and changes it, so the test passes a
// copy and compares it with the constant afterwards.
TEST(ShapeSymbol, BodyIsConsumed) {
    Bytes body = kDummyShapeBody;
    // std::tmpfile gives a scratch file that is removed when closed; its contents are never looked
    // at.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Only the bits the writer read are checked below, not what it wrote.
    (void)WriteShapeSymbol(f, 2, body.data(), body.size());
    std::fclose(f);
    // A byte left part-way keeps only its unread bits: the RECT's first byte had its five
    // width bits taken and then three more by the next field.
    EXPECT_NE(body, kDummyShapeBody);
    EXPECT_EQ(body[0], 0x00);
    EXPECT_EQ(body[9], kDummyShapeBody[9]);  // a colour byte, read whole
}

}  // namespace
}  // namespace tarq::shape_test
