// "ClassLess.tmp" read by the independent SWF parser: the input's tags less the stripped ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include <cstdio>

#include "support/avm1_assembler.h"
#include "support/swf_builder.h"
#include "support/swf_oracle.h"
#include "swf/prepasses.h"

namespace tarq::test {
namespace {

// Builds a version-8 movie in which two class packages, exported under __Packages names and each
// with its own init action, sit among ordinary tags. StripAs2ClassesStream streams it into a
// temporary file, and the independent parser reads both the input and the output. TypesOf lists
// each reading's tag types. The output must equal the input's list less the four package tags,
// while the ordinary export, the sprite's own init action and the header stay.
std::vector<std::string> TypesOf(const OracleReading& r) {
    std::vector<std::string> types;
    const JsonValue& tags = r.movie["tags"];
    for (size_t i = 0; i < tags.size(); ++i) types.push_back(tags[i]["type"].AsString());
    return types;
}

TEST(StripClassesOracle, StrippedMovieHoldsTheInputsTagsLessTheClassPackages) {
    PlaceObject2 place;
    place.depth = 1;
    place.characterId = 5;
    const Bytes movie = SwfBuilder()
                            .Version(8)
                            .Add(SetBackgroundColorTag(10, 20, 30))
                            .Add(ExportAssetsTag({{7, "__Packages.com.a.Foo"}}))
                            .Add(ExportAssetsTag({{5, "clip"}}))
                            .Add(DoInitActionTag(7, {0x07, 0x00}))
                            .Add(DefineSpriteTag(5, 1, {ShowFrameTag()}))
                            .Add(ExportAssetsTag({{9, "__Packages.Bar"}}))
                            .Add(DoInitActionTag(5, {0x07, 0x00}))
                            .Add(PlaceObject2Tag(place))
                            .Add(DoInitActionTag(9, {0x07, 0x00}))
                            .Add(FrameLabelTag("start"))
                            .Add(ShowFrameTag())
                            .Add(EndTag())
                            .Build();
    // Both file names carry the process id, so test runs at the same time do not collide.
    const std::string in = testing::TempDir() + "strip_oracle_in_" + std::to_string(getpid()) + ".swf";
    const std::string out = testing::TempDir() + "ClassLess_" + std::to_string(getpid()) + ".tmp";
    ASSERT_TRUE(WriteFileBytes(in, movie));
    std::FILE* input = std::fopen(in.c_str(), "rb");
    std::FILE* output = std::fopen(out.c_str(), "wb");
    ASSERT_TRUE(input && output);
    // Only the header precedes the tags. The first tag's offset is therefore the size of an empty
    // version-8 movie built with the same default header.
    const uint64_t firstTag = SwfBuilder().Version(8).Build().size();
    std::vector<uint16_t> ids;
    std::string messages;
    // ids receives the ids of the stripped classes, and messages collects any text the pass
    // reports.
    const StripResult result = StripAs2ClassesStream(input, firstTag, movie.size(), output, ids, messages);
    std::fclose(input);
    // Closing the output flushes it. A failed close could leave a partial file for the parser to
    // read.
    ASSERT_EQ(std::fclose(output), 0);
    ASSERT_EQ(result.status, PrePassStatus::Ok);
    // Four tags are removed: the two package exports for ids 7 and 9 and their two init actions.
    EXPECT_EQ(result.tagsRemoved, 4u);
    EXPECT_EQ(ids, (std::vector<uint16_t>{7, 9}));

    const std::vector<OracleReading> readings = ReadWithOracle(std::vector<std::string>{in, out});
    ASSERT_TRUE(readings[0].ok) << readings[0].error;
    ASSERT_TRUE(readings[1].ok) << readings[1].error;
    const std::vector<std::string> before = TypesOf(readings[0]);
    const std::vector<std::string> after = TypesOf(readings[1]);
    // The parser leaves the End tag out of its list.
    ASSERT_EQ(before.size(), 11u) << readings[0].json;
    // Input tags 1, 3, 5 and 8 are the packages of classes 7 and 9 and their init actions.
    std::vector<std::string> expected;
    for (size_t i = 0; i < before.size(); ++i)
        if (i != 1 && i != 3 && i != 5 && i != 8) expected.push_back(before[i]);
    EXPECT_EQ(after, expected) << readings[1].json;
    // The export of "clip" survives and moves to index 1.
    EXPECT_EQ(readings[1].movie["tags"][1]["assets"][0]["name"].AsString(), "clip") << readings[1].json;
    // Sprite 5's own DoInitAction is kept. With three tags before it removed, it moves from index
    // 6 to index 3.
    EXPECT_EQ(readings[1].movie["tags"][3]["spriteId"].AsInt(), 5) << readings[1].json;
    // The header is copied unchanged, which is checked here through the frame size.
    EXPECT_EQ(readings[1].movie["header"]["frameSize"]["xMax"].AsInt(),
              readings[0].movie["header"]["frameSize"]["xMax"].AsInt());
    std::remove(in.c_str());
    std::remove(out.c_str());
}

}  // namespace
}  // namespace tarq::test
