// Turns a timeline table into the layers and frames of its page stream: one layer per depth in
// depth order, masked layers pulled around their mask, a key frame per placement with empty
// spans between them; the Labels layer and the credit layer follow (fla/label_and_credit_layers.cpp).
#include <algorithm>
#include <numeric>
#include <span>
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
// Enough for every real movie's nested masks; a hostile one stops well under a second.
constexpr uint64_t kWrapperOrderComparisons = 20'000'000;

// The object index the next new object of the stream receives.
uint32_t NextObjectIndex(const ElementClassRefs& refs) {
    uint32_t index = 7 + refs.framesAfterFirst + refs.layersAfterFirst;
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

// Cuts every placement of the row that shows across `frame` into one before and one from it,
// with the same values; the later piece is a move.
// The span count of the nested mask placement whose moves lead on without a gap to the row's
// k-th placement, a move; 0 where none does.
uint16_t CarriedMaskLayers(const DepthRow& row, int32_t k) {
    uint16_t layers = row.pFrames[static_cast<size_t>(k)].wMaskLayers;
    for (int32_t j = k; layers == 0 && j > 0 && row.pFrames[static_cast<size_t>(j)].bMove; --j) {
        const FrameRow& before = row.pFrames[static_cast<size_t>(j) - 1];
        if (before.wEndFrame != row.pFrames[static_cast<size_t>(j)].wFirstFrame) break;
        layers = before.wMaskLayers;
    }
    return layers;
}

void CutRowAt(DepthRow& row, int32_t frame) {
    for (int32_t k = 0; k <= row.nLastFrame && static_cast<size_t>(k) < row.pFrames.size(); ++k) {
        FrameRow& f = row.pFrames[static_cast<size_t>(k)];
        // A move that carries a nested mask on is in that mask's wrapper; where the wrapper
        // ends as the move begins, the move begins a wrapper of its own.
        if (f.wFirstFrame == frame && f.bMove && f.wMaskLayers == 0 && f.nItemIndex != kMovedToWrapper &&
            !f.bWrapperInstance) {
            f.wMaskLayers = CarriedMaskLayers(row, k);
            continue;
        }
        const int32_t end = f.wEndFrame == kOpenEndFrame ? INT32_MAX : f.wEndFrame;
        if (f.wFirstFrame >= frame || end <= frame) continue;
        FrameRow later = f;
        later.wFirstFrame = static_cast<uint16_t>(frame);
        later.bMove = 1;
        // Cut off, a move's later piece begins a wrapper of its own, as the mask placement's
        // later piece would.
        later.wMaskLayers = CarriedMaskLayers(row, k);
        row.pFrames[static_cast<size_t>(k)].wEndFrame = static_cast<uint16_t>(frame);
        row.pFrames.insert(row.pFrames.begin() + k + 1, std::move(later));
        ++row.nLastFrame;
        ++k;
    }
}

// The placements of the group that show across the wrapper's range's start or end are cut
// there, so the parts outside stay on the outer layers.
void CutGroupAtWrapperRange(TimelineTable& table, size_t rowCount, uint16_t frameCount, size_t innerRow,
                            int32_t innerFrame) {
    const DepthRow& maskRow = table.rows[innerRow];
    if (static_cast<size_t>(innerFrame) >= maskRow.pFrames.size()) return;
    const std::array<int32_t, 2> cut = WrapperRange(maskRow, innerFrame, frameCount);
    const uint32_t groupEnd =
        static_cast<uint32_t>(maskRow.wDepth) + maskRow.pFrames[static_cast<size_t>(innerFrame)].wMaskLayers;
    for (size_t i = 0; i < rowCount; ++i) {
        DepthRow& row = table.rows[i];
        if (i == innerRow || row.bWritten || row.wDepth < maskRow.wDepth || row.wDepth >= groupEnd) continue;
        CutRowAt(row, cut[0]);
        if (cut[1] < frameCount) CutRowAt(row, cut[1]);
    }
}

// Rows the wrapper took: their frames in its range are moved into it; a row keeps its
// layer outside when something of it is left.
void MoveTakenRowsIntoWrapper(TimelineTable& table, const std::vector<bool>& writtenBefore,
                              const std::array<uint16_t, 2>& range, size_t innerRow) {
    for (size_t i = 0; i < table.rows.size(); ++i) {
        DepthRow& row = table.rows[i];
        if (writtenBefore[i] || !row.bWritten) continue;
        row.bMaskOpened = 0;
        bool keeps = false;
        bool earlierTaken = false;  // whether the wrapper took the frame row before this one
        for (int32_t k = 0; k <= row.nLastFrame && static_cast<size_t>(k) < row.pFrames.size(); ++k) {
            FrameRow& f = row.pFrames[static_cast<size_t>(k)];
            const bool taken = f.wEndFrame > range[0] && f.wFirstFrame < range[1] && f.nItemIndex != kMovedToWrapper;
            if (taken) f.nItemIndex = kMovedToWrapper;
            keeps = keeps || f.nItemIndex != kMovedToWrapper;
            // A clip that goes on across the wrapper's start or end is a new instance there.
            if (k > 0 && taken != earlierTaken && f.bMove && f.byKind == kPlacedMovieClip) {
                const FrameRow& before = row.pFrames[static_cast<size_t>(k) - 1];
                if (before.wEndFrame == f.wFirstFrame && before.wCharacterId == f.wCharacterId) {
                    table.restarts.push_back({f.wCharacterId, f.wFirstFrame, f.nClipLife});
                }
            }
            earlierTaken = taken;
        }
        if (i == innerRow || keeps) row.bWritten = false;
    }
}

// The mask placement becomes the wrapper's instance. Its clip actions and component
// parameters stay with the inner mask, where they were written.
void MakeWrapperInstance(FrameRow& placement, uint16_t wrapperId, size_t slot, uint16_t rangeEnd) {
    placement.wMaskLayers = 0;
    placement.bWrapperInstance = 1;
    placement.bHole = 0;
    placement.aColorTransform = kIdentityColorTransform;
    placement.aMatrix = kIdentityMatrix;
    placement.wCharacterId = wrapperId;
    placement.byKind = kPlacedMovieClip;
    placement.nItemIndex = static_cast<int32_t>(slot);
    placement.wEndFrame = rangeEnd;
    placement.pClipActions.clear();
    placement.pComponentParams.clear();
}

// A wrapper page that is not stored: closed and deleted, and the cause handed back.
TagStatus AbandonWrapperPage(std::FILE*& page, std::string cause) {
    if (page) std::fclose(page);
    page = nullptr;
    return TagStatus::Fail(std::move(cause));
}

// The rows of the table a page writes: those up to its last.
size_t RowsToWrite(const TimelineTable& table, int32_t lastRow) {
    return lastRow < 0 ? 0 : std::min(table.rows.size(), static_cast<size_t>(lastRow) + 1);
}

using TimelinePageScope = CConverterDlg::TimelinePageScope;

// The rows one page writes as layers, in depth order, and what choosing the next layer asks of
// them. Rows before the cursor, in depth order, are all written.
class LayerRows {
public:
    LayerRows(TimelineTable& table, size_t rowCount, const TimelinePageScope& scope)
        : table_(table), rowCount_(rowCount), scope_(scope), byDepth_(rowCount) {
        // Rows by depth; every selection walks this order.
        std::iota(byDepth_.begin(), byDepth_.end(), size_t{0});
        std::stable_sort(byDepth_.begin(), byDepth_.end(),
                         [&](size_t a, size_t b) { return table_.rows[a].wDepth < table_.rows[b].wDepth; });
    }

    std::span<const size_t> ByDepth() const { return byDepth_; }
    DepthRow& InnerMask() { return table_.rows[scope_.innerRow]; }
    bool IsInnerMask(const DepthRow& r) const { return &r == &table_.rows[scope_.innerRow]; }

    // Masks open anew, and every row within a mask's clip depth is masked.
    void OpenMasksAnew() {
        for (size_t i = 0; i < rowCount_; ++i) table_.rows[i].bMaskOpened = 0;
        for (size_t k = 0; k < rowCount_; ++k) {
            const DepthRow& mask = table_.rows[byDepth_[k]];
            if (!mask.bIsMask) continue;
            for (size_t j = k + 1; j < rowCount_ && table_.rows[byDepth_[j]].wDepth <= mask.wClipDepth; ++j) {
                table_.rows[byDepth_[j]].bMasked = 1;
            }
        }
    }

    // The first row, by depth, deeper than `depth`.
    std::vector<size_t>::const_iterator FirstAbove(int32_t depth) const {
        return std::upper_bound(byDepth_.begin(), byDepth_.end(), depth, [&](int32_t d, size_t row) {
            return d < static_cast<int32_t>(table_.rows[row].wDepth);
        });
    }

    bool InScope(const DepthRow& r) const {
        if (r.bWritten) return false;
        if (!scope_.nested) return true;
        return r.wDepth >= scope_.innerDepth &&
               static_cast<uint32_t>(r.wDepth) < static_cast<uint32_t>(scope_.innerDepth) + scope_.innerLayers;
    }

    // Whether an unwritten masked row other than the one being written lies in (above,
    // upTo]; a wrapper's group looks only at its own rows. A mask inside another mask's
    // range is masked itself, but its own layer does not follow it.
    // Rows before the cursor are all written, so the walk starts there at the earliest:
    // walking up from the lowest depth for every mask layer made many masks quadratic.
    bool MaskedRowBetween(int32_t above, int32_t upTo, const DepthRow* writing) const {
        auto from = FirstAbove(above);
        const auto unwritten = byDepth_.begin() + static_cast<std::ptrdiff_t>(cursor_);
        if (from < unwritten) from = unwritten;
        for (auto it = from; it != byDepth_.end(); ++it) {
            const DepthRow& r = table_.rows[*it];
            if (r.wDepth > upTo) break;
            if (&r != writing && !r.bWritten && Masked(r) && InScope(r)) return true;
        }
        return false;
    }

    // Inside a wrapper every row is in its mask's group, also one no mask of the timeline reaches.
    bool Masked(const DepthRow& r) const { return r.bMasked || scope_.nested; }

    // A resolved mask has no clip depth of its own: inside a wrapper its group ends where
    // its masked layers end.
    int32_t ClipBoundOf(const DepthRow& r) const {
        return scope_.nested && r.bResolvedMask ? static_cast<int32_t>(r.wDepth) + scope_.innerLayers - 1
                                                : static_cast<int32_t>(r.wClipDepth);
    }

    // Inside a wrapper a row other than its mask's is a mask only while a mask placement of it
    // begins in the wrapper's frames (the others have wrappers of their own).
    bool IsMask(const DepthRow& r) const {
        if (!scope_.nested || IsInnerMask(r) || r.bIsMask || !r.bResolvedMask) return IsMaskRow(r);
        for (int32_t k = 0; k <= r.nLastFrame && static_cast<size_t>(k) < r.pFrames.size(); ++k) {
            const FrameRow& b = r.pFrames[static_cast<size_t>(k)];
            if (b.wMaskLayers != 0 && b.nItemIndex != kMovedToWrapper && b.wFirstFrame >= scope_.rangeStart &&
                b.wFirstFrame < scope_.rangeEnd) {
                return true;
            }
        }
        return false;
    }

    DepthRow* LowestUnwrittenInScope() {
        while (cursor_ < rowCount_ && table_.rows[byDepth_[cursor_]].bWritten) ++cursor_;
        for (size_t k = cursor_; k < rowCount_; ++k) {
            if (InScope(table_.rows[byDepth_[k]])) return &table_.rows[byDepth_[k]];
        }
        return nullptr;
    }

    // The first unwritten masked row of a mask met for the first time. A mask looks for its
    // masked layers only up to its own clip depth.
    DepthRow* FirstMaskedRowUnder(const DepthRow& mask) {
        const int32_t limit =
            scope_.nested ? static_cast<int32_t>(mask.wDepth) + scope_.innerLayers - 1 : mask.wClipDepth;
        for (auto it = FirstAbove(mask.wDepth); it != byDepth_.end(); ++it) {
            DepthRow& r = table_.rows[*it];
            if (r.wDepth > limit) break;
            if (r.bWritten) continue;
            if (scope_.nested ? InScope(r) : r.bMasked) return &r;
        }
        return nullptr;
    }

private:
    TimelineTable& table_;
    size_t rowCount_;
    const TimelinePageScope& scope_;
    std::vector<size_t> byDepth_;
    size_t cursor_ = 0;
};

// How a layer's record marks it within its mask group; a layer with none of these is plain.
struct LayerKind {
    bool firstMasked = false;  // the first masked layer, written before its mask
    bool mask = false;
    bool masked = false;
    bool last = false;  // the last layer of its mask group
    bool Plain() const { return !firstMasked && !mask && !masked && !last; }
};

// The mask group the layers are being written in: how deep it reaches, and its mask's object
// index, which every layer record carries.
struct OpenMaskGroup {
    int32_t clipBound = 0;
    uint32_t maskObjectIndex = 0;
};

// A mask's own layer opens its group, and closes it too when no masked row is left in it.
LayerKind MaskLayer(const LayerRows& rows, const DepthRow& mask, bool firstLayer, const ElementClassRefs& refs,
                    OpenMaskGroup& group) {
    LayerKind kind;
    kind.mask = true;
    group.clipBound = rows.ClipBoundOf(mask);
    group.maskObjectIndex = firstLayer ? kFirstLayerIndex : NextObjectIndex(refs);
    kind.last = !rows.MaskedRowBetween(-1, group.clipBound, &mask);
    return kind;
}

// A layer that is no mask is masked when its row is, and the last of its group when no masked
// row follows it there.
LayerKind NonMaskLayer(const LayerRows& rows, const DepthRow& row, const OpenMaskGroup& group) {
    LayerKind kind;
    kind.masked = rows.Masked(row);
    if (kind.masked) kind.last = !rows.MaskedRowBetween(row.wDepth, group.clipBound, &row);
    return kind;
}

// The rows a mask met for the first time turns into wrappers: at the top level those up to its
// clip depth, inside a wrapper the wrapper's own mask group.
CConverterDlg::WrapperGroup WrapperGroupUnder(const DepthRow& mask, const TimelinePageScope& scope) {
    CConverterDlg::WrapperGroup group;
    group.maskDepth = mask.wDepth;
    // The group ends past its last depth: a nested mask on the clip depth itself is wrapped too.
    group.groupEnd = scope.nested ? static_cast<uint32_t>(scope.innerDepth) + scope.innerLayers
                                  : static_cast<uint32_t>(mask.wClipDepth) + 1;
    group.nested = scope.nested;
    group.rangeStart = scope.rangeStart;
    group.rangeEnd = scope.rangeEnd;
    return group;
}

}  // namespace

TagStatus CConverterDlg::MakeWrapperSymbols(PageRecordWriter& outer, TimelineTable& table, int32_t lastRow,
                                            uint16_t fontCount, uint16_t frameCount, const WrapperGroup& group,
                                            std::span<const size_t> byDepth) {
    // The rows strictly between the mask and the end of its group, taken in table order.
    auto first = std::upper_bound(byDepth.begin(), byDepth.end(), group.maskDepth,
                                  [&](uint32_t depth, size_t row) { return depth < table.rows[row].wDepth; });
    std::vector<size_t> rows;
    for (auto it = first; it != byDepth.end() && table.rows[*it].wDepth < group.groupEnd; ++it) {
        const DepthRow& r = table.rows[*it];
        if (!r.bWritten && r.bResolvedMask && (r.bMasked || group.nested)) rows.push_back(*it);
    }
    if (rows.empty()) return {};
    std::sort(rows.begin(), rows.end());
    // Inside a wrapper only the mask placements that begin in its frames are its own.
    auto ownPlacement = [&](const FrameRow& b) {
        return !group.nested || (b.wFirstFrame >= group.rangeStart && b.wFirstFrame < group.rangeEnd);
    };
    // An enclosing mask that begins while a mask it holds shows goes first: its wrapper takes
    // that mask's later piece, which the earlier wrapper would otherwise show again from its
    // first frame.
    // A hostile movie can hold thousands of nested masks with thousands of placements each: past
    // this many comparisons the wrappers keep their depth order, as they did before the ordering.
    uint64_t comparisonsLeft = kWrapperOrderComparisons;
    auto beginsInside = [&](size_t outer, size_t held) {
        const DepthRow& o = table.rows[outer];
        const DepthRow& h = table.rows[held];
        if (o.wDepth >= h.wDepth) return false;
        for (int32_t i = 0; i <= o.nLastFrame && static_cast<size_t>(i) < o.pFrames.size(); ++i) {
            if (comparisonsLeft == 0) return false;
            --comparisonsLeft;
            const FrameRow& a = o.pFrames[static_cast<size_t>(i)];
            if (a.wMaskLayers == 0 || !ownPlacement(a) || o.wDepth + a.wMaskLayers <= h.wDepth) continue;
            int32_t outerEnd = -1;  // where the outer wrapper ends, once needed
            for (int32_t k = 0; k <= h.nLastFrame && static_cast<size_t>(k) < h.pFrames.size(); ++k) {
                if (comparisonsLeft == 0) return false;
                --comparisonsLeft;
                const FrameRow& b = h.pFrames[static_cast<size_t>(k)];
                if (b.wMaskLayers == 0 || !ownPlacement(b)) continue;
                if (b.wFirstFrame < a.wFirstFrame) {
                    // The held mask's wrapper goes on through the moves that follow it.
                    if (a.wFirstFrame < b.wEndFrame || a.wFirstFrame < WrapperRange(h, k, frameCount)[1]) return true;
                    continue;
                }
                // The outer wrapper ends while the held mask's goes on.
                if (outerEnd < 0) outerEnd = WrapperRange(o, i, frameCount)[1];
                if (b.wFirstFrame < outerEnd && outerEnd < WrapperRange(h, k, frameCount)[1]) return true;
            }
        }
        return false;
    };
    if (rows.size() > 1) {
        std::vector<size_t> order;
        std::vector<bool> ordered(rows.size());
        // Each row goes after the rows that begin inside it, and those after the ones that begin
        // inside them: an enclosing wrapper that itself begins inside a wider one waits for it.
        // An outer row is always shallower than the row it begins inside, so nothing loops.
        std::vector<std::pair<size_t, size_t>> pending;  // a row and the next one to look at
        for (size_t j = 0; j < rows.size() && comparisonsLeft > 0; ++j) {
            if (ordered[j]) continue;
            ordered[j] = true;
            pending.assign(1, {j, 0});
            while (!pending.empty() && comparisonsLeft > 0) {
                const size_t held = pending.back().first;
                const size_t i = pending.back().second;
                if (i == rows.size()) {
                    order.push_back(rows[held]);
                    pending.pop_back();
                    continue;
                }
                ++pending.back().second;
                --comparisonsLeft;
                if (ordered[i] || !beginsInside(rows[i], rows[held])) continue;
                ordered[i] = true;
                pending.emplace_back(i, 0);
            }
        }
        if (comparisonsLeft > 0) rows.swap(order);
    }
    for (size_t n : rows) {
        DepthRow& nestedMask = table.rows[n];
        if (nestedMask.bWritten) continue;  // taken whole into an earlier wrapper
        bool made = false;
        for (int32_t k = 0; k <= nestedMask.nLastFrame && static_cast<size_t>(k) < nestedMask.pFrames.size(); ++k) {
            const FrameRow& b = nestedMask.pFrames[static_cast<size_t>(k)];
            if (b.wMaskLayers == 0 || b.nItemIndex == kMovedToWrapper || !ownPlacement(b)) continue;
            if (TagStatus s = MakeWrapperSymbol(outer, table, lastRow, fontCount, frameCount, n, k); !s) return s;
            made = true;
        }
        // Only once every mask placement of the row has its wrapper: a later one is still a
        // mask when its own wrapper is written.
        bool maskLeft = false;
        for (int32_t k = 0;
             k <= nestedMask.nLastFrame && static_cast<size_t>(k) < nestedMask.pFrames.size() && !maskLeft; ++k) {
            const FrameRow& b = nestedMask.pFrames[static_cast<size_t>(k)];
            maskLeft = b.wMaskLayers != 0 && b.nItemIndex != kMovedToWrapper;
        }
        if (made && !maskLeft) nestedMask.bResolvedMask = 0;
    }
    return {};
}

TagStatus CConverterDlg::MakeWrapperSymbol(PageRecordWriter& outer, TimelineTable& table, int32_t lastRow,
                                           uint16_t fontCount, uint16_t frameCount, size_t innerRow,
                                           int32_t innerFrame) {
    DepthRow& maskRow = table.rows[innerRow];
    const std::optional<uint16_t> id = TakeInnerId();
    if (!id) {
        return TagStatus::Fail("no id is left for the wrapper symbol of the nested mask at depth " +
                               std::to_string(maskRow.wDepth) + " (every id from 0x9999 to 0xFFFF is in use)");
    }

    // The outer page stays open and goes on at its end after the wrapper, so a page that lives
    // in memory keeps its bytes; what it holds so far must have been written.
    std::FILE* const outerPage = outer.Page();
    if (outerPage == nullptr || std::fflush(outerPage) != 0 || std::ferror(outerPage)) {
        return TagStatus::Fail(std::string(kCauseWriteError) + " (the page before the wrapper symbol of depth " +
                               std::to_string(maskRow.wDepth) + ")");
    }

    // The wrapper's own page opens in the work folder. Its name goes at once: a wrapper
    // nested in this one opens a page of the same name while this one is still being written.
    const std::string innerPath = WorkPath(kWrapperPageStream);
    std::FILE* inner = std::fopen(innerPath.c_str(), "wb+");
    if (!inner) return TagStatus::Fail(std::string(kCauseWriteError) + " (cannot create " + innerPath + ")");
    ::unlink(innerPath.c_str());
    PageRecordWriter w(inner, [this](const std::string& line) { AppendLogLine(line); });
    w.WriteTimelinePageOpening(inner);

    CutGroupAtWrapperRange(table, RowsToWrite(table, lastRow), frameCount, innerRow, innerFrame);
    ElementClassRefs refs;
    std::array<uint16_t, 2> range{0, 0};
    std::vector<bool> writtenBefore(table.rows.size());
    for (size_t i = 0; i < table.rows.size(); ++i) writtenBefore[i] = table.rows[i].bWritten;
    const TagStatus nested = WriteTimeline(w, table, lastRow, fontCount, frameCount, refs,
                                           TimelinePart::WrapperAround(static_cast<uint16_t>(innerRow), innerFrame), range);
    if (!nested) return AbandonWrapperPage(inner, nested.cause);

    MoveTakenRowsIntoWrapper(table, writtenBefore, range, innerRow);

    // The index the wrapper's item takes once it is stored, after the wrappers nested in it
    // and before the item whose timeline is being written.
    const auto slot = static_cast<uint32_t>(m_libraryItems.size());

    MakeWrapperInstance(maskRow.pFrames[static_cast<size_t>(innerFrame)], *id, slot, range[1]);

    // The wrapper's page ends and is stored as the next symbol stream.
    w.WritePageTail(inner, 3);
    const StoreResult stored = m_storage.StoreStream(StreamKind::Symbol, inner);
    if (!stored.status) {
        return AbandonWrapperPage(inner, std::string(kCauseWriteError) + " (the wrapper symbol of depth " +
                                             std::to_string(maskRow.wDepth) + ": " + stored.status.reason + ")");
    }
    // The wrapper is a movie clip of the library; its page file goes.
    StoreLibraryItem(AddLibraryItem(*id, LibraryItemKind::MovieClip), stored);
    std::fclose(inner);
    return {};
}

TagStatus CConverterDlg::WriteTimeline(PageRecordWriter& w, TimelineTable& table, int32_t lastRow, uint16_t fontCount,
                                       uint16_t frameCount, ElementClassRefs& refs, const TimelinePart& part,
                                       std::array<uint16_t, 2>& range) {
    FILE* fp = w.Page();
    if (!fp) return TagStatus::Fail(WriteCause("no page to write the timeline into"));
    const size_t rowCount = RowsToWrite(table, lastRow);

    // The frames this page shows: the whole timeline, or the wrapper's range.
    TimelinePageScope scope;
    scope.rangeEnd = frameCount;
    if (part.wrapper) {
        if (part.maskRow >= rowCount || part.maskPlacement < 0 ||
            static_cast<size_t>(part.maskPlacement) >= table.rows[part.maskRow].pFrames.size()) {
            return TagStatus::Fail("wrapper symbol: no inner mask row");
        }
        const DepthRow& inner = table.rows[part.maskRow];
        scope.nested = true;
        scope.innerRow = part.maskRow;
        scope.innerDepth = inner.wDepth;
        scope.innerLayers = inner.pFrames[static_cast<size_t>(part.maskPlacement)].wMaskLayers;
        const std::array<int32_t, 2> r = WrapperRange(inner, part.maskPlacement, frameCount);
        scope.rangeStart = r[0];
        scope.rangeEnd = r[1];
    }
    range = {static_cast<uint16_t>(scope.rangeStart), static_cast<uint16_t>(scope.rangeEnd)};

    if (rowCount == 0 && !scope.nested) {
        // A timeline without placements still has its one empty layer.
        w.WriteSpanFrameEnd(fp, frameCount);
        w.WriteLayerRecord(fp, "Layer 1", true, false, false, 0, false);
    } else {
        // The Labels and credit layers, written next, end where their last frame ends.
        uint32_t otherLayersEnd = std::max<uint32_t>(part.otherLayersEnd, part.creditLayer ? 1 : 0);
        for (const LabelRow& label : table.labels) {
            if (label.wFrame < frameCount) otherLayersEnd = std::max<uint32_t>(otherLayersEnd, label.wFrame + 1u);
        }
        if (TagStatus layers =
                WritePlacementLayers(w, table, lastRow, fontCount, frameCount, refs, scope, otherLayersEnd);
            !layers) {
            return layers;
        }
    }
    if (scope.nested) return {};
    WriteLabelsLayer(w, table, frameCount, refs);
    if (part.creditLayer) WriteCreditLayer(w, refs);
    if (std::ferror(fp)) return TagStatus::Fail(WriteCause("the timeline"));
    return {};
}

// One layer per depth in depth order, each mask's masked layers pulled up behind it.
TagStatus CConverterDlg::WritePlacementLayers(PageRecordWriter& w, TimelineTable& table, int32_t lastRow,
                                              uint16_t fontCount, uint16_t frameCount, ElementClassRefs& refs,
                                              const TimelinePageScope& scope, uint32_t otherLayersEnd) {
    FILE* fp = w.Page();
    LayerRows rows(table, RowsToWrite(table, lastRow), scope);
    if (!scope.nested) rows.OpenMasksAnew();
    OpenMaskGroup group;
    bool firstLayer = true;
    int32_t layersEnd = static_cast<int32_t>(std::min<uint32_t>(otherLayersEnd, frameCount));
    for (;;) {
        // The next layer's row: a wrapper's inner mask first, then the lowest unwritten row in scope.
        DepthRow* row = scope.nested && firstLayer ? &rows.InnerMask() : rows.LowestUnwrittenInScope();
        if (!row) break;
        // The layer's kind.
        LayerKind kind;
        if (!rows.IsMask(*row)) {
            kind = NonMaskLayer(rows, *row, group);
        } else if (row->bMaskOpened) {
            kind = MaskLayer(rows, *row, firstLayer, refs, group);
        } else {
            // The masks nested in this mask's rows become wrappers first; inside a wrapper, those
            // of its own mask group, each one more level down.
            if (!scope.nested || rows.IsInnerMask(*row)) {
                // A wrapper inside this one ends where this one ends.
                const auto groupFrames = static_cast<uint16_t>(scope.nested ? scope.rangeEnd : frameCount);
                if (TagStatus made = MakeWrapperSymbols(w, table, lastRow, fontCount, groupFrames,
                                                        WrapperGroupUnder(*row, scope), rows.ByDepth());
                    !made) {
                    return made;
                }
            }
            row->bMaskOpened = 1;
            if (DepthRow* firstMasked = rows.FirstMaskedRowUnder(*row)) {
                row = firstMasked;
                kind.firstMasked = true;
            } else {
                kind = MaskLayer(rows, *row, firstLayer, refs, group);
            }
        }
        // Every layer but the first opens with a layer head.
        if (!firstLayer) {
            w.WriteLayerHead(fp);
            ++refs.layersAfterFirst;
            ++refs.framesAfterFirst;
        }
        firstLayer = false;
        row->bWritten = true;
        // A movie's last frames may show nothing: the last layer then runs on to the timeline's end.
        const bool lastLayer = !scope.nested && !rows.LowestUnwrittenInScope();
        const int32_t fillTo = lastLayer && layersEnd < frameCount ? frameCount : 0;
        layersEnd = std::max(layersEnd, WriteLayerFrames(w, *row, scope, refs, fillTo));
        // The layer record closes the layer.
        w.WriteLayerRecord(fp, MakeLevelName(row->wDepth), kind.Plain(), kind.firstMasked, kind.mask,
                           group.maskObjectIndex, kind.last);
    }
    return {};
}

// The key frames of one layer within the page's range, with a span frame over every gap.
int32_t CConverterDlg::WriteLayerFrames(PageRecordWriter& w, const DepthRow& row, const TimelinePageScope& scope,
                                        ElementClassRefs& refs, int32_t fillTo) {
    FILE* fp = w.Page();
    // The rows of the layer. A row that begins at or after the range's end is never
    // shown: placed after the timeline's last frame, it would only make the layer longer.
    std::vector<const FrameRow*>& list = m_layerRows;
    list.clear();
    const int32_t lastFrame = std::min<int32_t>(row.nLastFrame, static_cast<int32_t>(row.pFrames.size()) - 1);
    bool started = !scope.nested;
    for (int32_t k = 0; k <= lastFrame; ++k) {
        const FrameRow& b = row.pFrames[static_cast<size_t>(k)];
        if (!started) {
            if (b.wFirstFrame < scope.rangeStart) continue;
            started = true;
        }
        if (b.wFirstFrame >= scope.rangeEnd || b.bHole) continue;
        list.push_back(&b);
    }
    // The key frames, with a span frame over every gap between them.
    bool wroteFrame = false;
    int32_t end = scope.rangeStart;
    auto rowEnd = [&](const FrameRow& b) {
        return b.wEndFrame != kOpenEndFrame ? std::min<int32_t>(b.wEndFrame, scope.rangeEnd) : scope.rangeEnd;
    };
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
            ++refs.framesAfterFirst;
        }
        if (WrittenKind(b) == kPlacedMorph) {
            // The tween's rows are written with it; the rules below go on from its last.
            k += WriteMorphKeyFrames(w, list, k, refs, static_cast<uint16_t>(scope.rangeEnd)) - 1;
            end = std::max(rowEnd(*list[k]), b.wFirstFrame + 1);
        } else {
            end = b.wFirstFrame + WriteElementKeyFrame(w, b, refs, static_cast<uint16_t>(scope.rangeEnd));
        }
        wroteFrame = true;
        bool laterKept = false;
        for (size_t j = k + 1; j < list.size() && !laterKept; ++j) laterKept = list[j]->nItemIndex != kMovedToWrapper;
        if (laterKept) {
            std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, fp);
            ++refs.framesAfterFirst;
        }
    }
    // A layer needs a frame: one span of the whole range.
    if (!wroteFrame) {
        const int32_t frames = std::max(1, scope.rangeEnd - scope.rangeStart);
        w.WriteSpanFrameEnd(fp, static_cast<uint16_t>(frames));
        return scope.rangeStart + frames;
    }
    if (end < fillTo) {
        std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, fp);
        ++refs.framesAfterFirst;
        w.WriteSpanFrameEnd(fp, static_cast<uint16_t>(fillTo - end));
        end = fillTo;
    }
    return end;
}

}  // namespace tarq
