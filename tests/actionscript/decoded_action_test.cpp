#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actionscript/decoded_action.h"

namespace tarq {
namespace {

// Push "ab" (stated 4 bytes), If +0, Stop, a Push whose stated length runs past the list, no End.
const std::vector<uint8_t> kList = {0x96, 0x04, 0x00, 0x00, 'a', 'b', 0x00, 0x9D, 0x02, 0x00, 0x00,
                                    0x00, 0x07, 0x96, 0x09, 0x00, 0x07, 0x01};

std::vector<uint8_t> PayloadOf(const ActionBytes& bytes, const DecodedAction& r, size_t count) {
    std::vector<uint8_t> read;
    for (size_t i = 0; i < count; ++i) read.push_back(bytes.PayloadByte(r, i));
    return read;
}

TEST(DecodedAction, PayloadsAreTheListsBytesThenZeros) {
    ActionBytes bytes;
    const auto records = DecodeActionList(kList.data(), static_cast<int32_t>(kList.size()), {}, bytes);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(PayloadOf(bytes, records[0], 9), (std::vector<uint8_t>{0x00, 'a', 'b', 0x00, 0, 0, 0, 0, 0}));
    EXPECT_EQ(records[1].target, 12);
    EXPECT_FALSE(records[2].HasPayload());
    EXPECT_EQ(PayloadOf(bytes, records[2], 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The last Push states 9 bytes; the list holds 2 of them.
    EXPECT_EQ(records[3].payloadLength, 9u);
    EXPECT_EQ(PayloadOf(bytes, records[3], 4), (std::vector<uint8_t>{0x07, 0x01, 0, 0}));
    EXPECT_EQ(bytes.PayloadU16(records[3], 0), 0x0107);
    EXPECT_EQ(bytes.PayloadByte(records[3], 100), 0);
    EXPECT_EQ(bytes.PayloadString(records[0], 1), "ab");
    EXPECT_EQ(bytes.PayloadString(records[3], 0), "\x07\x01");
    // Past the payload and its padding there is no text at all.
    EXPECT_TRUE(bytes.PayloadString(records[0], 9).empty());
}

TEST(DecodedAction, ByteTwoIsTheMarkWhereverTheListEnds) {
    // Push of 2 bytes ("ab", no NUL), Push of 4 ("xyz" and NUL), Stop.
    const std::vector<uint8_t> list = {0x96, 0x02, 0x00, 'a', 'b', 0x96, 0x04, 0x00, 'x', 'y', 'z', 0x00, 0x07};
    ActionBytes bytes;
    auto records = DecodeActionList(list.data(), static_cast<int32_t>(list.size()), {}, bytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].BranchMark(), 0);
    EXPECT_EQ(records[1].BranchMark(), 'z');  // a payload's own byte 2 until marked

    // A mark on a short payload sits in its padding: a text reaching it runs on through it,
    // never into the next action's bytes.
    EXPECT_EQ(bytes.PayloadString(records[0], 0), "ab");
    records[0].SetBranchMark('|');
    EXPECT_EQ(bytes.PayloadByte(records[0], 2), '|');
    EXPECT_EQ(bytes.PayloadString(records[0], 0), "ab|");
    EXPECT_EQ(bytes.PayloadString(records[0], 3), "");

    records[1].SetBranchMark('w');
    EXPECT_EQ(bytes.PayloadString(records[1], 0), "xyw");
    EXPECT_EQ(bytes.PayloadString(records[1], 3), "");
    bytes.SetPayloadByte(records[1], 2, 'q');
    EXPECT_EQ(records[1].BranchMark(), 'q');
    EXPECT_EQ(bytes.PayloadString(records[1], 1), "yq");

    // A record without payload has only the mark's cell once marked.
    records[2].SetBranchMark('e');
    EXPECT_EQ(bytes.PayloadByte(records[2], 2), 'e');
    EXPECT_EQ(bytes.PayloadString(records[2], 2), "e");
    EXPECT_EQ(bytes.PayloadString(records[2], 0), "");

    // A record turned into an action without payload reads as empty.
    records[1].code = kConsumedActionCode;
    records[1].ClearPayload();
    EXPECT_EQ(PayloadOf(bytes, records[1], 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(bytes.PayloadString(records[1], 0).empty());
}

TEST(DecodedAction, AWriteChangesOnlyItsOwnPayloadAndOnlyBytesTheListHolds) {
    ActionBytes bytes;
    auto records = DecodeActionList(kList.data(), static_cast<int32_t>(kList.size()), {}, bytes);
    const std::vector<uint8_t> before(bytes.Data(), bytes.Data() + bytes.Size());
    bytes.SetPayloadByte(records[0], 1, 'z');
    EXPECT_EQ(bytes.PayloadString(records[0], 1), "zb");
    // Past the stated length, past the list, and on a record without payload: nothing changes.
    bytes.SetPayloadByte(records[0], 4, 'q');
    bytes.SetPayloadByte(records[3], 5, 'q');
    bytes.SetPayloadByte(records[2], 0, 'q');
    EXPECT_EQ(bytes.PayloadByte(records[0], 4), 0);
    EXPECT_EQ(bytes.PayloadByte(records[3], 5), 0);
    EXPECT_EQ(bytes.PayloadByte(records[2], 0), 0);
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += bytes.Data()[i] != before[i];
    EXPECT_EQ(differing, 1u);
    EXPECT_EQ(bytes.PayloadU16(records[3], 0), 0x0107);
}

TEST(DecodedAction, AnAdoptedBufferIsReadOnlyAsFarAsTheList) {
    // The buffer runs on past the list (a tag body's pad); those bytes are never payload.
    std::vector<uint8_t> buffer = kList;
    buffer.insert(buffer.end(), {0x55, 0x66, 0x77, 0x88});
    ActionBytes bytes;
    bytes.Adopt(std::move(buffer), kList.size());
    const auto records = DecodeActionList(bytes, {});
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(PayloadOf(bytes, records[3], 6), (std::vector<uint8_t>{0x07, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(bytes.PayloadString(records[3], 0), "\x07\x01");
    bytes.Release();
    EXPECT_EQ(bytes.Size(), 0u);
    EXPECT_EQ(bytes.PayloadByte(records[3], 0), 0);
}

}  // namespace
}  // namespace tarq
