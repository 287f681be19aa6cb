/*
 * Tests the dialog's small handlers on the AppTest fixture. The about box must appear for the
 * about command, for a click on command row 3 of the skin and for some system commands, and not
 * for others. The other tests cover the rolled-up height rule, the stay-on-top box reaching both
 * the platform and the stored settings, opening the home page, the save popup and its choice, and
 * the drag icon.
 */
#include <gtest/gtest.h>

#include "app/about.h"
#include "app_fixture.h"

namespace tarq {
namespace {

using SmallHandlersTest = AppTest;

// The about lines are copied into a vector so they compare directly with the lines the platform
// recorded.
const std::vector<std::string> kLines(kAboutLines.begin(), kAboutLines.end());

// Inside command row j of the skin (rows 40 pixels apart from y = 312, 30 high).
Point CommandRow(int j) { return {80, 312 + 40 * j + 15}; }

// The hover, press and release all happen on one row; the row 2 to row 3 case below shows that a
// command runs only when the release lands on the row that was pressed.
void ClickCommandRow(CConverterDlg& d, int j) {
    d.OnMouseMove(0, CommandRow(j));
    d.OnLButtonDown(CommandRow(j));
    d.OnLButtonUp(CommandRow(j));
}

TEST_F(SmallHandlersTest, AboutFromTheCommandAndTheSystemMenu) {
    struct Case {
        const char* what;
        std::function<void(CConverterDlg&)> act;
        size_t abouts;
    };
    // All cases run in order on one dialog, so each case checks the count added since its own
    // start.
    const Case cases[] = {
        {"command 32775", [](CConverterDlg& d) { d.DispatchCommand(ID_ABOUT); }, 1},
        {"command row 3", [](CConverterDlg& d) { ClickCommandRow(d, 3); }, 1},
        {"command row 2 pressed, released over row 3",
         [](CConverterDlg& d) {
             // The button is held while moving to row 3, so the release falls on a different row
             // and nothing runs.
             d.OnMouseMove(0, CommandRow(2));
             d.OnLButtonDown(CommandRow(2));
             d.OnMouseMove(MK_LBUTTON, CommandRow(3));
             d.OnLButtonUp(CommandRow(3));
         },
         0},
        {"system 0x10", [](CConverterDlg& d) { d.OnSysCommand(0x10); }, 1},
        {"system 0x13", [](CConverterDlg& d) { d.OnSysCommand(0x13); }, 1},
        {"system close", [](CConverterDlg& d) { d.OnSysCommand(0xF060); }, 0},
        {"system 0x20", [](CConverterDlg& d) { d.OnSysCommand(0x20); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = platform.Abouts().size();
        c.act(*dlg);
        ASSERT_EQ(platform.Abouts().size(), before + c.abouts);
        if (c.abouts) {
            EXPECT_EQ(platform.Abouts().back().title, kAboutTitle);
            EXPECT_EQ(platform.Abouts().back().lines, kLines);
        }
    }
    EXPECT_EQ(kLines.size(), 5u);
    for (const std::string& line : kLines) EXPECT_FALSE(line.empty());
    // No case ends the dialog, not even the system close command.
    EXPECT_FALSE(dlg->DialogEnded());
}

TEST(RollUp, HeightRule) {
    struct Case {
        int window, client, result;
    };
    // With a client height of 0 the result is window + 512, so {30,0} gives 542; every other case
    // gives window − client, which is 30 here.
    const Case cases[] = {{99, 0, 99 + 512}, {30, 0, 542}, {100, 70, 30}, {600, 570, 30}, {542, 512, 30}};
    for (const Case& c : cases)
        EXPECT_EQ(CConverterDlg::RolledWindowHeight(c.window, c.client), c.result) << c.window << " " << c.client;
}

TEST_F(SmallHandlersTest, StayOnTopBoxSetsAndStores) {
    // The true, false, true sequence checks both transitions and a return to checked.
    for (bool checked : {true, false, true}) {
        SCOPED_TRACE(checked);
        dlg->CheckDlgButton(IDC_STAY_ON_TOP, checked);
        EXPECT_TRUE(dlg->DispatchCommand(IDC_STAY_ON_TOP));
        EXPECT_EQ(platform.StayOnTop(), checked);
        const std::string stored = StoredSettings();
        ASSERT_GT(stored.size(), 14u) << stored;
        // Character 14 of the stored settings string follows the box as '1' or '0'.
        EXPECT_EQ(stored[14], checked ? '1' : '0');
    }
}

TEST_F(SmallHandlersTest, HomePageOpensTheAddress) {
    EXPECT_TRUE(dlg->DispatchCommand(ID_HOME_PAGE));
    EXPECT_EQ(platform.ShellOpened(), std::vector<std::string>{kHomePageAddress});
    // The constant must begin with the expected site root.
    EXPECT_EQ(std::string(kHomePageAddress).find("https://www.veldmarsh.example/"), 0u);
}

TEST_F(SmallHandlersTest, SaveMenuShowsBothItemsAndRunsTheChoice) {
    dlg->m_stcSourcePath.SetWindowText(Movie("intro.swf"));
    // The answer is queued before the menu opens because the popup takes it. The driver receives
    // the chosen path with ".fla" appended.
    platform.QueuePopupAnswer(ID_SAVE_FLA);
    platform.ExpectSaveDialog(start + "/out");
    dlg->OnSaveMenu();
    ASSERT_EQ(platform.Popups().size(), 1u);
    const auto& popup = platform.Popups()[0];
    EXPECT_EQ(popup.at, (Point{116, 24}));
    ASSERT_EQ(popup.items.size(), 2u);
    EXPECT_EQ(popup.items[0].commandId, 32778);
    EXPECT_EQ(popup.items[0].caption, "Save FLA...");
    EXPECT_EQ(popup.items[1].commandId, 32779);
    EXPECT_EQ(popup.items[1].caption, "Save and Open FLA...");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flaPath, start + "/out.fla");

    // Dismissed: nothing runs.
    platform.QueuePopupAnswer(0);
    dlg->OnSaveMenu();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SmallHandlersTest, DragIconIsTheProgramIcon) { EXPECT_EQ(dlg->OnQueryDragIcon(), dlg->m_hIcon); }

}  // namespace
}  // namespace tarq
