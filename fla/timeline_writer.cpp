// Turns a timeline table into the layers and frames of its page stream: one layer per depth in
// depth order, masked layers pulled around their mask, a key frame per placement with empty
// spans between them; the Labels layer and the credit layer follow (fla/label_and_credit_layers.cpp).
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/ConverterDlg.h"
#include "fla/action_records.h"
#include "fla/le_bytes.h"

namespace tarq {
namespace {

// The first layer of a page is object 4, whatever the counters say.
constexpr uint32_t kFirstLayerIndex = 4;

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

// The frames a wrapper covers: from its mask placement through the moves that follow it
// without a gap, limited to the frame count. A move that gives the mask another reach begins a
// wrapper of its own, whose group holds the depths of that reach.
std::array<int32_t, 2> WrapperRange(const DepthRow& inner, int32_t innerFrame, uint16_t frameCount) {
    const FrameRow& b = inner.pFrames[static_cast<size_t>(innerFrame)];
    int32_t rangeEnd = std::min<int32_t>(frameCount, b.wEndFrame);
    for (int32_t k = innerFrame + 1; k <= inner.nLastFrame && static_cast<size_t>(k) < inner.pFrames.size(); ++k) {
        const FrameRow& next = inner.pFrames[static_cast<size_t>(k)];
        if (next.wFirstFrame != rangeEnd || !next.bMove) break;
        if (next.wMaskLayers != 0 && next.wMaskLayers != b.wMaskLayers) break;
        // An open end is limited to the frame count.
        rangeEnd = std::min<int32_t>(frameCount, next.wEndFrame);
    }
    return {b.wFirstFrame, rangeEnd};
}

// Cuts every placement of the row that shows across `frame` into one before and one from it,
// with the same values; the later piece is a move.
void CutRowAt(DepthRow& row, int32_t frame) {
    for (int32_t k = 0; k <= row.nLastFrame && static_cast<size_t>(k) < row.pFrames.size(); ++k) {
        FrameRow& f = row.pFrames[static_cast<size_t>(k)];
        const int32_t end = f.wEndFrame == kOpenEndFrame ? INT32_MAX : f.wEndFrame;
        if (f.wFirstFrame >= frame || end <= frame) continue;
        FrameRow later = f;
        later.wFirstFrame = static_cast<uint16_t>(frame);
        later.bMove = 1;
        row.pFrames[static_cast<size_t>(k)].wEndFrame = static_cast<uint16_t>(frame);
        row.pFrames.insert(row.pFrames.begin() + k + 1, std::move(later));
        ++row.nLastFrame;
        ++k;
    }
}

// A wrapper page that is not stored: closed and deleted, and the cause handed back.
TagStatus AbandonWrapperPage(std::FILE*& page, std::string cause) {
    if (page) std::fclose(page);
    page = nullptr;
    return TagStatus::Fail(std::move(cause));
}

}  // namespace

TagStatus CConverterDlg::MakeWrapperSymbols(TimelineTable& table, int32_t lastRow, uint16_t fontCount,
                                            uint16_t frameCount, const WrapperGroup& group,
                                            std::span<const size_t> byDepth) {
    // The rows strictly between the mask and the end of its group, taken in table order.
    auto first = std::upper_bound(byDepth.begin(), byDepth.end(), group.maskDepth,
                                  [&](uint32_t depth, size_t row) { return depth < table.rows[row].wDepth; });
    std::vector<size_t> rows;
    for (auto it = first; it != byDepth.end() && table.rows[*it].wDepth < group.groupEnd; ++it) {
        const DepthRow& r = table.rows[*it];
        if (!r.bWritten && r.bResolvedMask && (r.bMasked || group.nested)) rows.push_back(*it);
    }
    std::sort(rows.begin(), rows.end());
    // Inside a wrapper only the mask placements that begin in its frames are its own.
    auto ownPlacement = [&](const FrameRow& b) {
        return !group.nested || (b.wFirstFrame >= group.rangeStart && b.wFirstFrame < group.rangeEnd);
    };
    for (size_t n : rows) {
        DepthRow& N = table.rows[n];
        if (N.bWritten) continue;  // taken whole into an earlier wrapper
        bool made = false;
        for (int32_t k = 0; k <= N.nLastFrame && static_cast<size_t>(k) < N.pFrames.size(); ++k) {
            const FrameRow& b = N.pFrames[static_cast<size_t>(k)];
            if (b.wMaskLayers == 0 || b.nItemIndex == kMovedToWrapper || !ownPlacement(b)) continue;
            if (TagStatus s = MakeWrapperSymbol(table, lastRow, fontCount, frameCount, n, k); !s) return s;
            made = true;
        }
        // Only once every mask placement of the row has its wrapper: a later one is still a
        // mask when its own wrapper is written.
        bool maskLeft = false;
        for (int32_t k = 0; k <= N.nLastFrame && static_cast<size_t>(k) < N.pFrames.size() && !maskLeft; ++k) {
            const FrameRow& b = N.pFrames[static_cast<size_t>(k)];
            maskLeft = b.wMaskLayers != 0 && b.nItemIndex != kMovedToWrapper;
        }
        if (made && !maskLeft) N.bResolvedMask = 0;
    }
    return {};
}

TagStatus CConverterDlg::MakeWrapperSymbol(TimelineTable& table, int32_t lastRow, uint16_t fontCount,
                                           uint16_t frameCount, size_t innerRow, int32_t innerFrame) {
    PageRecordWriter& w = m_pageRecords;
    DepthRow& N = table.rows[innerRow];
    const std::optional<uint16_t> id = TakeInnerId();
    if (!id) {
        return TagStatus::Fail("no id is left for the wrapper symbol of the nested mask at depth " +
                               std::to_string(N.wDepth) + " (every id from 0x9999 to 0xFFFF is in use)");
    }

    // The outer page is set aside while the wrapper is written and goes on at its end after.
    // It stays open rather than being closed and reopened by name, so a page that lives in
    // memory keeps its bytes.
    const uint8_t mainPageActive = w.g_bMainPageActive;
    const uint8_t creditLayer = m_bWriteCreditLayer;
    const uint8_t omitNextLead = w.g_bOmitNextLeadByte;
    std::FILE* const outer = m_fpPage;
    // Every way out hands the outer page back to its owner, who closes it.
    auto restoreOuter = [&] {
        m_fpPage = outer;
        if (mainPageActive) {
            w.g_bMainPageActive = 1;
            m_fpMainPage = outer;
        }
        m_bWriteCreditLayer = creditLayer;
    };
    m_bWriteCreditLayer = 0;
    const bool outerWritten = outer != nullptr && std::fflush(outer) == 0 && !std::ferror(outer);
    m_fpPage = nullptr;
    if (mainPageActive) {
        w.g_bMainPageActive = 0;
        m_fpMainPage = nullptr;
    }
    if (!outerWritten) {
        restoreOuter();
        return TagStatus::Fail(std::string(kCauseWriteError) + " (the page before the wrapper symbol of depth " +
                               std::to_string(N.wDepth) + ")");
    }

    // The wrapper's own page opens in the work folder. Its name goes at once: a wrapper
    // nested in this one opens a page of the same name while this one is still being written.
    const std::string innerPath = WorkPath(kWrapperPageStream);
    std::FILE* inner = std::fopen(innerPath.c_str(), "wb+");
    if (!inner) {
        restoreOuter();
        return TagStatus::Fail(std::string(kCauseWriteError) + " (cannot create " + innerPath + ")");
    }
    ::unlink(innerPath.c_str());
    m_fpPage = inner;
    w.WriteTimelinePageOpening(inner);

    // The placements of the group that show across the range's start or end are cut there,
    // so the parts outside stay on the outer layers.
    if (static_cast<size_t>(innerFrame) < N.pFrames.size()) {
        const size_t rowCount = lastRow < 0 ? 0 : std::min(table.rows.size(), static_cast<size_t>(lastRow) + 1);
        const std::array<int32_t, 2> cut = WrapperRange(N, innerFrame, frameCount);
        const uint32_t groupEnd = static_cast<uint32_t>(N.wDepth) + N.pFrames[static_cast<size_t>(innerFrame)].wMaskLayers;
        for (size_t i = 0; i < rowCount; ++i) {
            DepthRow& row = table.rows[i];
            if (i == innerRow || row.bWritten || row.wDepth < N.wDepth || row.wDepth >= groupEnd) continue;
            CutRowAt(row, cut[0]);
            if (cut[1] < frameCount) CutRowAt(row, cut[1]);
        }
    }
    ElementClassRefs refs;
    std::array<uint16_t, 2> range{0, 0};
    std::vector<bool> writtenBefore(table.rows.size());
    for (size_t i = 0; i < table.rows.size(); ++i) writtenBefore[i] = table.rows[i].bWritten;
    const TagStatus nested = WriteTimeline(table, lastRow, fontCount, frameCount, refs, static_cast<uint16_t>(innerRow),
                                           innerFrame, range);
    m_fpPage = nullptr;
    m_bWriteCreditLayer = creditLayer;
    if (!nested) {
        restoreOuter();
        return AbandonWrapperPage(inner, nested.cause);
    }

    // Rows the wrapper took: their frames in its range are moved into it; a row keeps its
    // layer outside when something of it is left.
    for (size_t i = 0; i < table.rows.size(); ++i) {
        DepthRow& row = table.rows[i];
        if (writtenBefore[i] || !row.bWritten) continue;
        row.bMaskOpened = 0;
        bool keeps = false;
        for (int32_t k = 0; k <= row.nLastFrame && static_cast<size_t>(k) < row.pFrames.size(); ++k) {
            FrameRow& f = row.pFrames[static_cast<size_t>(k)];
            if (f.wEndFrame > range[0] && f.wFirstFrame < range[1]) f.nItemIndex = kMovedToWrapper;
            keeps = keeps || f.nItemIndex != kMovedToWrapper;
        }
        if (i == innerRow || keeps) row.bWritten = false;
    }

    // The wrapper takes the pending slot, once the wrappers nested in it have taken theirs;
    // the id waiting there moves up one.
    const uint32_t slot = TakeItemRowBeforePending(*id);

    // The mask placement becomes the wrapper's instance. Its clip actions and component
    // parameters stay with the inner mask, where they were written.
    FrameRow& b = N.pFrames[static_cast<size_t>(innerFrame)];
    b.wMaskLayers = 0;
    b.aColorTransform = kIdentityColorTransform;
    b.aMatrix = kIdentityMatrix;
    b.wCharacterId = *id;
    b.byKind = kPlacedMovieClip;
    b.nItemIndex = static_cast<int32_t>(slot);
    b.wEndFrame = range[1];
    b.pClipActions.clear();
    b.pComponentParams.clear();

    // The wrapper's page ends and is stored as the next symbol stream.
    w.WritePageTail(inner, 3);
    const StoreResult stored = m_storage.StoreStream(StreamKind::Symbol, inner);
    if (!stored.status) {
        restoreOuter();
        return AbandonWrapperPage(inner, std::string(kCauseWriteError) + " (the wrapper symbol of depth " +
                                             std::to_string(N.wDepth) + ": " + stored.status.reason + ")");
    }
    // The wrapper is a movie clip of the library; its page file goes.
    AddLibraryItem(slot, *id, LibraryItemKind::MovieClip, stored);
    std::fclose(inner);

    // The outer page goes on where it stopped.
    restoreOuter();
    w.g_bOmitNextLeadByte = omitNextLead;
    return {};
}

TagStatus CConverterDlg::WriteTimeline(TimelineTable& table, int32_t lastRow, uint16_t fontCount, uint16_t frameCount,
                                       ElementClassRefs& refs, uint16_t innerRow, int32_t innerFrame,
                                       std::array<uint16_t, 2>& range) {
    FILE* fp = m_fpPage;
    if (!fp) return TagStatus::Fail(std::string(kCauseWriteError) + " (no page to write the timeline into)");
    PageRecordWriter& w = m_pageRecords;
    const size_t rowCount = lastRow < 0 ? 0 : std::min(table.rows.size(), static_cast<size_t>(lastRow) + 1);

    // The frames this page shows: the whole timeline, or the wrapper's range.
    TimelinePageScope scope;
    scope.rangeEnd = frameCount;
    if (innerFrame >= 0) {
        if (innerRow >= rowCount || static_cast<size_t>(innerFrame) >= table.rows[innerRow].pFrames.size()) {
            return TagStatus::Fail("wrapper symbol: no inner mask row");
        }
        const DepthRow& inner = table.rows[innerRow];
        scope.nested = true;
        scope.innerRow = innerRow;
        scope.innerDepth = inner.wDepth;
        scope.innerLayers = inner.pFrames[static_cast<size_t>(innerFrame)].wMaskLayers;
        const std::array<int32_t, 2> r = WrapperRange(inner, innerFrame, frameCount);
        scope.rangeStart = r[0];
        scope.rangeEnd = r[1];
    }
    range = {static_cast<uint16_t>(scope.rangeStart), static_cast<uint16_t>(scope.rangeEnd)};

    if (rowCount == 0 && !scope.nested) {
        // A timeline without placements still has its one empty layer.
        w.WriteSpanFrameEnd(fp, frameCount);
        w.WriteLayerRecord(fp, "Layer 1", true, false, false, 0, false);
    } else if (TagStatus layers = WritePlacementLayers(table, lastRow, fontCount, frameCount, refs, scope); !layers) {
        return layers;
    }
    if (scope.nested) return {};
    // A wrapper symbol written meanwhile hands the page back through m_fpPage.
    fp = m_fpPage;
    WriteLabelsLayer(table, frameCount, refs);
    if (m_bWriteCreditLayer) WriteCreditLayer(refs);
    if (std::ferror(fp)) return TagStatus::Fail(std::string(kCauseWriteError) + " (the timeline)");
    return {};
}

// One layer per depth in depth order, each mask's masked layers pulled up behind it.
TagStatus CConverterDlg::WritePlacementLayers(TimelineTable& table, int32_t lastRow, uint16_t fontCount,
                                              uint16_t frameCount, ElementClassRefs& refs,
                                              const TimelinePageScope& scope) {
    FILE* fp = m_fpPage;
    PageRecordWriter& w = m_pageRecords;
    const bool nested = scope.nested;
    const uint16_t innerDepth = scope.innerDepth;
    const uint16_t innerLayers = scope.innerLayers;
    const size_t rowCount = lastRow < 0 ? 0 : std::min(table.rows.size(), static_cast<size_t>(lastRow) + 1);
    // Masks open anew, and every row within a mask's clip depth is masked.
    if (!nested) {
        for (size_t i = 0; i < rowCount; ++i) table.rows[i].bMaskOpened = 0;
    }
    // Rows by depth; every selection walks this order.
    std::vector<size_t> byDepth(rowCount);
    std::iota(byDepth.begin(), byDepth.end(), size_t{0});
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [&](size_t a, size_t b) { return table.rows[a].wDepth < table.rows[b].wDepth; });
    // The first row, by depth, deeper than `depth`.
    auto firstAbove = [&](int32_t depth) {
        return std::upper_bound(byDepth.begin(), byDepth.end(), depth,
                                [&](int32_t d, size_t row) { return d < static_cast<int32_t>(table.rows[row].wDepth); });
    };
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
        if (r.bWritten) return false;
        if (!nested) return true;
        return r.wDepth >= innerDepth && static_cast<uint32_t>(r.wDepth) < static_cast<uint32_t>(innerDepth) + innerLayers;
    };
    // Whether an unwritten masked row other than the one being written lies in (above,
    // upTo]; a wrapper's group looks only at its own rows. A mask inside another mask's
    // range is masked itself, but its own layer does not follow it.
    // Rows before the cursor are all written, so the walk starts there at the earliest:
    // walking up from the lowest depth for every mask layer made many masks quadratic.
    size_t cursor = 0;
    auto maskedBetween = [&](int32_t above, int32_t upTo, const DepthRow* writing) {
        auto from = firstAbove(above);
        const auto unwritten = byDepth.begin() + static_cast<std::ptrdiff_t>(cursor);
        if (from < unwritten) from = unwritten;
        for (auto it = from; it != byDepth.end(); ++it) {
            const DepthRow& r = table.rows[*it];
            if (r.wDepth > upTo) break;
            if (&r != writing && !r.bWritten && r.bMasked && inScope(r)) return true;
        }
        return false;
    };
    // A resolved mask has no clip depth of its own: inside a wrapper its group ends where
    // its masked layers end.
    auto clipBoundOf = [&](const DepthRow& r) {
        return nested && r.bResolvedMask ? static_cast<int32_t>(r.wDepth) + innerLayers - 1
                                         : static_cast<int32_t>(r.wClipDepth);
    };

    // Inside a wrapper a row other than its mask's is a mask only while a mask placement of it
    // begins in the wrapper's frames (the others have wrappers of their own).
    auto isMask = [&](const DepthRow& r) {
        if (!nested || &r == &table.rows[scope.innerRow] || r.bIsMask || !r.bResolvedMask) return IsMaskRow(r);
        for (int32_t k = 0; k <= r.nLastFrame && static_cast<size_t>(k) < r.pFrames.size(); ++k) {
            const FrameRow& b = r.pFrames[static_cast<size_t>(k)];
            if (b.wMaskLayers != 0 && b.nItemIndex != kMovedToWrapper && b.wFirstFrame >= scope.rangeStart &&
                b.wFirstFrame < scope.rangeEnd) {
                return true;
            }
        }
        return false;
    };

    bool firstLayer = true;
    int32_t clipBound = 0;
    uint32_t v = 0;
    for (;;) {
        // The next layer's row: a wrapper's inner mask first, then the lowest unwritten row in scope.
        DepthRow* R = nullptr;
        if (nested && firstLayer) {
            R = &table.rows[scope.innerRow];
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
        // The layer's kind.
        bool firstMasked = false, mask = false, masked = false, last = false;
        if (!isMask(*R)) {
            masked = R->bMasked;
            if (masked) last = !maskedBetween(R->wDepth, clipBound, R);
        } else if (R->bMaskOpened) {
            mask = true;
            clipBound = clipBoundOf(*R);
            v = firstLayer ? kFirstLayerIndex : NextObjectIndex(refs);
            last = !maskedBetween(-1, clipBound, R);
        } else {
            // The masks nested in this mask's rows become wrappers first; inside a wrapper, those
            // of its own mask group, each one more level down.
            if (!nested || R == &table.rows[scope.innerRow]) {
                WrapperGroup group;
                group.maskDepth = R->wDepth;
                group.groupEnd = nested ? static_cast<uint32_t>(innerDepth) + innerLayers : R->wClipDepth;
                group.nested = nested;
                group.rangeStart = scope.rangeStart;
                group.rangeEnd = scope.rangeEnd;
                // A wrapper inside this one ends where this one ends.
                const auto groupFrames = static_cast<uint16_t>(nested ? scope.rangeEnd : frameCount);
                if (TagStatus made = MakeWrapperSymbols(table, lastRow, fontCount, groupFrames, group, byDepth); !made) {
                    return made;
                }
                fp = m_fpPage;
            }
            R->bMaskOpened = 1;
            // A mask looks for its masked layers only up to its own clip depth.
            const int32_t limit = nested ? static_cast<int32_t>(R->wDepth) + innerLayers - 1 : R->wClipDepth;
            DepthRow* M = nullptr;
            for (auto it = firstAbove(R->wDepth); it != byDepth.end(); ++it) {
                DepthRow& r = table.rows[*it];
                if (r.wDepth > limit) break;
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
                clipBound = clipBoundOf(*R);
                v = firstLayer ? kFirstLayerIndex : NextObjectIndex(refs);
                last = !maskedBetween(-1, clipBound, R);
            }
        }
        // Every layer but the first opens with a layer head.
        if (!firstLayer) {
            w.WriteLayerHead(fp);
            ++refs.L;
            ++refs.F;
        }
        firstLayer = false;
        WriteLayerFrames(*R, scope, refs);
        // The layer record closes the layer.
        const bool plain = !firstMasked && !mask && !masked && !last;
        w.WriteLayerRecord(fp, MakeLevelName(R->wDepth), plain, firstMasked, mask, v, last);
        R->bWritten = true;
    }
    return {};
}
// The key frames of one layer within the page's range, with a span frame over every gap.
void CConverterDlg::WriteLayerFrames(const DepthRow& row, const TimelinePageScope& scope, ElementClassRefs& refs) {
    FILE* fp = m_fpPage;
    PageRecordWriter& w = m_pageRecords;
    // The rows of the layer. A row that begins at or after the range's end is never
    // shown: placed after the timeline's last frame, it would only make the layer longer.
    std::vector<const FrameRow*> list;
    const int32_t lastFrame = std::min<int32_t>(row.nLastFrame, static_cast<int32_t>(row.pFrames.size()) - 1);
    bool started = !scope.nested;
    for (int32_t k = 0; k <= lastFrame; ++k) {
        const FrameRow& b = row.pFrames[static_cast<size_t>(k)];
        if (!started) {
            if (b.wFirstFrame < scope.rangeStart) continue;
            started = true;
        }
        if (b.wFirstFrame >= scope.rangeEnd) continue;
        list.push_back(&b);
    }
    // The key frames, with a span frame over every gap between them.
    bool wroteFrame = false;
    for (size_t k = 0; k < list.size(); ++k) {
        const FrameRow& b = *list[k];
        if (b.nItemIndex == kMovedToWrapper) continue;
        int32_t gap = 0;
        if (k == 0) {
            gap = b.wFirstFrame - scope.rangeStart;
        } else if (list[k - 1]->nItemIndex == kMovedToWrapper) {
            const FrameRow* earlier = nullptr;
            for (size_t j = k - 1; j-- > 0;) {
                if (list[j]->nItemIndex != kMovedToWrapper) {
                    earlier = list[j];
                    break;
                }
            }
            gap = earlier ? b.wFirstFrame - earlier->wEndFrame : b.wFirstFrame - scope.rangeStart;
        } else if (list[k - 1]->wEndFrame != kOpenEndFrame) {
            gap = b.wFirstFrame - list[k - 1]->wEndFrame;
        }
        if (gap > 0) {
            w.WriteSpanFrame(fp, static_cast<uint16_t>(gap));
            ++refs.F;
        }
        if (WrittenKind(b) == kPlacedMorph) {
            // The tween's rows are written with it; the rules below go on from its last.
            k += WriteMorphKeyFrames(list, k, refs, static_cast<uint16_t>(scope.rangeEnd)) - 1;
        } else {
            WriteElementKeyFrame(b, refs, static_cast<uint16_t>(scope.rangeEnd));
        }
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
    if (!wroteFrame) w.WriteSpanFrameEnd(fp, static_cast<uint16_t>(std::max(1, scope.rangeEnd - scope.rangeStart)));
}

}  // namespace tarq
