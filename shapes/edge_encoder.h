// The document's edge record: one command byte that announces the style bytes and the form of
// each coordinate pair, then the pairs. Shape symbols, morph shapes and glyph outlines all write
// it; the few rules in which they differ are a policy of the encoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarq {

// The writers of edge records; each keeps its own zero-length, form and style-order rules.
//   kShapeSymbol:  style bytes line, fill 0, fill 1; a zero-length edge is not written and the
//                  styles wait for the next edge.
//   kMorphShape:   style bytes line, fill 1, fill 0; a zero-length straight edge is not written
//                  and drops the styles; a zero-length curve is written.
//   kGlyphOutline: as a shape symbol but for zero-length edges, which it treats as a morph
//                  does. Its values take the shape forms, so a hostile glyph loses no bits and
//                  no counted edge goes unwritten.
enum class EdgePolicy : uint8_t { kShapeSymbol, kMorphShape, kGlyphOutline };

// What the next written edge must carry after a style change.
enum class StyleState : uint8_t { kNone, kStyles, kStylesAndMove };

// How a coordinate pair is stored; the value is the field of the command byte.
enum class PairForm : uint8_t {
    kAbsent = 0,
    kScaled16 = 1,  // two i16, value × 128
    kScaled32 = 2,  // two i32, value × 128
    kPlain16 = 3,   // two i16, the value itself
};

inline constexpr uint8_t kEdgeCommandStyles = 0xC0;
inline constexpr int kEdgeAnchorShift = 4;
inline constexpr int kEdgeControlShift = 2;
inline constexpr int kEdgeMoveShift = 0;
inline constexpr int kEdgeScaleShift = 7;        // forms 1 and 2 hold the value × 128
inline constexpr int64_t kScaled16Limit = 256;   // |v| below this: form 1
inline constexpr int64_t kPlain16Limit = 32768;  // |v| below this: form 3, else form 2
inline constexpr size_t kMaxEdgeRecord = 1 + 3 + 3 * 8;

// Doubled units (twice the SWF twips), relative as the record stores them.
struct EdgePair {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const EdgePair&) const = default;
};

struct EdgeStyles {
    uint8_t line = 0;
    uint8_t fill0 = 0;
    uint8_t fill1 = 0;
};

struct EdgeInput {
    bool curve = false;
    EdgePair control;  // from the start point; curves only
    EdgePair anchor;   // end point from the start point (a curve's control plus anchor delta)
};

// What a style change left for the next written edge.
struct EdgeCarry {
    StyleState state = StyleState::kNone;
    EdgeStyles styles;
    EdgePair move;  // from the pen position before the move-to; kStylesAndMove only
};

struct EdgeRecord {
    std::array<uint8_t, kMaxEdgeRecord> bytes{};
    size_t size = 0;  // 0: the policy writes nothing for this edge
    uint8_t command = 0;
    size_t anchorOffset = 0;  // where the anchor pair starts inside bytes
    StyleState stateAfter = StyleState::kNone;  // the carry's state once this edge is handled
};

PairForm ChooseForm(EdgePair pair);
size_t PairSize(PairForm form);
PairForm AnchorForm(uint8_t command);
// Whether the pair can be stored in the form without losing bits.
bool PairFitsForm(PairForm form, EdgePair pair);
// Writes the pair in the form at out (PairSize(form) bytes); returns the bytes written.
size_t PutEdgePair(uint8_t* out, PairForm form, EdgePair pair);

bool IsZeroLength(const EdgeInput& edge);

// One edge as the policy writes it, carrying the styles and move the carry holds.
EdgeRecord EncodeEdge(EdgePolicy policy, const EdgeInput& edge, const EdgeCarry& carry);

}  // namespace tarq
