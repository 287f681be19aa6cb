/*
 * Drives the dialog's progress bar through SetProgressRange, SetProgressPos, StepProgress and
 * ProgressNoop, and checks the base, drawn and max fields along with the repaints the scripted
 * platform records. The cases bear out a bar of 329 pixels whose length is the position times 329
 * over the range, truncated and held between 0 and the bar's end. The length only grows, each
 * growth brings one repaint, and a step is added to the last position set, not to earlier steps.
 * Nothing moves until m_dwReady holds kReadyMarker.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace tarq {
namespace {

class ProgressDisplay : public ::testing::Test {
protected:
    ProgressDisplay() { dlg.m_dwReady = kReadyMarker; }

    size_t Repaints() const { return platform.Presented().size(); }

    ScriptedPlatform platform;
    // Members are built in declaration order, so platform exists before dlg is given it.
    CConverterDlg dlg{platform};
};

TEST_F(ProgressDisplay, LengthFollowsThePositionAndRepaintsTheRightPanelWhenItGrows) {
    struct Case {
        int position;
        uint32_t drawn;
    };
    // With the range 32900 one pixel is 100 bytes.
    const Case cases[] = {{0, 0}, {99, 0}, {100, 1}, {200, 2}, {16450, 164}, {32899, 328}, {32900, 329}};
    dlg.SetProgressRange(0, 32900);
    uint32_t previous = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const size_t before = Repaints();
        dlg.SetProgressPos(c.position);
        EXPECT_EQ(dlg.m_nProgressDrawn, c.drawn);
        EXPECT_EQ(dlg.m_nProgressBase, static_cast<uint32_t>(c.position));
        // A repaint follows only growth: going from 0 to 99 stays at 0 pixels and paints nothing,
        // while 99 to 100 reaches 1 and paints once; 16450 gives 164.5, which is truncated to 164.
        EXPECT_EQ(Repaints() - before, c.drawn > previous ? 1u : 0u);
        previous = c.drawn;
    }
    // Every repaint covers the same rectangle, the one the bar is drawn in.
    for (const Rect& r : platform.Presented()) EXPECT_EQ(r, (Rect{172, 0, 512, 512}));
}

TEST_F(ProgressDisplay, ASmallerPositionMovesTheBaseButNotTheBar) {
    dlg.SetProgressRange(0, 32900);
    dlg.SetProgressPos(6000);
    const size_t repaints = Repaints();
    dlg.SetProgressPos(5000);
    EXPECT_EQ(dlg.m_nProgressDrawn, 60u);
    EXPECT_EQ(dlg.m_nProgressBase, 5000u);
    EXPECT_EQ(Repaints(), repaints);
}

TEST_F(ProgressDisplay, StepsCountFromTheSameBase) {
    dlg.SetProgressRange(0, 32900);
    dlg.SetProgressPos(1000);
    const size_t repaints = Repaints();
    // The step is added to the base 1000 and not kept: 1300 gives 13 pixels, and the second step
    // again reaches 1300, so nothing new is drawn.
    dlg.StepProgress(300);
    EXPECT_EQ(dlg.m_nProgressDrawn, 13u);
    EXPECT_EQ(dlg.m_nProgressBase, 1000u);
    dlg.StepProgress(300);
    EXPECT_EQ(dlg.m_nProgressDrawn, 13u);
    EXPECT_EQ(dlg.m_nProgressBase, 1000u);
    EXPECT_EQ(Repaints(), repaints + 1) << "the second step draws nothing new";
    dlg.StepProgress(0);
    EXPECT_EQ(Repaints(), repaints + 1) << "a zero step repaints only when the bar grows";
}

// With m_dwReady cleared, range, position and step all leave the fields and the screen untouched.
TEST_F(ProgressDisplay, BeforeStartUpHasCompletedNothingChanges) {
    dlg.m_dwReady = 0;
    dlg.SetProgressRange(0, 32900);
    dlg.SetProgressPos(32900);
    dlg.StepProgress(500);
    EXPECT_EQ(dlg.m_nProgressBase, 0u);
    EXPECT_EQ(dlg.m_nProgressDrawn, 0u);
    EXPECT_EQ(Repaints(), 0u);
}

TEST_F(ProgressDisplay, ANewRangeEmptiesTheBarWithoutPainting) {
    dlg.SetProgressRange(0, 100);
    dlg.SetProgressPos(100);
    const size_t repaints = Repaints();
    dlg.SetProgressRange(0, 200);
    EXPECT_EQ(dlg.m_nProgressMax, 200u);
    EXPECT_EQ(dlg.m_nProgressBase, 0u);
    EXPECT_EQ(dlg.m_nProgressDrawn, 0u);
    EXPECT_EQ(Repaints(), repaints);
    // 1 times 329 over 200 is 1.645, truncated to 1.
    dlg.SetProgressPos(1);
    EXPECT_EQ(dlg.m_nProgressDrawn, 1u) << "the bar grows again within the new range";
}

TEST_F(ProgressDisplay, RangeZeroSetsTheBaseAndLeavesTheBar) {
    dlg.SetProgressRange(0, 0);
    dlg.SetProgressPos(5);
    EXPECT_EQ(dlg.m_nProgressBase, 5u);
    EXPECT_EQ(dlg.m_nProgressDrawn, 0u);
    // Even the largest step draws nothing while the range is 0.
    dlg.StepProgress(INT_MAX);
    EXPECT_EQ(dlg.m_nProgressDrawn, 0u);
    EXPECT_EQ(Repaints(), 0u);
}

TEST_F(ProgressDisplay, HugeAndNegativePositionsStayWithinTheBar) {
    struct Case {
        int rangeLast;  // -1 is the largest unsigned range
        int position;
        int step;
        uint32_t drawn;
    };
    // INT_MAX in range 10 is held at the bar's end, 329, and negative positions draw nothing. -5
    // plus 20 is 15, which is past 10, so the bar is full. In the largest unsigned range INT_MAX
    // is about half, 164. Position 1 of 100 draws 3, and a step of -2 cannot shrink that.
    const Case cases[] = {
        {10, INT_MAX, 0, 329},
        {10, -1, 0, 0},
        {10, INT_MIN, 0, 0},
        {10, INT_MIN, INT_MIN, 0},
        {10, INT_MAX, INT_MAX, 329},  // the step is held to the int range
        {10, -5, 20, 329},
        {-1, INT_MAX, 0, 164},
        {-1, INT_MAX, INT_MAX, 164},
        {100, 1, -2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rangeLast << " " << c.position << " " << c.step);
        ScriptedPlatform p;
        CConverterDlg d(p);
        d.m_dwReady = kReadyMarker;
        d.SetProgressRange(0, c.rangeLast);
        d.SetProgressPos(c.position);
        if (c.step != 0) d.StepProgress(c.step);
        EXPECT_EQ(d.m_nProgressDrawn, c.drawn);
        EXPECT_LE(d.m_nProgressDrawn, kProgressBarLength);
        // The base is the position as set, with negative values cast to unsigned, whatever step
        // followed.
        EXPECT_EQ(d.m_nProgressBase, static_cast<uint32_t>(c.position));
    }
}

TEST_F(ProgressDisplay, NoopChangesNothing) {
    dlg.SetProgressRange(0, 1000);
    dlg.SetProgressPos(500);
    const uint32_t base = dlg.m_nProgressBase, drawn = dlg.m_nProgressDrawn, max = dlg.m_nProgressMax;
    const size_t repaints = Repaints();
    dlg.ProgressNoop(INT_MIN, INT_MAX);
    EXPECT_EQ(dlg.m_nProgressBase, base);
    EXPECT_EQ(dlg.m_nProgressDrawn, drawn);
    EXPECT_EQ(dlg.m_nProgressMax, max);
    EXPECT_EQ(Repaints(), repaints);
}

}  // namespace
}  // namespace tarq
