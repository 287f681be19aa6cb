/*
 * Tests FindReaimedAnchor, which takes a path of points and returns the anchor its last edge would
 * need to run from the second-to-last point to the point after an earlier match of the final
 * point, or nullopt. The cases trace its limits: the final point must match an earlier one, a
 * first step of 5 passes but 6 does not, and both fills of the last point must be nonzero. Fills
 * must also agree across the join, and with several matches the highest index is used.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shapes/path_closing.h"

namespace tarq {
namespace {

// Fills default to 1 on both sides, so a case spells out only the fills it tests.
PathPoint Point(int32_t x, int32_t y, uint8_t fill0 = 1, uint8_t fill1 = 1) { return PathPoint{x, y, fill0, fill1, 0}; }

TEST(PathClosing, Table) {
    const std::vector<PathPoint> square = {Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4), Point(0, 0)};
    struct Case {
        const char* name;
        std::vector<PathPoint> points;
        std::optional<EdgePair> anchor;
    };
    std::vector<Case> cases = {
        // The last edge runs from (0, 4); aimed at (4, 0) instead of (0, 0).
        {"square", square, EdgePair{4, -4}},
        {"last point matches nothing", {Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4), Point(0, 2)}, std::nullopt},
        {"no points", {}, std::nullopt},
        {"two points", {Point(0, 0), Point(0, 0)}, std::nullopt},
        {"first step too long", {Point(0, 0), Point(6, 0), Point(6, 6), Point(0, 6), Point(0, 0)}, std::nullopt},
        {"step of 5 in y", {Point(0, 0), Point(0, -5), Point(6, 6), Point(0, 6), Point(0, 0)}, EdgePair{0, -11}},
        {"fill 0 of the last point is 0", {Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4), Point(0, 0, 0, 1)}, std::nullopt},
        {"fill 1 of the last point is 0", {Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4), Point(0, 0, 1, 0)}, std::nullopt},
        // Fill 0 of the end must equal fill 1 of the start.
        {"fill 0 against start's fill 1",
         {Point(0, 0, 3, 2), Point(4, 0, 3, 1), Point(4, 4, 3, 1), Point(0, 4), Point(0, 0, 2, 1)},
         EdgePair{4, -4}},
        {"start's fill 1 differs", {Point(0, 0, 1, 2), Point(4, 0), Point(4, 4), Point(0, 4), Point(0, 0)}, std::nullopt},
        {"fill 1 of point i + 2 differs", {Point(0, 0), Point(4, 0), Point(4, 4, 1, 2), Point(0, 4), Point(0, 0)}, std::nullopt},
        // A triangle is the shortest path that can be re-aimed.
        {"triangle", {Point(0, 0), Point(4, 0), Point(0, 4), Point(0, 0)}, EdgePair{4, -4}},
        {"match right before the end", {Point(0, 0), Point(4, 0), Point(4, 0)}, std::nullopt},
        // The highest matching index wins.
        {"two earlier matches",
         {Point(0, 0), Point(100, 0), Point(0, 0), Point(2, 0), Point(2, 2), Point(0, 2), Point(0, 0)},
         EdgePair{2, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With two earlier matches, indexes 0 and 2 both hold (0, 0); index 2 is used, aiming from
        // (0, 2) at (2, 0) for (2, −2).
        EXPECT_EQ(FindReaimedAnchor(c.points), c.anchor);
    }
}

}  // namespace
}  // namespace tarq
