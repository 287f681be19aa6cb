// Closing the last path of a shape: when the path ends on a point it passed before, its last
// edge is re-aimed at the point after that one, the way the authoring tool closes fills.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shapes/edge_encoder.h"

namespace tarq {

// One per move-to (the point moved to) and per edge (its end point), written or not.
struct PathPoint {
    int32_t x = 0;  // doubled units, absolute
    int32_t y = 0;
    uint8_t fill0 = 0;
    uint8_t fill1 = 0;
    uint8_t line = 0;
};

// The new anchor pair of the last edge, or nothing when the path is left as written. It does
// not check that the pair fits the last record's form; the caller does.
std::optional<EdgePair> FindReaimedAnchor(const std::vector<PathPoint>& points);

}  // namespace tarq
