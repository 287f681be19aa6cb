// The mask pass's rewrites, each case in file mode (the work file) and buffer mode (a sprite
// body), compared with bytes built from the expected tags.
#include <gtest/gtest.h>

#include "mask_movies.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/scratch_folder.h"

namespace tarq::test {
namespace {

struct RewriteCase {
    const char* name;
    std::vector<Tag> in;
    std::vector<Tag> main;    // the main movie after the pass
    std::vector<Tag> sprite;  // a sprite body after the pass (empty: as `main`)
    std::vector<ScheduledEnd> ends;
    bool optimizing = false;  // "optimizing mask-layer..." logged
};
// The row's name stands for it in test names: gtest would print its bytes, pointers included.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

std::vector<RewriteCase> Cases() {
    using namespace mask_movies;
    std::vector<RewriteCase> c;
    {
        const std::vector<Tag> t = {Put(1, 1), Put(2, 2), ShowFrameTag(), Moved(1, std::nullopt, std::nullopt, Shifted(20)),
                                    RemoveObject2Tag(2), ShowFrameTag(), EndTag()};
        c.push_back({"NoMasks", t, t, {}, {}});
    }
    {
        const std::vector<Tag> t = {Put(1, 1, 3), Put(2, 2), Put(3, 3), Put(5, 4), ShowFrameTag(), RemoveObject2Tag(1),
                                    ShowFrameTag(), EndTag()};
        c.push_back({"MasksNeedingNoFix", t, t, {}, {}});
    }
    {
        const Tag stray = Moved(2, std::nullopt, std::nullopt, Shifted(40));
        const std::vector<Tag> t = {Put(1, 1), stray, ShowFrameTag(), Moved(1, std::nullopt, std::nullopt, Shifted(20)),
                                    ShowFrameTag(), EndTag()};
        std::vector<Tag> main = t;
        main[1] = Dropped(stray);
        c.push_back({"MoveOntoAnEmptyDepth", t, main, t, {}});
    }
    {
        std::vector<Tag> out = Nested();
        out[2] = Put(3, 3, 0x8003);
        c.push_back({"NestedMaskResolved", Nested(), out, {}, {}, true});
    }
    c.push_back({"NarrowingMask", Narrowing(false), Narrowing(true), {}, {{10, 4, 9}}, true});
    c.push_back({"ReplacingMoveAfterAMarkedSpan", Narrowing(false, 7), Narrowing(true, 7), {}, {{10, 4, 9}}, true});
    {
        // Fix (b) on a mixed depth 1, shift 5: depth 1's plain placement goes to 6, depth 4's
        // first placement to 9, depth 7 to 12; the moves at frame 2 stay under the mask and end
        // their predecessors there.
        const std::vector<Tag> in = {Put(1, 1), Put(4, 2), Put(7, 3), ShowFrameTag(), Moved(1, 5, 5),
                                     Moved(4, std::nullopt, std::nullopt, Shifted(60)), ShowFrameTag(), EndTag()};
        const std::vector<Tag> out = {Put(6, 1), Put(9, 2), Put(12, 3), ShowFrameTag(), Moved(1, 5, 5),
                                      Moved(4, std::nullopt, std::nullopt, Shifted(60)), ShowFrameTag(), EndTag()};
        c.push_back({"MarkedMoveAfterAnUnmarkedSpan", in, out, {}, {{2, 6, 1}, {2, 9, 4}}, true});
    }
    {
        // Fix (b), shift 3: the mask keeps depth 1 and what it clips; the plain placement that
        // follows its removal goes to 4, depth 5 to 8.
        const std::vector<Tag> in = {Put(1, 1, 3), Put(2, 2), Put(5, 3), ShowFrameTag(), ShowFrameTag(),
                                     RemoveObject2Tag(1), Put(1, 4), ShowFrameTag(), EndTag()};
        const std::vector<Tag> out = {Put(1, 1, 3), Put(2, 2), Put(8, 3), ShowFrameTag(), ShowFrameTag(),
                                      RemoveObject2Tag(1), Put(4, 4), ShowFrameTag(), EndTag()};
        c.push_back({"MixedDepth", in, out, {}, {}, true});
    }
    {
        // The mask narrows from 6 to 3 in frame 3 while depth 4 stays: depth 4 is cut there,
        // its later piece goes on at once above the range (9), depth 7 moves to 12, and the
        // narrower placement takes the depth's largest clip depth.
        const std::vector<Tag> in = {Put(2, 1, 6), Put(4, 2), Put(7, 3), ShowFrameTag(), ShowFrameTag(),
                                     Moved(2, std::nullopt, 3), ShowFrameTag(), EndTag()};
        std::vector<Tag> out = in;
        out[2] = Put(12, 3);
        out[5] = Moved(2, std::nullopt, 6);
        c.push_back({"NarrowingMaskCutsTheShapeThatStays", in, out, {}, {{3, 4, 9, true}}, true});
    }
    {
        // Depth 1's mask reaches only depth 2 and hands over to the wider mask placed on depth
        // 2 where it is removed, while nothing shows in the wider reach: joined on depth 2 and
        // written, though nothing else needs a fix (left apart, the later mask would lie in the
        // earlier one's reach and be drawn as a shape).
        const std::vector<Tag> in = {Put(1, 1, 2), ShowFrameTag(), ShowFrameTag(), RemoveObject2Tag(1),
                                     Put(2, 3, 5), Put(3, 2), ShowFrameTag(), EndTag()};
        const std::vector<Tag> out = {Put(2, 1, 5), ShowFrameTag(), ShowFrameTag(), RemoveObject2Tag(2),
                                      Put(2, 3, 5), Put(3, 2), ShowFrameTag(), EndTag()};
        c.push_back({"HandOverJoined", in, out, {}, {}, true});
    }
    {
        // The same hand-over while depth 3 shows: joined, the earlier mask would clip depth 3,
        // which the movie leaves unclipped until frame 3. The later mask is nested instead and
        // goes above the earlier one's reach with what it clips.
        const std::vector<Tag> t = {Put(1, 1, 2), Put(3, 2), ShowFrameTag(), ShowFrameTag(),
                                    RemoveObject2Tag(1), Put(2, 3, 5), ShowFrameTag(), EndTag()};
        const std::vector<Tag> lifted = {Put(1, 1, 2), Put(4, 2), ShowFrameTag(), ShowFrameTag(),
                                         RemoveObject2Tag(1), Put(3, 3, 6), ShowFrameTag(), EndTag()};
        c.push_back({"HandOverOverAShapeIsNotJoined", t, lifted, {}, {}, true});
        std::vector<Tag> in = t;
        in.insert(in.begin() + 2, {Put(20, 4, 25), Put(22, 5, 24)});
        const std::vector<Tag> out = {Put(1, 1, 2), Put(4, 2), Put(21, 4, 26), Put(23, 5, 0x8003), ShowFrameTag(),
                                      ShowFrameTag(), RemoveObject2Tag(1), Put(3, 3, 6), ShowFrameTag(), EndTag()};
        c.push_back({"HandOverWithAnotherFix", in, out, {}, {}, true});
    }
    {
        // Depth 4's second square begins in frame 3, between the mask's two placements: not
        // covered, it goes above the range (to 9), and both placements get the depth's
        // largest clip depth.
        const std::vector<Tag> in = {Put(1, 1, 5), Put(2, 2), Put(4, 4), ShowFrameTag(), ShowFrameTag(),
                                     RemoveObject2Tag(1), RemoveObject2Tag(4), Put(4, 5), ShowFrameTag(),
                                     Put(1, 1, 3), ShowFrameTag(), EndTag()};
        std::vector<Tag> out = in;
        out[7] = Put(9, 5);
        out[9] = Put(1, 1, 5);
        c.push_back({"SpanBegunInAGapBetweenTwoMasks", in, out, {}, {}, true});
    }
    {
        // Depth 3's nested mask is resolved (3 depths); its later mask, reaching 4 and lifted
        // above depth 1's range by 4, reaches 8: its own reach, not the resolved one's. Depth
        // 4, under depth 1's mask and then under the later one, is cut in frame 3 and its later
        // piece goes on at once at 8, under the lifted mask.
        const std::vector<Tag> in = {Put(1, 1, 6), Put(2, 2), Put(3, 3, 5), Put(4, 4), ShowFrameTag(),
                                     RemoveObject2Tag(1), RemoveObject2Tag(3), ShowFrameTag(), Put(3, 3, 4),
                                     Put(5, 5), ShowFrameTag(), EndTag()};
        std::vector<Tag> out = in;
        out[2] = Put(3, 3, 0x8003);
        out[8] = Put(7, 3, 8);
        out[9] = Put(9, 5);
        c.push_back({"LaterMaskOnTheDepthOfAResolvedOne", in, out, {}, {{3, 4, 8, true}}, true});
    }
    return c;
}

class MaskRewriteTest : public ::testing::TestWithParam<RewriteCase> {
protected:
    MaskRewriteTest() { dlg.m_bOptionTimeline = 1; }
    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

TEST_P(MaskRewriteTest, FileMode) {
    const RewriteCase& c = GetParam();
    const FileModeRun run = RunFileMode(dlg, MovieOf(c.in), work.File("movie.swf"));
    ASSERT_TRUE(run.status) << run.status.cause;
    EXPECT_EQ(run.after, MovieOf(c.main));
    EXPECT_EQ(run.position, run.start);
    EXPECT_EQ(EndsText(dlg.m_pMaskRows), EndsText(c.ends));
    EXPECT_EQ(dlg.m_nMaskRows, c.ends.size());
    EXPECT_EQ(dlg.m_strLogText.find("optimizing mask-layer...") != std::string::npos, c.optimizing);
    EXPECT_EQ(dlg.m_strMessages, "");
}

TEST_P(MaskRewriteTest, BufferMode) {
    const RewriteCase& c = GetParam();
    Bytes body = SpriteBodyOf(c.in);
    std::vector<ScheduledEnd> ends = {{99, 99, 99}};
    dlg.OptimizeSpriteMaskLayers(body, ends);
    EXPECT_EQ(body, SpriteBodyOf(c.sprite.empty() ? c.main : c.sprite));
    EXPECT_EQ(EndsText(ends), EndsText(c.ends));
    EXPECT_TRUE(dlg.m_pMaskRows.empty());
    EXPECT_EQ(dlg.m_strMessages, "");
}

INSTANTIATE_TEST_SUITE_P(Rows, MaskRewriteTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarq::test
