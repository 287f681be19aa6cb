// The placement table's depth lookup and row storage: every depth finds its own row, across the
// whole 16-bit range, after the table grew, moved and was cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "swf/timeline_table.h"

namespace tarq {
namespace {

// Every depth once, in a scattered order (an odd step goes round all 65,536 values).
std::vector<uint16_t> ScatteredDepths() {
    std::vector<uint16_t> depths;
    for (uint32_t i = 0; i < 0x10000; ++i) depths.push_back(static_cast<uint16_t>(i * 40503u));
    return depths;
}

void PlaceOn(TimelineTable& table, uint16_t depth, uint16_t frames) {
    DepthRow& row = table.FindDepth(depth) ? *table.FindDepth(depth) : table.AppendDepth(depth);
    for (uint16_t f = 0; f < frames; ++f) {
        row.pFrames.emplace_back().wCharacterId = static_cast<uint16_t>(depth ^ f);
        row.nLastFrame = static_cast<int32_t>(row.pFrames.size()) - 1;
    }
}

void ExpectRows(TimelineTable& table, const std::vector<uint16_t>& depths, uint16_t frames) {
    for (const uint16_t depth : depths) {
        DepthRow* row = table.FindDepth(depth);
        ASSERT_NE(row, nullptr) << "depth " << depth;
        EXPECT_EQ(row->wDepth, depth);
        ASSERT_EQ(row->pFrames.size(), frames) << "depth " << depth;
        for (uint16_t f = 0; f < frames; ++f) EXPECT_EQ(row->pFrames[f].wCharacterId, depth ^ f);
    }
}

TEST(TimelineTableTest, EveryDepthFindsItsRowAfterGrowingAndMoving) {
    const std::vector<uint16_t> depths = ScatteredDepths();
    TimelineTable table;
    for (const uint16_t depth : depths) PlaceOn(table, depth, 1);
    // A second pass adds rows to depths placed long ago, after the rows' table has moved.
    for (size_t i = 0; i < depths.size(); i += 97) PlaceOn(table, depths[i], 2);
    ASSERT_EQ(table.rows.size(), 65536u);
    for (size_t i = 0; i < depths.size(); ++i) {
        ASSERT_EQ(table.FindDepth(depths[i])->pFrames.size(), i % 97 == 0 ? 3u : 1u) << "depth " << depths[i];
    }

    TimelineTable moved = std::move(table);
    std::vector<uint16_t> once;
    for (size_t i = 0; i < depths.size(); ++i)
        if (i % 97 != 0) once.push_back(depths[i]);
    ExpectRows(moved, once, 1);

    moved.Clear();
    EXPECT_EQ(moved.FindDepth(depths[5]), nullptr);
    EXPECT_EQ(moved.FindDepth(0xFFFF), nullptr);
    const std::vector<uint16_t> again = {7, 0xFFFF, 3, 0};
    for (const uint16_t depth : again) PlaceOn(moved, depth, 4);
    ExpectRows(moved, again, 4);
    EXPECT_EQ(moved.FindDepth(8), nullptr);
}

TEST(TimelineTableTest, ReindexFindsRowsBuiltByHand) {
    TimelineTable table;
    for (const uint16_t depth : {0xFFFE, 1, 300, 0}) {
        DepthRow row;
        row.wDepth = static_cast<uint16_t>(depth);
        row.pFrames.emplace_back().wCharacterId = static_cast<uint16_t>(depth ^ 0);
        table.rows.push_back(std::move(row));
    }
    EXPECT_EQ(table.FindDepth(300), nullptr);
    table.Reindex();
    ExpectRows(table, {0xFFFE, 1, 300, 0}, 1);
    EXPECT_EQ(table.FindDepth(2), nullptr);
    // A depth appended after the hand-built ones goes on in the same index.
    PlaceOn(table, 2, 1);
    ExpectRows(table, {0xFFFE, 1, 300, 0, 2}, 1);
}

}  // namespace
}  // namespace tarq
