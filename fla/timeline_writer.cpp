// Turns a timeline table into the layers and frames of its page stream: one layer per depth in
// depth order, masked layers pulled around their mask, a key frame per placement with empty
// spans between them, then the Labels layer and the credit layer where they apply.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/action_records.h"
#include "fla/le_bytes.h"

namespace tarq {
namespace {

constexpr uint16_t kUnselectableDepth = 0xFFFE;
// The first layer of a page is object 4, whatever the counters say.
constexpr uint32_t kFirstLayerIndex = 4;
constexpr int32_t kCreditStatementId = 28;
constexpr size_t kCreditFrameHeadSize = 80;  // offsets 0..79 of a frame with an empty label

// The object index the next new object of the stream receives.
uint32_t NextObjectIndex(const ElementClassRefs& refs) {
    uint32_t index = 7 + refs.F + refs.L;
    for (size_t i = 0; i < kElementClassCount; ++i) {
        const auto c = static_cast<ElementClass>(i);
        if (c == ElementClass::MorphShape || c == ElementClass::MorphSegment || c == ElementClass::MorphCurve) continue;
        if (refs.counts[i] > 0) index += refs.counts[i] + 1;
    }
    if (refs.Count(ElementClass::MorphShape) > 0) {
        index += refs.Count(ElementClass::MorphShape) + refs.Count(ElementClass::MorphSegment) +
                 refs.Count(ElementClass::MorphCurve) + 3;
    }
    return index;
}

bool IsMaskRow(const DepthRow& r) { return r.bIsMask || r.bResolvedMask; }

}  // namespace

TagStatus CConverterDlg::WriteTimeline(TimelineTable& table, int32_t lastRow, uint16_t fontCount, uint16_t frameCount,
                                       ElementClassRefs& refs, uint16_t innerRow, int32_t innerFrame,
                                       std::array<uint16_t, 2>& range) {
    (void)fontCount;  // read by text elements once their tables exist
    FILE* fp = m_fpPage;
    PageRecordWriter& w = m_pageRecords;
    const bool nested = innerFrame >= 0;
    const size_t rowCount = lastRow < 0 ? 0 : std::min(table.rows.size(), static_cast<size_t>(lastRow) + 1);

    // Set-up 1: the range.
    int32_t rangeStart = 0;
    int32_t rangeEnd = frameCount;
    uint16_t innerDepth = 0;
    uint16_t innerLayers = 0;
    if (nested) {
        if (innerRow >= rowCount || static_cast<size_t>(innerFrame) >= table.rows[innerRow].pFrames.size()) {
            return TagStatus::Fail("wrapper symbol: no inner mask row");
        }
        const DepthRow& inner = table.rows[innerRow];
        const FrameRow& b = inner.pFrames[static_cast<size_t>(innerFrame)];
        innerDepth = inner.wDepth;
        innerLayers = b.wMaskLayers;
        rangeStart = b.wFirstFrame;
        rangeEnd = std::min<int32_t>(frameCount, b.wEndFrame);
        for (int32_t k = innerFrame + 1; k <= inner.nLastFrame && static_cast<size_t>(k) < inner.pFrames.size(); ++k) {
            const FrameRow& next = inner.pFrames[static_cast<size_t>(k)];
            if (next.wFirstFrame != rangeEnd || !next.bMove) break;
            // An open end is limited to the frame count.
            rangeEnd = std::min<int32_t>(frameCount, next.wEndFrame);
        }
    }
    range = {static_cast<uint16_t>(rangeStart), static_cast<uint16_t>(rangeEnd)};

    if (rowCount == 0 && !nested) {
        // Set-up 2.
        w.WriteSpanFrameEnd(fp, frameCount);
        w.WriteLayerRecord(fp, "Layer 1", true, false, false, 0, false);
    } else {
        // Set-up 3.
        if (!nested) {
            for (size_t i = 0; i < rowCount; ++i) table.rows[i].bMaskOpened = 0;
        }
        // Rows by depth; every selection walks this order.
        std::vector<size_t> byDepth(rowCount);
        std::iota(byDepth.begin(), byDepth.end(), size_t{0});
        std::stable_sort(byDepth.begin(), byDepth.end(),
                         [&](size_t a, size_t b) { return table.rows[a].wDepth < table.rows[b].wDepth; });
        if (!nested) {
            for (size_t k = 0; k < rowCount; ++k) {
                const DepthRow& mask = table.rows[byDepth[k]];
                if (!mask.bIsMask) continue;
                for (size_t j = k + 1; j < rowCount && table.rows[byDepth[j]].wDepth <= mask.wClipDepth; ++j) {
                    table.rows[byDepth[j]].bMasked = 1;
                }
            }
        }
        auto inScope = [&](const DepthRow& r) {
            if (r.bWritten || r.wDepth >= kUnselectableDepth) return false;
            if (!nested) return true;
            return r.wDepth >= innerDepth && static_cast<uint32_t>(r.wDepth) < static_cast<uint32_t>(innerDepth) + innerLayers;
        };
        // Whether an unwritten masked row lies in (above, upTo].
        auto maskedBetween = [&](int32_t above, int32_t upTo) {
            for (size_t k : byDepth) {
                const DepthRow& r = table.rows[k];
                if (r.wDepth <= above) continue;
                if (r.wDepth > upTo) break;
                if (!r.bWritten && r.bMasked) return true;
            }
            return false;
        };

        bool firstLayer = true;
        int32_t clipBound = 0;
        uint32_t v = 0;
        size_t cursor = 0;
        for (;;) {
            // 1. Select R.
            DepthRow* R = nullptr;
            if (nested && firstLayer) {
                R = &table.rows[innerRow];
            } else {
                while (cursor < rowCount && table.rows[byDepth[cursor]].bWritten) ++cursor;
                for (size_t k = cursor; k < rowCount; ++k) {
                    if (inScope(table.rows[byDepth[k]])) {
                        R = &table.rows[byDepth[k]];
                        break;
                    }
                }
            }
            if (!R) break;
            // 2. The layer's kind.
            bool firstMasked = false, mask = false, masked = false, last = false;
            if (!IsMaskRow(*R)) {
                masked = R->bMasked;
                if (masked) last = !maskedBetween(R->wDepth, clipBound);
            } else if (R->bMaskOpened) {
                mask = true;
                clipBound = R->wClipDepth;
                v = firstLayer ? kFirstLayerIndex : NextObjectIndex(refs);
                last = !maskedBetween(-1, clipBound);
            } else {
                R->bMaskOpened = 1;
                // A mask looks for its masked layers only up to its own clip depth.
                const int32_t limit = nested ? static_cast<int32_t>(R->wDepth) + innerLayers - 1 : R->wClipDepth;
                DepthRow* M = nullptr;
                for (size_t k : byDepth) {
                    DepthRow& r = table.rows[k];
                    if (r.wDepth <= R->wDepth) continue;
                    if (r.wDepth > limit || r.wDepth >= kUnselectableDepth) break;
                    if (r.bWritten) continue;
                    if (nested ? inScope(r) : r.bMasked) {
                        M = &r;
                        break;
                    }
                }
                if (M) {
                    R = M;
                    firstMasked = true;
                } else {
                    mask = true;
                    clipBound = R->wClipDepth;
                    v = firstLayer ? kFirstLayerIndex : NextObjectIndex(refs);
                    last = !maskedBetween(-1, clipBound);
                }
            }
            // 3.
            if (!firstLayer) {
                w.WriteLayerHead(fp);
                ++refs.L;
                ++refs.F;
            }
            firstLayer = false;
            // 4. The rows of this layer.
            std::vector<const FrameRow*> list;
            const int32_t lastFrame = std::min<int32_t>(R->nLastFrame, static_cast<int32_t>(R->pFrames.size()) - 1);
            bool started = !nested;
            for (int32_t k = 0; k <= lastFrame; ++k) {
                const FrameRow& b = R->pFrames[static_cast<size_t>(k)];
                if (!started) {
                    if (b.wFirstFrame < rangeStart) continue;
                    started = true;
                } else if (nested && b.wFirstFrame >= rangeEnd) {
                    continue;
                }
                list.push_back(&b);
            }
            // 5.
            bool wroteFrame = false;
            for (size_t k = 0; k < list.size(); ++k) {
                const FrameRow& b = *list[k];
                if (b.nItemIndex == kMovedToWrapper) continue;
                int32_t gap = 0;
                if (k == 0) {
                    gap = b.wFirstFrame - rangeStart;
                } else if (list[k - 1]->nItemIndex == kMovedToWrapper) {
                    const FrameRow* earlier = nullptr;
                    for (size_t j = k - 1; j-- > 0;) {
                        if (list[j]->nItemIndex != kMovedToWrapper) {
                            earlier = list[j];
                            break;
                        }
                    }
                    gap = earlier ? b.wFirstFrame - earlier->wEndFrame : b.wFirstFrame - rangeStart;
                } else if (list[k - 1]->wEndFrame != kOpenEndFrame) {
                    gap = b.wFirstFrame - list[k - 1]->wEndFrame;
                }
                if (gap > 0) {
                    w.WriteSpanFrame(fp, static_cast<uint16_t>(gap));
                    ++refs.F;
                }
                WriteElementKeyFrame(b, refs, static_cast<uint16_t>(rangeEnd));
                wroteFrame = true;
                bool laterKept = false;
                for (size_t j = k + 1; j < list.size() && !laterKept; ++j) laterKept = list[j]->nItemIndex != kMovedToWrapper;
                if (laterKept) {
                    const uint8_t ref[2] = {0x05, 0x80};
                    std::fwrite(ref, 1, 2, fp);
                    ++refs.F;
                }
            }
            // A layer needs a frame: one span of the whole range.
            if (!wroteFrame) w.WriteSpanFrameEnd(fp, static_cast<uint16_t>(std::max(1, rangeEnd - rangeStart)));
            // 6.
            const bool plain = !firstMasked && !mask && !masked && !last;
            w.WriteLayerRecord(fp, MakeLevelName(R->wDepth), plain, firstMasked, mask, v, last);
            R->bWritten = true;
        }
    }

    if (nested) return {};
    // Labels layer.
    if (!table.labels.empty()) {
        w.WriteLayerHead(fp);
        ++refs.L;
        ++refs.F;
        const size_t labels = table.labels.size();
        for (size_t i = 0; i < labels; ++i) {
            const LabelRow& label = table.labels[i];
            if (i == 0 && label.wFrame != 0) w.WriteSpanFrame(fp, label.wFrame);
            if (i > 0) {
                const int32_t diff = label.wFrame - table.labels[i - 1].wFrame;
                if (diff > 1) w.WriteSpanFrame(fp, static_cast<uint16_t>(diff - 1));
            }
            w.WriteLabelFrame(fp, label.pszName, i + 1 < labels, label.bNamedAnchor != 0);
        }
        w.WriteLayerRecord(fp, "Labels", true, false, false, 0, false);
    }
    // Credit layer.
    if (m_bWriteCreditLayer) {
        w.WriteLayerHead(fp);
        ++refs.L;
        ++refs.F;
        std::string out = BuildFrameRecord(std::string(1, '\0'), 1, false, false).substr(0, kCreditFrameHeadSize);
        for (uint32_t value : {0u, 0x29u, 0u, 0u, static_cast<uint32_t>(kCreditTexts.size())}) AppendLe32(out, value);
        for (std::string_view text : kCreditTexts) {
            ActionRecord record;
            record.head = {kCreditStatementId, 0};
            record.T[0] = std::string(text);
            if (const auto entry = BuildActionEntry(record)) out += *entry;
        }
        out.append(21, '\0');
        out.push_back('\x01');
        out.append(11, '\0');
        std::fwrite(out.data(), 1, out.size(), fp);
        w.WriteLayerRecordAlt(fp, "TARQ", true, false, false, 0, false);
    }
    if (std::ferror(fp)) return TagStatus::Fail(std::string(kCauseWriteError) + " (the timeline)");
    return {};
}

}  // namespace tarq
