// Movie clips under masks that change. The mask pass may split a placement over several layers
// (a mask's reach grows over it, a mask nests over it or one of two goes); a movie clip split so
// would start again from its first frame on each new layer. Beside the table, the movie's own
// display list is followed (depths and clip depths as the movie gives them, before the pass
// rewrote them), so the masks over each clip are known frame by frame; such a clip can then stay
// one instance on a layer of its own, under copies of the masks that reach it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "swf/timeline_table.h"

namespace tarq {

inline constexpr uint32_t kLifeGoesOn = 0xFFFFFFFF;

// A mask as a frame shows it: what a copy of it places.
struct ClipMaskState {
    uint16_t depth = 0;  // the movie's own depth
    uint16_t characterId = 0;
    uint8_t kind = kPlacedSymbol;
    int32_t itemIndex = kNoItem;
    std::array<int32_t, 6> matrix = kIdentityMatrix;
    std::array<int16_t, 8> colorTransform = kIdentityColorTransform;
    bool operator==(const ClipMaskState&) const = default;
};

// The masks over a clip from `frame` (from 0) on, in depth order.
struct ClipMaskStep {
    uint32_t frame = 0;
    std::vector<ClipMaskState> masks;
};

// One movie clip from its placement to its removal or replacement, moves included.
struct ClipLife {
    uint16_t depth = 0;
    uint16_t characterId = 0;
    uint32_t start = 0;
    uint32_t end = kLifeGoesOn;  // the first frame it no longer shows in
    bool wasMask = false;        // a clip depth made it a mask at some time
    std::vector<ClipMaskStep> steps;
};

// A depth or ClipDepth field the mask pass rewrote: where it lies (a file offset in the movie,
// or an offset in a sprite's body) and the value the movie gave it.
struct RewrittenField {
    uint64_t pos = 0;
    uint16_t value = 0;
};

class MaskedClips {
public:
    // Follows the display list from here, knowing what the mask pass rewrote (any order).
    void Begin(std::vector<RewrittenField> rewritten);
    void Clear();
    bool Active() const { return m_active; }
    // The value the movie gave the field at `pos`, which now reads `value`.
    uint16_t Original(uint64_t pos, uint16_t value) const;
    // A PlaceObject2 on the movie's own depth, which left `shown` on its layer; the clip depth
    // is the placement's own, if it has one. Returns the life of the clip the depth shows
    // afterwards (from 1; 0: no clip).
    uint32_t Place(uint32_t frame, uint16_t depth, bool move, bool hasCharacter, const FrameRow& shown,
                   std::optional<uint16_t> clipDepth);
    void Remove(uint32_t frame, uint16_t depth);
    // What the frame shows is complete: the masks over each clip are noted where they change.
    void EndFrame(uint32_t frame);
    // Null for 0, an unknown id, or once following the masks cost too much.
    const ClipLife* Life(uint32_t id) const;
    size_t LifeCount() const { return m_lives.size(); }

private:
    struct Held {
        ClipMaskState state;
        uint16_t clipDepth = 0;  // 0: no mask
        uint32_t life = 0;
    };
    void EndLife(Held& h, uint32_t frame);

    bool m_active = false;
    bool m_dirty = false;
    uint64_t m_work = 0;
    std::vector<RewrittenField> m_rewritten;
    std::map<uint16_t, Held> m_held;
    std::set<uint16_t> m_maskDepths;
    std::vector<ClipLife> m_lives;
    std::vector<uint32_t> m_alive;
};

// Each movie clip the table shows on more than one layer, or under two masks that change, is
// put back on one layer of its own above every mask's reach, under a copy of the masks over it
// frame by frame; where two masks nest over it, a wrapper clip for its whole life holds the
// inner one. Clips under more masks than that are left as they are. `currentFrame` is the frame
// (from 0) the timeline ended in. Returns the lives put back.
std::set<uint32_t> KeepClipsPlaying(TimelineTable& table, MaskedClips& clips, uint32_t currentFrame,
                                    uint32_t frameCount);

}  // namespace tarq
