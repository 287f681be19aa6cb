/*
 * Tests ConvertMorphBody, which turns a morph shape body into a MorphEntry or refuses it with
 * result 0 and one message. The entry holds paired start and end segments, style tables and two
 * edge buffers. Morph builds test shapes with fixed bounds, two fills and one line style, and
 * test::MorphShapeBody serialises them. Convert runs the converter on a copy under character id 7.
 * ExpectConsistent states what every accepted entry must keep, and the table test also converts
 * each prefix of each body. The last test sends a refused body through CConverterDlg to check
 * where the message lands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "shapes/morph_shape.h"
#include "support/edge_stream_walker.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

using test::Bytes;
using test::Change;
using test::Curve;
using test::Line;
using test::ShapeRecord;
using test::StyleChange;

// Builds a style change with a move-to; a style left as nullopt keeps the one selected before, as
// the first table case checks for fill 0.
StyleChange Move(int32_t x, int32_t y, std::optional<uint32_t> fill0 = std::nullopt,
                 std::optional<uint32_t> fill1 = std::nullopt, std::optional<uint32_t> line = std::nullopt) {
    StyleChange c;
    c.moveTo = std::make_pair(x, y);
    c.fill0 = fill0;
    c.fill1 = fill1;
    c.line = line;
    return c;
}
ShapeRecord MoveTo(int32_t x, int32_t y, std::optional<uint32_t> fill0 = std::nullopt,
                   std::optional<uint32_t> fill1 = std::nullopt, std::optional<uint32_t> line = std::nullopt) {
    return Change(Move(x, y, fill0, fill1, line));
}
// A style change without a move-to, for cases that switch styles in the middle of a path.
ShapeRecord Styles(std::optional<uint32_t> fill0, std::optional<uint32_t> fill1, std::optional<uint32_t> line) {
    StyleChange c;
    c.fill0 = fill0;
    c.fill1 = fill1;
    c.line = line;
    return Change(c);
}
// Four edges around a square that ends where it started, so a repeated Square in one run is a
// closed loop drawn again.
std::vector<ShapeRecord> Square(int32_t side) { return {Line(side, 0), Line(0, side), Line(-side, 0), Line(0, -side)}; }
// Alternates (step, 0) and (0, step), starting horizontal: Lines(3) gives a staircase that never
// closes, so no part of it repeats a loop.
std::vector<ShapeRecord> Lines(size_t n, int32_t step = 10) {
    std::vector<ShapeRecord> out;
    for (size_t i = 0; i < n; ++i) out.push_back(i % 2 ? Line(0, step) : Line(step, 0));
    return out;
}
// Concatenates record lists in order, so cases can splice move-tos between runs.
std::vector<ShapeRecord> Join(std::initializer_list<std::vector<ShapeRecord>> parts) {
    std::vector<ShapeRecord> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Both shapes get the same box from 0 to 2000, so differences in the entry come only from the
// records. The fills and the line style have different start and end values, so start and end
// fields can be told apart.
test::MorphShape Morph(std::vector<ShapeRecord> start, std::vector<ShapeRecord> end) {
    test::MorphShape m;
    m.startBounds = {0, 2000, 0, 2000, std::nullopt};
    m.endBounds = m.startBounds;
    m.fills = {test::MorphFillStyle::Solid({255, 0, 0, 255}, {0, 0, 255, 255}),
               test::MorphFillStyle::Solid({0, 255, 0, 255}, {0, 255, 0, 128})};
    m.lines = {test::MorphLineStyle{20, 40, {0, 0, 0, 255}, {10, 10, 10, 255}}};
    m.startRecords = std::move(start);
    m.endRecords = std::move(end);
    return m;
}

// Pairs the converter's result and messages with the entry it filled.
struct Converted {
    MorphConversion conversion;
    MorphEntry entry;
};
// Converts a copy, so the caller's bytes stay as built whatever the converter does to its buffer.
// Refusal messages must name the id 7 set here.
Converted Convert(const Bytes& body) {
    Converted c;
    Bytes copy = body;
    c.entry.wCharacterId = 7;
    c.conversion = ConvertMorphBody(copy.data(), copy.size(), c.entry);
    return c;
}
Converted Convert(const test::MorphShape& m) { return Convert(test::MorphShapeBody(m)); }

// Curve count of each segment in entry order, start segments first, for comparison with
// Case::curves.
std::vector<uint16_t> CurveCounts(const MorphEntry& e) {
    std::vector<uint16_t> out;
    for (const auto& s : e.pSegments) out.push_back(s.wCurveCount);
    return out;
}

// What every converted entry must satisfy: counts that match their arrays, pairs of equal
// curve counts, and edge buffers that read as exactly their edge counts.
void ExpectConsistent(const MorphEntry& e) {
    // Segments are stored as all start segments followed by their end partners, so start segment i
    // pairs with i + wStartSegmentCount and the total is exactly twice the start count.
    ASSERT_EQ(e.pSegments.size(), e.wSegmentCount);
    ASSERT_EQ(e.wSegmentCount, 2 * e.wStartSegmentCount);
    for (size_t i = 0; i < e.wStartSegmentCount; ++i) {
        // Every start segment must hold at least one curve, and its end partner exactly as many.
        EXPECT_GT(e.pSegments[i].wCurveCount, 0u);
        EXPECT_EQ(e.pSegments[i].pCurves.size(), e.pSegments[i].wCurveCount);
        EXPECT_EQ(e.pSegments[i + e.wStartSegmentCount].pCurves.size(), e.pSegments[i].wCurveCount);
    }
    EXPECT_EQ(e.pFillStyles.size(), e.wFillStyleCount);
    EXPECT_EQ(e.pLineStyles.size(), e.wLineStyleCount);
    // Size fields must match the buffers, and a walk of exactly the recorded edge count must read
    // each buffer without error.
    EXPECT_EQ(e.pStartEdgeData.size(), e.wStartEdgeDataSize);
    EXPECT_EQ(e.pEndEdgeData.size(), e.wEndEdgeDataSize);
    std::vector<test::WalkedEdge> edges;
    std::string error;
    EXPECT_TRUE(test::WalkEdgeRecords(e.pStartEdgeData, e.wStartEdgeCount, true, edges, error)) << error;
    EXPECT_TRUE(test::WalkEdgeRecords(e.pEndEdgeData, e.wEndEdgeCount, true, edges, error)) << error;
}

TEST(ConvertMorphShape, Table) {
    struct Case {
        const char* name;
        test::MorphShape morph;
        // 1 for an accepted entry, 0 for a refusal with one message; curves and check are only
        // used for 1.
        uint8_t result;
        std::vector<uint16_t> curves;  // per segment, start then end
        // Extra checks on an accepted entry; nullptr where the curve counts suffice.
        std::function<void(const MorphEntry&)> check;
    };
    const std::vector<Case> cases = {
        // Two runs of 3 and 5 edges against the same 8 edges after one move-to.
        {"runs of 3 and 5",
         Morph(Join({{MoveTo(0, 0, 1, std::nullopt, 1)}, Lines(3), {MoveTo(200, 0, std::nullopt, 2)}, Lines(5)}),
               Join({{MoveTo(0, 0)}, Lines(8, 20)})),
         1,
         {3, 5, 3, 5},
         [](const MorphEntry& e) {
             // The end shape is one run of 8, yet it is cut into 3 and 5 to mirror the start, and
             // each end segment copies the styles of its start partner.
             EXPECT_EQ(e.wStartSegmentCount, 2u);
             for (size_t i : {0, 1}) {
                 EXPECT_EQ(e.pSegments[i + 2].byLineStyle, e.pSegments[i].byLineStyle);
                 EXPECT_EQ(e.pSegments[i + 2].byFillStyle0, e.pSegments[i].byFillStyle0);
                 EXPECT_EQ(e.pSegments[i + 2].byFillStyle1, e.pSegments[i].byFillStyle1);
             }
             EXPECT_EQ(e.pSegments[1].byFillStyle1, 2u);
             EXPECT_EQ(e.pSegments[1].byFillStyle0, 1u);  // styles not changed stay
             // The end edges are cut at 3: the fourth record carries the second run's styles.
             std::vector<test::WalkedEdge> edges;
             std::string error;
             // Only the first end edge has a move; the fourth gets a style record without a move
             // at the cut, so the end buffer switches styles where the start does.
             ASSERT_TRUE(test::WalkEdgeRecords(e.pEndEdgeData, 8, true, edges, error)) << error;
             EXPECT_TRUE(edges[0].styles && edges[0].move);
             EXPECT_TRUE(edges[3].styles && !edges[3].move);
             EXPECT_EQ(edges[3].fill1, 2u);
             EXPECT_EQ(edges[3].fill0, 1u);
             EXPECT_EQ(edges[3].line, 1u);
             for (size_t i : {1, 2, 4, 5, 6, 7}) EXPECT_FALSE(edges[i].styles) << i;
         }},
        {"straight edge of 11 twips",
         Morph({MoveTo(0, 0, 1), Line(11, 0)}, {MoveTo(0, 0), Line(21, 0)}),
         1,
         {1, 1},
         [](const MorphEntry& e) {
             // A straight edge becomes a curve whose control point is the midpoint, rounded down:
             // 11 / 2 gives 5 on the start side and 21 / 2 gives 10 on the end side.
             const MorphCurveRecord& s = e.pSegments[0].pCurves[0];
             EXPECT_EQ((std::array<int32_t, 5>{s.nControlX, s.nControlY, s.nAnchorX, s.nAnchorY, s.nFifth}),
                       (std::array<int32_t, 5>{5, 0, 11, 0, 0}));
             const MorphCurveRecord& t = e.pSegments[1].pCurves[0];
             EXPECT_EQ((std::array<int32_t, 4>{t.nControlX, t.nControlY, t.nAnchorX, t.nAnchorY}),
                       (std::array<int32_t, 4>{10, 0, 21, 0}));
             // Styles line, fill 1, fill 0; the move pair; the anchor doubled and × 128.
             EXPECT_EQ(e.pStartEdgeData, (std::vector<uint8_t>{0xD1, 0, 0, 1, 0, 0, 0, 0, 0x00, 0x0B, 0, 0}));
             EXPECT_EQ(e.pEndEdgeData, (std::vector<uint8_t>{0xD1, 0, 0, 1, 0, 0, 0, 0, 0x00, 0x15, 0, 0}));
         }},
        // The same outline filled once on each side: drawn once, its style bytes completed.
        {"two identical runs",
         Morph(Join({{MoveTo(0, 0, 1)}, Square(10), {MoveTo(0, 0, 0, 2)}, Square(10)}),
               Join({{MoveTo(0, 0)}, Square(20), Square(20)})),
         1,
         {4, 4, 4, 4},
         [](const MorphEntry& e) {
             // The second square repeats the first outline, so only 4 edges are written while all
             // four segments stay. The 27 bytes are 12 for the first edge with its style and move
             // fields plus 5 for each of the other 3.
             EXPECT_EQ(e.wStartEdgeCount, 4u);
             ASSERT_EQ(e.pStartEdgeData.size(), 27u);
             EXPECT_EQ((std::vector<uint8_t>(e.pStartEdgeData.begin(), e.pStartEdgeData.begin() + 4)),
                       (std::vector<uint8_t>{0xD1, 0, 2, 1}));
             EXPECT_EQ(e.wEndEdgeCount, 4u);
             ASSERT_EQ(e.pEndEdgeData.size(), 27u);
             // The end buffer gets the same completed fill 1 at byte 2.
             EXPECT_EQ(e.pEndEdgeData[2], 2u);
         }},
        {"closed loop drawn twice",
         Morph(Join({{MoveTo(0, 0, 1)}, Square(10), Square(10)}), Join({{MoveTo(0, 0)}, Square(10), Square(10)})),
         1,
         {8, 8},
         [](const MorphEntry& e) {
             // One segment of 8 curves, yet the second lap over the same square adds no edges: the
             // buffer holds the 4 edges of one lap.
             EXPECT_EQ(e.wStartEdgeCount, 4u);
             EXPECT_EQ(e.pStartEdgeData,
                       (std::vector<uint8_t>{0xD1, 0, 0, 1, 0, 0, 0, 0, 0x00, 0x0A, 0, 0,  //
                                             0x10, 0, 0, 0x00, 0x0A, 0x10, 0x00, 0xF6, 0, 0, 0x10, 0, 0, 0x00, 0xF6}));
         }},
        {"zero-length edge after a style change",
         Morph({MoveTo(50, 50, 1), Line(0, 0), Line(10, 0)}, {MoveTo(0, 0), Line(0, 0), Line(20, 0)}),
         1,
         {2, 2},
         [](const MorphEntry& e) {
             // The zero-length edge is not written and no style header appears, so the buffer is
             // just the 5-byte second edge and counts 1 edge while the segments keep 2 curves.
             EXPECT_EQ(e.pStartEdgeData, (std::vector<uint8_t>{0x10, 0x00, 0x0A, 0x00, 0x00}));
             EXPECT_EQ(e.wStartEdgeCount, 1u);
         }},
        {"new styles with a move-to",
         [] {
             // A change carrying new style arrays, even empty ones, makes the morph refused.
             StyleChange c = Move(0, 0, 1);
             c.newStyles = std::make_pair(std::vector<test::FillStyle>{}, std::vector<test::LineStyle>{});
             return Morph({Change(c), Line(10, 0)}, {MoveTo(0, 0), Line(10, 0)});
         }(),
         0,
         {},
         nullptr},
        {"end move-to at another edge",
         Morph(Join({{MoveTo(0, 0, 1)}, Lines(3), {MoveTo(200, 0, 1)}, Lines(5)}),
               Join({{MoveTo(0, 0)}, Lines(2), {MoveTo(200, 0)}, Lines(6)})),
         0,
         {},
         nullptr},
        {"end with fewer edges", Morph(Join({{MoveTo(0, 0, 1)}, Lines(4)}), Join({{MoveTo(0, 0)}, Lines(3)})), 0, {}, nullptr},
        {"end with one edge more", Morph(Join({{MoveTo(0, 0, 1)}, Lines(4)}), Join({{MoveTo(0, 0)}, Lines(5)})), 0, {}, nullptr},
        {"two style changes in a row",
         Morph(Join({{MoveTo(0, 0, 1)}, Lines(4), {Styles(std::nullopt, 2, std::nullopt), Styles(std::nullopt, std::nullopt, 1)},
                     Lines(4)}),
               Join({{MoveTo(0, 0)}, Lines(8)})),
         1,
         {4, 4, 4, 4},
         [](const MorphEntry& e) {
             // Two changes in a row open a single segment carrying both, fill 1 from the first and
             // line from the second, and the end partner at index 3 gets the same line.
             EXPECT_EQ(e.pSegments[1].byFillStyle1, 2u);
             EXPECT_EQ(e.pSegments[1].byLineStyle, 1u);
             EXPECT_EQ(e.pSegments[3].byLineStyle, 1u);
         }},
        {"ending with a style change",
         Morph(Join({{MoveTo(0, 0, 1)}, Lines(4), {Styles(2, std::nullopt, std::nullopt)}}), Join({{MoveTo(0, 0)}, Lines(4)})),
         1,
         {4, 4},
         nullptr},
        {"empty duplicates",
         Morph({MoveTo(0, 0, 1), Line(0, 0), MoveTo(0, 0, std::nullopt, 1), Line(0, 0)},
               {MoveTo(0, 0), Line(0, 0), Line(0, 0)}),
         1,
         {1, 1, 1, 1},
         [](const MorphEntry& e) {
             // All edges are zero-length, so nothing is written and the edge count is 0, while
             // each segment still reports one curve.
             EXPECT_TRUE(e.pStartEdgeData.empty());
             EXPECT_TRUE(e.pEndEdgeData.empty());
             EXPECT_EQ(e.wStartEdgeCount, 0u);
         }},
        // The second run is a duplicate (same box, one curve more) whose first record has no
        // style bytes: nothing is completed.
        {"duplicate without style bytes",
         Morph(Join({{MoveTo(0, 0, 1)}, Square(10), {MoveTo(0, 0, std::nullopt, 2), Line(0, 0)}, Square(10)}),
               Join({{MoveTo(0, 0)}, Square(10), {Line(0, 0)}, Square(10)})),
         1,
         {4, 5, 4, 5},
         [](const MorphEntry& e) {
             // The buffer has the same 27 bytes as the identical-runs case, but byte 2 keeps 0
             // instead of the duplicate's fill 1 of 2.
             ASSERT_EQ(e.pStartEdgeData.size(), 27u);
             EXPECT_EQ((std::vector<uint8_t>(e.pStartEdgeData.begin(), e.pStartEdgeData.begin() + 4)),
                       (std::vector<uint8_t>{0xD1, 0, 0, 1}));
         }},
        {"offset past the body",
         [] {
             // forcedOffset is set far beyond the serialised body, and the converter must refuse
             // it.
             test::MorphShape m = Morph({MoveTo(0, 0, 1), Line(10, 0)}, {MoveTo(0, 0), Line(10, 0)});
             m.forcedOffset = 10000;
             return m;
         }(),
         0,
         {},
         nullptr},
        // A square frame and a disc of 8 curves inside the same box: the disc is left out.
        {"square and disc with equal boxes",
         Morph(Join({{MoveTo(0, 0, 1)},
                     Square(100),
                     {MoveTo(50, 0, 2), Curve(50, 0, 0, 50), Curve(0, 0, 0, 0), Curve(0, 50, -50, 0), Curve(0, 0, 0, 0),
                      Curve(-50, 0, 0, -50), Curve(0, 0, 0, 0), Curve(0, -50, 50, 0), Curve(0, 0, 0, 0)}}),
               Join({{MoveTo(0, 0)}, Square(100), Lines(8)})),
         1,
         {4, 8, 4, 8},
         [](const MorphEntry& e) {
             // Only the square's 4 edges are written, 12 bytes for the first plus 5 for each of
             // the other 3; the 8 disc curves appear only in the segment counts.
             EXPECT_EQ(e.wStartEdgeCount, 4u);
             EXPECT_EQ(e.pStartEdgeData.size(), 12u + 3 * 5);
         }},
        // The path-closing example: morph edges are never re-aimed.
        {"closing square not re-aimed",
         Morph(Join({{MoveTo(0, 0, 1, 1)}, Square(2)}), Join({{MoveTo(0, 0)}, Square(2)})),
         1,
         {4, 4},
         [](const MorphEntry& e) {
             // The last five bytes must be the drawn last side of the square, unchanged.
             ASSERT_EQ(e.pStartEdgeData.size(), 27u);
             EXPECT_EQ((std::vector<uint8_t>(e.pStartEdgeData.end() - 5, e.pStartEdgeData.end())),
                       (std::vector<uint8_t>{0x10, 0, 0, 0x00, 0xFE}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every prefix of the body: a whole entry or one message line, never a stray read.
        const Bytes body = test::MorphShapeBody(c.morph);
        // n runs from 0, the empty body, to one byte short of the whole.
        for (size_t n = 0; n < body.size(); ++n) {
            // The cast gives the iterator offset a signed type.
            const Converted cut = Convert(Bytes(body.begin(), body.begin() + static_cast<long>(n)));
            if (cut.conversion.result == 1) {
                ExpectConsistent(cut.entry);
            } else {
                EXPECT_EQ(cut.conversion.messages.size(), 1u) << n;
            }
        }
        const Converted got = Convert(c.morph);
        EXPECT_EQ(got.conversion.result, c.result);
        // Refused cases stop after the message check, whose text must name the character id
        // Convert set.
        if (c.result == 0) {
            ASSERT_EQ(got.conversion.messages.size(), 1u);
            EXPECT_NE(got.conversion.messages[0].find("morph shape 7: "), std::string::npos);
            continue;
        }
        // Accepted cases leave no messages at all.
        EXPECT_TRUE(got.conversion.messages.empty());
        EXPECT_EQ(CurveCounts(got.entry), c.curves);
        ExpectConsistent(got.entry);
        if (c.check) c.check(got.entry);
    }
}

// The records are one straight edge on each side; only the fill table varies.
TEST(ConvertMorphShape, StylesOfEveryType) {
    test::MorphShape m = Morph({MoveTo(0, 0, 1), Line(10, 0)}, {MoveTo(0, 0), Line(10, 0)});
    test::MorphFillStyle gradient;
    gradient.type = 0x10;
    // Only the start scale and the end rotate and translate are set, so the checks below show
    // which matrix slots are filled by default.
    gradient.startMatrix.scale = std::make_pair(0x20000, 0x30000);
    gradient.endMatrix.rotate = std::make_pair(5, -6);
    gradient.endMatrix.translateX = 100;
    gradient.stops = {{0, 10, {1, 2, 3, 4}, {5, 6, 7, 8}}, {255, 200, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    test::MorphFillStyle bitmap;
    bitmap.type = 0x40;
    bitmap.bitmapId = 9;
    bitmap.startMatrix.translateX = -40;
    bitmap.endMatrix.translateY = 77;
    test::MorphFillStyle clipped = bitmap;
    clipped.type = 0x41;
    m.fills = {gradient, bitmap, clipped};
    const Converted plain = Convert(m);
    ASSERT_EQ(plain.conversion.result, 1);
    ASSERT_EQ(plain.entry.wFillStyleCount, 3u);
    const MorphFillStyle& g = plain.entry.pFillStyles[0];
    EXPECT_EQ(g.byType, 0x10);
    // Matrix order is scale x, scale y, two rotate terms, translate x, translate y; the end matrix
    // without scale gets 0x10000 in both scale slots, and unset rotate and translate read 0.
    EXPECT_EQ(g.anStartMatrix, (std::array<int32_t, 6>{0x20000, 0x30000, 0, 0, 0, 0}));
    EXPECT_EQ(g.anEndMatrix, (std::array<int32_t, 6>{0x10000, 0x10000, 5, -6, 100, 0}));
    ASSERT_EQ(g.byGradientCount, 2u);
    EXPECT_EQ(g.pGradient[1].byStartRatio, 255u);
    EXPECT_EQ(g.pGradient[1].byEndRatio, 200u);
    // Colours pack red in the low byte and alpha in the high byte: {1, 2, 3, 4} becomes 0x04030201
    // and {10, 10, 10, 255} becomes 0xFF0A0A0A.
    EXPECT_EQ(g.pGradient[0].dwStartColour, 0x04030201u);
    EXPECT_EQ(g.pGradient[1].dwEndColour, 0x100F0E0Du);
    EXPECT_EQ(plain.entry.pFillStyles[1].wBitmapId, 9u);
    EXPECT_EQ(plain.entry.pFillStyles[1].anStartMatrix[4], -40);
    EXPECT_EQ(plain.entry.pFillStyles[2].anEndMatrix[5], 77);
    EXPECT_EQ(plain.entry.pLineStyles[0].wEndWidth, 40u);
    EXPECT_EQ(plain.entry.pLineStyles[0].dwEndColour, 0xFF0A0A0Au);

    // The unsmoothed bitmap fills read with the same layout: the same entry but for the type.
    m.fills[1].type = 0x42;
    m.fills[2].type = 0x43;
    const Converted hard = Convert(m);
    ASSERT_EQ(hard.conversion.result, 1);
    EXPECT_EQ(hard.entry.pFillStyles[1].byType, 0x42);
    EXPECT_EQ(hard.entry.pFillStyles[2].byType, 0x43);
    for (size_t i : {1, 2}) {
        EXPECT_EQ(hard.entry.pFillStyles[i].wBitmapId, plain.entry.pFillStyles[i].wBitmapId);
        EXPECT_EQ(hard.entry.pFillStyles[i].anStartMatrix, plain.entry.pFillStyles[i].anStartMatrix);
        EXPECT_EQ(hard.entry.pFillStyles[i].anEndMatrix, plain.entry.pFillStyles[i].anEndMatrix);
    }
    // Changing only the fill type must leave the edge buffers and segment curve counts untouched.
    EXPECT_EQ(hard.entry.pStartEdgeData, plain.entry.pStartEdgeData);
    EXPECT_EQ(hard.entry.pEndEdgeData, plain.entry.pEndEdgeData);
    EXPECT_EQ(CurveCounts(hard.entry), CurveCounts(plain.entry));

    // Either of these types in the second fill slot refuses the whole morph with one message.
    for (uint8_t type : {0x13, 0x77}) {
        SCOPED_TRACE(type);
        m.fills[1].type = type;
        const Converted refused = Convert(m);
        EXPECT_EQ(refused.conversion.result, 0);
        ASSERT_EQ(refused.conversion.messages.size(), 1u);
    }
}

TEST(ConvertMorphShape, LargeMorphsAndTheU16Limits) {
    // 4,001 runs in each shape, each its own box.
    std::vector<ShapeRecord> start, end;
    // Runs sit 20 apart on x, so no run duplicates another and none is dropped.
    for (int32_t i = 0; i < 4001; ++i) {
        start.push_back(MoveTo(i * 20, 0, 1));
        start.push_back(Line(10, 0));
        end.push_back(MoveTo(i * 20, 100));
        end.push_back(Line(0, 10));
    }
    const Converted many = Convert(Morph(start, end));
    ASSERT_EQ(many.conversion.result, 1);
    // 4001 start plus 4001 end segments gives 8002, and each run writes its one edge, 4001 in all.
    EXPECT_EQ(many.entry.wSegmentCount, 8002u);
    EXPECT_EQ(many.entry.wStartEdgeCount, 4001u);
    ExpectConsistent(many.entry);

    // One run of 2,400 edges: 12,000 edge bytes and more in one segment.
    const Converted longRun = Convert(Morph(Join({{MoveTo(0, 0, 1)}, Lines(2400)}), Join({{MoveTo(0, 0)}, Lines(2400, 20)})));
    ASSERT_EQ(longRun.conversion.result, 1);
    // Each written edge takes at least 5 bytes, so 2400 edges need at least 2400 × 5 = 12000.
    EXPECT_GE(longRun.entry.wStartEdgeDataSize, 12000u);
    EXPECT_EQ(longRun.entry.pSegments[0].wCurveCount, 2400u);
    ExpectConsistent(longRun.entry);

    // 14,000 edges of 5 bytes pass 65,535 bytes in the merged buffer.
    const Converted tooLong = Convert(Morph(Join({{MoveTo(0, 0, 1)}, Lines(14000)}), Join({{MoveTo(0, 0)}, Lines(14000)})));
    // 14000 × 5 = 70000 bytes can't be recorded in a 16-bit size, so the morph is refused with one
    // message.
    EXPECT_EQ(tooLong.conversion.result, 0);
    EXPECT_EQ(tooLong.conversion.messages.size(), 1u);
}

// Every prefix of every body: never a read past it, never a crash.
TEST(ConvertMorphShape, EveryPrefixIsSafe) {
    // The third morph mixes a curve with zero-length edges on both sides.
    const std::vector<test::MorphShape> morphs = {
        Morph(Join({{MoveTo(0, 0, 1, std::nullopt, 1)}, Lines(3), {MoveTo(200, 0, std::nullopt, 2)}, Lines(5)}),
              Join({{MoveTo(0, 0)}, Lines(8, 20)})),
        Morph(Join({{MoveTo(0, 0, 1)}, Square(10), {MoveTo(0, 0, 0, 2)}, Square(10)}),
              Join({{MoveTo(0, 0)}, Square(20), Square(20)})),
        Morph({MoveTo(0, 0, 1), Curve(50, 0, 0, 50), Line(0, 0)}, {MoveTo(0, 0), Curve(0, 0, 0, 0), Line(3, 3)}),
    };
    for (const auto& m : morphs) {
        const Bytes body = test::MorphShapeBody(m);
        // The whole body must be accepted first, so each prefix is a cut of a valid morph.
        ASSERT_EQ(Convert(body).conversion.result, 1);
        for (size_t n = 0; n < body.size(); ++n) {
            const Converted cut = Convert(Bytes(body.begin(), body.begin() + static_cast<long>(n)));
            if (cut.conversion.result == 1) {
                ExpectConsistent(cut.entry);
            } else {
                EXPECT_EQ(cut.conversion.messages.size(), 1u) << n;
            }
        }
    }
}

TEST(ConvertMorphShape, MessageGoesToTheConverterMessages) {
    ScriptedPlatform platform;
    // The dialog takes the id for its message from its first morph entry, here 12.
    CConverterDlg dlg{platform};
    dlg.m_pMorphs.resize(1);
    dlg.m_pMorphs[0].wCharacterId = 12;
    // The end has 3 edges against 4 at the start, a body the table refuses.
    Bytes body = test::MorphShapeBody(Morph(Join({{MoveTo(0, 0, 1)}, Lines(4)}), Join({{MoveTo(0, 0)}, Lines(3)})));
    EXPECT_EQ(dlg.ConvertMorphShape(body.data(), body.size()), 0);
    // Exactly one newline: the refusal adds a single line to m_strMessages.
    EXPECT_EQ(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'), 1);
    // rfind from position 0 only matches at the start, so the messages must begin with this
    // prefix.
    EXPECT_EQ(dlg.m_strMessages.rfind("morph shape 12: ", 0), 0u);
}

}  // namespace
}  // namespace tarq
