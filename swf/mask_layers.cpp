// Mask layers: the FLA masks a run of layers for the whole life of the mask layer, while a SWF
// mask clips depths frame by frame, may sit inside another mask's range, share its depth with
// plain objects or change its reach. The pass moves placements between depths until every
// mask can be written as a layer, marks nested masks with the number of depths they span, and
// schedules the ends of placements a move left behind.
#include "swf/mask_layers.h"

#include <algorithm>
#include <iterator>
#include <memory_resource>
#include <numeric>
#include <utility>

namespace tarq {
namespace {

constexpr uint32_t kOpenEnd = 0xFFFFFFFF;
constexpr size_t kNoEntry = static_cast<size_t>(-1);
constexpr uint32_t kLargestField = 0xFFFF;
constexpr uint32_t kResolvedClipBit = 0x8000;
constexpr uint32_t kLargestLayerCount = 0x7FFF;
// From this depth on the placement handler reads a clip depth with bit 15 set as it stands.
constexpr uint32_t kResolvedDepthLimit = 0x7F00;
constexpr uint32_t kLastFrame = 0xFFFF;

struct Span {
    uint32_t start = 0;
    uint32_t end = kOpenEnd;
    uint32_t clip = 0;
    uint32_t placeRow = kNoMaskRow;
    uint32_t removeRow = kNoMaskRow;
    uint32_t resolved = 0;  // 0x8000 | depths spanned, once a nested mask was resolved
    bool mask = false;
    bool inherited = false;
    bool marked = false;
};

struct Entry {
    uint32_t depth = 0;
    uint32_t maxClip = 0;
    std::pmr::vector<Span> spans;  // in time order: starts and ends never go down
    bool hasMask = false;
    bool hasPlain = false;
};

bool Overlap(const Span& a, const Span& b) { return a.start < b.end && b.start < a.end; }

// The last depth a resolved mask's wrapper holds.
uint32_t ResolvedReach(uint32_t depth, const Span& s) { return depth + (s.resolved & kLargestLayerCount) - 1; }

// The last depth a span clips: a mask's clip depth, a resolved mask's wrapper's, 0 for a shape.
uint32_t ReachOf(uint32_t depth, const Span& s) { return s.mask ? s.clip : s.resolved != 0 ? ResolvedReach(depth, s) : 0; }

// The entry's kinds and reach from the spans it holds now: a mask that was resolved or moved
// away no longer counts.
void RecountKinds(Entry& e) {
    e.hasMask = false;
    e.hasPlain = false;
    e.maxClip = 0;
    for (const Span& s : e.spans) {
        (s.mask ? e.hasMask : e.hasPlain) = true;
        if (s.mask) e.maxClip = std::max(e.maxClip, s.clip);
    }
}

// The first span of the entry that ends after `frame`.
size_t FirstEndingAfter(const Entry& e, uint32_t frame) {
    const auto it = std::upper_bound(e.spans.begin(), e.spans.end(), frame,
                                     [](uint32_t f, const Span& s) { return f < s.end; });
    return static_cast<size_t>(it - e.spans.begin());
}

enum class Fix { Applied, Cleared, GaveUp };

// A mask span looked at for crossings: its place, the shapes it clips (they do not change while
// crossings are settled, only reaches do) and whether it goes above every depth.
struct CrossingMask {
    size_t entry = 0;
    size_t span = 0;
    // The shapes it clips: [shapesFrom, shapesEnd) of the resolver's list of crossing shapes.
    size_t shapesFrom = 0;
    size_t shapesEnd = 0;
    bool away = false;
};

class MaskResolver {
public:
    MaskResolver(std::vector<MaskPassRow> rows, const MaskPassLimits& limits, const std::function<void()>& pump,
                 const std::function<void()>& announce)
        : m_rows(std::move(rows)), m_limits(limits), m_pump(pump), m_announce(announce) {}

    MaskPassResult Run();

private:
    void Pump() {
        if (m_pump) m_pump();
    }
    void Charge(uint64_t units) const { m_work += units; }
    bool OverBudget() const { return m_work > m_limits.workBudget; }
    uint64_t Limit(uint64_t units) const {
        return static_cast<uint64_t>(m_limits.fixesBase) + static_cast<uint64_t>(m_limits.fixesPerSpan) * units;
    }
    void BuildEntries();
    bool JoinHandOvers();
    bool ShowsWithin(size_t from, uint32_t high, const Span& s) const;
    bool ClippedWithin(size_t ei, size_t hi, uint32_t from, uint32_t to) const;
    void CutAtReachChanges();
    void AddShapesUnder(uint32_t depth, const Span& s, CrossingMask& m);
    uint64_t ClippedFrames(const CrossingMask& m, uint32_t low, uint32_t high) const;
    bool Movable(const Entry& e, size_t si) const;
    bool CollectCrossingMasks(std::vector<CrossingMask>& masks);
    bool CutReach(CrossingMask& m, uint32_t clip, uint32_t& room);
    bool Reached(size_t ei, const Span& s) const;
    bool SettleCrossing(CrossingMask& earlierRef, CrossingMask& laterRef, uint32_t& room);
    void MoveAway(const std::vector<CrossingMask>& masks, uint32_t top);
    bool TrimCrossings();
    void CutSpan(Entry& h, size_t t, uint32_t frame);
    bool Uncovered(const Entry& e, const Entry& h, const Span& t) const;
    size_t HighestNested() const;
    size_t HighestMixed() const;
    bool Lapses(size_t ei) const;
    bool ShowsWithMasksOf(const Entry& outer, const Entry& nested) const;
    Fix FixNested(size_t mi);
    void KeepWhatResolvedMasksClip(size_t mi, uint32_t rangeEnd);
    void CutUnderLaterMasks(size_t oi, size_t mi);
    void KeepUnderKeptResolved(size_t ei, uint32_t rangeEnd);
    uint32_t KeptReach(size_t ei, uint32_t rangeEnd) const;
    bool KeptOver(size_t ei, size_t ki, uint32_t from, uint32_t to) const;
    void LiftUnderLiftedMasks(size_t ei, uint32_t rangeEnd);
    Fix FixMixed(size_t ei);
    Fix FixLapse(size_t ei);
    void MarkOverlapping(const Span& s, Entry& k);
    void ScheduleEndsAtSplit(size_t first, size_t last);
    bool ReachesOnlyLifted(size_t first, size_t last, uint32_t reach, uint32_t rangeEnd, const Span& s) const;
    bool KeptAndLifted(size_t first, size_t last, uint32_t shift, std::vector<Entry>& middle) const;
    bool LiftedWhileShowing(size_t first, size_t last, const Span& s) const;
    bool Widens(size_t i, const Span& s, size_t first, size_t last, uint32_t rangeEnd, size_t escaped) const;
    void KeepUnderLowerMasks(size_t first, size_t last, uint32_t rangeEnd, size_t escaped);
    void KeepClippedBy(const Span& s, uint32_t reach, size_t first, size_t last, uint32_t rangeEnd);
    bool LiftedMaskOver(size_t first, size_t ki, const Span& span) const;
    bool WidenBelow(size_t first, size_t last, uint32_t rangeEnd, uint32_t shift, size_t escaped);
    bool Split(uint32_t start, uint32_t rangeEnd, uint32_t shift, size_t escaped = kNoEntry);
    bool FreeUnenclosedResolved(size_t first);
    MaskPassResult WriteBack() const;

    std::vector<MaskPassRow> m_rows;
    MaskPassLimits m_limits;
    const std::function<void()>& m_pump;
    const std::function<void()>& m_announce;
    // The spans of the entries BuildEntries makes, freed at once with the resolver.
    std::pmr::monotonic_buffer_resource m_spanRows;
    std::vector<Entry> m_entries;  // ascending depth
    // The shapes under each mask TrimCrossings looks at: depth and frames, by depth per mask.
    std::vector<std::pair<uint32_t, uint64_t>> m_crossingShapes;
    std::vector<uint32_t> m_removeOwner;  // per row: the placement row its removal ended
    std::vector<uint32_t> m_nextPiece;    // per row: the piece cut off its span that goes on from it
    std::vector<MaskCrossing> m_crossings;  // reaches cut short where shapes lose a mask
    mutable uint64_t m_work = 0;          // depths and spans looked at so far
    uint32_t m_lastFrame = 0;             // the last frame a row names
};

// Phase 2: one entry per depth from 1 up that has a placement, its spans from its rows in tag
// order.
void MaskResolver::BuildEntries() {
    std::vector<uint32_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0u);
    // Rows often come in depth order already: those are not sorted again.
    const auto byDepth = [&](uint32_t a, uint32_t b) { return m_rows[a].wDepth < m_rows[b].wDepth; };
    if (!std::is_sorted(order.begin(), order.end(), byDepth)) std::stable_sort(order.begin(), order.end(), byDepth);
    m_removeOwner.assign(m_rows.size(), kNoMaskRow);
    m_entries.clear();
    for (size_t i = 0; i < order.size();) {
        const uint32_t depth = m_rows[order[i]].wDepth;
        size_t j = i;
        while (j < order.size() && m_rows[order[j]].wDepth == depth) ++j;
        if (depth != 0) {
            Entry e{.spans = std::pmr::vector<Span>(&m_spanRows)};
            e.depth = depth;
            for (size_t k = i; k < j; ++k) {
                const uint32_t r = order[k];
                const MaskPassRow& row = m_rows[r];
                if (row.bRemove) {
                    // A removal before any placement ends nothing; a later one ends the last
                    // span, even one that had ended already.
                    if (e.spans.empty()) continue;
                    e.spans.back().end = row.wFrame;
                    e.spans.back().removeRow = r;
                    m_removeOwner[r] = e.spans.back().placeRow;
                    continue;
                }
                if (!e.spans.empty() && e.spans.back().end == kOpenEnd) e.spans.back().end = row.wFrame;
                Span s;
                s.start = row.wFrame;
                s.clip = row.wClipDepth;
                s.placeRow = r;
                s.mask = row.bMask;
                s.inherited = row.bClipInherited;
                e.spans.push_back(s);
            }
            if (!e.spans.empty()) {
                RecountKinds(e);
                m_entries.push_back(std::move(e));
                Pump();
            }
        }
        i = j;
    }
}

// Whether anything on the entries from `from` up to depth `high` shows while s shows.
bool MaskResolver::ShowsWithin(size_t from, uint32_t high, const Span& s) const {
    for (size_t hi = from; hi < m_entries.size() && m_entries[hi].depth <= high; ++hi) {
        const Entry& h = m_entries[hi];
        Charge(1);
        const size_t t = FirstEndingAfter(h, s.start);
        if (t < h.spans.size() && h.spans[t].start < s.end) return true;
    }
    return false;
}

// Phase 3: a mask that reaches exactly the next depth and is removed where a wider mask on the
// next depth begins joins that mask's depth, when nothing in the wider reach shows with it.
// Returns whether a row moved.
bool MaskResolver::JoinHandOvers() {
    bool moved = false;
    for (size_t ei = 0; ei + 1 < m_entries.size(); ++ei) {
        const Entry& e = m_entries[ei];
        const Entry& next = m_entries[ei + 1];
        if (!e.hasMask || next.depth != e.depth + 1) continue;
        for (size_t si = 0; si < e.spans.size(); ++si) {
            const Span& s = e.spans[si];
            if (!s.mask || s.clip != e.depth + 1 || s.removeRow == kNoMaskRow) continue;
            // A move carries on a placement that stays on this depth: moved alone, it would
            // leave that placement showing with no end.
            if (m_rows[s.placeRow].bMove) continue;
            bool reachesFurther = false;
            for (size_t sj = si + 1; sj < e.spans.size() && e.spans[sj].mask && !reachesFurther; ++sj) {
                reachesFurther = e.spans[sj].clip > s.clip;
            }
            if (reachesFurther) continue;
            // Moved onto a depth in use, the placement would land on a shown object; moved
            // behind the later mask's placement in the tags, the removal would end that mask.
            const bool busy = std::any_of(next.spans.begin(), next.spans.end(),
                                          [&](const Span& t) { return Overlap(s, t); });
            if (busy) continue;
            for (const Span& t : next.spans) {
                if (t.start != s.end || !t.mask || t.clip <= next.depth + 1 || s.removeRow > t.placeRow) continue;
                // Joined, the earlier mask would clip the later one's whole reach.
                if (ShowsWithin(ei + 2, t.clip, s)) break;
                m_rows[s.placeRow].wDepth = next.depth;
                m_rows[s.removeRow].wDepth = next.depth;
                m_rows[s.placeRow].wClipDepth = t.clip;
                moved = true;
                break;
            }
        }
    }
    return moved;
}

// Where the reach of a depth's masks changes from one mask placement to the next (with or
// without a gap between them), a shape between the two reaches that shows across the change
// is cut there: each piece then lies under masks that all clip it or all leave it, and the
// fixes can keep one piece under the mask and move the other above its range.
void MaskResolver::CutAtReachChanges() {
    for (size_t ei = 0; ei < m_entries.size(); ++ei) {
        if (!m_entries[ei].hasMask) continue;
        Charge(m_entries[ei].spans.size());
        // A change: from the mask placement ending at `before` to the one beginning at
        // `frame`, the depths in (low, high] go into or out of reach.
        struct Change {
            uint32_t frame, before, low, high;
        };
        std::vector<Change> changes;
        const Span* previous = nullptr;
        for (const Span& s : m_entries[ei].spans) {
            if (!s.mask) continue;
            if (previous && previous->clip != s.clip) {
                changes.push_back({s.start, previous->end, std::min(previous->clip, s.clip), std::max(previous->clip, s.clip)});
            }
            previous = &s;
        }
        // A cut adds spans to higher entries only, never to this one.
        for (const Change& c : changes) {
            for (size_t hi = ei + 1; hi < m_entries.size() && m_entries[hi].depth <= c.high; ++hi) {
                if (m_entries[hi].depth <= c.low) continue;
                Entry& h = m_entries[hi];
                Charge(1);
                for (size_t t = FirstEndingAfter(h, c.frame); t < h.spans.size(); ++t) {
                    Charge(1);
                    const Span& span = h.spans[t];
                    if (span.start >= c.frame) break;
                    // Begun after the earlier mask ended, the span needs no cut unless a mask
                    // within the range clipped it before the change. A mask is cut too: nested
                    // under the earlier reach, it may clip on its own under the later one.
                    if (span.resolved != 0) break;
                    if (span.start >= c.before && !ClippedWithin(ei, hi, span.start, c.frame)) break;
                    CutSpan(h, t, c.frame);
                    break;
                }
            }
        }
    }
}

// Whether a mask of an entry between ei and hi that reaches hi's depth shows somewhere in
// the frames [from, to).
bool MaskResolver::ClippedWithin(size_t ei, size_t hi, uint32_t from, uint32_t to) const {
    const uint32_t depth = m_entries[hi].depth;
    for (size_t mi = ei + 1; mi < hi; ++mi) {
        const Entry& m = m_entries[mi];
        if (!m.hasMask && std::none_of(m.spans.begin(), m.spans.end(), [](const Span& s) { return s.resolved != 0; })) {
            continue;
        }
        for (size_t t = FirstEndingAfter(m, from); t < m.spans.size(); ++t) {
            Charge(1);
            const Span& s = m.spans[t];
            if (s.start >= to) break;
            const uint32_t reach = ReachOf(m.depth, s);
            if (reach >= depth) return true;
        }
    }
    return false;
}

// Per depth in (depth, s.clip] at which a shape (not a mask, resolved or not) shows while the
// mask span s shows, ascending: the depth and the number of frames it shows there under s.
void MaskResolver::AddShapesUnder(uint32_t depth, const Span& s, CrossingMask& m) {
    m.shapesFrom = m_crossingShapes.size();
    const auto from = std::upper_bound(m_entries.begin(), m_entries.end(), depth,
                                       [](uint32_t d, const Entry& e) { return d < e.depth; });
    for (auto it = from; it != m_entries.end() && it->depth <= s.clip && !OverBudget(); ++it) {
        Charge(1);
        uint64_t frames = 0;
        for (size_t t = FirstEndingAfter(*it, s.start); t < it->spans.size(); ++t) {
            Charge(1);
            const Span& span = it->spans[t];
            if (span.start >= s.end) break;
            if (span.mask || span.resolved != 0) continue;
            // An open end counts as one frame more than the last frame a tag names.
            frames += std::min({s.end, span.end, m_lastFrame + 1}) - std::max(s.start, span.start);
        }
        if (frames != 0) m_crossingShapes.emplace_back(it->depth, frames);
    }
    m.shapesEnd = m_crossingShapes.size();
}

// Whether the mask span si of entry e can leave its depth on its own: no move carries it on
// from an earlier placement or into a later one.
bool MaskResolver::Movable(const Entry& e, size_t si) const {
    const Span& span = e.spans[si];
    const MaskPassRow& row = m_rows[span.placeRow];
    if (row.bMove || row.bCut || row.wScheduledEnd != 0) return false;
    // Ended by the next placement on its depth rather than a removal, it would never end.
    if (span.end != kOpenEnd && span.removeRow == kNoMaskRow) return false;
    return si + 1 >= e.spans.size() || e.spans[si + 1].start != span.end || !m_rows[e.spans[si + 1].placeRow].bMove;
}

// The shapes' frames a mask clips in the depths [low, high].
uint64_t MaskResolver::ClippedFrames(const CrossingMask& m, uint32_t low, uint32_t high) const {
    uint64_t frames = 0;
    const auto begin = m_crossingShapes.begin() + static_cast<std::ptrdiff_t>(m.shapesFrom);
    const auto end = m_crossingShapes.begin() + static_cast<std::ptrdiff_t>(m.shapesEnd);
    for (auto it = std::lower_bound(begin, end, std::make_pair(low, uint64_t{0})); it != end && it->first <= high; ++it) {
        frames += it->second;
    }
    return frames;
}

// Every mask span with the shapes it clips, in depth order; false when over the budget.
bool MaskResolver::CollectCrossingMasks(std::vector<CrossingMask>& masks) {
    for (size_t ei = 0; ei < m_entries.size(); ++ei) {
        if (!m_entries[ei].hasMask) continue;
        for (size_t si = 0; si < m_entries[ei].spans.size(); ++si) {
            const Span& s = m_entries[ei].spans[si];
            if (!s.mask) continue;
            // The moves that carry the mask on keep its reach: a cut reach is theirs too.
            Span carried = s;
            for (size_t j = si + 1; j < m_entries[ei].spans.size(); ++j) {
                const Span& move = m_entries[ei].spans[j];
                if (!move.inherited || !move.mask || move.start != carried.end) break;
                carried.end = move.end;
            }
            AddShapesUnder(m_entries[ei].depth, carried, masks.emplace_back(CrossingMask{ei, si}));
        }
        Pump();
        if (OverBudget()) return false;
    }
    return true;
}

// Cuts the reach of mask m to `clip`; one that would clip nothing goes away instead, while
// `room` lasts. False when it can do neither: a mask reaching no further than its own depth is
// no mask.
bool MaskResolver::CutReach(CrossingMask& m, uint32_t clip, uint32_t& room) {
    const uint32_t depth = m_entries[m.entry].depth;
    const bool clipsSome = clip > depth && ClippedFrames(m, depth + 1, clip) != 0;
    if (!clipsSome && room > 0 && Movable(m_entries[m.entry], m.span)) {
        --room;
        m.away = true;
        return true;
    }
    if (clip <= depth) return false;
    std::pmr::vector<Span>& spans = m_entries[m.entry].spans;
    spans[m.span].clip = clip;
    for (size_t j = m.span + 1; j < spans.size() && spans[j].inherited && spans[j].mask && spans[j].start == spans[j - 1].end;
         ++j) {
        spans[j].clip = std::min(spans[j].clip, clip);
    }
    return true;
}

// Whether masks of e show, one after the other, in every frame s shows.
bool MasksThroughout(const Entry& e, const Span& s) {
    uint32_t at = s.start;
    for (const Span& m : e.spans) {
        if (m.end <= at) continue;
        if (m.start > at || !m.mask) return false;
        if (m.end >= s.end) return true;
        at = m.end;
    }
    return false;
}

// Whether a mask below entry ei reaches its depth while s shows.
bool MaskResolver::Reached(size_t ei, const Span& s) const {
    for (size_t i = 0; i < ei; ++i) {
        const Entry& e = m_entries[i];
        if (!e.hasMask || e.maxClip < m_entries[ei].depth) continue;
        for (const Span& m : e.spans) {
            Charge(1);
            if (m.mask && m.clip >= m_entries[ei].depth && Overlap(m, s)) return true;
        }
    }
    return false;
}

// The later mask at depth b lies in the earlier one's reach and reaches further while both
// show: one of them is cut, the one that leaves fewer shapes' frames unclipped, and a cut that
// leaves some is said. Returns whether a reach changed.
bool MaskResolver::SettleCrossing(CrossingMask& earlierRef, CrossingMask& laterRef, uint32_t& room) {
    const uint32_t a = m_entries[earlierRef.entry].depth;
    const uint32_t b = m_entries[laterRef.entry].depth;
    const Span& earlier = m_entries[earlierRef.entry].spans[earlierRef.span];
    const Span& later = m_entries[laterRef.entry].spans[laterRef.span];
    if (earlierRef.away || a >= b || earlier.clip < b || earlier.clip >= later.clip || !Overlap(earlier, later)) return false;
    const uint64_t earlierLoses = ClippedFrames(earlierRef, b, earlier.clip);
    const uint64_t laterLoses = ClippedFrames(laterRef, earlier.clip + 1, later.clip);
    const uint32_t earlierClip = earlier.clip;
    const uint32_t laterClip = later.clip;
    CrossingMask* loser = nullptr;
    uint32_t low = 0, high = 0;
    if (earlierLoses <= laterLoses && CutReach(earlierRef, b - 1, room)) {
        loser = earlierLoses != 0 ? &earlierRef : nullptr;
        low = b;
        high = earlierClip;
    } else if (const uint64_t laterAll = ClippedFrames(laterRef, b + 1, laterClip);
               earlierLoses < laterAll && a + 1 == b && room > 0 && ClippedFrames(laterRef, b + 1, earlierClip) == 0 &&
               Movable(m_entries[laterRef.entry], laterRef.span) && MasksThroughout(m_entries[earlierRef.entry], later) &&
               !Reached(earlierRef.entry, earlier)) {
        // Cut back to the earlier mask's reach, the later one would clip nothing and go above
        // every depth, leaving more unclipped than the earlier one reaching no depth. Only for a
        // later mask held by the earlier depth's masks all its life, and an earlier one in no
        // other mask's reach: there it would be nested with no layer to clip.
        m_entries[earlierRef.entry].spans[earlierRef.span].clip = a;
        loser = earlierLoses != 0 ? &earlierRef : nullptr;
        low = b;
        high = earlierClip;
    } else if (CutReach(laterRef, earlierClip, room)) {
        loser = laterLoses != 0 ? &laterRef : nullptr;
        low = earlierClip + 1;
        high = laterClip;
    } else if (CutReach(earlierRef, b - 1, room)) {
        loser = earlierLoses != 0 ? &earlierRef : nullptr;
        low = b;
        high = earlierClip;
    } else if (Movable(m_entries[earlierRef.entry], earlierRef.span) ||
               Movable(m_entries[laterRef.entry], laterRef.span)) {
        return false;
    } else if (const uint64_t laterAll = ClippedFrames(laterRef, b + 1, laterClip); earlierLoses <= laterAll) {
        // Moves tie both to their depths and the earlier one reaches just the later one's depth:
        // one of them is left reaching no depth, a mask layer of its own.
        m_entries[earlierRef.entry].spans[earlierRef.span].clip = a;
        loser = earlierLoses != 0 ? &earlierRef : nullptr;
        low = b;
        high = earlierClip;
    } else {
        m_entries[laterRef.entry].spans[laterRef.span].clip = b;
        loser = &laterRef;
        low = b + 1;
        high = laterClip;
    }
    if (loser) {
        const CrossingMask& other = loser == &earlierRef ? laterRef : earlierRef;
        const MaskPassRow& row = m_rows[m_entries[loser->entry].spans[loser->span].placeRow];
        m_crossings.push_back({row.wDepth, row.wFrame, m_rows[m_entries[other.entry].spans[other.span].placeRow].wDepth,
                               low, high});
    }
    return true;
}

// The masks that go away, each on a depth of its own above every depth and reach (`top`).
void MaskResolver::MoveAway(const std::vector<CrossingMask>& masks, uint32_t top) {
    std::vector<Entry> away;
    for (auto it = masks.rbegin(); it != masks.rend(); ++it) {
        if (!it->away) continue;
        Entry& e = m_entries[it->entry];
        Entry moved;
        moved.spans.push_back(e.spans[it->span]);
        e.spans.erase(e.spans.begin() + static_cast<std::ptrdiff_t>(it->span));
        away.push_back(std::move(moved));
    }
    std::reverse(away.begin(), away.end());
    for (Entry& e : away) {
        top += 2;
        e.depth = top - 1;
        e.spans.back().clip = top;
    }
    for (Entry& e : m_entries) RecountKinds(e);
    std::erase_if(m_entries, [](const Entry& e) { return e.spans.empty(); });
    for (Entry& e : away) {
        RecountKinds(e);
        m_entries.push_back(std::move(e));
    }
}

// A mask whose depth lies in an earlier mask's reach but whose own reach goes further crosses
// it: the FLA can only hold one mask group inside the other. The player clips each shape by the
// masks that reach it, so a reach may end lower wherever no shape shows in the depths it drops:
// the earlier mask stops below the later one, or the later one stops with the earlier; a mask
// left clipping nothing goes above every depth. Where shapes show on both sides, the mask whose
// cut leaves fewer shapes' frames unclipped is cut and the crossing is said. Returns whether a
// reach changed.
bool MaskResolver::TrimCrossings() {
    std::vector<CrossingMask> masks;
    m_crossingShapes.clear();
    if (!CollectCrossingMasks(masks)) return false;
    uint32_t top = 0;
    for (const Entry& e : m_entries) top = std::max({top, e.depth, e.maxClip});
    // Each mask that goes away takes two depths; a clip depth must stay below bit 15.
    uint32_t room = top + 2 < kResolvedClipBit ? (kResolvedClipBit - 1 - top) / 2 : 0;
    bool changed = false;
    // The earlier masks that may still reach the depth at hand, in order. Depths only grow from
    // one mask to the next and reaches only shrink, so a mask that falls short once stays out:
    // masks that do not cross cost no pair each.
    std::vector<size_t> reaching;
    for (size_t j = 0; j < masks.size(); ++j) {
        Pump();
        // Nothing is moved yet: the caller gives up with the rows as they were.
        if (OverBudget()) return false;
        const uint32_t b = m_entries[masks[j].entry].depth;
        std::erase_if(reaching, [&](size_t i) {
            return masks[i].away || m_entries[masks[i].entry].spans[masks[i].span].clip < b;
        });
        for (size_t k = 0; k < reaching.size() && !masks[j].away; ++k) {
            Charge(1);
            changed = SettleCrossing(masks[reaching[k]], masks[j], room) || changed;
        }
        reaching.push_back(j);
    }
    MoveAway(masks, top);
    return changed;
}

// Splits span t of h at `frame` into two pieces; the later one is a placement of the pass's own.
void MaskResolver::CutSpan(Entry& h, size_t t, uint32_t frame) {
    MaskPassRow cut;
    cut.wDepth = h.depth;
    cut.wFrame = frame;
    cut.bCut = true;
    cut.nCutFrom = h.spans[t].placeRow;
    const auto row = static_cast<uint32_t>(m_rows.size());
    MaskPassRow& from = m_rows[cut.nCutFrom];
    // An end scheduled where the span ended is now the later piece's.
    cut.wScheduledEnd = from.wScheduledEnd;
    cut.nMovedToRow = from.nMovedToRow;
    from.wScheduledEnd = 0;
    from.nMovedToRow = kNoMaskRow;
    m_rows.push_back(cut);
    m_removeOwner.push_back(kNoMaskRow);
    m_nextPiece.push_back(kNoMaskRow);
    Span later = h.spans[t];
    later.start = frame;
    later.placeRow = row;
    later.inherited = false;
    if (later.removeRow != kNoMaskRow) m_removeOwner[later.removeRow] = row;
    h.spans[t].end = frame;
    h.spans[t].removeRow = kNoMaskRow;
    // A piece cut off this span earlier now goes on from the new piece, where the shape is then,
    // also when a split has lifted it to another depth meanwhile.
    const uint32_t next = m_nextPiece[cut.nCutFrom];
    m_nextPiece[cut.nCutFrom] = row;
    m_nextPiece[row] = next;
    if (next != kNoMaskRow) m_rows[next].nCutFrom = row;
    h.spans.insert(h.spans.begin() + static_cast<std::ptrdiff_t>(t) + 1, later);
}

// Whether a mask of e that shows while t shows leaves t's depth out of its reach.
bool MaskResolver::Uncovered(const Entry& e, const Entry& h, const Span& t) const {
    for (size_t k = FirstEndingAfter(e, t.start); k < e.spans.size(); ++k) {
        Charge(1);
        const Span& s = e.spans[k];
        if (s.start >= t.end) break;
        if (s.mask && s.clip < h.depth) return true;
    }
    return false;
}

size_t MaskResolver::HighestNested() const {
    Charge(m_entries.size());
    uint32_t reach = 0;
    size_t found = kNoEntry;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (!e.hasMask) continue;
        if (e.depth <= reach) found = i;
        reach = std::max(reach, e.maxClip);
    }
    return found;
}

size_t MaskResolver::HighestMixed() const {
    for (size_t i = m_entries.size(); i-- > 0;) {
        Charge(1);
        if (m_entries[i].hasMask && m_entries[i].hasPlain) return i;
    }
    return kNoEntry;
}

// Phase 4's coverage test: a span of a depth in range shows while one of the entry's masks
// leaves its depth out. Frames without any mask of the entry clip nothing in the movie, and a
// masked layer is not clipped while its mask layer is empty, so they need no move.
bool MaskResolver::Lapses(size_t ei) const {
    const Entry& e = m_entries[ei];
    if (!e.hasMask || e.hasPlain) return false;
    for (size_t hi = ei + 1; hi < m_entries.size() && m_entries[hi].depth <= e.maxClip; ++hi) {
        const Entry& h = m_entries[hi];
        Charge(h.spans.size());
        for (const Span& t : h.spans)
            if (Uncovered(e, h, t)) return true;
    }
    return false;
}

void MaskResolver::MarkOverlapping(const Span& s, Entry& k) {
    for (size_t t = FirstEndingAfter(k, s.start); t < k.spans.size(); ++t) {
        Charge(1);
        Span& span = k.spans[t];
        if (span.start >= s.end) break;
        if (Overlap(s, span)) span.marked = true;
    }
}

// Whether a mask of `outer` that reaches `nested`'s depth shows while a mask of `nested` shows.
bool MaskResolver::ShowsWithMasksOf(const Entry& outer, const Entry& nested) const {
    for (const Span& s : outer.spans) {
        if (!s.mask || s.clip < nested.depth) continue;
        for (size_t t = FirstEndingAfter(nested, s.start); t < nested.spans.size(); ++t) {
            Charge(1);
            if (nested.spans[t].start >= s.end) break;
            if (nested.spans[t].mask) return true;
        }
    }
    return false;
}

// (a) A mask inside another mask's range: the first nested mask showing with an outer mask is
// resolved; if none shows with it, the depths under the outer mask's range split.
Fix MaskResolver::FixNested(size_t mi) {
    const uint32_t nestedDepth = m_entries[mi].depth;
    size_t oi = kNoEntry;
    for (size_t i = mi; i-- > 0;) {
        if (m_entries[i].hasMask && m_entries[i].maxClip >= nestedDepth) {
            oi = i;
            break;
        }
    }
    if (oi == kNoEntry) return Fix::GaveUp;
    size_t scanned = mi;  // entries from mi up to here may hold marks
    // Resolves the first nested mask showing with a mask of entry o; Cleared when there is none.
    auto resolveUnder = [&](size_t o) {
        for (const Span& s : m_entries[o].spans) {
            if (!s.mask || s.clip < nestedDepth) continue;
            for (size_t ki = mi; ki < m_entries.size() && m_entries[ki].depth <= s.clip; ++ki) {
                scanned = std::max(scanned, ki);
                Entry& k = m_entries[ki];
                Charge(1);
                for (size_t t = FirstEndingAfter(k, s.start); t < k.spans.size(); ++t) {
                    Span& span = k.spans[t];
                    if (span.start >= s.end) break;
                    if (!Overlap(s, span) || span.marked) continue;
                    if (!span.mask) {
                        span.marked = true;
                        continue;
                    }
                    const int64_t layers = static_cast<int64_t>(span.clip) + 1 - static_cast<int64_t>(k.depth);
                    if (layers < 1 || layers > kLargestLayerCount || k.depth >= kResolvedDepthLimit) return Fix::GaveUp;
                    span.resolved = kResolvedClipBit | static_cast<uint32_t>(layers);
                    span.mask = false;
                    // The moves that carry the mask on are in its wrapper too, also once a split
                    // lifts them to a depth of their own.
                    for (size_t j = t + 1; j < k.spans.size() && k.spans[j].inherited; ++j) {
                        k.spans[j].mask = false;
                        k.spans[j].resolved = span.resolved;
                    }
                    RecountKinds(k);
                    for (size_t i = mi; i <= scanned; ++i)
                        for (Span& m : m_entries[i].spans) m.marked = false;
                    return Fix::Applied;
                }
            }
        }
        return Fix::Cleared;
    };
    if (const Fix fix = resolveUnder(oi); fix != Fix::Cleared) return fix;
    // The nearest outer mask shows with none of the nested depth's masks: a lower one that does
    // and reaches less far is theirs, since splitting the wider range would lift them out of it.
    for (size_t i = oi; i-- > 0;) {
        const Entry& lower = m_entries[i];
        if (!lower.hasMask || lower.maxClip < nestedDepth || !ShowsWithMasksOf(lower, m_entries[mi])) continue;
        if (lower.maxClip >= m_entries[oi].maxClip) break;
        for (size_t k = mi; k <= scanned; ++k)
            for (Span& m : m_entries[k].spans) m.marked = false;
        oi = i;
        if (const Fix fix = resolveUnder(oi); fix != Fix::Cleared) return fix;
        break;
    }
    const Entry& outer = m_entries[oi];
    const uint32_t rangeEnd = outer.maxClip;
    KeepWhatResolvedMasksClip(mi, rangeEnd);
    CutUnderLaterMasks(oi, mi);
    return Split(nestedDepth, rangeEnd, rangeEnd + 1 - nestedDepth, oi) ? Fix::Applied : Fix::GaveUp;
}

// A resolved mask that stays under the outer mask keeps what it clips while it shows, also
// where the outer mask does not show: moved above the range, that would leave its reach.
void MaskResolver::KeepWhatResolvedMasksClip(size_t mi, uint32_t rangeEnd) {
    for (size_t ri = mi; ri < m_entries.size() && m_entries[ri].depth <= rangeEnd; ++ri) {
        const Entry& r = m_entries[ri];
        for (const Span& m : r.spans) {
            Charge(1);
            if (m.resolved == 0 || !m.marked) continue;
            const uint32_t reach = ResolvedReach(r.depth, m);
            for (size_t ki = ri + 1; ki < m_entries.size() && m_entries[ki].depth <= std::min(reach, rangeEnd); ++ki) {
                MarkOverlapping(m, m_entries[ki]);
            }
        }
    }
}

// Before the nested depth's masks move above the outer range (none of them shows with an outer
// mask), a shape or resolved mask that shows under an outer mask and also under one of them is
// cut where that mask begins and ends: the pieces under the outer masks stay, the pieces it
// clips go with it.
void MaskResolver::CutUnderLaterMasks(size_t oi, size_t mi) {
    const uint32_t nestedDepth = m_entries[mi].depth;
    const uint32_t rangeEnd = m_entries[oi].maxClip;
    auto underOuter = [&](uint32_t depth, const Span& t) {
        for (const Span& s : m_entries[oi].spans) {
            Charge(1);
            if (s.mask && s.clip >= nestedDepth && depth <= s.clip && Overlap(s, t)) return true;
        }
        return false;
    };
    // A piece outside a moving mask stays where a resolved mask that stays clips it.
    auto underKept = [&](size_t ki, const Span& t) {
        for (size_t ri = mi; ri < ki; ++ri) {
            for (const Span& r : m_entries[ri].spans) {
                Charge(1);
                if (r.resolved == 0 || !r.marked || !Overlap(r, t)) continue;
                if (ResolvedReach(m_entries[ri].depth, r) >= m_entries[ki].depth) return true;
            }
        }
        return false;
    };
    // A shape kept for an outer mask that ends while it shows is cut there when a mask below
    // reaches into the range after the end: kept whole, it would stop that mask from widening
    // over what moves up.
    auto reachedFromBelow = [&](const Span& t) {
        for (size_t i = 0; i < mi; ++i) {
            if (i == oi) continue;
            for (const Span& s : m_entries[i].spans) {
                Charge(1);
                if (s.mask && s.clip >= nestedDepth && s.clip < rangeEnd && Overlap(s, t)) return true;
            }
        }
        return false;
    };
    for (const Span& s : m_entries[oi].spans) {
        if (!s.mask || s.clip < nestedDepth) continue;
        for (size_t ki = mi; ki < m_entries.size() && m_entries[ki].depth <= std::min(s.clip, rangeEnd); ++ki) {
            Entry& k = m_entries[ki];
            for (size_t t = FirstEndingAfter(k, s.end); t < k.spans.size(); ++t) {
                Charge(1);
                Span& span = k.spans[t];
                if (span.start >= s.end) break;
                if (span.mask || span.resolved != 0 || !span.marked || span.start < s.start) continue;
                Span after = span;
                after.start = s.end;
                if (underOuter(k.depth, after) || underKept(ki, after) || !reachedFromBelow(after)) continue;
                CutSpan(k, t, s.end);
                k.spans[t + 1].marked = false;
                break;
            }
        }
    }
    // The masks that move: the nested depth's, and those resolved above it that show apart
    // from the outer masks.
    std::vector<std::pair<size_t, Span>> moving;
    for (size_t ni = mi; ni < m_entries.size() && m_entries[ni].depth <= rangeEnd; ++ni) {
        for (const Span& m : m_entries[ni].spans) {
            Charge(1);
            if (m.mask && ni == mi) {
                moving.emplace_back(ni, m);
            } else if (m.resolved != 0 && !m.marked) {
                Span reach = m;
                reach.clip = ResolvedReach(m_entries[ni].depth, m);
                moving.emplace_back(ni, reach);
            }
        }
    }
    for (const auto& [ni, m] : moving) {
        for (size_t ki = ni + 1; ki < m_entries.size() && m_entries[ki].depth <= std::min(m.clip, rangeEnd); ++ki) {
            Entry& k = m_entries[ki];
            for (size_t t = FirstEndingAfter(k, m.start); t < k.spans.size(); ++t) {
                Charge(1);
                if (k.spans[t].start >= m.end) break;
                if (k.spans[t].mask || !k.spans[t].marked) continue;
                // A resolved mask stays outside the moving mask's frames: what it clips there stays.
                const bool keptResolved = k.spans[t].resolved != 0;
                if (k.spans[t].start < m.start) {
                    CutSpan(k, t, m.start);
                    k.spans[t].marked = keptResolved || underOuter(k.depth, k.spans[t]) || underKept(ki, k.spans[t]);
                    ++t;
                }
                if (k.spans[t].end > m.end) {
                    CutSpan(k, t, m.end);
                    k.spans[t + 1].marked =
                        keptResolved || underOuter(k.depth, k.spans[t + 1]) || underKept(ki, k.spans[t + 1]);
                }
                k.spans[t].marked = underOuter(k.depth, k.spans[t]);
            }
        }
    }
}

// (b) A depth that is a mask at one time and a plain object at another: the masks stay with
// what they clip, the plain spans and the rest of the range move above it.
Fix MaskResolver::FixMixed(size_t ei) {
    for (Span& s : m_entries[ei].spans) {
        if (!s.mask) continue;
        s.marked = true;
        for (size_t hi = ei + 1; hi < m_entries.size() && m_entries[hi].depth <= s.clip; ++hi) {
            MarkOverlapping(s, m_entries[hi]);
        }
    }
    const uint32_t rangeEnd = KeptReach(ei, m_entries[ei].maxClip);
    KeepUnderKeptResolved(ei, rangeEnd);
    LiftUnderLiftedMasks(ei, rangeEnd);
    const Entry& e = m_entries[ei];
    return Split(e.depth, rangeEnd, rangeEnd + 1 - e.depth) ? Fix::Applied : Fix::GaveUp;
}

// The end of e's range taken out to the reach of every kept resolved mask in it: lifted only
// above e's own reach, a shape would land in such a mask's reach.
uint32_t MaskResolver::KeptReach(size_t ei, uint32_t rangeEnd) const {
    for (size_t ri = ei + 1; ri < m_entries.size() && m_entries[ri].depth <= rangeEnd; ++ri) {
        const Entry& r = m_entries[ri];
        for (const Span& m : r.spans) {
            Charge(1);
            if (m.resolved != 0 && m.marked) rangeEnd = std::max(rangeEnd, ResolvedReach(r.depth, m));
        }
    }
    return rangeEnd;
}

// Whether a mask of e, or one kept in e's range or below it that reaches depth ki, shows in
// the frames [from, to).
bool MaskResolver::KeptOver(size_t ei, size_t ki, uint32_t from, uint32_t to) const {
    const uint32_t depth = m_entries[ki].depth;
    for (size_t mi = 0; mi < ki; ++mi) {
        const Entry& m = m_entries[mi];
        for (size_t t = FirstEndingAfter(m, from); t < m.spans.size(); ++t) {
            Charge(1);
            const Span& s = m.spans[t];
            if (s.start >= to) break;
            if (!s.mask && s.resolved == 0) continue;
            if (mi == ei) return true;
            const uint32_t reach = ReachOf(m.depth, s);
            if (reach >= depth && (mi < ei || s.marked)) return true;
        }
    }
    return false;
}

// Before a split of e's range, a shape kept for the frames e's masks show goes up with a mask
// lifted over it for the frames nothing kept clips it: left below, it would lose that mask.
void MaskResolver::LiftUnderLiftedMasks(size_t ei, uint32_t rangeEnd) {
    for (size_t li = ei + 1; li < m_entries.size() && m_entries[li].depth <= rangeEnd; ++li) {
        for (size_t lj = 0; lj < m_entries[li].spans.size(); ++lj) {
            Charge(1);
            const Span l = m_entries[li].spans[lj];
            if (l.marked || (!l.mask && l.resolved == 0)) continue;
            const uint32_t reach = std::min(rangeEnd, ReachOf(m_entries[li].depth, l));
            for (size_t ki = li + 1; ki < m_entries.size() && m_entries[ki].depth <= reach; ++ki) {
                Entry& k = m_entries[ki];
                for (size_t t = FirstEndingAfter(k, l.start); t < k.spans.size(); ++t) {
                    Charge(1);
                    if (k.spans[t].start >= l.end) break;
                    if (k.spans[t].mask || k.spans[t].resolved != 0 || !k.spans[t].marked) continue;
                    const uint32_t from = std::max(k.spans[t].start, l.start);
                    const uint32_t to = std::min(k.spans[t].end, l.end);
                    if (KeptOver(ei, ki, from, to)) continue;
                    if (k.spans[t].start < from) {
                        CutSpan(k, t, from);
                        ++t;
                    }
                    if (k.spans[t].end > to) CutSpan(k, t, to);
                    k.spans[t].marked = false;
                }
            }
        }
    }
}

// Before a split of e's range, a shape or resolved mask that a kept resolved mask clips while
// no mask of e leaves it out is cut to those frames and kept with it: lifted whole, it would
// lose that mask where e's masks do not show.
void MaskResolver::KeepUnderKeptResolved(size_t ei, uint32_t rangeEnd) {
    for (size_t ri = ei + 1; ri < m_entries.size() && m_entries[ri].depth <= rangeEnd; ++ri) {
        for (size_t mi = 0; mi < m_entries[ri].spans.size(); ++mi) {
            Charge(1);
            const Span m = m_entries[ri].spans[mi];
            if (m.resolved == 0 || !m.marked) continue;
            const uint32_t reach = std::min(rangeEnd, ResolvedReach(m_entries[ri].depth, m));
            for (size_t ki = ri + 1; ki < m_entries.size() && m_entries[ki].depth <= reach; ++ki) {
                Entry& k = m_entries[ki];
                for (size_t t = FirstEndingAfter(k, m.start); t < k.spans.size(); ++t) {
                    Charge(1);
                    if (k.spans[t].start >= m.end) break;
                    if (k.spans[t].mask || k.spans[t].marked) continue;
                    Span piece = k.spans[t];
                    piece.start = std::max(piece.start, m.start);
                    piece.end = std::min(piece.end, m.end);
                    if (Uncovered(m_entries[ei], k, piece)) continue;
                    if (k.spans[t].start < m.start) {
                        CutSpan(k, t, m.start);
                        ++t;
                    }
                    if (k.spans[t].end > m.end) CutSpan(k, t, m.end);
                    k.spans[t].marked = true;
                }
            }
        }
    }
}

// (c) A mask whose reach lapses while a depth in its range shows: what its masks cover stays,
// the rest moves above its range.
Fix MaskResolver::FixLapse(size_t ei) {
    const Entry& e = m_entries[ei];
    size_t end = ei + 1;
    bool someUncovered = false;
    for (; end < m_entries.size() && m_entries[end].depth <= e.maxClip; ++end) {
        Entry& h = m_entries[end];
        Charge(h.spans.size());
        for (Span& t : h.spans) {
            t.marked = !Uncovered(e, h, t);
            someUncovered = someUncovered || !t.marked;
        }
    }
    if (!someUncovered) {
        for (size_t hi = ei + 1; hi < end; ++hi)
            for (Span& s : m_entries[hi].spans) s.marked = false;
        return Fix::Cleared;
    }
    KeepUnderKeptResolved(ei, e.maxClip);
    return Split(e.depth + 1, e.maxClip, e.maxClip + 1 - e.depth, ei) ? Fix::Applied : Fix::GaveUp;
}

// Whether a mask's clip depth can be written: not past 0xFFFF, nor with bit 15 set below
// 0x7F00, where it would read as a resolved mark.
bool ClipFits(uint32_t clip, uint32_t depth) {
    return clip <= kLargestField && (clip < kResolvedClipBit || depth >= kResolvedDepthLimit);
}

// Moves entry e up by `shift`, with the clip depths of the masks it holds; hadMask: the entry
// had masks before the split (only masks it still holds are written). False when a depth or
// clip depth would not fit its field.
bool Lift(Entry& e, bool hadMask, uint32_t shift) {
    e.depth += shift;
    if (!hadMask) return e.depth <= kLargestField;
    e.maxClip += shift;
    const bool holdsMask = std::any_of(e.spans.begin(), e.spans.end(), [](const Span& s) { return s.mask; });
    bool fits = e.depth <= kLargestField && (!holdsMask || ClipFits(e.maxClip, e.depth));
    for (Span& s : e.spans) {
        if (!s.mask) continue;
        s.clip += shift;
        fits = fits && ClipFits(s.clip, e.depth);
    }
    return fits;
}

// A placement cut off from the one before it ends that one where it begins; the handler then
// carries the ended object over to the move's new depth.
void MaskResolver::ScheduleEndsAtSplit(size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
        const auto& spans = m_entries[i].spans;
        for (size_t j = 1; j < spans.size(); ++j) {
            const Span& a = spans[j - 1];
            const Span& b = spans[j];
            if (a.marked == b.marked) continue;
            MaskPassRow& earlier = m_rows[a.placeRow];
            if (!m_rows[b.placeRow].bMove || a.end != b.start || a.removeRow != kNoMaskRow) continue;
            if (earlier.wScheduledEnd != 0) continue;
            earlier.wScheduledEnd = b.start;
            earlier.nMovedToRow = b.placeRow;
        }
    }
}

// The entries [first, last) as a split leaves them: first those holding their marked spans, at
// their depths, then those holding their unmarked spans, up by `shift`. False when a lifted
// value would not fit.
bool MaskResolver::KeptAndLifted(size_t first, size_t last, uint32_t shift, std::vector<Entry>& middle) const {
    for (size_t i = first; i < last; ++i) {
        const Entry& e = m_entries[i];
        if (std::none_of(e.spans.begin(), e.spans.end(), [](const Span& s) { return s.marked; })) continue;
        Entry kept;
        kept.depth = e.depth;
        kept.maxClip = e.maxClip;
        for (const Span& s : e.spans)
            if (s.marked) kept.spans.push_back(s);
        for (Span& s : kept.spans) s.marked = false;
        RecountKinds(kept);
        middle.push_back(std::move(kept));
    }
    for (size_t i = first; i < last; ++i) {
        const Entry& e = m_entries[i];
        if (std::all_of(e.spans.begin(), e.spans.end(), [](const Span& s) { return s.marked; })) continue;
        Entry moved;
        moved.depth = e.depth;
        moved.maxClip = e.maxClip;
        for (const Span& s : e.spans)
            if (!s.marked) moved.spans.push_back(s);
        if (!Lift(moved, e.hasMask, shift)) return false;
        RecountKinds(moved);
        middle.push_back(std::move(moved));
    }
    return true;
}

// Whether a span of the entries [first, last) that moves up (unmarked) shows while s shows.
bool MaskResolver::LiftedWhileShowing(size_t first, size_t last, const Span& s) const {
    for (size_t i = first; i < last; ++i) {
        const Entry& h = m_entries[i];
        for (size_t t = FirstEndingAfter(h, s.start); t < h.spans.size(); ++t) {
            Charge(1);
            if (h.spans[t].start >= s.end) break;
            if (!h.spans[t].marked) return true;
        }
    }
    return false;
}

// Whether mask span s, reaching `reach` inside the range, clips a span that moves up while
// nothing that stays between its reach and the range's end shows with it: widened, it keeps
// clipping what moved and takes in nothing it did not clip.
bool MaskResolver::ReachesOnlyLifted(size_t first, size_t last, uint32_t reach, uint32_t rangeEnd, const Span& s) const {
    if (first >= last || reach < m_entries[first].depth || reach >= rangeEnd) return false;
    bool lifted = false;
    for (size_t i = first; i < last; ++i) {
        const Entry& h = m_entries[i];
        for (size_t t = FirstEndingAfter(h, s.start); t < h.spans.size(); ++t) {
            Charge(1);
            if (h.spans[t].start >= s.end) break;
            if (h.depth > reach && h.spans[t].marked) return false;
            if (h.depth <= reach && !h.spans[t].marked) lifted = true;
        }
    }
    return lifted;
}

// A mask below the range that reaches past it keeps reaching what moved up; so does one that
// reaches exactly to the range's end while something moved up shows with it, unless it is the
// entry `escaped` whose reach the split leaves.
bool MaskResolver::Widens(size_t i, const Span& s, size_t first, size_t last, uint32_t rangeEnd, size_t escaped) const {
    const uint32_t reach = ReachOf(m_entries[i].depth, s);
    return reach > rangeEnd || (reach == rangeEnd && i != escaped && LiftedWhileShowing(first, last, s)) ||
           (s.mask && i != escaped && ReachesOnlyLifted(first, last, reach, rangeEnd, s));
}

// A mask below the range that reaches into it but does not widen would lose what moves up: a
// shape or resolved mask it clips stays at its depth, where it showed in the movie, while no
// mask that moves up reaches it.
void MaskResolver::KeepUnderLowerMasks(size_t first, size_t last, uint32_t rangeEnd, size_t escaped) {
    if (first >= last) return;
    for (size_t i = 0; i < first; ++i) {
        for (const Span& s : m_entries[i].spans) {
            Charge(1);
            const uint32_t reach = ReachOf(m_entries[i].depth, s);
            if (i == escaped || reach < m_entries[first].depth || reach >= rangeEnd) continue;
            if (Widens(i, s, first, last, rangeEnd, escaped)) continue;
            // The caller gives up once over the budget: the marks no longer matter then.
            if (OverBudget()) return;
            KeepClippedBy(s, reach, first, last, rangeEnd);
        }
    }
}

// Marks what mask span s, reaching `reach`, clips in the range and no mask moving up reaches:
// it stays. A resolved mask kept keeps what it clips.
void MaskResolver::KeepClippedBy(const Span& s, uint32_t reach, size_t first, size_t last, uint32_t rangeEnd) {
    for (size_t ki = first; ki < last && m_entries[ki].depth <= reach; ++ki) {
        Entry& k = m_entries[ki];
        for (size_t t = FirstEndingAfter(k, s.start); t < k.spans.size(); ++t) {
            Charge(1);
            Span& span = k.spans[t];
            if (span.start >= s.end) break;
            if (span.marked || span.mask || LiftedMaskOver(first, ki, span)) continue;
            span.marked = true;
            if (span.resolved == 0) continue;
            const Span kept = span;
            const uint32_t keptReach = std::min(rangeEnd, ResolvedReach(k.depth, kept));
            for (size_t ci = ki + 1; ci < last && m_entries[ci].depth <= keptReach; ++ci) {
                MarkOverlapping(kept, m_entries[ci]);
            }
        }
    }
}

// Whether a mask that moves up, from the range's entries below entry ki, reaches span of ki
// while it shows.
bool MaskResolver::LiftedMaskOver(size_t first, size_t ki, const Span& span) const {
    for (size_t li = first; li < ki; ++li) {
        for (const Span& l : m_entries[li].spans) {
            Charge(1);
            if (!l.marked && ReachOf(m_entries[li].depth, l) >= m_entries[ki].depth && Overlap(l, span)) return true;
        }
    }
    return false;
}

// Widens the masks below the range that keep reaching what moved up. False when a widened
// reach would not fit.
bool MaskResolver::WidenBelow(size_t first, size_t last, uint32_t rangeEnd, uint32_t shift, size_t escaped) {
    for (size_t i = 0; i < first; ++i) {
        Entry& e = m_entries[i];
        for (Span& s : e.spans) {
            Charge(1);
            if (!Widens(i, s, first, last, rangeEnd, escaped)) continue;
            if (s.mask) {
                s.clip += shift;
                if (!ClipFits(s.clip, e.depth)) return false;
            } else {
                const uint32_t layers = (s.resolved & kLargestLayerCount) + shift;
                if (layers > kLargestLayerCount) return false;
                s.resolved = kResolvedClipBit | layers;
            }
        }
        RecountKinds(e);
    }
    return true;
}

// The entries from `start` to `rangeEnd` keep their marked spans and move their unmarked ones
// up by `shift`, above the range; everything higher moves up by `shift` too. `escaped`: the
// entry whose reach the moved spans leave. False when a depth or clip depth would pass 0xFFFF.
bool MaskResolver::Split(uint32_t start, uint32_t rangeEnd, uint32_t shift, size_t escaped) {
    const size_t n = m_entries.size();
    Charge(n);
    const auto byDepth = [](const Entry& e, uint32_t depth) { return e.depth < depth; };
    const auto firstAt = std::lower_bound(m_entries.begin(), m_entries.end(), start, byDepth);
    const auto lastAt = std::lower_bound(firstAt, m_entries.end(), rangeEnd + 1, byDepth);
    const auto first = static_cast<size_t>(firstAt - m_entries.begin());
    const auto last = static_cast<size_t>(lastAt - m_entries.begin());

    KeepUnderLowerMasks(first, last, rangeEnd, escaped);
    ScheduleEndsAtSplit(first, last);
    // The range is replaced by its kept entries, then its moved ones; the rest stays in place.
    std::vector<Entry> middle;
    if (!KeptAndLifted(first, last, shift, middle)) return false;
    for (size_t i = last; i < n; ++i) {
        if (!Lift(m_entries[i], m_entries[i].hasMask, shift)) return false;
    }
    if (!WidenBelow(first, last, rangeEnd, shift, escaped)) return false;
    const auto at = m_entries.begin() + static_cast<std::ptrdiff_t>(first);
    const size_t range = last - first;
    const size_t common = std::min(range, middle.size());
    std::move(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(common), at);
    if (middle.size() > range) {
        m_entries.insert(at + static_cast<std::ptrdiff_t>(range),
                         std::make_move_iterator(middle.begin() + static_cast<std::ptrdiff_t>(range)),
                         std::make_move_iterator(middle.end()));
    } else {
        m_entries.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(range));
    }
    return FreeUnenclosedResolved(first);
}

// A resolved mask that a split left above the reach of every mask below it has no group to
// be wrapped in and would clip nothing: it is a mask of its own again. False when its reach
// would not fit its field.
bool MaskResolver::FreeUnenclosedResolved(size_t first) {
    uint32_t reach = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        Charge(e.spans.size());
        bool freed = false;
        if (i >= first && e.depth > reach) {
            for (size_t si = 0; si < e.spans.size(); ++si) {
                Span& s = e.spans[si];
                if (s.resolved == 0) continue;
                s.clip = ResolvedReach(e.depth, s);
                if (!ClipFits(s.clip, e.depth)) return false;
                s.resolved = 0;
                s.mask = true;
                // Moves that carry its clip on were plain while it was resolved.
                for (size_t j = si + 1; j < e.spans.size() && e.spans[j].inherited && e.spans[j].start == e.spans[j - 1].end;
                     ++j) {
                    e.spans[j].mask = true;
                    e.spans[j].clip = s.clip;
                }
                freed = true;
            }
        }
        if (freed) RecountKinds(e);
        for (const Span& s : e.spans) {
            reach = std::max(reach, ReachOf(e.depth, s));
        }
    }
    return true;
}


MaskPassResult MaskResolver::WriteBack() const {
    MaskPassResult result;
    std::vector<uint32_t> finalDepth(m_rows.size(), kNoMaskRow);
    std::vector<std::pair<const Entry*, const Span*>> finalSpan(m_rows.size(), {nullptr, nullptr});
    for (const Entry& e : m_entries) {
        for (const Span& s : e.spans) {
            finalDepth[s.placeRow] = e.depth;
            finalSpan[s.placeRow] = {&e, &s};
        }
    }

    for (const Entry& e : m_entries) {
        for (const Span& s : e.spans) {
            const MaskPassRow& row = m_rows[s.placeRow];
            if (row.bCut) {
                // No tag to rewrite: the shape goes on here from where its earlier piece went.
                const uint32_t from = finalDepth[row.nCutFrom];
                if (from != e.depth && from != kNoMaskRow && row.wFrame <= kLastFrame) {
                    ScheduledEnd end;
                    end.frame = static_cast<uint16_t>(row.wFrame);
                    end.depth = static_cast<uint16_t>(from);
                    end.wMovedTo = static_cast<uint16_t>(e.depth);
                    end.bGoesOnAtOnce = true;
                    // The piece of a mask has no ClipDepth field of its own to rewrite.
                    if (e.hasMask && s.mask) {
                        if (e.maxClip > kLargestField || (e.maxClip >= kResolvedClipBit && e.depth < kResolvedDepthLimit)) {
                            return {MaskPassOutcome::GaveUp, {}, {}, {}};
                        }
                        end.wClipDepth = static_cast<uint16_t>(e.maxClip);
                    } else if (s.resolved != 0) {
                        if (e.depth >= kResolvedDepthLimit) return {MaskPassOutcome::GaveUp, {}, {}, {}};
                        end.wClipDepth = static_cast<uint16_t>(s.resolved);
                    }
                    result.ends.push_back(end);
                }
            } else {
                result.writes.push_back({row.nDepthPos, static_cast<uint16_t>(e.depth)});
            }
            const bool ownField = row.bHasClipField && !s.inherited;
            if (e.hasMask && s.mask && ownField) {
                // A value with bit 15 set below 0x7F00 would read as a resolved mark.
                if (e.maxClip > kLargestField || (e.maxClip >= kResolvedClipBit && e.depth < kResolvedDepthLimit)) {
                    return {MaskPassOutcome::GaveUp, {}, {}, {}};
                }
                result.writes.push_back({row.nClipPos, static_cast<uint16_t>(e.maxClip)});
            } else if (s.resolved != 0 && ownField) {
                if (e.depth >= kResolvedDepthLimit) return {MaskPassOutcome::GaveUp, {}, {}, {}};
                result.writes.push_back({row.nClipPos, static_cast<uint16_t>(s.resolved)});
            }
            if (row.wScheduledEnd != 0 && row.wScheduledEnd <= kLastFrame) {
                ScheduledEnd end;
                end.frame = static_cast<uint16_t>(row.wScheduledEnd);
                end.depth = static_cast<uint16_t>(e.depth);
                if (row.nMovedToRow != kNoMaskRow && finalDepth[row.nMovedToRow] != kNoMaskRow) {
                    end.wMovedTo = static_cast<uint16_t>(finalDepth[row.nMovedToRow]);
                    // A move that carries its mask on has no ClipDepth field to rewrite: its
                    // new depth takes the mask's clip depth, or a nested mask's mark, from here.
                    const auto [movedEntry, moved] = finalSpan[row.nMovedToRow];
                    if (moved->inherited && moved->mask && movedEntry->hasMask) {
                        if (movedEntry->maxClip > kLargestField ||
                            (movedEntry->maxClip >= kResolvedClipBit && movedEntry->depth < kResolvedDepthLimit)) {
                            return {MaskPassOutcome::GaveUp, {}, {}, {}};
                        }
                        end.wClipDepth = static_cast<uint16_t>(movedEntry->maxClip);
                    } else if (moved->inherited && moved->resolved != 0) {
                        if (movedEntry->depth >= kResolvedDepthLimit) return {MaskPassOutcome::GaveUp, {}, {}, {}};
                        end.wClipDepth = static_cast<uint16_t>(moved->resolved);
                    }
                }
                result.ends.push_back(end);
            }
        }
    }
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const uint32_t owner = m_removeOwner[r];
        if (!m_rows[r].bRemove || owner == kNoMaskRow || finalDepth[owner] == kNoMaskRow) continue;
        result.writes.push_back({m_rows[r].nDepthPos, static_cast<uint16_t>(finalDepth[owner])});
    }
    result.crossings = m_crossings;
    result.outcome = MaskPassOutcome::Rewritten;
    return result;
}

MaskPassResult MaskResolver::Run() {
    const MaskPassResult gaveUp{MaskPassOutcome::GaveUp, {}, {}, {}};
    const uint64_t sweepLimit = Limit(m_rows.size());
    bool joined = false;
    for (uint64_t sweeps = 0;; ++sweeps) {
        BuildEntries();
        Charge(m_rows.size());
        if (!JoinHandOvers()) break;
        joined = true;
        if (sweeps >= sweepLimit || OverBudget()) return gaveUp;
    }
    for (const MaskPassRow& row : m_rows) m_lastFrame = std::max(m_lastFrame, row.wFrame);
    m_nextPiece.assign(m_rows.size(), kNoMaskRow);
    uint64_t spans = 0;
    for (const Entry& e : m_entries) spans += e.spans.size();
    const uint64_t fixLimit = Limit(spans);

    auto announce = [&] {
        if (m_announce) m_announce();
    };
    // Crossing reaches are settled once: the fixes below keep masks and what they clip together.
    bool first = true;
    while (TrimCrossings()) {
        if (first) announce();
        first = false;
        if (OverBudget()) return gaveUp;
    }
    if (OverBudget()) return gaveUp;
    for (uint64_t applied = 0;;) {
        CutAtReachChanges();
        if (OverBudget()) return gaveUp;
        Fix fix = Fix::Cleared;
        if (const size_t nested = HighestNested(); nested != kNoEntry) {
            if (first) announce();
            fix = FixNested(nested);
        } else if (const size_t mixed = HighestMixed(); mixed != kNoEntry) {
            if (first) announce();
            fix = FixMixed(mixed);
        } else {
            bool found = false;
            for (size_t i = m_entries.size(); i-- > 0 && fix == Fix::Cleared;) {
                Pump();
                Charge(1);
                if (OverBudget()) return gaveUp;
                if (!Lapses(i)) continue;
                if (!found && first) announce();
                found = true;
                fix = FixLapse(i);
            }
            // Joined masks are written even with nothing else to fix: left apart, the later
            // mask lies in the earlier one's reach and would be drawn as a shape.
            if (!found && first && !joined) return {MaskPassOutcome::Unchanged, {}, {}, {}};
            if (!found && first) announce();
            if (fix == Fix::Cleared) break;
        }
        if (fix == Fix::GaveUp || ++applied > fixLimit || OverBudget()) return gaveUp;
        // Every fix leaves the entries it touched recounted and unmarked.
        first = false;
    }
    return WriteBack();
}

}  // namespace

MaskPassResult ResolveMaskLayers(std::vector<MaskPassRow> rows, const MaskPassLimits& limits,
                                 const std::function<void()>& pump, const std::function<void()>& announce) {
    MaskResolver resolver(std::move(rows), limits, pump, announce);
    return resolver.Run();
}

}  // namespace tarq
