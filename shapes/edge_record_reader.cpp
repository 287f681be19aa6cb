#include "shapes/edge_record_reader.h"

namespace tarq {
namespace {

constexpr unsigned kEdgeNumBitsBias = 2;

// Doubled in 64 bits, kept to the 32 bits of the document's fields.
int32_t Doubled(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v * 2))); }

}  // namespace

EdgeInput ReadEdgeRecord(ClearingBitReader& reader) {
    const bool straight = reader.ReadFlag();
    const unsigned bits = reader.ReadUnsigned(4) + kEdgeNumBitsBias;
    EdgeInput edge;
    if (straight) {
        int32_t dx = 0, dy = 0;
        if (reader.ReadFlag()) {
            dx = reader.ReadSigned(bits);
            dy = reader.ReadSigned(bits);
        } else if (reader.ReadFlag()) {
            dy = reader.ReadSigned(bits);
        } else {
            dx = reader.ReadSigned(bits);
        }
        edge.anchor = EdgePair{Doubled(dx), Doubled(dy)};
    } else {
        const int64_t cx = reader.ReadSigned(bits);
        const int64_t cy = reader.ReadSigned(bits);
        const int64_t ax = reader.ReadSigned(bits);
        const int64_t ay = reader.ReadSigned(bits);
        edge.curve = true;
        edge.control = EdgePair{Doubled(cx), Doubled(cy)};
        edge.anchor = EdgePair{Doubled(cx + ax), Doubled(cy + ay)};
    }
    return edge;
}

}  // namespace tarq
