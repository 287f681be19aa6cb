// The class tag before every element object of a page stream: the class's declaration the
// first time, its reference word afterwards.
#include <cstdio>

#include "fla/archive.h"
#include "fla/page_records.h"

namespace tarq {
namespace {

// Six fixed indices of the page stream, then the new class's own place.
constexpr uint32_t kFirstElementClassWord = kArchiveClassRefBit + 7;
// A morph shape's first segment and curve are declared inside it, two and four indices on.
constexpr uint32_t kMorphSegmentWordStep = 2;
constexpr uint32_t kMorphCurveWordStep = 4;
constexpr uint32_t kMorphClassDeclarations = 3;

bool IsMorphClass(ElementClass c) {
    return c == ElementClass::MorphShape || c == ElementClass::MorphSegment ||
           c == ElementClass::MorphCurve;
}

}  // namespace

ElementClass ChooseElementClass(const ElementClassFlags& f) {
    if (f.video) return ElementClass::Video;
    if (f.movieClip) return ElementClass::Sprite;
    if (!f.morphShape && !f.morphSegment && !f.morphCurve) {
        if (f.shape) return ElementClass::Shape;
        if (f.button) return ElementClass::Button;
        if (f.editText || f.staticText) return ElementClass::Text;
        return ElementClass::Symbol;
    }
    if (f.morphShape) return ElementClass::MorphShape;
    if (f.morphSegment) return ElementClass::MorphSegment;
    return ElementClass::MorphCurve;
}

uint32_t NewElementClassWord(ElementClass chosen, const ElementClassRefs& refs) {
    if (chosen == ElementClass::MorphSegment) {
        return refs.Word(ElementClass::MorphShape) + kMorphSegmentWordStep;
    }
    if (chosen == ElementClass::MorphCurve) {
        return refs.Word(ElementClass::MorphShape) + kMorphCurveWordStep;
    }
    // Unsigned 32-bit sums: a stream long enough to pass 0x7FFF objects gets the long form.
    uint32_t word = kFirstElementClassWord + refs.framesAfterFirst + refs.layersAfterFirst;
    for (size_t i = 0; i < kElementClassCount; ++i) {
        const auto c = static_cast<ElementClass>(i);
        if (c == chosen || IsMorphClass(c)) continue;
        if (refs.counts[i] > 0) word += refs.counts[i] + 1;
    }
    if (chosen != ElementClass::MorphShape && refs.Count(ElementClass::MorphShape) > 0) {
        word += refs.Count(ElementClass::MorphShape) + refs.Count(ElementClass::MorphSegment) +
                refs.Count(ElementClass::MorphCurve) + kMorphClassDeclarations;
    }
    return word;
}

void PageRecordWriter::WriteClassTag(FILE* fp, const ElementClassFlags& flags, ElementClassRefs& refs) {
    const ElementClass chosen = ChooseElementClass(flags);
    std::string out;
    if (refs.Count(chosen) == 0) {
        out = ArchiveClassDecl(kElementClassNames[static_cast<size_t>(chosen)]);
        refs.Word(chosen) = NewElementClassWord(chosen, refs);
    } else {
        out = ArchiveClassRef(refs.Word(chosen) - kArchiveClassRefBit);
    }
    std::fwrite(out.data(), 1, out.size(), fp);
    ++refs.Count(chosen);
}

}  // namespace tarq
