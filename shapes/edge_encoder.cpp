#include "shapes/edge_encoder.h"

namespace tarq {
namespace {

int64_t Magnitude(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v); }

bool Below(EdgePair pair, int64_t limit) { return Magnitude(pair.x) < limit && Magnitude(pair.y) < limit; }

void PutLe16At(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v & 0xFF);
    out[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void PutLe32At(uint8_t* out, uint32_t v) {
    PutLe16At(out, v & 0xFFFF);
    PutLe16At(out + 2, v >> 16);
}

// The ×128 in 64 bits, kept to the field's low bits, so a hostile value cannot overflow.
uint32_t Scaled(int32_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v) * 128)); }

class RecordBuilder {
public:
    void Byte(uint8_t b) { record_.bytes[record_.size++] = b; }
    void Pair(PairForm form, EdgePair pair) { record_.size += PutEdgePair(&record_.bytes[record_.size], form, pair); }
    size_t Size() const { return record_.size; }
    EdgeRecord& Record() { return record_; }

private:
    EdgeRecord record_;
};

}  // namespace

PairForm ChooseForm(EdgePair pair) {
    if (Below(pair, kScaled16Limit)) return PairForm::kScaled16;
    if (Below(pair, kPlain16Limit)) return PairForm::kPlain16;
    return PairForm::kScaled32;
}

size_t PairSize(PairForm form) {
    switch (form) {
        case PairForm::kAbsent: return 0;
        case PairForm::kScaled16:
        case PairForm::kPlain16: return 4;
        case PairForm::kScaled32: return 8;
    }
    return 0;
}

PairForm AnchorForm(uint8_t command) { return static_cast<PairForm>((command >> kEdgeAnchorShift) & 3); }

bool PairFitsForm(PairForm form, EdgePair pair) {
    switch (form) {
        case PairForm::kAbsent: return false;
        case PairForm::kScaled16: return Below(pair, kScaled16Limit);
        case PairForm::kPlain16: return Below(pair, kPlain16Limit);
        case PairForm::kScaled32: {
            constexpr int64_t kLimit = int64_t{1} << (31 - kEdgeScaleShift);
            auto fits = [](int32_t v) { return v >= -kLimit && v < kLimit; };
            return fits(pair.x) && fits(pair.y);
        }
    }
    return false;
}

size_t PutEdgePair(uint8_t* out, PairForm form, EdgePair pair) {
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

bool IsZeroLength(const EdgeInput& edge) {
    const EdgePair zero;
    return edge.anchor == zero && (!edge.curve || edge.control == zero);
}

EdgeRecord EncodeEdge(EdgePolicy policy, const EdgeInput& edge, const EdgeCarry& carry) {
    // A morph's segments and a glyph outline keep no waiting styles: a zero-length straight edge
    // drops them, and a zero-length curve is written.
    const bool dropsStyles = policy != EdgePolicy::kShapeSymbol;
    const bool morph = policy == EdgePolicy::kMorphShape;
    if (IsZeroLength(edge) && !(dropsStyles && edge.curve)) {
        // Not written. In a shape the styles and the move wait for the next edge that is.
        EdgeRecord skipped;
        skipped.stateAfter = dropsStyles ? StyleState::kNone : carry.state;
        return skipped;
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
    RecordBuilder out;
    out.Byte(command);
    if (withStyles) {
        out.Byte(carry.styles.line);
        out.Byte(morph ? carry.styles.fill1 : carry.styles.fill0);
        out.Byte(morph ? carry.styles.fill0 : carry.styles.fill1);
    }
    out.Pair(moveForm, carry.move);
    out.Pair(controlForm, edge.control);
    const size_t anchorOffset = out.Size();
    out.Pair(anchorForm, edge.anchor);

    EdgeRecord record = out.Record();
    record.command = command;
    record.anchorOffset = anchorOffset;
    record.stateAfter = StyleState::kNone;
    return record;
}

}  // namespace tarq
