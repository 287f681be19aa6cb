// The placements of one timeline: one DepthRow per SWF depth used, one FrameRow per
// PlaceObject2 on that depth, the labels, the objects currently shown and the scheduled ends of
// the mask pass. The tag handlers fill it, the mask pass adjusts it, the timeline writer reads
// it. Every table grows; -1 still means "none".
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "swf/library_tables.h"

namespace tarq {

class MaskedClips;

// byKind of a FrameRow: which table nItemIndex points into.
enum PlacedKind : uint8_t {
    kPlacedSymbol = 0,  // library items: shapes, graphic symbols, or not found
    kPlacedMovieClip = 1,
    kPlacedButton = 2,
    kPlacedEditText = 3,
    kPlacedStaticText = 4,
    kPlacedMorph = 5,
    kPlacedVideo = 6,
};

inline constexpr uint16_t kOpenEndFrame = 0xFFFF;
// A SWF declares at most 65,535 frames: the frame counter (from 0) stops at the last one.
inline constexpr uint32_t kLastCountedFrame = 65534;
inline constexpr int32_t kNoItem = -1;
// nItemIndex of a row whose frames went into a wrapper symbol.
inline constexpr int32_t kMovedToWrapper = 0x10000000;
inline constexpr std::array<int32_t, 6> kIdentityMatrix = {0x10000, 0x10000, 0, 0, 0, 0};
inline constexpr std::array<int16_t, 8> kIdentityColorTransform = {256, 0, 256, 0, 256, 0, 256, 0};
// A placement without clip actions carries this many zero bytes in their place.
inline constexpr size_t kEmptyClipActionsSize = 20;

struct FrameRow {
    uint16_t wCharacterId = 0;
    std::array<int32_t, 6> aMatrix = kIdentityMatrix;                 // ReadMatrix order
    std::array<int16_t, 8> aColorTransform = kIdentityColorTransform;  // r*, r+, g*, g+, b*, b+, a*, a+
    uint16_t wFirstFrame = 0;
    uint16_t wEndFrame = kOpenEndFrame;
    uint8_t byKind = kPlacedSymbol;
    uint16_t wRatio = 0;
    uint16_t wMaskLayers = 0;
    int32_t nItemIndex = kNoItem;
    uint8_t bMove = 0;
    uint8_t bWrapperInstance = 0;  // a nested mask placement that became its wrapper's instance
    // On the row that begins a placement: 1, and 1 more for each move of the depth that adds a
    // row while the same morph is the character there. A morph's tween lasts this many rows.
    uint16_t wUseCount = 0;
    // The movie clip's life this row shows (MaskedClips, from 1; 0: none or not followed).
    uint32_t nClipLife = 0;
    // A stretch of a mask's copy that shows nothing: written as empty frames.
    uint8_t bHole = 0;
    std::string pszName;
    // Empty while the placement has no clip actions (most key frames): the element record then
    // writes the empty block of kEmptyClipActionsSize zeros, and no key frame pays for it.
    std::vector<uint8_t> pClipActions;
    std::vector<PendingLiteral> pComponentParams;
};

struct DepthRow {
    DepthRow() = default;
    // A row whose placements are kept in `rows` (its table's storage).
    explicit DepthRow(std::pmr::memory_resource* rows) : pFrames(rows) {}

    uint16_t wDepth = 0;
    uint8_t bIsMask = 0;
    uint16_t wClipDepth = 0;
    std::pmr::vector<FrameRow> pFrames;
    int32_t nLastFrame = -1;
    // The row that began the placement shown now (-1: none), which counts its moves.
    int32_t nPlacementRow = -1;
    uint8_t bMasked = 0;
    uint8_t bMaskOpened = 0;
    uint8_t bResolvedMask = 0;
    // The row's layer has been written (depths 0xFFFE and 0xFFFF are real depths).
    bool bWritten = false;

    FrameRow& Current() { return pFrames[static_cast<size_t>(nLastFrame)]; }
    const FrameRow& Current() const { return pFrames[static_cast<size_t>(nLastFrame)]; }
};

// Keeps the use count of the placement on `row` after its current row (pFrames[nLastFrame]) was
// written by a PlaceObject2: a placement with a character begins a count of 1; a move that
// added a row adds 1 to the row that began the placement while that row places the same morph;
// a move that replaced a row in its frame keeps the replaced row's count.
inline void CountPlacementUse(DepthRow& row, bool hasCharacter, bool addedRow, uint16_t replacedCount) {
    if (row.nLastFrame < 0 || static_cast<size_t>(row.nLastFrame) >= row.pFrames.size()) return;
    FrameRow& cur = row.Current();
    if (hasCharacter) {
        cur.wUseCount = 1;
        row.nPlacementRow = row.nLastFrame;
        return;
    }
    if (!addedRow) {
        cur.wUseCount = replacedCount;
        return;
    }
    if (row.nPlacementRow < 0 || row.nPlacementRow >= row.nLastFrame) return;
    FrameRow& first = row.pFrames[static_cast<size_t>(row.nPlacementRow)];
    if (cur.byKind != kPlacedMorph || first.byKind != kPlacedMorph || first.nItemIndex != cur.nItemIndex) return;
    if (first.wUseCount < UINT16_MAX) ++first.wUseCount;
}

// The frames a wrapper covers: from its mask placement through the moves that follow it
// without a gap, limited to the frame count. A move that gives the mask another reach begins a
// wrapper of its own, whose group holds the depths of that reach.
inline std::array<int32_t, 2> WrapperRange(const DepthRow& inner, int32_t innerFrame, uint16_t frameCount) {
    const FrameRow& b = inner.pFrames[static_cast<size_t>(innerFrame)];
    int32_t rangeEnd = std::min<int32_t>(frameCount, b.wEndFrame);
    for (int32_t k = innerFrame + 1; k <= inner.nLastFrame && static_cast<size_t>(k) < inner.pFrames.size(); ++k) {
        const FrameRow& next = inner.pFrames[static_cast<size_t>(k)];
        if (next.wFirstFrame != rangeEnd || !next.bMove) break;
        // A piece that went into an enclosing mask's wrapper shows there, not here as well.
        if (next.nItemIndex == kMovedToWrapper) break;
        if (next.wMaskLayers != 0 && next.wMaskLayers != b.wMaskLayers) break;
        // An open end is limited to the frame count.
        rangeEnd = std::min<int32_t>(frameCount, next.wEndFrame);
    }
    return {b.wFirstFrame, rangeEnd};
}

// A movie clip the FLA shows anew from its first frame where the movie plays it on.
struct ClipRestart {
    uint16_t characterId = 0;
    uint16_t frame = 0;  // from 0
    uint32_t life = 0;   // FrameRow::nClipLife of the clip
};

// A frame label; its name lies in its table's pool of names (TimelineTable::LabelName).
struct LabelRow {
    uint32_t nNameAt = 0;
    uint32_t nNameLength = 0;
    uint16_t wFrame = 0;
    uint8_t bNamedAnchor = 0;
};

// Depth to row number in one open-addressed table: a depth costs no heap block of its own.
class DepthIndex {
public:
    // The row of `depth`, or nullptr.
    const uint32_t* Find(uint16_t depth) const {
        if (m_slots.empty()) return nullptr;
        for (size_t i = Home(depth);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.row == kFree) return nullptr;
            if (slot.depth == depth) return &slot.row;
        }
    }
    void Set(uint16_t depth, uint32_t row) {
        if ((m_used + 1) * 2 > m_slots.size()) Grow();
        for (size_t i = Home(depth);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[i];
            if (slot.row == kFree) {
                slot = {row, depth};
                ++m_used;
                return;
            }
            if (slot.depth == depth) {
                slot.row = row;
                return;
            }
        }
    }
    void Clear() {
        m_slots = {};
        m_used = 0;
        m_bits = 0;
    }

private:
    static constexpr uint32_t kFree = 0xFFFFFFFF;
    struct Slot {
        uint32_t row = kFree;
        uint16_t depth = 0;
    };
    size_t Home(uint16_t depth) const { return (depth * 0x9E3779B1u) >> (32 - m_bits); }
    void Grow() {
        std::vector<Slot> old = std::exchange(m_slots, {});
        m_bits = m_bits == 0 ? 4 : m_bits + 1;
        m_slots.resize(size_t{1} << m_bits);
        m_used = 0;
        for (const Slot& slot : old)
            if (slot.row != kFree) Set(slot.depth, slot.row);
    }

    std::vector<Slot> m_slots;  // a power of two of them, at most half used
    size_t m_used = 0;
    uint32_t m_bits = 0;
};

// Where a table's placement rows lie: made with its first depth, freed at once with the table.
// A copy of a table starts without any, its copied rows taking theirs from the heap.
class FrameRowStorage {
public:
    FrameRowStorage() = default;
    FrameRowStorage(const FrameRowStorage&) {}
    FrameRowStorage(FrameRowStorage&&) = default;
    FrameRowStorage& operator=(const FrameRowStorage&) { return *this; }
    FrameRowStorage& operator=(FrameRowStorage&&) = default;

    std::pmr::memory_resource* Get() {
        if (!m_rows) m_rows = std::make_unique<std::pmr::monotonic_buffer_resource>();
        return m_rows.get();
    }
    void Release() { m_rows.reset(); }

private:
    std::unique_ptr<std::pmr::monotonic_buffer_resource> m_rows;
};

struct TimelineTable {
    // Members go in order, rows before the storage their placements lie in, and a table ends
    // with its rows: the storage outlives every row taken from it.
    TimelineTable() = default;
    TimelineTable(const TimelineTable&) = default;
    TimelineTable(TimelineTable&&) = default;
    TimelineTable& operator=(const TimelineTable&) = default;
    TimelineTable& operator=(TimelineTable&&) = default;
    ~TimelineTable() { rows.clear(); }

    std::vector<DepthRow> rows;  // in the order their depths were first placed
    std::vector<LabelRow> labels;
    std::string labelNames;  // the labels' names, one after another
    bool bPastLastFrame = false;  // frames went on past the last one a layer holds
    bool bLabelsLeftOut = false;  // a label there was left out, and said so
    bool bFramesLeftOut = false;  // a frame shown there was left out, and said so
    // Movie clips the FLA shows anew from their first frame where the movie plays them on: a
    // mask's change moved them to another layer or into or out of a wrapper; said once the
    // timeline is written.
    std::vector<ClipRestart> restarts;

    void AddLabel(std::string_view name, uint16_t frame, bool namedAnchor) {
        LabelRow& label = labels.emplace_back();
        label.nNameAt = static_cast<uint32_t>(labelNames.size());
        label.nNameLength = static_cast<uint32_t>(name.size());
        label.wFrame = frame;
        label.bNamedAnchor = namedAnchor ? 1 : 0;
        labelNames.append(name);
    }
    std::string_view LabelName(const LabelRow& label) const {
        return std::string_view(labelNames).substr(label.nNameAt, label.nNameLength);
    }

    int32_t LastRow() const { return static_cast<int32_t>(rows.size()) - 1; }
    DepthRow* FindDepth(uint16_t depth) {
        const uint32_t* row = m_rowOfDepth.Find(depth);
        return row ? &rows[*row] : nullptr;
    }
    DepthRow& AppendDepth(uint16_t depth) {
        m_rowOfDepth.Set(depth, static_cast<uint32_t>(rows.size()));
        DepthRow& row = rows.emplace_back(m_frameRows.Get());
        row.wDepth = depth;
        return row;
    }
    // Rows built by hand (tests, the mask pass) are indexed again here.
    void Reindex() {
        m_rowOfDepth.Clear();
        for (size_t i = 0; i < rows.size(); ++i) m_rowOfDepth.Set(rows[i].wDepth, static_cast<uint32_t>(i));
    }
    void Clear() {
        rows.clear();
        m_frameRows.Release();
        labels.clear();
        labelNames.clear();
        restarts.clear();
        bPastLastFrame = false;
        bLabelsLeftOut = false;
        bFramesLeftOut = false;
        m_rowOfDepth.Clear();
    }

private:
    DepthIndex m_rowOfDepth;
    // The placement rows of the depths this table appended, freed at once with the table (or
    // by Clear), never one by one.
    FrameRowStorage m_frameRows;
};

// The objects currently on a timeline, oldest first: the character at a depth is the one of
// the last entry with that depth.
struct PlacementList {
    std::vector<uint16_t> depths;
    std::vector<uint16_t> characterIds;

    size_t m_nPlacements() const { return depths.size(); }
    void Append(uint16_t depth, uint16_t id) {
        depths.push_back(depth);
        characterIds.push_back(id);
    }
    uint16_t CharacterAt(uint16_t depth) const {
        for (size_t i = depths.size(); i-- > 0;)
            if (depths[i] == depth) return characterIds[i];
        return 0;
    }
    void RemoveLast(uint16_t depth) {
        for (size_t i = depths.size(); i-- > 0;) {
            if (depths[i] != depth) continue;
            depths.erase(depths.begin() + static_cast<std::ptrdiff_t>(i));
            characterIds.erase(characterIds.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    void Clear() {
        depths.clear();
        characterIds.clear();
    }
};

// From the mask pass: the placement on `depth` ends at `frame` (counted from 1). When the pass
// moved the placement's next move to another depth, wMovedTo names that depth (0: none): the
// next move onto it that finds no shown object there continues the ended one. With
// bGoesOnAtOnce the placement goes on at wMovedTo in that same frame without a tag: a mask's
// reach changed there, and the shape moves into or out of its range. A mask that goes on so
// takes wClipDepth there (bit 15: a nested mask's mark, as a placement's ClipDepth gives it),
// and so does a move that carries its mask on to wMovedTo without a ClipDepth of its own.
struct ScheduledEnd {
    uint16_t frame = 0;
    uint16_t depth = 0;
    uint16_t wMovedTo = 0;
    bool bGoesOnAtOnce = false;
    uint16_t wClipDepth = 0;
};

// A placement a ScheduledEnd with wMovedTo ended, waiting for the move onto its new depth.
struct CarriedPlacement {
    FrameRow row;
    uint16_t characterId = 0;
    uint16_t clipDepth = 0;  // a going-on or carried mask's ClipDepth at its new depth
};

// One timeline as its placement tags change it: the main timeline's members or a sprite's own.
// Frames count from 0; the scheduled ends count from 1.
struct TimelineState {
    TimelineTable& table;
    PlacementList& placements;
    uint32_t& frame;
    const std::vector<ScheduledEnd>& ends;
    std::unordered_map<uint16_t, CarriedPlacement>& carried;
    bool inSprite = false;
    // The movie's own display list, followed where the mask pass rewrote the timeline.
    MaskedClips* clips = nullptr;
};

// An id the button block gave a second character id (DefineButton's other form).
struct IdAlias {
    uint16_t wCharacterId = 0;
    uint16_t wItemId = 0;
};

}  // namespace tarq
