// The SWF builder's buttons as the independent parser reads them: DefineButton, DefineButton2
// with every optional record field, filter lists and blend modes, conditions, and
// DefineButtonSound.
#include <gtest/gtest.h>

#include "support/swf_builder.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

// Builds one version-8 movie with a DefineButton2, a DefineButton and a DefineButtonSound, reads
// it with the independent parser and checks the result field by field. The DefineButton2 holds one
// record with every optional field set and one plain record, plus two conditions. The parser
// reports both button kinds with the type DefineButton and leaves End out of its tag list. A
// transition given default sound fields may be absent from the reading, as overUpToIdle is.
TEST(ButtonBuilderOracleTest, ButtonsReadBackFieldByField) {
    ButtonRecordFields full;
    full.states = 0x0F;
    full.characterId = 3;
    full.depth = 7;
    full.matrix.scale = std::make_pair(0x20000, 0x8000);
    full.matrix.rotate = std::make_pair(0x100, -0x100);
    full.matrix.translateX = 400;
    full.matrix.translateY = -60;
    full.cxform.mult = std::array<int16_t, 4>{128, 64, 32, 16};
    full.cxform.add = std::array<int16_t, 4>{-255, 255, 0, 100};
    // The filter list is written byte by byte. Its total length must match what the parser
    // consumes for the two filters it reads back, or the record's blend mode and the records after
    // it would shift.
    Bytes filters = {2, 1};
    filters.insert(filters.end(), 9, 0);
    filters.insert(filters.end(), {4, 2});
    filters.insert(filters.end(), 10 + 19, 0);
    full.filterList = filters;
    full.blendMode = 4;
    ButtonRecordFields plain;
    plain.states = 0x02;
    plain.characterId = 4;
    plain.depth = 1;
    // The first condition sets a flag bit that reads back as overDownToOverUp. The second sets
    // only the key code, shifted left by one into its field, so 13 reads back as keyPress 13.
    const std::vector<ButtonCondition> conditions = {{0x08, 0, {0x04, 0x00}}, {0, 13 << 1, {0x07, 0x00}}};
    // Built in order with sound id 9, a flag of 0x10 that reads back as syncNoMultiple, loop count
    // 3 and two envelope records.
    ButtonSoundFields over{9, 0x10, 44, 88, 3, {{0, {1, 2}}, {5, {3, 4}}}};
    const Bytes movie = SwfBuilder()
                            .Version(8)
                            .Add(DefineButton2Tag(20, true, {full, plain}, conditions))
                            .Add(DefineButtonTag(21, {plain}, {0x06, 0x00}))
                            .Add(DefineButtonSoundTag(20, {ButtonSoundFields{}, over, ButtonSoundFields{}, ButtonSoundFields{}}))
                            .Add(EndTag())
                            .Build();
    // r.ok is false only when the parser rejects the movie. r.json prints the whole reading when a
    // later check fails.
    const OracleReading r = ReadWithOracle(movie);
    ASSERT_TRUE(r.ok) << r.error;
    const JsonValue& tags = r.movie["tags"];
    // Four tags are built, but End is not listed.
    ASSERT_EQ(tags.size(), 3u) << r.json;

    const JsonValue& two = tags[0];
    // DefineButton2 is also reported with the type DefineButton.
    ASSERT_EQ(two["type"].AsString(), "DefineButton") << r.json;
    EXPECT_EQ(two["id"].AsInt(), 20);
    EXPECT_TRUE(two["trackAsMenu"].AsBool());
    ASSERT_EQ(two["records"].size(), 2u);
    const JsonValue& a = two["records"][0];
    // A states value of 0x0F sets all four state bits, the hit-test state among them.
    EXPECT_TRUE(a["stateHitTest"].AsBool());
    EXPECT_EQ(a["characterId"].AsInt(), 3);
    EXPECT_EQ(a["depth"].AsInt(), 7);
    EXPECT_EQ(a["matrix"]["scaleX"].AsInt(), 0x20000);
    EXPECT_EQ(a["matrix"]["rotateSkew1"].AsInt(), -0x100);
    EXPECT_EQ(a["matrix"]["translateY"].AsInt(), -60);
    EXPECT_EQ(a["colorTransform"]["greenMult"].AsInt(), 64);
    EXPECT_EQ(a["colorTransform"]["redAdd"].AsInt(), -255);
    EXPECT_EQ(a["filters"].size(), 2u);
    // The parser numbers blend modes from Normal = 0 (the format's 0 and 1 both mean it).
    EXPECT_EQ(a["blendMode"].AsInt(), 3) << r.json;
    const JsonValue& b = two["records"][1];
    EXPECT_EQ(b["characterId"].AsInt(), 4);
    // plain's states value of 0x02 reads back as the over state.
    EXPECT_TRUE(b["stateOver"].AsBool());
    ASSERT_EQ(two["actions"].size(), 2u);
    EXPECT_TRUE(two["actions"][0]["conditions"]["overDownToOverUp"].AsBool()) << r.json;
    EXPECT_EQ(two["actions"][1]["conditions"]["keyPress"].AsInt(), 13) << r.json;

    const JsonValue& one = tags[1];
    EXPECT_EQ(one["id"].AsInt(), 21);
    ASSERT_EQ(one["records"].size(), 1u);
    ASSERT_EQ(one["actions"].size(), 1u);
    // DefineButton has a single action list, returned as its bytes in hex.
    EXPECT_EQ(one["actions"][0]["actionBytes"].AsString(), "0600");

    const JsonValue& sound = tags[2];
    ASSERT_EQ(sound["type"].AsString(), "DefineButtonSound");
    EXPECT_FALSE(sound.Has("overUpToIdle"));
    const JsonValue& info = sound["idleToOverUp"];
    EXPECT_EQ(info["soundId"].AsInt(), 9) << r.json;
    EXPECT_TRUE(info["soundInfo"]["syncNoMultiple"].AsBool());
    EXPECT_EQ(info["soundInfo"]["loopCount"].AsInt(), 3);
    EXPECT_EQ(info["soundInfo"]["envelopeRecords"].size(), 2u);
}

}  // namespace
}  // namespace tarq::test
