// The collecting pass: component actions and button sounds of the main movie, in file order,
// collected with the timeline option on or off.
#include <gtest/gtest.h>

#include "mask_movies.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/scratch_folder.h"

namespace tarq::test {
namespace {

// Each test gets a fresh dialog on a scripted platform, and the collected tables start empty in
// each.
class CollectingTest : public ::testing::Test {
protected:
    // The timeline option starts on, so a test that wants it off has to clear it itself, as
    // TimelineOptionOffCollectsTablesAndLeavesTheMovie does.
    CollectingTest() { dlg.m_bOptionTimeline = 1; }
    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

// Builds n bytes counting up from `from`, wrapping past 255 through the cast; Counting(3, 9) gives
// {9, 10, 11}.
Bytes Counting(size_t n, uint8_t from) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(from + i));
    return b;
}

// The button id goes first as two little-endian bytes, then the rest: id 7 with {1, 2} gives {7,
// 0, 1, 2}.
Bytes ButtonSoundBody(uint16_t id, const Bytes& rest) {
    Bytes b;
    b.reserve(2 + rest.size());
    b.push_back(static_cast<uint8_t>(id & 0xFF));
    b.push_back(static_cast<uint8_t>(id >> 8));
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

TEST_F(CollectingTest, ComponentActionsAndButtonSoundsInFileOrder) {
    const Bytes sound5 = Counting(30, 1);
    const Bytes sound7 = Counting(80, 100);  // a long header
    const std::vector<Tag> tags = {DoInitActionTag(12, Counting(38, 7)), RawTag(17, ButtonSoundBody(5, sound5)),
                                   ShowFrameTag(), RawTag(17, ButtonSoundBody(7, sound7)),
                                   DoInitActionTag(13, Counting(3, 9)), ShowFrameTag(), EndTag()};
    const Bytes movie = MovieOf(tags);
    const FileModeRun run = RunFileMode(dlg, movie, work.File("movie.swf"));
    ASSERT_TRUE(run.status) << run.status.cause;
    // Nothing here is masked, so collecting leaves the bytes as they were and the run ends at the
    // position it started from.
    EXPECT_EQ(run.after, movie);
    EXPECT_EQ(run.position, run.start);

    const size_t first = FirstTagOffset(movie);
    // The count field and the vector are both checked, since the dialog keeps them side by side.
    ASSERT_EQ(dlg.m_nComponentActions, 2u);
    ASSERT_EQ(dlg.m_pComponentActions.size(), 2u);
    const ComponentActionEntry& a = dlg.m_pComponentActions[0];
    EXPECT_EQ(a.wSpriteId, 12);
    // nIndex numbers the collected actions in file order, from 0.
    EXPECT_EQ(a.nIndex, 0u);
    // The 38 action bytes plus the two-byte sprite id make a 40-byte body, which fits a short
    // two-byte tag header.
    EXPECT_EQ(a.nActionsPos, first + 2 + 2);  // short header, then the sprite id
    EXPECT_EQ(a.nActionsLength, 38u);
    EXPECT_EQ(a.nParams, 0u);
    EXPECT_TRUE(a.pParams.empty());
    const ComponentActionEntry& b = dlg.m_pComponentActions[1];
    EXPECT_EQ(b.wSpriteId, 13);
    EXPECT_EQ(b.nIndex, 1u);
    // The tags before the second action are the first action (2 + 40 = 42), the first sound (2 + 2
    // + 30 = 34) and a frame end (2). The second sound's 82-byte body takes the six-byte long
    // header (88). The last 2 is the second action's own header.
    const size_t secondBody = first + 42 + 34 + 2 + 88 + 2;
    EXPECT_EQ(b.nActionsPos, secondBody + 2);
    EXPECT_EQ(b.nActionsLength, 3u);
    // The recorded position points straight at the action bytes in the movie.
    EXPECT_EQ(Bytes(movie.begin() + b.nActionsPos, movie.begin() + b.nActionsPos + 3), Counting(3, 9));

    ASSERT_EQ(dlg.m_nButtonSounds, 2u);
    ASSERT_EQ(dlg.m_pButtonSounds.size(), 2u);
    EXPECT_EQ(dlg.m_pButtonSounds[0].wButtonId, 5);
    EXPECT_EQ(dlg.m_pButtonSounds[0].nDataLength, 30u);
    // pData holds only what follows the button id, so it equals the sound bytes as given.
    EXPECT_EQ(dlg.m_pButtonSounds[0].pData, sound5);
    EXPECT_EQ(dlg.m_pButtonSounds[1].wButtonId, 7);
    EXPECT_EQ(dlg.m_pButtonSounds[1].nDataLength, 80u);
    EXPECT_EQ(dlg.m_pButtonSounds[1].pData, sound7);
}

// Empty and one-byte bodies lack the two-byte id and are skipped. A body holding only the id is
// kept with no data, and the index counts only kept entries, so sprite 12 gets 0.
TEST_F(CollectingTest, BodiesTooShortForTheirIdAreNotCollected) {
    const std::vector<Tag> tags = {RawTag(59, {}), RawTag(17, {}), RawTag(59, {4}), RawTag(17, {4}),
                                   RawTag(59, {12, 0}), RawTag(17, {5, 0}), ShowFrameTag(), EndTag()};
    const FileModeRun run = RunFileMode(dlg, MovieOf(tags), work.File("movie.swf"));
    ASSERT_TRUE(run.status) << run.status.cause;
    ASSERT_EQ(dlg.m_nComponentActions, 1u);
    EXPECT_EQ(dlg.m_pComponentActions[0].wSpriteId, 12);
    EXPECT_EQ(dlg.m_pComponentActions[0].nActionsLength, 0u);
    EXPECT_EQ(dlg.m_pComponentActions[0].nIndex, 0u);
    ASSERT_EQ(dlg.m_nButtonSounds, 1u);
    EXPECT_EQ(dlg.m_pButtonSounds[0].wButtonId, 5);
    EXPECT_EQ(dlg.m_pButtonSounds[0].nDataLength, 0u);
    EXPECT_TRUE(dlg.m_pButtonSounds[0].pData.empty());
}

TEST_F(CollectingTest, TimelineOptionOffCollectsTablesAndLeavesTheMovie) {
    dlg.m_bOptionTimeline = 0;
    // With the option on, this movie loses its stray move and gets a resolved mask.
    std::vector<Tag> tags = mask_movies::Nested();
    // A component action, a button sound and a stray move of depth 40 go in front of the
    // nested-mask movie.
    tags.insert(tags.begin(), {DoInitActionTag(3, {0}), RawTag(17, ButtonSoundBody(9, {1, 2})),
                               Moved(40, std::nullopt, std::nullopt, Shifted(5))});
    const Bytes movie = MovieOf(tags);
    const FileModeRun off = RunFileMode(dlg, movie, work.File("movie.swf"));
    ASSERT_TRUE(off.status) << off.status.cause;
    EXPECT_EQ(off.after, movie);
    EXPECT_EQ(dlg.m_nComponentActions, 1u);
    EXPECT_EQ(dlg.m_nButtonSounds, 1u);
    EXPECT_TRUE(dlg.m_pMaskRows.empty());

    dlg.m_bOptionTimeline = 1;
    const FileModeRun on = RunFileMode(dlg, movie, work.File("movie.swf"));
    // The same movie comes out changed with the option on, so the unchanged output above is due to
    // the option.
    EXPECT_NE(on.after, movie);
}

TEST_F(CollectingTest, SpriteBodiesCollectNothing) {
    // A sound entry is seeded first, so the checks below show that a sprite body's pass neither
    // clears nor adds to the main movie's tables.
    dlg.m_pButtonSounds.push_back({1, 2, {3}});
    dlg.m_nButtonSounds = 1;
    Bytes body = SpriteBodyOf({DoInitActionTag(3, {0}), RawTag(17, ButtonSoundBody(9, {1, 2})), ShowFrameTag(), EndTag()});
    std::vector<ScheduledEnd> ends;
    dlg.OptimizeSpriteMaskLayers(body, ends);
    EXPECT_EQ(dlg.m_nButtonSounds, 1u);
    EXPECT_EQ(dlg.m_pButtonSounds.size(), 1u);
    EXPECT_EQ(dlg.m_nComponentActions, 0u);
}

}  // namespace
}  // namespace tarq::test
