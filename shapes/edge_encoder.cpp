/*
 * Out-of-line edge-record helpers: pair sizes, reading the anchor form back from a command byte,
 * and the lossless-fit test. EncodeEdge writes through the inline WriteEdge into the record's own
 * byte array.
 */
#include "shapes/edge_encoder.h"

namespace tarq {

using namespace edge_encoding;

size_t PairSize(PairForm form) {
    switch (form) {
        case PairForm::kAbsent: return 0;
        case PairForm::kScaled16:
        case PairForm::kPlain16: return 4;
        case PairForm::kScaled32: return 8;
    }
    // Reached only for a value outside the four enumerators.
    return 0;
}

// The anchor form sits in bits 4 and 5 of the command byte. For example, command 0x20 gives (0x20
// >> 4) & 3 = 2, which is kScaled32.
PairForm AnchorForm(uint8_t command) { return static_cast<PairForm>((command >> kEdgeAnchorShift) & 3); }

bool PairFitsForm(PairForm form, EdgePair pair) {
    switch (form) {
        case PairForm::kAbsent: return false;
        case PairForm::kScaled16: return Below(pair, kScaled16Limit);
        case PairForm::kPlain16: return Below(pair, kPlain16Limit);
        case PairForm::kScaled32: {
            // Form 2 stores the value times 128 in 32 bits, so the value must lie in [-2^24,
            // 2^24); 1 << (31 - 7) is 16777216.
            constexpr int64_t kLimit = int64_t{1} << (31 - kEdgeScaleShift);
            auto fits = [](int32_t v) { return v >= -kLimit && v < kLimit; };
            return fits(pair.x) && fits(pair.y);
        }
    }
    return false;
}

size_t PutEdgePair(uint8_t* out, PairForm form, EdgePair pair) { return PutPair(out, form, pair); }

EdgeRecord EncodeEdge(EdgePolicy policy, const EdgeInput& edge, const EdgeCarry& carry) {
    EdgeRecord record;
    // WriteEdge fills the record's bytes and returns the rest, which is assigned through the base
    // class so the bytes stay as written.
    static_cast<EdgeWritten&>(record) = WriteEdge(policy, edge, carry, record.bytes.data());
    return record;
}

}  // namespace tarq
