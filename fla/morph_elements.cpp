// A placed morph shape as a shape tween: a key frame with the start drawing and the morph
// object (segments of paired curves, paired styles), then a key frame with the end drawing.
// Morph placements that follow one another on a layer are chained in one key frame.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/archive.h"
#include "fla/le_bytes.h"

namespace tarq {
namespace {

constexpr uint32_t kMorphKeyHeadWord = 0x101;
constexpr uint32_t kMorphKeyHeadFrameWord = 0x80;
constexpr uint16_t kMorphKeyHeadShapeWord = 0x280;
constexpr uint8_t kMorphKeyHeadEnd = 5;
constexpr uint32_t kGradientLead = 0xFF000000;
constexpr uint32_t kBitmapLead = 0xFF0000FF;
constexpr size_t kBlockEdgeTail = 10;
constexpr size_t kFrameHeadFrom = 7;   // offsets 7..50 of a frame record follow the edges
constexpr size_t kFrameHeadTo = 50;
constexpr size_t kFrameSpanFrom = 55;  // then the duration word and offsets 55..79
constexpr size_t kFrameSpanTo = 79;
constexpr uint8_t kBlockDurationEnd = 2;
constexpr size_t kBlockTail = 32;
constexpr size_t kSegmentLead = 16;
constexpr size_t kObjectWords = 4;
constexpr size_t kEmptyObjectTail = 14;
constexpr int32_t kMaxDuration = 0xFFFF;

bool IsGradient(uint8_t type) { return type == 0x10 || type == 0x12 || type == 0x13; }

// The frame record pieces the blocks repeat, from the one record builder.
const std::string& FrameRecord() {
    static const std::string record = BuildFrameRecord(std::string(1, '\0'), 1, false, false);
    return record;
}

void AppendMatrix(std::string& out, const std::array<int32_t, 6>& m) {
    // ReadMatrix order in, instance order out.
    for (int i : {0, 2, 3, 1, 4, 5}) AppendLe32(out, static_cast<uint32_t>(m[static_cast<size_t>(i)]));
}

void AppendFill(std::string& out, const MorphFillStyle& fill, bool end) {
    if (fill.byType == 0) {
        AppendLe32(out, end ? fill.dwEndColour : fill.dwStartColour);
        AppendLe16(out, 0);
        return;
    }
    const bool gradient = IsGradient(fill.byType);
    AppendLe32(out, gradient ? kGradientLead : kBitmapLead);
    AppendLe8(out, fill.byType);
    AppendLe8(out, 0);
    AppendMatrix(out, end ? fill.anEndMatrix : fill.anStartMatrix);
    if (!gradient) {
        AppendLe16(out, fill.wBitmapId);
        return;
    }
    // The entries the style really holds; the count byte says as many.
    const size_t entries = std::min<size_t>(fill.byGradientCount, fill.pGradient.size());
    AppendLe8(out, static_cast<uint8_t>(entries));
    for (size_t i = 0; i < entries; ++i) {
        const MorphGradientEntry& g = fill.pGradient[i];
        AppendLe8(out, end ? g.byEndRatio : g.byStartRatio);
        AppendLe32(out, end ? g.dwEndColour : g.dwStartColour);
    }
}

void AppendLine(std::string& out, const MorphLineStyle& line, bool end) {
    AppendLe32(out, end ? line.dwEndColour : line.dwStartColour);
    AppendLe16(out, end ? line.wEndWidth : line.wStartWidth);
    AppendLe32(out, 0);
}

size_t FillCount(const MorphEntry& m) { return std::min<size_t>({m.wFillStyleCount, m.pFillStyles.size(), 0x7FFF}); }
size_t LineCount(const MorphEntry& m) { return std::min<size_t>({m.wLineStyleCount, m.pLineStyles.size(), 0x7FFF}); }

// The drawing of a key frame, start or end, and the rest of its frame record.
void AppendShapeBlock(std::string& out, const MorphEntry& m, bool end, int32_t duration) {
    AppendLe16(out, end ? m.wEndEdgeCount : m.wStartEdgeCount);
    AppendLe16(out, 0);
    const size_t fills = FillCount(m), lines = LineCount(m);
    AppendLe16(out, static_cast<uint16_t>(fills));
    for (size_t i = 0; i < fills; ++i) AppendFill(out, m.pFillStyles[i], end);
    AppendLe16(out, static_cast<uint16_t>(lines));
    for (size_t i = 0; i < lines; ++i) AppendLine(out, m.pLineStyles[i], end);
    const std::vector<uint8_t>& edges = end ? m.pEndEdgeData : m.pStartEdgeData;
    const size_t size = std::min<size_t>(end ? m.wEndEdgeDataSize : m.wStartEdgeDataSize, edges.size());
    out.append(reinterpret_cast<const char*>(edges.data()), size);
    out.append(kBlockEdgeTail, '\0');
    const std::string& record = FrameRecord();
    out.append(record, kFrameHeadFrom, kFrameHeadTo - kFrameHeadFrom + 1);
    AppendLe8(out, kFrameDurationTag);
    AppendLe16(out, static_cast<uint16_t>(std::clamp(duration, 1, kMaxDuration)));
    AppendLe8(out, kBlockDurationEnd);
    out.append(record, kFrameSpanFrom, kFrameSpanTo - kFrameSpanFrom + 1);
    out.append(kBlockTail, '\0');
}

void AppendKeyHead(std::string& out, const FrameRow& row) {
    AppendLe32(out, kMorphKeyHeadWord);
    out.append(3, '\0');
    AppendLe32(out, kMorphKeyHeadFrameWord);
    AppendLe16(out, kMorphKeyHeadShapeWord);
    AppendMatrix(out, row.aMatrix);
    AppendLe8(out, kMorphKeyHeadEnd);
}

void AppendObjectWords(std::string& out) {
    out.append("\x02\x00\x00", 3);
    for (size_t i = 0; i < kObjectWords; ++i) {
        AppendLe32(out, 1);
        out.append(8, '\0');
    }
}

// The end of a key frame that holds a morph object or none.
void AppendKeyTail(std::string& out) {
    out.append(2 + 5, '\0');
    AppendLe32(out, 1);
    out.append(8, '\0');
}

// The bytes of a run of morph key frames, gathered in memory; the class tags among them go to
// the page as they come, each after the bytes before it.
class MorphKeyFrameBytes {
public:
    MorphKeyFrameBytes(PageRecordWriter& writer, ElementClassRefs& classRefs) : page(writer), refs(classRefs) {}

    std::string out;

    void ClassTag(const ElementClassFlags& flags) {
        std::fwrite(out.data(), 1, out.size(), page.Page());
        out.clear();
        page.WriteClassTag(page.Page(), flags, refs);
    }
    void ClassRef(ElementClass c) {
        out += ArchiveClassRef(refs.Word(c) - kArchiveClassRefBit);
        ++refs.Count(c);
    }
    // The morph object: its segment pairs with their curves, its fills and lines.
    void WriteObject(const MorphEntry& m);
    // 05 80, then the next key frame's opening with its drawing's head.
    void NextKeyFrame(const FrameRow& row) {
        out.append("\x05\x80\x01\x00", 4);
        ++refs.framesAfterFirst;
        ClassRef(ElementClass::Shape);
        AppendKeyHead(out, row);
    }

private:
    PageRecordWriter& page;
    ElementClassRefs& refs;
};

void MorphKeyFrameBytes::WriteObject(const MorphEntry& m) {
    ElementClassFlags shape;
    shape.morphShape = true;
    ClassTag(shape);
    AppendObjectWords(out);
    out.append(6, '\0');
    // Segment i of the start shape pairs with segment i + the start count.
    const size_t pairs = m.wStartSegmentCount <= m.pSegments.size()
                             ? std::min<size_t>(m.wStartSegmentCount, m.pSegments.size() - m.wStartSegmentCount)
                             : 0;
    AppendLe16(out, static_cast<uint16_t>(pairs));
    for (size_t i = 0; i < pairs; ++i) {
        const MorphSegmentRecord& s = m.pSegments[i];
        const MorphSegmentRecord& e = m.pSegments[i + m.wStartSegmentCount];
        ElementClassFlags segment;
        segment.morphSegment = true;
        ClassTag(segment);
        out.append(kSegmentLead, '\0');
        for (int32_t v : {s.nStartX, s.nStartY, e.nStartX, e.nStartY}) AppendLe32(out, static_cast<uint32_t>(v));
        const size_t curves = std::min({static_cast<size_t>(s.wCurveCount), s.pCurves.size(), e.pCurves.size()});
        AppendLe16(out, static_cast<uint16_t>(curves));
        if (curves == 0) continue;
        ElementClassFlags curve;
        curve.morphCurve = true;
        ClassTag(curve);
        for (size_t j = 0; j < curves; ++j) {
            if (j > 0) ClassRef(ElementClass::MorphCurve);
            const MorphCurveRecord& p = s.pCurves[j];
            const MorphCurveRecord& q = e.pCurves[j];
            for (int32_t v : {p.nControlX, p.nControlY, p.nAnchorX, p.nAnchorY, q.nControlX, q.nControlY, q.nAnchorX,
                              q.nAnchorY, p.nFifth}) {
                AppendLe32(out, static_cast<uint32_t>(v));
            }
        }
    }
    AppendLe16(out, 0);
    const size_t fills = FillCount(m), lines = LineCount(m);
    AppendLe16(out, static_cast<uint16_t>(2 * fills));
    for (size_t i = 0; i < fills; ++i) {
        AppendFill(out, m.pFillStyles[i], false);
        AppendFill(out, m.pFillStyles[i], true);
    }
    AppendLe16(out, static_cast<uint16_t>(2 * lines));
    for (size_t i = 0; i < lines; ++i) {
        AppendLine(out, m.pLineStyles[i], false);
        AppendLine(out, m.pLineStyles[i], true);
    }
    AppendKeyTail(out);
}

}  // namespace

size_t CConverterDlg::WriteMorphKeyFrames(PageRecordWriter& page, const std::vector<const FrameRow*>& rows, size_t b,
                                          ElementClassRefs& refs, uint16_t rangeEnd) {
    MorphKeyFrameBytes bytes(page, refs);
    std::string& out = bytes.out;
    auto morphOf = [&](const FrameRow& row) -> const MorphEntry& { return m_pMorphs[static_cast<size_t>(row.nItemIndex)]; };
    auto isMorphRow = [&](const FrameRow& row) { return row.nItemIndex != kMovedToWrapper && WrittenKind(row) == kPlacedMorph; };
    auto isMoveOf = [&](const FrameRow& row, const FrameRow& first) {
        return row.bMove && row.wUseCount == 0 && row.byKind == kPlacedMorph && row.nItemIndex == first.nItemIndex;
    };

    out.append("\x01\x00", 2);
    ElementClassFlags shape;
    shape.shape = true;
    bytes.ClassTag(shape);
    const FrameRow* first = rows[b];
    size_t at = b;
    int32_t p = first->wFirstFrame;
    AppendKeyHead(out, *first);
    for (;;) {
        const MorphEntry& m = morphOf(*first);
        // A run that begins with a move (the rest of a tween a wrapper cut) counts its moves.
        int32_t count = first->wUseCount;
        if (count == 0) {
            count = 1;
            for (size_t j = at + 1; j < rows.size() && isMoveOf(*rows[j], *first); ++j) ++count;
        }
        // The tween's rows: the placement and its moves, never past the list or another row.
        size_t last = at;
        for (int32_t j = 1; j < count && last + 1 < rows.size() && isMoveOf(*rows[last + 1], *first); ++j) ++last;
        const int32_t e = rows[last]->wEndFrame != kOpenEndFrame ? std::min<int32_t>(rows[last]->wEndFrame, rangeEnd)
                                                                 : rangeEnd;
        const FrameRow* next = last + 1 < rows.size() ? rows[last + 1] : nullptr;
        // A morph placed right where this tween ends goes on in the same key frame.
        const bool chained = next && isMorphRow(*next) && next->wUseCount > 0 && next->wFirstFrame == e && e == p + count;
        // The frames the tween's rows show; its key frames take exactly these.
        const int32_t shown = e - p;
        if (!chained && shown <= 1) {
            // Shown for one frame: one key frame with the start drawing and no tween.
            AppendShapeBlock(out, m, false, 1);
            AppendLe16(out, 0);
            AppendKeyTail(out);
            at = last;
            break;
        }
        // Rows taken into a wrapper: the tween keeps a last key frame of its own before them,
        // where it has a frame for it.
        const bool wrapperAfter =
            !chained && next && next->nItemIndex == kMovedToWrapper && rows.size() - last >= 3 && shown >= 3;
        const int32_t less = wrapperAfter ? 1 : 0;

        // Without a chain, the start key frame leaves at least one frame to the end key frame.
        const int32_t startDuration = chained ? count : std::clamp(count, 1, shown - 1 - less);
        AppendShapeBlock(out, m, false, startDuration);
        p += startDuration;
        bytes.WriteObject(m);
        bytes.NextKeyFrame(*first);
        at = last;
        if (chained) {
            ++at;
            first = rows[at];
            continue;
        }

        AppendShapeBlock(out, m, true, e - p - less);
        if (wrapperAfter) {
            bytes.WriteObject(m);
            bytes.NextKeyFrame(*first);
            AppendShapeBlock(out, m, true, 1);
            ElementClassFlags empty;
            empty.morphShape = true;
            bytes.ClassTag(empty);
            AppendObjectWords(out);
            out.append(kEmptyObjectTail, '\0');
            ++at;  // the wrapper's row ends the tween
        } else {
            AppendLe16(out, 0);
        }
        AppendKeyTail(out);
        break;
    }
    std::fwrite(out.data(), 1, out.size(), page.Page());
    return at - b + 1;
}

}  // namespace tarq
