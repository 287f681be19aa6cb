// The mask pass's analysis of one timeline: from the placement and removal rows of its
// PlaceObject2 and RemoveObject2 tags to the depth and ClipDepth values to write back and the
// ends it schedules. It reads and writes no file; swf/mask_pass.cpp collects the rows and
// applies the result to the work file or to a sprite body.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "swf/timeline_table.h"

namespace tarq {

inline constexpr uint32_t kNoMaskRow = 0xFFFFFFFF;

// One PlaceObject2 or RemoveObject2, in tag order. Depths and clip depths are 32-bit while the
// pass moves rows, so a value that would pass 0xFFFF is seen instead of wrapping.
struct MaskPassRow {
    uint32_t nDepthPos = 0;
    uint32_t nClipPos = 0;  // meaningful with bHasClipField
    uint32_t wDepth = 0;
    uint32_t wClipDepth = 0;
    uint32_t wFrame = 0;  // counted from 1
    uint32_t wScheduledEnd = 0;
    uint32_t nMovedToRow = kNoMaskRow;  // the placement the scheduled end hands over to
    bool bRemove = false;
    bool bMask = false;
    bool bClipInherited = false;
    bool bReplace = false;
    bool bMove = false;
    bool bHasClipField = false;  // a ClipDepth the pass may rewrite
    // A placement the pass made where a mask's reach changes over a shape that stays: no tag
    // of its own; the shape goes on from the piece of row nCutFrom, in the frame wFrame.
    bool bCut = false;
    uint32_t nCutFrom = kNoMaskRow;
};

// The fix loop gives up after this many fixes per span (plus a few): far more than any
// authored movie needs, since every fix resolves a mask or lifts spans above a mask's range.
inline constexpr uint32_t kMaskFixesPerSpan = 8;
inline constexpr uint32_t kMaskFixesBase = 64;
// Every fix looks at the depths again; on hostile movies with tens of thousands of depths the
// fixes could take minutes before the limit, so the pass also gives up after this many looks
// at a depth or span (some seconds; an authored movie needs well under a million).
inline constexpr uint64_t kMaskWorkBudget = 300'000'000;

struct MaskFieldWrite {
    uint32_t pos = 0;
    uint16_t value = 0;
};

enum class [[nodiscard]] MaskPassOutcome {
    Unchanged,  // nothing to fix: no field is rewritten, no end scheduled
    Rewritten,  // write `writes` and use `ends`
    GaveUp,     // too complex or malformed: like Unchanged, and the caller says so once
};

// Two masks whose reaches cross while shapes show on both sides: the reach of the mask at
// `depth` was cut, and the shapes at depths from `low` to `high` show without it. Depths and
// the frame are those of the movie's tags.
struct MaskCrossing {
    uint32_t depth = 0;
    uint32_t frame = 0;  // counted from 1
    uint32_t crossedDepth = 0;
    uint32_t low = 0;
    uint32_t high = 0;
};

struct [[nodiscard]] MaskPassResult {
    MaskPassOutcome outcome = MaskPassOutcome::Unchanged;
    std::vector<MaskFieldWrite> writes;
    std::vector<ScheduledEnd> ends;
    std::vector<MaskCrossing> crossings;
};

struct MaskPassLimits {
    uint32_t fixesPerSpan = kMaskFixesPerSpan;
    uint32_t fixesBase = kMaskFixesBase;
    uint64_t workBudget = kMaskWorkBudget;
};

// Phases 2 to 6 over the rows. `pump` runs between steps (once per depth and per analysed
// entry); `announce` runs once when the first analysis finds something to fix.
MaskPassResult ResolveMaskLayers(std::vector<MaskPassRow> rows, const MaskPassLimits& limits,
                                 const std::function<void()>& pump, const std::function<void()>& announce);

}  // namespace tarq

namespace tarq {

// The work-file accesses of the mask pass, for the seam that makes one fail on demand.
enum class MaskFileAccess { Read, Seek, Write };

}  // namespace tarq
