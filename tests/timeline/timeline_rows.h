// Depth rows and placements built by hand for the timeline writer's tests.
#pragma once

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "swf/timeline_table.h"

namespace tarq::test {

inline FrameRow Placement(uint16_t id, uint16_t first, uint16_t end = kOpenEndFrame, int32_t item = 0) {
    FrameRow r;
    r.wCharacterId = id;
    r.wFirstFrame = first;
    r.wEndFrame = end;
    r.nItemIndex = item;
    return r;
}

inline DepthRow Depth(uint16_t depth, std::vector<FrameRow> frames) {
    DepthRow d;
    d.wDepth = depth;
    d.pFrames.assign(std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
    d.nLastFrame = static_cast<int32_t>(d.pFrames.size()) - 1;
    return d;
}

}  // namespace tarq::test
