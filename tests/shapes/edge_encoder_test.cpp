/*
 * Checks EncodeEdge, which turns one edge and its pending style or move carry into a command byte
 * followed by pair payloads. The tests compare the exact bytes, the anchor's offset and the carry
 * left afterwards. Judging by how these tests read the command, bits 0–1 give the move's form, 2–3
 * the control's, 4–5 the anchor's, and 0xC0 marks three style bytes. Form 1 (kScaled16) stores
 * each value ×128 in 16 bits, form 3 (kPlain16) stores it as is in 16 bits, and form 2 (kScaled32)
 * stores it ×128 in 32 bits. Each test runs ChooseForm, PairSize, AnchorForm and PairFitsForm
 * against the same cases under the shape-symbol or morph policy.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "shapes/edge_encoder.h"

namespace tarq {
namespace {

using Bytes = std::vector<uint8_t>;

// Only the first r.size bytes of the record's buffer count, so whatever lies past the record's
// length takes no part in any comparison.
Bytes RecordBytes(const EdgeRecord& r) { return Bytes(r.bytes.begin(), r.bytes.begin() + static_cast<long>(r.size)); }

// Fields go curve flag, control, anchor; a straight edge leaves its control empty.
EdgeInput Straight(int32_t x, int32_t y) { return EdgeInput{false, {}, {x, y}}; }
EdgeInput Curve(EdgePair control, EdgePair anchor) { return EdgeInput{true, control, anchor}; }
// EdgeCarry is state, styles, move; a default carry has nothing pending.
EdgeCarry NoStyles() { return EdgeCarry{}; }
EdgeCarry Styles(EdgeStyles s) { return EdgeCarry{StyleState::kStyles, s, {}}; }
EdgeCarry StylesAndMove(EdgeStyles s, EdgePair move) { return EdgeCarry{StyleState::kStylesAndMove, s, move}; }

TEST(EdgeEncoder, RecordsByteForByte) {
    struct Case {
        const char* name;
        EdgeInput edge;
        EdgeCarry carry;
        Bytes expected;
        // The offset of the anchor pair's first byte: 1 for the command, plus 3 style bytes if
        // present, plus the sizes of any move and control pairs.
        size_t anchorOffset;
    };
    // Worked example: Straight(20, -6) in form 1 gives 20×128 = 2560 = 0x0A00 and -6×128 = -768 =
    // 0xFD00, written little-endian as 00 0A 00 FD.
    const Case cases[] = {
        // The five worked examples (doubled values: the converter doubles the twips).
        {"straight form 1", Straight(20, -6), NoStyles(), {0x10, 0x00, 0x0A, 0x00, 0xFD}, 1},
        {"straight form 3", Straight(600, 0), NoStyles(), {0x30, 0x58, 0x02, 0x00, 0x00}, 1},
        {"straight form 2", Straight(40000, 0), NoStyles(), {0x20, 0x00, 0x20, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00}, 1},
        {"curve form 1", Curve({20, 0}, {20, 20}), NoStyles(), {0x14, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A}, 5},
        {"styles and move",
         Straight(200, 0),
         StylesAndMove({1, 0, 2}, {100, 100}),
         {0xD1, 0x01, 0x00, 0x02, 0x00, 0x32, 0x00, 0x32, 0x00, 0x64, 0x00, 0x00},
         8},
        // Style bytes go line, fill 0, fill 1.
        {"styles only", Straight(20, 0), Styles({7, 8, 9}), {0xD0, 0x07, 0x08, 0x09, 0x00, 0x0A, 0x00, 0x00}, 4},
        // A wide anchor takes form 2 and a move pair that would be form 1 is written plain.
        {"wide anchor, move 300",
         Straight(100000, 0),
         StylesAndMove({0, 1, 0}, {300, 0}),
         {0xE3, 0x00, 0x01, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x50, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00},
         8},
        {"wide anchor, move 100",
         Straight(100000, 0),
         StylesAndMove({0, 1, 0}, {100, 0}),
         {0xE3, 0x00, 0x01, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x50, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00},
         8},
        {"wide move, small anchor",
         Straight(2, 0),
         StylesAndMove({0, 0, 0}, {-40000, 0}),
         {0xF2, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xB1, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
         12},
        {"both wide",
         Straight(0, 32768),
         StylesAndMove({0, 0, 0}, {0, -32768}),
         {0xE2, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xC0, 0xFF, 0, 0, 0, 0, 0x00, 0x00, 0x40, 0x00},
         12},
        // A curve with a move keeps the plain rule for every pair.
        {"curve, styles and move",
         Curve({20, 0}, {20, 20}),
         StylesAndMove({1, 2, 3}, {1000, 0}),
         {0xD7, 0x01, 0x02, 0x03, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A},
         12},
        {"curve, styles", Curve({0, 300}, {-2, 0}), Styles({0, 0, 1}), {0xDC, 0x00, 0x00, 0x01, 0x00, 0x00, 0x2C, 0x01, 0x00, 0xFF, 0x00, 0x00}, 8},
        // The low 32 bits of a hostile value × 128; no signed overflow.
        {"extreme value", Straight(INT32_MIN, INT32_MAX), NoStyles(), {0x20, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case here produces a record, so the pending carry is always used up and the state
        // returns to kNone.
        const EdgeRecord r = EncodeEdge(EdgePolicy::kShapeSymbol, c.edge, c.carry);
        EXPECT_EQ(RecordBytes(r), c.expected);
        EXPECT_EQ(r.command, c.expected[0]);
        EXPECT_EQ(r.anchorOffset, c.anchorOffset);
        EXPECT_EQ(r.stateAfter, StyleState::kNone);
    }
}

TEST(EdgeEncoder, FormBoundaries) {
    struct Case {
        EdgePair pair;
        PairForm form;
    };
    // ChooseForm picks form 1 when both components lie within ±255, form 3 within ±32767, and form
    // 2 beyond; -32768 fits 16 bits but still takes form 2.
    const Case cases[] = {
        {{255, -255}, PairForm::kScaled16}, {{-255, 0}, PairForm::kScaled16},   {{256, 0}, PairForm::kPlain16},
        {{0, -256}, PairForm::kPlain16},    {{32767, 0}, PairForm::kPlain16},   {{32768, 0}, PairForm::kScaled32},
        {{-32768, 0}, PairForm::kScaled32}, {{0, INT32_MIN}, PairForm::kScaled32},
        {{0, -32767}, PairForm::kPlain16},  {{INT32_MAX, 0}, PairForm::kScaled32}, {{-256, 255}, PairForm::kPlain16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pair.x) + "," + std::to_string(c.pair.y));
        EXPECT_EQ(ChooseForm(c.pair), c.form);
        const EdgeRecord r = EncodeEdge(EdgePolicy::kShapeSymbol, Straight(c.pair.x, c.pair.y), NoStyles());
        EXPECT_EQ(AnchorForm(r.command), c.form);
        // A straight edge with no styles is the command byte plus one anchor pair: 5 bytes for
        // forms 1 and 3, 9 for form 2.
        EXPECT_EQ(r.size, 1 + PairSize(c.form));
    }
}

// Under the shape policy a zero-length edge writes nothing and hands back its carry unchanged, so
// pending styles and moves reach the next edge.
TEST(EdgeEncoder, ZeroLengthEdgesAreNotWrittenAndKeepTheCarry) {
    struct Case {
        EdgeInput edge;
        EdgeCarry carry;
    };
    const Case cases[] = {
        {Straight(0, 0), StylesAndMove({1, 2, 3}, {50, 50})},
        {Straight(0, 0), Styles({1, 2, 3})},
        {Curve({0, 0}, {0, 0}), StylesAndMove({1, 2, 3}, {50, 50})},
        {Straight(0, 0), NoStyles()},
    };
    for (const auto& c : cases) {
        const EdgeRecord r = EncodeEdge(EdgePolicy::kShapeSymbol, c.edge, c.carry);
        // Size 0 signals that the edge was dropped.
        EXPECT_EQ(r.size, 0u);
        EXPECT_EQ(r.stateAfter, c.carry.state);
    }
    // A curve that returns to its start still has length.
    EXPECT_EQ(EncodeEdge(EdgePolicy::kShapeSymbol, Curve({4, 0}, {0, 0}), NoStyles()).size, 9u);
}

// The morph column: style bytes line, fill 1, fill 0; a zero-length straight edge is dropped
// together with its styles; a zero-length curve is written; form 2 as for shapes.
TEST(EdgeEncoder, MorphPolicyRecords) {
    // Unlike the shape policy, a dropped straight edge here loses its carry as well: stateAfter is
    // kNone and not the carry's state.
    struct Case {
        const char* name;
        EdgeInput edge;
        EdgeCarry carry;
        Bytes expected;
    };
    // Styles {7, 8, 9} are written 07 09 08 here, where the shape policy writes 07 08 09.
    const Case cases[] = {
        {"styles only", Straight(20, 0), Styles({7, 8, 9}), {0xD0, 0x07, 0x09, 0x08, 0x00, 0x0A, 0x00, 0x00}},
        {"styles and move",
         Straight(200, 0),
         StylesAndMove({1, 0, 2}, {100, 100}),
         {0xD1, 0x01, 0x02, 0x00, 0x00, 0x32, 0x00, 0x32, 0x00, 0x64, 0x00, 0x00}},
        // 20,000 twips doubled.
        {"form 2", Straight(40000, 0), NoStyles(), {0x20, 0x00, 0x20, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"zero-length curve", Curve({0, 0}, {0, 0}), NoStyles(), {0x14, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"zero-length curve with styles and move",
         Curve({0, 0}, {0, 0}),
         StylesAndMove({1, 2, 3}, {2, 0}),
         {0xD5, 0x01, 0x03, 0x02, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"curve, styles", Curve({0, 300}, {-2, 0}), Styles({0, 0, 1}), {0xDC, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0xFF, 0x00, 0x00}},
    };
    // Each of these cases writes a record, including the zero-length curves, so every one ends at
    // kNone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EdgeRecord r = EncodeEdge(EdgePolicy::kMorphShape, c.edge, c.carry);
        EXPECT_EQ(RecordBytes(r), c.expected);
        EXPECT_EQ(r.command, c.expected[0]);
        EXPECT_EQ(r.stateAfter, StyleState::kNone);
    }
    // A zero-length straight edge writes nothing under any carry, and the carry is discarded as
    // well.
    for (const EdgeCarry& carry : {StylesAndMove({1, 2, 3}, {50, 50}), Styles({1, 2, 3}), NoStyles()}) {
        const EdgeRecord r = EncodeEdge(EdgePolicy::kMorphShape, Straight(0, 0), carry);
        EXPECT_EQ(r.size, 0u);
        EXPECT_EQ(r.stateAfter, StyleState::kNone);
    }
}

// A pair fits form 1 only within ±255, form 3 within ±32767, and form 2 from -(1<<24) to
// (1<<24)-1. kAbsent never fits, even for (0, 0).
TEST(EdgeEncoder, PairFitsItsForm) {
    struct Case {
        PairForm form;
        EdgePair pair;
        bool fits;
    };
    const Case cases[] = {
        {PairForm::kScaled16, {255, -255}, true},     {PairForm::kScaled16, {256, 0}, false},
        {PairForm::kPlain16, {32767, -32767}, true},  {PairForm::kPlain16, {0, -32768}, false},
        {PairForm::kScaled32, {(1 << 24) - 1, -(1 << 24)}, true}, {PairForm::kScaled32, {1 << 24, 0}, false},
        {PairForm::kScaled32, {0, -(1 << 24) - 1}, false},       {PairForm::kAbsent, {0, 0}, false},
    };
    for (const auto& c : cases) {
        // The form is streamed as an int because the enum has no printer.
        EXPECT_EQ(PairFitsForm(c.form, c.pair), c.fits) << static_cast<int>(c.form) << " " << c.pair.x << "," << c.pair.y;
    }
}

}  // namespace
}  // namespace tarq
