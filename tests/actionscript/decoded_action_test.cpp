#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "actionscript/decoded_action.h"

namespace tarq {
namespace {

// Push "ab" (stated 4 bytes), If +0, Stop, a Push whose stated length runs past the list, no End.
const std::vector<uint8_t> kList = {0x96, 0x04, 0x00, 0x00, 'a', 'b', 0x00, 0x9D, 0x02, 0x00, 0x00,
                                    0x00, 0x07, 0x96, 0x09, 0x00, 0x07, 0x01};

std::vector<DecodedAction> Decode(std::vector<uint8_t>* store) {
    const auto length = static_cast<int32_t>(kList.size());
    return store ? DecodeActionList(kList.data(), length, {}, *store) : DecodeActionList(kList.data(), length, {});
}

TEST(DecodedAction, StoreViewsAndOwnedPayloadsHoldTheSameBytes) {
    std::vector<uint8_t> store;
    const std::vector<DecodedAction> viewed = Decode(&store);
    const std::vector<DecodedAction> owned = Decode(nullptr);
    ASSERT_EQ(viewed.size(), 4u);
    ASSERT_EQ(owned.size(), viewed.size());
    const std::vector<std::vector<uint8_t>> expected = {
        {0x00, 'a', 'b', 0x00, 0, 0, 0, 0, 0}, {0x00, 0x00, 0, 0, 0, 0, 0}, {}, {0x07, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (size_t i = 0; i < viewed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(viewed[i].payload, expected[i]);
        EXPECT_EQ(owned[i].payload, expected[i]);
        EXPECT_EQ(viewed[i].payload.size(), expected[i].size());
        if (!expected[i].empty()) {
            // A view lies inside the store; an owned payload never does.
            EXPECT_GE(viewed[i].payload.data(), store.data());
            EXPECT_LE(viewed[i].payload.data() + viewed[i].payload.size(), store.data() + store.size());
            EXPECT_FALSE(owned[i].payload.data() >= store.data() && owned[i].payload.data() < store.data() + store.size());
        }
    }
    EXPECT_EQ(viewed[0].PayloadString(1), "ab");
    EXPECT_EQ(viewed[3].PayloadU16(0), 0x0107);
    EXPECT_EQ(viewed[3].PayloadByte(100), 0);
}

TEST(DecodedAction, CopiesClearsAndMarksNeverReachAnotherPayload) {
    std::vector<uint8_t> store;
    std::vector<DecodedAction> records = Decode(&store);
    const std::vector<uint8_t> storeBefore = store;

    // A copy owns its bytes and outlives the store.
    DecodedAction copy = records[0];
    copy.payload[1] = 'z';
    EXPECT_EQ(records[0].PayloadString(1), "ab");
    EXPECT_EQ(copy.PayloadString(1), "zb");

    // The If's mark goes into its own padding, inside the store.
    records[1].SetBranchMark(0x7C);
    EXPECT_EQ(records[1].BranchMark(), 0x7C);
    EXPECT_EQ(records[1].payload.size(), 7u);

    // A cleared view reads as empty; a mark set on it gets bytes of its own.
    records[0].payload.clear();
    EXPECT_TRUE(records[0].payload.empty());
    EXPECT_EQ(records[0].PayloadByte(1), 0);
    records[0].SetBranchMark(0x5F);
    EXPECT_EQ(records[0].BranchMark(), 0x5F);
    EXPECT_EQ(records[0].payload.size(), kBranchMarkIndex + 1);
    EXPECT_EQ(records[3].PayloadU16(0), 0x0107);

    // A record without a payload gets one when marked; nothing in the store moved but the If's mark.
    records[2].SetBranchMark(0x21);
    EXPECT_EQ(records[2].BranchMark(), 0x21);
    size_t differing = 0;
    for (size_t i = 0; i < store.size(); ++i) differing += store[i] != storeBefore[i];
    EXPECT_EQ(differing, 1u);

    records.clear();
    store.clear();
    store.shrink_to_fit();
    EXPECT_EQ(copy.PayloadString(1), "zb");
    DecodedAction moved = std::move(copy);
    EXPECT_EQ(moved.payloadLength, 4u);
    EXPECT_EQ(moved.PayloadString(1), "zb");
}

}  // namespace
}  // namespace tarq
