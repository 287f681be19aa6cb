// Hostile and unresolvable timelines: the pass writes only inside the fields it read, gives up
// without changing a field when the masks cannot be resolved, and always ends.
#include <gtest/gtest.h>

#include "mask_movies.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/scratch_folder.h"

namespace tarq::test {
namespace {

constexpr char kGaveUp[] = "mask layers left as read: masks too complex or malformed\n";

class MaskHostileTest : public ::testing::Test {
protected:
    MaskHostileTest() { dlg.m_bOptionTimeline = 1; }

    // The pass in both modes; the expected tags (or none: the input unchanged).
    void ExpectBoth(const std::vector<Tag>& in, const std::optional<std::vector<Tag>>& out,
                    const std::vector<ScheduledEnd>& ends = {}) {
        const bool gaveUp = !out.has_value();
        const FileModeRun run = RunFileMode(dlg, MovieOf(in), work.File("movie.swf"));
        ASSERT_TRUE(run.status) << run.status.cause;
        EXPECT_EQ(run.after, MovieOf(out.value_or(in)));
        EXPECT_EQ(run.position, run.start);
        EXPECT_EQ(EndsText(dlg.m_pMaskRows), EndsText(ends));
        EXPECT_EQ(dlg.m_strMessages, gaveUp ? kGaveUp : "");
        dlg.m_strMessages.clear();

        Bytes body = SpriteBodyOf(in);
        std::vector<ScheduledEnd> spriteEnds;
        dlg.OptimizeSpriteMaskLayers(body, spriteEnds);
        EXPECT_EQ(body, SpriteBodyOf(out.value_or(in)));
        EXPECT_EQ(EndsText(spriteEnds), EndsText(ends));
        EXPECT_EQ(dlg.m_strMessages, gaveUp ? kGaveUp : "");
        dlg.m_strMessages.clear();
    }

    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

TEST_F(MaskHostileTest, CutPlacementsAreNotCollectedAndStayAsTheyAre) {
    // HasName without its zero byte, then HasClipDepth: the name runs to the tag's end.
    const Tag unterminated = RawTag(26, {0x02 | 0x20 | 0x40, 3, 0, 3, 0, 'a', 'b', 'c'});
    const Tag oneByte = RawTag(26, {0x40});
    const Tag twoBytes = RawTag(26, {0x40, 3});
    std::vector<Tag> in = mask_movies::Nested();
    in.insert(in.end() - 1, {oneByte, twoBytes, unterminated});
    std::vector<Tag> out = in;
    out[2] = Put(3, 3, 0x8003);
    ExpectBoth(in, out);
    // Alone at the very end of a sprite body, with nothing behind it to read.
    Bytes body = SpriteBodyOf({Put(1, 1, 6), Put(3, 3, 5), ShowFrameTag()});
    const Bytes tail = EncodeTag(unterminated);
    body.insert(body.end(), tail.begin(), tail.end());
    Bytes expected = SpriteBodyOf({Put(1, 1, 6), Put(3, 3, 0x8003), ShowFrameTag()});
    expected.insert(expected.end(), tail.begin(), tail.end());
    std::vector<ScheduledEnd> ends;
    dlg.OptimizeSpriteMaskLayers(body, ends);
    EXPECT_EQ(body, expected);
}

TEST_F(MaskHostileTest, AClipDepthNotAboveItsDepthIsAMaskOfItsDepthAlone) {
    // The player hides both as masks that clip nothing: nested, each wraps its own depth only,
    // never a count below 1 for the clip depth below its depth.
    std::vector<Tag> in = mask_movies::Nested();
    in[3] = Put(4, 4, 2);
    in[4] = Put(5, 5, 5);
    std::vector<Tag> out = in;
    out[2] = Put(3, 3, 0x8003);
    out[3] = Put(4, 4, 0x8001);
    out[4] = Put(5, 5, 0x8001);
    ExpectBoth(in, out);
    // A clip depth of 0 stays as it is: the pass leaves it to the placement handler.
    in[3] = Put(4, 4, 0);
    in[4] = Put(5, 5);
    out = in;
    out[2] = Put(3, 3, 0x8003);
    ExpectBoth(in, out);
}

std::vector<Tag> FarShift(uint16_t high) {
    return Join({{Put(2, 1, 30000), Put(high, 3)}, Frames(3), {RemoveObject2Tag(2), ShowFrameTag(), Put(2, 2)},
                 {ShowFrameTag(), EndTag()}});
}

TEST_F(MaskHostileTest, AShiftUpToDepth65535IsWrittenOneMoreGivesUp) {
    std::vector<Tag> out = FarShift(35536);
    out[1] = Put(65535, 3);
    out[7] = Put(30001, 2);
    ExpectBoth(FarShift(35536), out);
    ExpectBoth(FarShift(35537), std::nullopt);
}

TEST_F(MaskHostileTest, AShiftedClipDepthReachingBit15GivesUp) {
    // Depth 1 is a mask clipping 20000, then a plain object; the mask at depth 10 shows only
    // with the plain object, so it moves up with its clip depth past 0x8000.
    const std::vector<Tag> in = {Put(1, 1, 20000), ShowFrameTag(), RemoveObject2Tag(1), ShowFrameTag(), Put(1, 3),
                                 Put(10, 2, 13000), ShowFrameTag(), EndTag()};
    ExpectBoth(in, std::nullopt);
}

TEST_F(MaskHostileTest, AResolvedMarkAt0x7F00OrAboveGivesUp) {
    ExpectBoth({Put(32500, 1, 32620), Put(32600, 2, 32610), Put(32605, 3), ShowFrameTag(), EndTag()}, std::nullopt);
    // The same masks lower down resolve.
    ExpectBoth({Put(2500, 1, 2620), Put(2600, 2, 2610), Put(2605, 3), ShowFrameTag(), EndTag()},
               std::vector<Tag>{Put(2500, 1, 2620), Put(2600, 2, 0x800B), Put(2605, 3), ShowFrameTag(), EndTag()});
}

TEST_F(MaskHostileTest, TheFixLimitStopsThePassWithoutAnyRewrite) {
    // Two nested masks need two fixes.
    std::vector<Tag> in = mask_movies::Nested();
    in.insert(in.end() - 2, {Put(10, 7, 14), Put(11, 8, 13)});
    std::vector<Tag> out = in;
    out[2] = Put(3, 3, 0x8003);
    out[7] = Put(11, 8, 0x8003);
    ExpectBoth(in, out);
    dlg.m_maskPassLimits = {0, 1};
    ExpectBoth(in, std::nullopt);
    // The same with the fixes allowed but too little work.
    dlg.m_maskPassLimits = MaskPassLimits{};
    dlg.m_maskPassLimits.workBudget = 10;
    ExpectBoth(in, std::nullopt);
}

TEST_F(MaskHostileTest, ManyNestedAndMixedDepthsEnd) {
    // Every depth is a mask clipping the next 100, then a plain object: hundreds of fixes.
    std::vector<Tag> in;
    for (uint16_t d = 1; d <= 800; ++d) in.push_back(Put(d, d, static_cast<uint16_t>(d + 100)));
    in.push_back(ShowFrameTag());
    for (uint16_t d = 1; d <= 800; ++d) in.push_back(Moved(d, static_cast<uint16_t>(d + 1000), static_cast<uint16_t>(d)));
    in.push_back(ShowFrameTag());
    in.push_back(EndTag());
    const Bytes movie = MovieOf(in);
    const FileModeRun run = RunFileMode(dlg, movie, work.File("movie.swf"));
    ASSERT_TRUE(run.status) << run.status.cause;
    EXPECT_NE(run.after, movie);
    EXPECT_EQ(run.after.size(), movie.size());
    Bytes body = SpriteBodyOf(in);
    std::vector<ScheduledEnd> ends;
    dlg.OptimizeSpriteMaskLayers(body, ends);
    // The same rewrite in both modes.
    EXPECT_EQ(Bytes(run.after.begin() + static_cast<long>(FirstTagOffset(movie)), run.after.end()),
              Bytes(body.begin() + 4, body.end()));
    EXPECT_EQ(EndsText(ends), EndsText(dlg.m_pMaskRows));
}

TEST_F(MaskHostileTest, ManyCrossingMasksEnd) {
    // Every mask's reach crosses the next one's: each pair is looked at until the work runs out.
    std::vector<Tag> in;
    for (uint16_t d = 1; d <= 20000; ++d) in.push_back(Put(d, d, static_cast<uint16_t>(d + 2)));
    in.push_back(ShowFrameTag());
    in.push_back(EndTag());
    ExpectBoth(in, std::nullopt);
}

TEST_F(MaskHostileTest, JunkAfterEndIsNotRead) {
    SwfBuilder b;
    b.Add(DoInitActionTag(4, {0})).Add(RawTag(17, {6, 0, 1})).Add(ShowFrameTag()).Add(EndTag());
    b.Trailing({0x3F, 0x03, 0xFF, 0xFF, 0xFF});
    const Bytes movie = b.Build();
    const FileModeRun run = RunFileMode(dlg, movie, work.File("movie.swf"));
    ASSERT_TRUE(run.status);
    EXPECT_EQ(dlg.m_nComponentActions, 1u);
    EXPECT_EQ(dlg.m_nButtonSounds, 1u);
}

TEST_F(MaskHostileTest, ATagPastTheEndCollectsAndChangesNothing) {
    dlg.m_pButtonSounds.push_back({1, 2, {3}});
    dlg.m_nButtonSounds = 1;
    dlg.m_pMaskRows.push_back({1, 2, 3});
    Tag cut = RawTag(12, {0, 0, 0});
    cut.declaredLength = 400;
    std::vector<Tag> in = mask_movies::Nested();
    in.insert(in.begin(), {DoInitActionTag(4, {0}), RawTag(17, {6, 0, 1}), Moved(40)});
    in.insert(in.end() - 1, cut);
    const Bytes movie = MovieOf(in);
    const FileModeRun run = RunFileMode(dlg, movie, work.File("movie.swf"));
    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.after, movie);
    EXPECT_EQ(run.position, run.start);
    EXPECT_EQ(dlg.m_nComponentActions, 0u);
    EXPECT_TRUE(dlg.m_pComponentActions.empty());
    EXPECT_EQ(dlg.m_nButtonSounds, 0u);
    EXPECT_TRUE(dlg.m_pButtonSounds.empty());
    EXPECT_TRUE(dlg.m_pMaskRows.empty());
    EXPECT_EQ(dlg.m_nMaskRows, 0u);

    Bytes body = SpriteBodyOf(in);
    const Bytes before = body;
    std::vector<ScheduledEnd> ends = {{1, 1, 1}};
    dlg.OptimizeSpriteMaskLayers(body, ends);
    EXPECT_EQ(body, before);
    EXPECT_TRUE(ends.empty());
}

TEST_F(MaskHostileTest, BodiesTooShortForTheSpriteHeaderAreLeft) {
    for (size_t n = 0; n <= 6; ++n) {
        Bytes body(n, 0x40);
        const Bytes before = body;
        std::vector<ScheduledEnd> ends;
        dlg.OptimizeSpriteMaskLayers(body, ends);
        EXPECT_EQ(body, before);
        EXPECT_TRUE(ends.empty());
    }
}

}  // namespace
}  // namespace tarq::test
