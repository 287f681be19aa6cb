// The count of a movie's scripts that sizes their work files before the walk.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/swf_builder.h"
#include "swf/script_work_files.h"
#include "swf_test_files.h"

namespace tarq {
namespace {

using test::Bytes;
using test::Tag;

const size_t kScriptCountFirstTag = test::SwfBuilder().Build().size();

// push "abcd"; trace, `n` times, then End: 2n + 1 actions.
Bytes TraceScript(size_t n) {
    const Bytes statement = {0x96, 0x06, 0x00, 0x00, 'a', 'b', 'c', 'd', 0x00, 0x26};
    Bytes script;
    for (size_t i = 0; i < n; ++i) script.insert(script.end(), statement.begin(), statement.end());
    script.push_back(0);
    return script;
}

TEST(CountScriptWork, Table) {
    const Bytes small = TraceScript(3);
    // Over a megabyte: the count crosses its block boundaries inside actions.
    const Bytes large = TraceScript(200000);
    test::PlaceObject2 withClip;
    withClip.characterId = 1;
    withClip.clipActions = std::vector<test::ClipAction>{{0x04, std::nullopt, {0x06, 0x00}}};
    const Tag clip = test::PlaceObject2Tag(withClip);
    test::PlaceObject2 plain;
    plain.characterId = 1;
    const Tag button = test::DefineButton2Tag(3, false, {}, {{0, 0x08, {0x06, 0x00}}});
    const uint64_t clipBytes = test::EncodeTag(clip).size() - 2;
    const uint64_t buttonBytes = test::EncodeTag(button).size() - 2;
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        ScriptWorkCounts expected;  // bytes, actions, main bytes, main actions, largest bytes, largest actions
    };
    const Case cases[] = {
        {"no script", {test::ShowFrameTag(), test::EndTag()}, {}},
        {"one frame script", {test::DoActionTag(small), test::EndTag()}, {31, 7, 31, 7, 31, 7}},
        {"a large and a small one",
         {test::DoActionTag(small), test::DoActionTag(large), test::EndTag()},
         {31 + 2000001, 7 + 400001, 31 + 2000001, 7 + 400001, 2000001, 400001}},
        {"a sprite's script is no main one",
         {test::DefineSpriteTag(2, 1, {test::DoActionTag(small), test::ShowFrameTag(), test::EndTag()}),
          test::EndTag()},
         {31, 7, 0, 0, 31, 7}},
        {"clip actions and a button count byte for byte",
         {clip, test::PlaceObject2Tag(plain), button, test::EndTag()},
         {clipBytes + buttonBytes, clipBytes + buttonBytes, 0, 0, std::max(clipBytes, buttonBytes),
          std::max(clipBytes, buttonBytes)}},
        {"nothing after the End tag", {test::EndTag(), test::DoActionTag(small)}, {}},
        {"a script past the end is not counted",
         {test::DoActionTag(small), Tag{12, {0x06, 0x00}, false, 200}},
         {31, 7, 31, 7, 31, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SwfBuilder builder;
        for (const Tag& t : c.tags) builder.Add(t);
        const Bytes movie = builder.Build();
        std::FILE* f = test::FileWith(movie);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
        const ScriptWorkCounts counts = CountScriptWork(f, kScriptCountFirstTag, movie.size());
        EXPECT_EQ(std::ftell(f), 3) << "the position is restored";
        const ScriptWorkCounts bound =
            CountScriptWork(f, kScriptCountFirstTag, movie.size(), ActionCount::BoundedByBytes);
        EXPECT_EQ(std::ftell(f), 3) << "the position is restored";
        std::fclose(f);
        // Bounded, every byte of a frame script counts as an action: never less work than the exact count.
        EXPECT_FALSE(bound.readFailed);
        EXPECT_EQ(bound.bytes, c.expected.bytes);
        EXPECT_EQ(bound.actions, c.expected.bytes);
        EXPECT_EQ(bound.mainBytes, c.expected.mainBytes);
        EXPECT_EQ(bound.mainActions, c.expected.mainBytes);
        EXPECT_EQ(bound.largestBytes, c.expected.largestBytes);
        EXPECT_EQ(bound.largestActions, c.expected.largestBytes);
        EXPECT_GE(ScriptWorkBytes(bound), ScriptWorkBytes(counts));
        EXPECT_FALSE(counts.readFailed);
        EXPECT_EQ(counts.bytes, c.expected.bytes);
        EXPECT_EQ(counts.actions, c.expected.actions);
        EXPECT_EQ(counts.mainBytes, c.expected.mainBytes);
        EXPECT_EQ(counts.mainActions, c.expected.mainActions);
        EXPECT_EQ(counts.largestBytes, c.expected.largestBytes);
        EXPECT_EQ(counts.largestActions, c.expected.largestActions);
    }
}

// The work of a huge script is many times its bytes; none at all without scripts.
TEST(CountScriptWork, ScriptsNeedManyTimesTheirBytes) {
    EXPECT_EQ(ScriptWorkBytes({}), 0u);
    ScriptWorkCounts dense;
    dense.bytes = dense.actions = dense.largestBytes = dense.largestActions = 1u << 20;
    // Records of 16 bytes an action, and their lines beside them.
    EXPECT_GT(ScriptWorkBytes(dense), 16u * (1u << 20));
    ScriptWorkCounts main = dense;
    main.mainBytes = main.mainActions = dense.bytes;
    EXPECT_GE(ScriptWorkBytes(main), ScriptWorkBytes(dense));
}

}  // namespace
}  // namespace tarq
