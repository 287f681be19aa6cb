/*
 * Tests ExpectingPlatform, a scripted platform for tests. Message boxes and open and save dialogs
 * are queued with ExpectBox, ExpectOpenDialog and ExpectSaveDialog. They are answered in order
 * when the code under test calls them, and recorded for later checks. A call that was not
 * expected, a call that differs from the next expectation, and an expectation left unmet each
 * raise a non-fatal gtest failure, which the later tests catch with EXPECT_NONFATAL_FAILURE.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/scripted_expect.h"

namespace tarq {
namespace {

TEST(ScriptedExpect, AnExpectedBoxIsAnsweredAndRecorded) {
    ExpectingPlatform platform;
    // ExpectBox takes the title before the text, while MessageBox takes the text first; the box
    // still matches.
    platform.ExpectBox("VELDMARSH TARQ Error", "No Source SWF selected...", BoxAnswer::Retry);
    EXPECT_EQ(platform.MessageBox("No Source SWF selected...", "VELDMARSH TARQ Error", BoxButtons::RetryCancel,
                                  BoxIcon::Exclamation),
              BoxAnswer::Retry);
    ASSERT_EQ(platform.Boxes().size(), 1u);
    const RecordedBox& box = platform.Boxes()[0];
    EXPECT_EQ(box.title, "VELDMARSH TARQ Error");
    EXPECT_EQ(box.text, "No Source SWF selected...");
    EXPECT_EQ(box.buttons, BoxButtons::RetryCancel);
    EXPECT_EQ(box.icon, BoxIcon::Exclamation);
    EXPECT_EQ(box.answer, BoxAnswer::Retry);
}

TEST(ScriptedExpect, DialogsAnswerWithAPathOrCancel) {
    ExpectingPlatform platform;
    platform.ExpectOpenDialog("/movies/a.swf");
    platform.ExpectSaveDialog(std::nullopt);
    platform.ExpectSaveDialog("/movies/a_.fla");
    // Each dialog call takes the next queued answer of its kind, so the two save dialogs return
    // nullopt and then the path. Dialogs() keeps all three calls in order, with their requests.
    EXPECT_EQ(platform.OpenFileDialog({"", "SWF-files (*.swf)|*.SWF", "", true, ""}), "/movies/a.swf");
    EXPECT_EQ(platform.SaveFileDialog({"", "FLA-files (*.fla)|*.FLA", "/movies/a_.fla", false, ""}), std::nullopt);
    EXPECT_EQ(platform.SaveFileDialog({"", "FLA-files (*.fla)|*.FLA", "/movies/a_.fla", false, ""}), "/movies/a_.fla");
    ASSERT_EQ(platform.Dialogs().size(), 3u);
    EXPECT_FALSE(platform.Dialogs()[0].save);
    EXPECT_TRUE(platform.Dialogs()[0].request.mustExist);
    EXPECT_EQ(platform.Dialogs()[2].request.defaultName, "/movies/a_.fla");
}

TEST(ScriptedExpect, AnUnexpectedBoxFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectingPlatform platform;
            platform.MessageBox("Not enough Memory...", "VELDMARSH TARQ Error", BoxButtons::Ok, BoxIcon::Exclamation);
        },
        "unexpected message box \"VELDMARSH TARQ Error\": Not enough Memory...");
}

TEST(ScriptedExpect, ABoxOtherThanTheExpectedOneFailsTheTest) {
    // The failure message names the box that was expected, not the one that was shown.
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectingPlatform platform;
            platform.ExpectBox("Error", "one text", BoxAnswer::Ok);
            platform.MessageBox("another text", "Error", BoxButtons::Ok, BoxIcon::Exclamation);
        },
        "expected \"Error\": one text");
}

TEST(ScriptedExpect, UnexpectedDialogsFailTheTest) {
    // An unexpected dialog also returns nullopt, as a cancelled dialog would.
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectingPlatform platform;
            EXPECT_EQ(platform.OpenFileDialog({"Open", "", "", true, ""}), std::nullopt);
        },
        "unexpected open dialog");
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectingPlatform platform;
            platform.SaveFileDialog({"Save", "", "", false, ""});
        },
        "unexpected save dialog");
}

TEST(ScriptedExpect, AnExpectedBoxThatNeverCameFailsTheTest) {
    // Nothing is shown inside the block, so the failure comes when the platform goes out of scope
    // with its expectation unmet.
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectingPlatform platform;
            platform.ExpectBox("Error", "never shown", BoxAnswer::Ok);
        },
        "expected message box(es) never shown");
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectingPlatform platform;
            platform.ExpectSaveDialog("/x.fla");
        },
        "expected save dialog(s) never shown");
}

}  // namespace
}  // namespace tarq
