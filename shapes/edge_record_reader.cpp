/*
 * Slow paths of the edge reader. One reads a record field by field when no bit window could be
 * loaded. The other reads a curve's four fields after its head when they do not fit the window.
 */
#include "shapes/edge_record_reader.h"

namespace tarq::edge_reading {

EdgeInput ReadFieldByField(ClearingBitReader& reader) {
    const bool straight = reader.ReadFlag();
    // The 4-bit count plus 2 gives field widths from 2 to 17 bits.
    const unsigned bits = reader.ReadUnsigned(4) + kNumBitsBias;
    if (!straight) return ReadCurveFields(reader, bits);
    EdgeInput edge;
    // A set general-line flag means both deltas follow. Otherwise the vertical flag picks the
    // single axis that has a delta.
    if (reader.ReadFlag()) {
        const int32_t dx = reader.ReadSigned(bits);
        SetStraight(edge, dx, reader.ReadSigned(bits));
    } else if (reader.ReadFlag()) {
        SetStraight(edge, 0, reader.ReadSigned(bits));
    } else {
        SetStraight(edge, reader.ReadSigned(bits), 0);
    }
    return edge;
}

EdgeInput ReadCurveFields(ClearingBitReader& reader, unsigned bits) {
    const int64_t cx = reader.ReadSigned(bits);
    const int64_t cy = reader.ReadSigned(bits);
    // The anchor deltas are relative to the control point; SetCurve adds them to it.
    const int64_t ax = reader.ReadSigned(bits);
    EdgeInput edge;
    SetCurve(edge, cx, cy, ax, reader.ReadSigned(bits));
    return edge;
}

}  // namespace tarq::edge_reading
