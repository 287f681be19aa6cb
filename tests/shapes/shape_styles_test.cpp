/*
 * Checks the style tables the shape converter writes. Each case builds a test shape, runs it
 * through ConvertShape or ConvertBody, and reads the result back from the walked symbol stream.
 * Le, MatrixRecord and Cat assemble the expected records as little-endian bytes, and OneFill wraps
 * a single fill in an otherwise empty shape. The cases cover every fill kind byte for byte, line
 * widths, the 0xFF escape of the style counts, fill indexes above 255, and bounds RECTs of several
 * bit widths.
 */
#include <gtest/gtest.h>

#include "shape_fixture.h"

namespace tarq::shape_test {
namespace {

using test::FillStyle;
using test::LineStyle;
using test::Shape;

// Appends the low n bytes of v, least significant first: v = 0x1234 with n = 2 gives 0x34, 0x12.
void Le(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The record's six matrix values in the document's order.
Bytes MatrixRecord(int32_t scaleX, int32_t skew0, int32_t skew1, int32_t scaleY, int32_t tx, int32_t ty) {
    Bytes b;
    // Each value is cast to uint32_t and written as four bytes, so a negative value goes out in
    // two's complement. For example, -50 becomes CE FF FF FF. The record is 24 bytes in all.
    for (int32_t v : {scaleX, skew0, skew1, scaleY, tx, ty}) Le(b, static_cast<uint32_t>(v), 4);
    return b;
}

// Joins the parts in the order given, so an expected record reads head, then matrix, then tail.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Only the fill table is set: default bounds, no lines and no records, so the one fill is the
// first layer's only fill.
Shape OneFill(const FillStyle& fill) {
    Shape s;
    s.fills = {fill};
    return s;
}

// Every expected record starts with six bytes: a colour, the fill type and a zero byte. A solid
// fill puts its own colour there. The gradients and the bitmap carry a fixed colour, then the
// 24-byte matrix, then either a stop count with five bytes per stop (ratio, then RGBA) or the
// bitmap id.
TEST(ShapeStyles, FillRecordsByteForByte) {
    FillStyle gradient;
    gradient.type = 0x10;
    gradient.matrix.translateX = 100;
    gradient.matrix.translateY = -50;
    gradient.stops = {{0, {0xFF, 0x00, 0x00, 0xFF}}, {255, {0x00, 0x00, 0xFF, 0x40}}};

    FillStyle fullMatrix;
    fullMatrix.type = 0x12;
    // The scale pair is 16.16 fixed point, as 0x10000 is 1.0 elsewhere here: 0x18000 is 1.5 and
    // 0x8000 is 0.5. The rotate pair lands between the two scales in the record.
    fullMatrix.matrix.scale = std::make_pair(0x18000, 0x8000);
    fullMatrix.matrix.rotate = std::make_pair(0x100, -0x200);
    fullMatrix.matrix.translateX = -40;
    fullMatrix.matrix.translateY = 60;

    FillStyle bitmap;
    bitmap.type = 0x41;
    bitmap.bitmapId = 0x1234;
    bitmap.matrix.translateX = 20;
    bitmap.matrix.translateY = 30;

    struct Case {
        const char* name;
        int version;
        FillStyle fill;
        Bytes record;
    };
    // DefineShape and DefineShape2 carry no alpha in the tag, so a solid's 0x80 comes out as 0xFF,
    // and so do gradient stop alphas. Only DefineShape3 keeps the alpha it reads.
    const Case cases[] = {
        {"solid, DefineShape2: alpha FF", 2, Solid(0x12, 0x34, 0x56, 0x80), {0x12, 0x34, 0x56, 0xFF, 0x00, 0x00}},
        {"solid, DefineShape3: alpha read", 3, Solid(0x12, 0x34, 0x56, 0x80), {0x12, 0x34, 0x56, 0x80, 0x00, 0x00}},
        {"solid, DefineShape", 1, Solid(1, 2, 3, 4), {1, 2, 3, 0xFF, 0x00, 0x00}},
        // No scale in the MATRIX: 1.0 both ways.
        {"gradient of 2 entries",
         3,
         gradient,
         Cat({{0x00, 0x00, 0x00, 0xFF, 0x10, 0x00},
              MatrixRecord(0x10000, 0, 0, 0x10000, 100, -50),
              {0x02, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x40}})},
        {"gradient entries without alpha",
         2,
         gradient,
         Cat({{0x00, 0x00, 0x00, 0xFF, 0x10, 0x00},
              MatrixRecord(0x10000, 0, 0, 0x10000, 100, -50),
              {0x02, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}})},
        {"matrix in the document's order",
         2,
         fullMatrix,
         Cat({{0x00, 0x00, 0x00, 0xFF, 0x12, 0x00}, MatrixRecord(0x18000, 0x100, -0x200, 0x8000, -40, 60), {0x00}})},
        {"bitmap id after the matrix",
         2,
         bitmap,
         Cat({{0xFF, 0x00, 0x00, 0xFF, 0x41, 0x00}, MatrixRecord(0x10000, 0, 0, 0x10000, 20, 30), {0x34, 0x12}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = ConvertShape(c.version, OneFill(c.fill));
        ASSERT_TRUE(out.walked) << out.walkError;
        ASSERT_EQ(out.walk.shapes.size(), 1u);
        ASSERT_EQ(out.walk.shapes[0].fills.size(), 1u);
        EXPECT_EQ(out.walk.shapes[0].fills[0].bytes, c.record);
        // No fill kind here may add a message.
        EXPECT_TRUE(out.result.messages.empty());
    }
}

// Each width is written as given, as a u16: 20 becomes 14 00 and 0xFFFF stays FF FF. Four zero
// bytes then close each 10-byte line record.
TEST(ShapeStyles, LineWidthIsNotDoubled) {
    Shape s;
    s.lines = {LineStyle{20, {1, 2, 3, 0x80}}, LineStyle{0xFFFF, {4, 5, 6, 7}}};
    const Converted out = ConvertShape(3, s);
    ASSERT_TRUE(out.walked) << out.walkError;
    // After the u16 fill count 0, the u16 line count 2 and two line records.
    const Bytes expected = {0x00, 0x00, 0x02, 0x00, 1, 2, 3, 0x80, 0x14, 0x00, 0, 0, 0, 0,
                            4,    5,    6,    7,    0xFF, 0xFF, 0, 0, 0, 0};
    // Offset 91 is where the first layer's u16 fill count begins, the same place
    // UnknownFillTypeEndsTheShapeThere reads it.
    EXPECT_EQ(Bytes(out.stream.begin() + 91, out.stream.begin() + 91 + static_cast<long>(expected.size())), expected);
}

// In DefineShape a count byte of 0xFF means 255. In DefineShape2 and 3 it is an escape followed by
// the real count as a u16, so even 255 takes three bytes, and 300 is FF 2C 01.
TEST(ShapeStyles, CountByteFF) {
    struct Case {
        int version;
        size_t fills;
        Bytes countBytes;  // as the tag holds them
    };
    const Case cases[] = {
        {1, 255, {0xFF}},              // DefineShape: 255 styles, no u16 follows
        {2, 255, {0xFF, 0xFF, 0x00}},  // the escape, then the real count
        {3, 300, {0xFF, 0x2C, 0x01}},
        {2, 254, {0xFE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Shape s;
        // Each fill's red is the low byte of its index, so the last fill shows whether every fill
        // was read, in order.
        for (size_t i = 0; i < c.fills; ++i) s.fills.push_back(Solid(static_cast<uint8_t>(i), 7, 9));
        s.lines = {LineStyle{40, {1, 1, 1, 1}}};
        const Bytes body = ShapeBody(c.version, s);
        // The count bytes are compared from byte 1 on, after the first byte of the body.
        ASSERT_EQ(Bytes(body.begin() + 1, body.begin() + 1 + static_cast<long>(c.countBytes.size())), c.countBytes);
        // Converting the hand-checked body, not the shape, shows the reader undoes the escape.
        // With 255 fills the last red is 254; with 300 fills it is 299 & 0xFF = 43.
        const Converted out = ConvertBody(TagCodeOf(c.version), body);
        ASSERT_TRUE(out.walked) << out.walkError;
        const auto& shape = out.walk.shapes.at(0);
        ASSERT_EQ(shape.fills.size(), c.fills);
        EXPECT_EQ(shape.fills.back().bytes[0], static_cast<uint8_t>(c.fills - 1));
        ASSERT_EQ(shape.lines.size(), 1u);
        // The line style after an escaped count must still be found at the right place, with width
        // 40.
        EXPECT_EQ(shape.lines[0].width, 40);
        EXPECT_TRUE(out.result.messages.empty());
    }
}

// 300 needs nine fill bits in the style change, but the stream keeps only one byte per fill index:
// 300 = 0x12C, so 0x2C = 44 is written. fill0 was never set and comes out as 0.
TEST(ShapeStyles, FillIndexKeepsItsLowByte) {
    Shape s;
    for (int i = 0; i < 301; ++i) s.fills.push_back(Solid(0, 0, 0));
    test::StyleChange change;
    change.moveTo = std::make_pair(0, 0);
    change.fill1 = 300;  // 9 fill bits
    s.records = {test::Change(change), test::Line(10, 0)};
    const Converted out = ConvertShape(2, s);
    ASSERT_TRUE(out.walked) << out.walkError;
    ASSERT_EQ(out.walk.shapes[0].edges.size(), 1u);
    const auto& edge = out.walk.shapes[0].edges[0];
    EXPECT_TRUE(edge.styles);
    EXPECT_EQ(edge.fill1, 44);
    EXPECT_EQ(edge.fill0, 0);
}

// The records are built once and then prefixed with RECTs of different widths. The converter must
// skip exactly as many bytes as each RECT's five-bit size field implies.
TEST(ShapeStyles, BoundsOfEveryWidthAreSkipped) {
    Shape s;
    s.fills = {Solid(0xAB, 0xCD, 0xEF)};
    s.records = {test::Line(30, 0)};
    const Bytes plain = ShapeBody(2, s);
    const size_t rectSize = test::RectBytes(s.bounds).size();
    const Bytes records(plain.begin() + static_cast<long>(rectSize), plain.end());

    struct Case {
        Bytes rect;
        size_t size;
    };
    test::Rect one{0, -1, 0, -1, 1u};
    test::Rect two{-2, 1, -1, 0, 2u};
    test::Rect wide{-100000, 100000, 0, 3, std::nullopt};
    // Each size is 5 + 4 × nbits bits, rounded up to whole bytes. nbits 0 gives 1 byte; 1 gives 9
    // bits = 2 bytes; 2 gives 13 bits = 2 bytes. ±100000 needs 18 bits, so 77 bits = 10 bytes.
    const Case cases[] = {{{0x00}, 1}, {test::RectBytes(one), 2}, {test::RectBytes(two), 2}, {test::RectBytes(wide), 10}};
    for (const auto& c : cases) {
        ASSERT_EQ(c.rect.size(), c.size);
        Bytes body = c.rect;
        body.insert(body.end(), records.begin(), records.end());
        // 22 is the SWF tag code of DefineShape2, matching ShapeBody(2, ...).
        const Converted out = ConvertBody(22, body);
        ASSERT_TRUE(out.walked) << out.walkError;
        const auto& shape = out.walk.shapes.at(0);
        ASSERT_EQ(shape.fills.size(), 1u);
        EXPECT_EQ(shape.fills[0].bytes, (Bytes{0xAB, 0xCD, 0xEF, 0xFF, 0, 0}));
        ASSERT_EQ(shape.edges.size(), 1u);
        // Line(30, 0) is stored doubled as 60, which shows the edges were read from the right bit
        // as well.
        EXPECT_EQ(shape.edges[0].anchor.x, 60);
    }
}

}  // namespace
}  // namespace tarq::shape_test
