// The mask pass inside a conversion: what the main timeline's handlers make of its rewrites
// and scheduled ends, its tables, and a work file that fails under it.
#include <gtest/gtest.h>

#include "../driver/driver_fixture.h"
#include "mask_movies.h"

namespace tarq::test {
namespace {

// Captures the timeline table and frame count that the conversion hands to its recorder, so tests
// can check rows after Convert returns.
class MaskDriverTest : public DriverTest {
protected:
    MaskDriverTest() {
        // The recorder keeps a copy of the table and reindexes that copy before the tests look
        // depths up in it.
        dlg.m_timelineRecorder = [this](const TimelineTable& t, uint16_t frames) {
            table = t;
            table.Reindex();
            frameCount = frames;
        };
    }
    // Returns the k-th row at a depth, or null when the depth is absent, k is past the stored
    // rows, or k is past nLastFrame. With nLastFrame 0, only k = 0 is found.
    const FrameRow* Row(uint16_t depth, size_t k) {
        const DepthRow* r = table.FindDepth(depth);
        if (!r || k >= r->pFrames.size() || static_cast<int32_t>(k) > r->nLastFrame) return nullptr;
        return &r->pFrames[k];
    }
    TimelineTable table;
    uint16_t frameCount = 0;
};

// Nothing is ever placed at depth 2, so neither move there makes a row, while depth 1's placement
// does.
TEST_F(MaskDriverTest, AMoveOntoAnEmptyDepthMakesNoRow) {
    const std::vector<Tag> tags = {Put(1, 1), Moved(2, std::nullopt, std::nullopt, Shifted(40)), ShowFrameTag(),
                                   Moved(2, 3), ShowFrameTag(), EndTag()};
    const ConvertStatus st = Convert(MovieOf(tags));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_NE(table.FindDepth(1), nullptr);
    EXPECT_EQ(table.FindDepth(2), nullptr);
    // An empty answer means the written FLA passes the compound-file checks.
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
}

TEST_F(MaskDriverTest, TheNarrowedMaskEndsTheObjectAndItsMoveCarriesIt) {
    // Depth 4's object ends at frame 9, and its move goes on at depth 9 from that frame with no
    // end and the move's matrix.
    const ConvertStatus st = Convert(MovieOf(mask_movies::Narrowing(false)));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    ASSERT_NE(Row(4, 0), nullptr);
    EXPECT_EQ(Row(4, 0)->wCharacterId, 2);
    EXPECT_EQ(Row(4, 0)->wFirstFrame, 0);
    EXPECT_EQ(Row(4, 0)->wEndFrame, 9);
    EXPECT_EQ(Row(4, 1), nullptr);
    ASSERT_NE(Row(9, 0), nullptr);
    EXPECT_EQ(Row(9, 0)->wCharacterId, 2);
    EXPECT_EQ(Row(9, 0)->wFirstFrame, 9);
    EXPECT_EQ(Row(9, 0)->wEndFrame, kOpenEndFrame);
    EXPECT_EQ(Row(9, 0)->aMatrix[4], 400);
    // Depth 1 masks up to 5 in both placements; depth 6 moved to 11.
    ASSERT_NE(table.FindDepth(1), nullptr);
    EXPECT_EQ(table.FindDepth(1)->wClipDepth, 5);
    // Nothing is left at depth 6 once its object has moved up to 11.
    EXPECT_EQ(table.FindDepth(6), nullptr);
    EXPECT_NE(table.FindDepth(11), nullptr);
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
}

TEST_F(MaskDriverTest, AReplacingMoveAfterAMarkedSpanEndsTheEarlierRow) {
    // Here the move replaces the character with 7. The earlier row still ends at 9, and the row at
    // depth 9 takes the new character.
    const ConvertStatus st = Convert(MovieOf(mask_movies::Narrowing(false, 7)));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    ASSERT_NE(Row(4, 0), nullptr);
    EXPECT_EQ(Row(4, 0)->wEndFrame, 9);
    ASSERT_NE(Row(9, 0), nullptr);
    EXPECT_EQ(Row(9, 0)->wCharacterId, 7);
    EXPECT_EQ(Row(9, 0)->wFirstFrame, 9);
    EXPECT_EQ(Row(9, 0)->aMatrix[4], 400);
}

TEST_F(MaskDriverTest, AMarkedMoveContinuesThePredecessorThatMovedUp) {
    const std::vector<Tag> tags = {Put(1, 1), Put(4, 2, std::nullopt), Put(7, 3), ShowFrameTag(), Moved(1, 5, 5),
                                   Moved(4, std::nullopt, std::nullopt, Shifted(60)), ShowFrameTag(), EndTag()};
    // A named copy of the movie replaces depth 4's first placement, so that the later move, which
    // gives only a matrix, has a name to carry.
    std::vector<Tag> named = tags;
    {
        PlaceObject2 p;
        p.depth = 4;
        p.characterId = 2;
        p.name = "walker";
        Matrix m = Shifted(30);
        p.matrix = m;
        named[1] = PlaceObject2Tag(p);
    }
    const ConvertStatus st = Convert(MovieOf(named));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    // The first placements moved up and end where the moves begin.
    ASSERT_NE(Row(6, 0), nullptr);
    EXPECT_EQ(Row(6, 0)->wEndFrame, 1);
    ASSERT_NE(Row(9, 0), nullptr);
    EXPECT_EQ(Row(9, 0)->wCharacterId, 2);
    EXPECT_EQ(Row(9, 0)->wEndFrame, 1);
    // The moves stay under the mask and carry what they do not give themselves.
    ASSERT_NE(Row(4, 0), nullptr);
    EXPECT_EQ(Row(4, 0)->wCharacterId, 2);
    EXPECT_EQ(Row(4, 0)->wFirstFrame, 1);
    EXPECT_EQ(Row(4, 0)->aMatrix[4], 60);
    // The move gives no name of its own, so the name comes from depth 4's first placement, the
    // predecessor that moved up.
    EXPECT_EQ(Row(4, 0)->pszName, "walker");
    ASSERT_NE(Row(1, 0), nullptr);
    EXPECT_EQ(Row(1, 0)->wCharacterId, 5);
    EXPECT_EQ(Row(1, 0)->wFirstFrame, 1);
    EXPECT_EQ(table.FindDepth(1)->wClipDepth, 5);
}

TEST_F(MaskDriverTest, AShapeCutWhereTheMaskNarrowsGoesOnWithItsValues) {
    // Depth 1 clips to 5, from frame 3 to 3: depth 4 goes on above the range (9) from frame 3
    // with its name, matrix and clip actions, and its later move and removal follow it there.
    PlaceObject2 walker;
    walker.depth = 4;
    walker.characterId = 2;
    walker.name = "walker";
    walker.matrix = Shifted(30);
    // One clip action is given, so the test can see that the converted actions follow the object
    // to its new depth.
    walker.clipActions = std::vector<ClipAction>{{0x1, std::nullopt, {0x00}}};
    const std::vector<Tag> tags = {Put(1, 1, 5), PlaceObject2Tag(walker), ShowFrameTag(), ShowFrameTag(),
                                   Moved(1, std::nullopt, 3), ShowFrameTag(),
                                   Moved(4, std::nullopt, std::nullopt, Shifted(70)), ShowFrameTag(),
                                   RemoveObject2Tag(4), ShowFrameTag(), EndTag()};
    // The clip-action conversion is replaced to return {7, 7}, so the row's pClipActions show
    // which conversion reached it.
    dlg.m_convertClipActions = [](CConverterDlg&, std::span<const uint8_t>, FrameRow&) { return std::vector<uint8_t>{7, 7}; };
    const ConvertStatus st = Convert(MovieOf(tags));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    ASSERT_NE(Row(4, 0), nullptr);
    EXPECT_EQ(Row(4, 0)->wFirstFrame, 0);
    EXPECT_EQ(Row(4, 0)->wEndFrame, 2);
    EXPECT_EQ(Row(4, 1), nullptr);
    ASSERT_NE(Row(9, 0), nullptr);
    EXPECT_EQ(Row(9, 0)->wCharacterId, 2);
    EXPECT_EQ(Row(9, 0)->wFirstFrame, 2);
    EXPECT_EQ(Row(9, 0)->wEndFrame, 3);
    EXPECT_EQ(Row(9, 0)->pszName, "walker");
    // The row cut at the narrowing keeps the first placement's matrix. The later move's matrix
    // (70) starts a second row at the same depth.
    EXPECT_EQ(Row(9, 0)->aMatrix[4], 30);
    EXPECT_EQ(Row(9, 0)->pClipActions, (std::vector<uint8_t>{7, 7}));
    ASSERT_NE(Row(9, 1), nullptr);
    EXPECT_EQ(Row(9, 1)->wFirstFrame, 3);
    EXPECT_EQ(Row(9, 1)->wEndFrame, 4);
    EXPECT_EQ(Row(9, 1)->aMatrix[4], 70);
    EXPECT_EQ(Row(9, 1)->pszName, "walker");
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
}

TEST_F(MaskDriverTest, TablesBeforeJunkAfterEndAreCollected) {
    SwfBuilder b;
    b.Add(RawTag(17, {6, 0, 1, 2})).Add(DoInitActionTag(4, {0})).Add(ShowFrameTag()).Add(EndTag());
    // Junk bytes follow the End tag, and the header's file length still counts them, as the next
    // line asserts.
    b.Trailing({0x3F, 0x03, 0xFF, 0xFF, 0xFF});
    const Bytes movie = b.Build();
    ASSERT_EQ(ReadSwfHeaderBytes(movie).fileLength, movie.size());
    std::vector<ButtonSoundEntry> sounds;
    std::vector<ComponentActionEntry> actions;
    // The real pass runs and its tables are copied as soon as it returns, so the checks see what
    // it collected before the junk.
    dlg.m_driverServices.optimizeMaskLayers = [&](CConverterDlg& d) {
        const TagStatus s = d.OptimizeMaskLayers();
        sounds = d.m_pButtonSounds;
        actions = d.m_pComponentActions;
        return s;
    };
    const ConvertStatus st = Convert(movie);
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].wButtonId, 6);
    EXPECT_EQ(sounds[0].pData, (Bytes{1, 2}));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].wSpriteId, 4);
    EXPECT_EQ(dlg.m_nComponentActions, 1u);
}

// A fault case names the test, the file access to fail, and the start of the cause the conversion
// must report.
struct FaultCase {
    const char* name;
    MaskFileAccess access;
    const char* cause;
};
// The row's name stands for it in test names: gtest would print its bytes, pointers included.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class MaskFileFaultTest : public DriverTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MaskFileFaultTest, FailsTheConversionAndKeepsTheOldFla) {
    const FaultCase& c = GetParam();
    const Bytes old = {'o', 'l', 'd', ' ', 'f', 'l', 'a'};
    ASSERT_TRUE(WriteFileBytes(Fla(), old));
    bool failed = false;
    // Only the first access of the chosen kind fails; `failed` records that the fault fired and
    // lets every later access through.
    dlg.m_maskFileFault = [&](MaskFileAccess access) {
        if (access != c.access || failed) return false;
        failed = true;
        return true;
    };
    // A nested mask, so the pass writes too.
    const ConvertStatus st = Convert(MovieOf(mask_movies::Nested()));
    // This fails the test if the movie never made the chosen access, so a pass here cannot come
    // from an untouched file.
    EXPECT_TRUE(failed);
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    // The cause only has to start with the case's text, since rfind at 0 matches a prefix.
    EXPECT_EQ(st.cause.rfind(c.cause, 0), 0u) << st.cause;
    EXPECT_NE(dlg.m_strMessages.find(std::string("Conversion failed: ") + c.cause), std::string::npos);
    // The old FLA's bytes survive the failed conversion unchanged.
    EXPECT_EQ(ReadBytes(Fla()), old);
}

// A failing seek is reported as a reading error, just as a failing read is.
INSTANTIATE_TEST_SUITE_P(Accesses, MaskFileFaultTest,
                         ::testing::Values(FaultCase{"Read", MaskFileAccess::Read, "file error while reading"},
                                           FaultCase{"Seek", MaskFileAccess::Seek, "file error while reading"},
                                           FaultCase{"Write", MaskFileAccess::Write, "file error while writing"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarq::test
