// The document's edge record: one command byte that announces the style bytes and the form of
// each coordinate pair, then the pairs. Shape symbols, morph shapes and glyph outlines all write
// it; the few rules in which they differ are a policy of the encoder.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// What writing one edge did, beside its bytes.
struct EdgeWritten {
    uint8_t size = 0;  // 0: the policy writes nothing for this edge
    uint8_t command = 0;
    uint8_t anchorOffset = 0;  // where the anchor pair starts inside the record
    StyleState stateAfter = StyleState::kNone;  // the carry's state once this edge is handled
};

struct EdgeRecord : EdgeWritten {
    std::array<uint8_t, kMaxEdgeRecord> bytes{};
};

size_t PairSize(PairForm form);
PairForm AnchorForm(uint8_t command);
// Whether the pair can be stored in the form without losing bits.
bool PairFitsForm(PairForm form, EdgePair pair);
// Writes the pair in the form at out (PairSize(form) bytes); returns the bytes written.
size_t PutEdgePair(uint8_t* out, PairForm form, EdgePair pair);

namespace edge_encoding {

// |v| < limit, for a limit of at most 2^31: one unsigned compare instead of a branch per sign.
inline bool Within(int32_t v, int64_t limit) {
    const uint32_t reach = static_cast<uint32_t>(limit - 1);
    return static_cast<uint32_t>(v) + reach <= 2 * reach;
}

inline bool Below(EdgePair pair, int64_t limit) { return Within(pair.x, limit) && Within(pair.y, limit); }

// One store each where the machine is little-endian, as the document is.
inline void PutLe16At(uint8_t* out, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        const auto le = static_cast<uint16_t>(v);
        std::memcpy(out, &le, sizeof le);
    } else {
        out[0] = static_cast<uint8_t>(v & 0xFF);
        out[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
}

inline void PutLe32At(uint8_t* out, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, sizeof v);
    } else {
        PutLe16At(out, v & 0xFFFF);
        PutLe16At(out + 2, v >> 16);
    }
}

// The ×128 in 64 bits, kept to the field's low bits, so a hostile value cannot overflow.
inline uint32_t Scaled(int32_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v) * 128)); }

// Inlined where an edge is written, so that each pair is a few stores.
[[gnu::always_inline]] inline size_t PutPair(uint8_t* out, PairForm form, EdgePair pair) {
    switch (form) {
        case PairForm::kAbsent: return 0;
        case PairForm::kScaled16:
            PutLe16At(out, Scaled(pair.x) & 0xFFFF);
            PutLe16At(out + 2, Scaled(pair.y) & 0xFFFF);
            return 4;
        case PairForm::kPlain16:
            PutLe16At(out, static_cast<uint32_t>(pair.x) & 0xFFFF);
            PutLe16At(out + 2, static_cast<uint32_t>(pair.y) & 0xFFFF);
            return 4;
        case PairForm::kScaled32:
            PutLe32At(out, Scaled(pair.x));
            PutLe32At(out + 4, Scaled(pair.y));
            return 8;
    }
    return 0;
}

}  // namespace edge_encoding

inline PairForm ChooseForm(EdgePair pair) {
    using namespace edge_encoding;
    if (Below(pair, kScaled16Limit)) return PairForm::kScaled16;
    if (Below(pair, kPlain16Limit)) return PairForm::kPlain16;
    return PairForm::kScaled32;
}

inline bool IsZeroLength(const EdgeInput& edge) {
    const EdgePair zero;
    return edge.anchor == zero && (!edge.curve || edge.control == zero);
}

// One edge as the policy writes it, carrying the styles and move the carry holds.
EdgeRecord EncodeEdge(EdgePolicy policy, const EdgeInput& edge, const EdgeCarry& carry);

// The same record written at `out`, which has room for kMaxEdgeRecord bytes: a writer that
// gathers its edges puts each straight where it goes. Inline: it runs once per edge.
inline EdgeWritten WriteEdge(EdgePolicy policy, const EdgeInput& edge, const EdgeCarry& carry, uint8_t* out) {
    using namespace edge_encoding;
    // A morph's segments and a glyph outline keep no waiting styles: a zero-length straight edge
    // drops them, and a zero-length curve is written.
    const bool dropsStyles = policy != EdgePolicy::kShapeSymbol;
    const bool morph = policy == EdgePolicy::kMorphShape;
    EdgeWritten written;
    if (IsZeroLength(edge) && !(dropsStyles && edge.curve)) {
        // Not written. In a shape the styles and the move wait for the next edge that is.
        written.stateAfter = dropsStyles ? StyleState::kNone : carry.state;
        return written;
    }

    const bool withStyles = carry.state != StyleState::kNone;
    const bool withMove = carry.state == StyleState::kStylesAndMove;
    const PairForm controlForm = edge.curve ? ChooseForm(edge.control) : PairForm::kAbsent;
    PairForm anchorForm = ChooseForm(edge.anchor);
    PairForm moveForm = withMove ? ChooseForm(carry.move) : PairForm::kAbsent;
    if (withMove && !edge.curve) {
        // A straight edge with a move: once either pair needs 32 bits, the other pair is
        // written plain, never scaled.
        const bool anchorWide = !Below(edge.anchor, kPlain16Limit);
        const bool moveWide = !Below(carry.move, kPlain16Limit);
        if (anchorWide || moveWide) {
            anchorForm = anchorWide ? PairForm::kScaled32 : PairForm::kPlain16;
            moveForm = moveWide ? PairForm::kScaled32 : PairForm::kPlain16;
        }
    }

    const uint8_t command = static_cast<uint8_t>((withStyles ? kEdgeCommandStyles : 0) |
                                                 (static_cast<uint8_t>(anchorForm) << kEdgeAnchorShift) |
                                                 (static_cast<uint8_t>(controlForm) << kEdgeControlShift) |
                                                 (static_cast<uint8_t>(moveForm) << kEdgeMoveShift));
    uint8_t* at = out;
    *at++ = command;
    if (withStyles) {
        at[0] = carry.styles.line;
        at[1] = morph ? carry.styles.fill1 : carry.styles.fill0;
        at[2] = morph ? carry.styles.fill0 : carry.styles.fill1;
        at += 3;
    }
    at += PutPair(at, moveForm, carry.move);
    at += PutPair(at, controlForm, edge.control);
    written.anchorOffset = static_cast<uint8_t>(at - out);
    at += PutPair(at, anchorForm, edge.anchor);
    written.size = static_cast<uint8_t>(at - out);
    written.command = command;
    return written;
}

}  // namespace tarq
