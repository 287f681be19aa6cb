// Reads one SWF shape record's type bit and, for an edge, the edge record into doubled units, as
// shapes and glyphs both store them.
#pragma once

#include "shapes/edge_encoder.h"
#include "swf/bit_reader.h"

namespace tarq {

namespace edge_reading {

inline constexpr unsigned kNumBitsBias = 2;

// Doubled in 64 bits, kept to the 32 bits of the document's fields.
inline int32_t Doubled(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v * 2))); }

inline void SetStraight(EdgeInput& edge, int64_t dx, int64_t dy) {
    edge.curve = false;
    edge.control = EdgePair{};
    edge.anchor = EdgePair{Doubled(dx), Doubled(dy)};
}

inline void SetCurve(EdgeInput& edge, int64_t cx, int64_t cy, int64_t ax, int64_t ay) {
    edge.curve = true;
    edge.control = EdgePair{Doubled(cx), Doubled(cy)};
    edge.anchor = EdgePair{Doubled(cx + ax), Doubled(cy + ay)};
}

// The record after its type bit, field by field: where no window can be had.
EdgeInput ReadFieldByField(ClearingBitReader& reader);
// A curve's four fields of `bits` bits, after its head.
EdgeInput ReadCurveFields(ClearingBitReader& reader, unsigned bits);

}  // namespace edge_reading

// Reads a shape record's type bit and, when it is an edge, its straight flag, bit count and
// deltas into `edge`: true for an edge; false for a style-change record (or a cut one), whose
// flags come next. A cut edge leaves the reader overrun; the caller checks that before using
// the result. Inline, and from one load of the bits: it runs once per edge of every shape.
inline bool ReadEdgeOrStyleChange(ClearingBitReader& reader, EdgeInput& edge) {
    using namespace edge_reading;
    ClearingBitReader::Window window(reader);
    if (!window.Loaded()) {
        if (!reader.ReadFlag()) return false;
        edge = ReadFieldByField(reader);
        return true;
    }
    // From the highest bit: the type, the straight flag, the bit count, then for a straight
    // edge the general-line flag and, for an edge along an axis, the vertical flag.
    const uint64_t ahead = window.Ahead();
    if ((ahead >> 63) == 0) {
        window.Take(1, 1);
        window.Commit();
        return false;
    }
    const unsigned bits = static_cast<unsigned>((ahead >> 58) & 15) + kNumBitsBias;
    const unsigned shift = 64 - bits;
    // A field of `bits` bits, `at` bits into the record.
    auto field = [&](unsigned at) { return static_cast<int64_t>(ahead << at) >> shift; };
    if (ahead & (uint64_t{1} << 62)) {
        // At most 41 bits, which always fit.
        if (ahead & (uint64_t{1} << 57)) {
            SetStraight(edge, field(7), field(7 + bits));
            window.Take(7 + 2 * bits, uint64_t{0b1100011} << (2 * bits) | uint64_t{1} << bits | 1);
        } else {
            const int64_t delta = field(8);
            if (ahead & (uint64_t{1} << 56)) {
                SetStraight(edge, 0, delta);
            } else {
                SetStraight(edge, delta, 0);
            }
            window.Take(8 + bits, uint64_t{0b11000111} << bits | 1);
        }
    } else if (6 + 4 * bits <= window.Room()) {
        SetCurve(edge, field(6), field(6 + bits), field(6 + 2 * bits), field(6 + 3 * bits));
        window.Take(6 + 4 * bits, uint64_t{0b110001} << (4 * bits) | uint64_t{1} << (3 * bits) |
                                      uint64_t{1} << (2 * bits) | uint64_t{1} << bits | 1);
    } else {
        // A curve too wide for what the window holds: its fields are read after it.
        window.Take(6, 0b110001);
        window.Commit();
        edge = ReadCurveFields(reader, bits);
        return true;
    }
    window.Commit();
    return true;
}

}  // namespace tarq
