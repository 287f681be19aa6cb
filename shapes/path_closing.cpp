#include "shapes/path_closing.h"

namespace tarq {
namespace {

// A step shorter than this (doubled units) is a closing stub the authoring tool merges.
constexpr int64_t kClosingStepLimit = 6;

int64_t Distance1D(int32_t a, int32_t b) {
    const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    return d < 0 ? -d : d;
}

int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

std::optional<EdgePair> FindReaimedAnchor(const std::vector<PathPoint>& points) {
    const size_t n = points.size();
    if (n < 3) return std::nullopt;
    const PathPoint& last = points[n - 1];
    // Only a last edge with fills on both sides closes a fill: other paths are not searched.
    if (last.fill0 == 0 || last.fill1 == 0) return std::nullopt;

    size_t i = n - 1;
    bool found = false;
    while (i > 0) {
        --i;
        if (points[i].x == last.x && points[i].y == last.y) {
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;
    if (!(i + 2 < n - 1)) return std::nullopt;
    const PathPoint& start = points[i];
    const PathPoint& next = points[i + 1];
    if (last.fill1 != next.fill1 || last.fill1 != points[i + 2].fill1) return std::nullopt;
    if (last.fill0 != start.fill1) return std::nullopt;
    if (Distance1D(next.x, start.x) >= kClosingStepLimit || Distance1D(next.y, start.y) >= kClosingStepLimit) {
        return std::nullopt;
    }
    const PathPoint& from = points[n - 2];
    return EdgePair{Low32(static_cast<int64_t>(next.x) - from.x), Low32(static_cast<int64_t>(next.y) - from.y)};
}

}  // namespace tarq
