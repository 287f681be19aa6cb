/*
 * Tests the dialog frame. It covers how CConverterDlg registers with the platform as its event
 * sink, maps command ids to handler members, and ends its modal run on close or exit. It also
 * checks that task commands and closes are held off while a task runs, and that the boxes and
 * options menu keep their own check state. Each test builds a ScriptedPlatform and a dialog on it.
 * Events queued with QueueEvent run when DoModal or PumpMessages pumps them, and they call back
 * into the dialog through the sink.
 */
#include <gtest/gtest.h>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace tarq {
namespace {

// The constructor registers the dialog as the platform's sink and destruction clears it again, so
// after the dialog's scope the platform holds no pointer to it.
TEST(DialogFrame, RegistersItselfAsTheWindowsEventSink) {
    ScriptedPlatform platform;
    {
        CConverterDlg dlg(platform);
        EXPECT_EQ(platform.Sink(), &dlg);
    }
    EXPECT_EQ(platform.Sink(), nullptr);
}

// Pairs a command id with the member the static lookup must return for it; members are compared by
// pointer equality.
struct CommandCase {
    int id;
    CommandHandler handler;
};

// Every command and box click of the message map, with the member it must reach.
const CommandCase kMessageMap[] = {
    {32771, &CConverterDlg::OnOpenSwf},
    {32772, &CConverterDlg::OnSaveMenu},
    {32774, &CConverterDlg::OnExit},
    {32775, &CConverterDlg::OnAbout},
    {32778, &CConverterDlg::OnSaveFla},
    {32779, &CConverterDlg::OnSaveAndOpenFla},
    {32793, &CConverterDlg::OnProtectSwf},
    {32805, &CConverterDlg::OnCompressSwf},
    {32794, &CConverterDlg::OnHomePage},
    {32780, &CConverterDlg::OnStaticTextToShapes},
    {32781, &CConverterDlg::OnStaticTextToText},
    {32782, &CConverterDlg::OnStaticTextAskFonts},
    {32783, &CConverterDlg::OnStayOnTop},
    {32784, &CConverterDlg::OnLogAppend},
    {32785, &CConverterDlg::OnLogOverwrite},
    {32786, &CConverterDlg::OnLogNone},
    {32787, &CConverterDlg::OnFolderPictures},
    {32788, &CConverterDlg::OnFolderSounds},
    {32789, &CConverterDlg::OnFolderFirst},
    {32790, &CConverterDlg::OnFolderCollapse},
    {32791, &CConverterDlg::OnExtractPictures},
    {32792, &CConverterDlg::OnExtractSounds},
    {32795, &CConverterDlg::OnShowRulers},
    {32796, &CConverterDlg::OnSnapToObjects},
    {32797, &CConverterDlg::OnSnapToPixels},
    {32798, &CConverterDlg::OnShowTimeline},
    {32799, &CConverterDlg::OnShowWorkArea},
    {32800, &CConverterDlg::OnShowGrid},
    {32801, &CConverterDlg::OnSnapToGrid},
    {32802, &CConverterDlg::OnSnapToGuides},
    {32803, &CConverterDlg::OnShowGuides},
    {32804, &CConverterDlg::OnLockGuides},
    {32807, &CConverterDlg::OnPriorityIdle},
    {32808, &CConverterDlg::OnPriorityNormal},
    {32809, &CConverterDlg::OnPriorityHigh},
    {32810, &CConverterDlg::OnPriorityRealtime},
    {32811, &CConverterDlg::OnExtractVideos},
    {32812, &CConverterDlg::OnFolderVideos},
    {1007, &CConverterDlg::OnElementCheck},
    {1008, &CConverterDlg::OnElementCheck},
    {1009, &CConverterDlg::OnElementCheck},
    {1010, &CConverterDlg::OnElementCheck},
    {1011, &CConverterDlg::OnElementCheck},
    {1012, &CConverterDlg::OnElementCheck},
    {1013, &CConverterDlg::OnElementCheck},
    {1014, &CConverterDlg::OnElementCheck},
    {1015, &CConverterDlg::OnElementCheck},
    {1016, &CConverterDlg::OnElementCheck},
    {1018, &CConverterDlg::OnStayOnTopBox},
    {1019, &CConverterDlg::OnElementCheck},
    {1020, &CConverterDlg::OnElementCheck},
    {1022, &CConverterDlg::OnElementCheck},
    {1023, &CConverterDlg::OnElementCheck},
};

// Each listed id in the 32771 to 32812 range maps to its own member. The listed box ids from 1007
// to 1023 all reach OnElementCheck, except 1018, which reaches OnStayOnTopBox.
TEST(DialogFrame, EveryCommandReachesItsNamedMember) {
    for (const auto& c : kMessageMap) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(CConverterDlg::CommandHandlerFor(c.id) == c.handler);
    }
}

// Beyond the lookup returning null, each id is dispatched on a fresh dialog and DispatchCommand
// reports false, so dispatch signals that nothing took the id.
TEST(DialogFrame, IdsOutsideTheMapReachNothing) {
    // 32773, 32776, 32777, 32806: gaps of the command range; 1006, 1017, 1021: boxes and
    // statics that send no click.
    for (int id : {0, 32773, 32776, 32777, 32806, 32813, 1006, 1017, 1021, 1024, -1}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(CConverterDlg::CommandHandlerFor(id) == nullptr);
        ScriptedPlatform platform;
        CConverterDlg dlg(platform);
        EXPECT_FALSE(dlg.DispatchCommand(id));
    }
}

// The exit command queued before DoModal ends the modal loop. DoModal returns IDCANCEL, and both
// the dialog and the platform loop report ended.
TEST(DialogFrame, ExitCommandEndsTheRunAsCancel) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    platform.QueueEvent([&] { platform.Sink()->OnPlatformCommand(ID_EXIT); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.DialogEnded());
    EXPECT_TRUE(platform.LoopEnded());
}

TEST(DialogFrame, WindowCloseEndsTheRunAsCancel) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    platform.QueueEvent([&] { platform.Sink()->OnPlatformClose(); });
    // Events after the close never run: the loop has ended.
    bool ranAfterClose = false;
    // The flag is set two queue steps after the close: this event would only queue its setter, so
    // the flag can be set only if the loop kept pumping after the close.
    platform.QueueEvent([&] { platform.QueueEvent([&] { ranAfterClose = true; }); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(ranAfterClose);
}

// Queues one command of each kind and pumps them all while a task is active. handled records what
// DispatchCommand reported for each.
TEST(DialogFrame, ProtectArrivingThroughThePumpDuringATaskIsIgnored) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    struct Arrival {
        int id;
        bool handled = false;
    };
    std::vector<Arrival> arrivals = {{ID_PROTECT_SWF},      {ID_COMPRESS_SWF}, {ID_OPEN_SWF},
                                     {ID_SAVE_FLA},         {ID_SAVE_AND_OPEN_FLA},
                                     {ID_OPTIONS_SHOW_GRID}, {IDC_SHAPES},      {ID_ABOUT}};
    {
        TaskScope task(dlg);
        for (auto& arrival : arrivals)
            platform.QueueEvent([&] { arrival.handled = dlg.DispatchCommand(arrival.id); });
        dlg.PumpMessages();
        // PumpMessages drains the whole queue before returning.
        EXPECT_EQ(platform.PendingEvents(), 0u);
    }
    for (const auto& arrival : arrivals) {
        SCOPED_TRACE(arrival.id);
        // Tasks of their own are ignored; option changes and the rest go through.
        EXPECT_EQ(arrival.handled, !CConverterDlg::IsTaskCommand(arrival.id));
    }
    // Leaving the TaskScope ends the task, after which a task command is dispatched again.
    EXPECT_FALSE(dlg.IsTaskRunning());
    EXPECT_TRUE(dlg.DispatchCommand(ID_PROTECT_SWF)) << "accepted again once the task is over";
}

// A close during a task is answered at once by a line on the window, said once however often
// the user closes, and ends the dialog when the task has ended.
TEST(DialogFrame, CloseDuringATaskIsSaidAtOnceAndEndsTheDialogAfterTheTask) {
    // viaExit picks ID_EXIT or a window close, and converting picks which wording the waiting line
    // uses.
    struct Case {
        bool viaExit;
        bool converting;
        const char* line;
    };
    const Case cases[] = {
        {false, true, "The window will close when the conversion ends.\n"},
        {true, true, "The window will close when the conversion ends.\n"},
        {false, false, "The window will close when the running task ends.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.viaExit ? "exit command" : "window close") + (c.converting ? ", converting" : ""));
        ScriptedPlatform platform;
        CConverterDlg dlg(platform);
        dlg.m_strLogText = "adding shape...\n";
        bool endedInsideTask = true;
        std::string shownInsideTask;
        {
            TaskScope task(dlg);
            dlg.m_bConverting = c.converting ? 1 : 0;
            for (int close = 0; close < 2; ++close) {
                platform.QueueEvent([&] {
                    if (c.viaExit)
                        platform.Sink()->OnPlatformCommand(ID_EXIT);
                    else
                        platform.Sink()->OnPlatformClose();
                });
            }
            dlg.PumpMessages();
            // Read before the scope closes: while the task runs, the close must still be pending
            // and the line already shown.
            endedInsideTask = dlg.DialogEnded() || platform.LoopEnded();
            shownInsideTask = dlg.m_strLogText;
            dlg.m_bConverting = 0;
        }
        EXPECT_FALSE(endedInsideTask);
        EXPECT_EQ(shownInsideTask, std::string("adding shape...\n") + c.line);
        // The deferred close happens as the TaskScope ends, with IDCANCEL as the modal result, as
        // for a plain close.
        EXPECT_TRUE(dlg.DialogEnded());
        EXPECT_TRUE(platform.LoopEnded());
        EXPECT_EQ(dlg.ModalResult(), IDCANCEL);
    }
}

// Ending a task ends the dialog only when a close arrived during it.
TEST(DialogFrame, ATaskWithoutCloseLeavesTheDialogRunning) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    dlg.BeginTask();
    dlg.EndTask();
    EXPECT_FALSE(dlg.DialogEnded());
    EXPECT_FALSE(platform.LoopEnded());
}

// Checking one box leaves every other box unchecked, so each box holds its own state rather than
// sharing one.
TEST(DialogFrame, HiddenBoxesHoldTheirOwnCheckState) {
    const int boxes[] = {IDC_BUTTONS,     IDC_MORPH_SHAPES,   IDC_MAIN_TIMELINE, IDC_SPRITES,
                         IDC_SOUNDS,      IDC_SHAPES,         IDC_TEXT_FIELDS,   IDC_FRAME_ACTIONS,
                         IDC_OBJECT_ACTIONS, IDC_PICTURES,    IDC_STAY_ON_TOP,   IDC_ONE_LAYER,
                         IDC_OPEN_AFTER_CONVERSION, IDC_FONTS_TO_SHAPES, IDC_FRAME_LABELS, IDC_LINKAGES};
    for (int checkedId : boxes) {
        SCOPED_TRACE(checkedId);
        ScriptedPlatform platform;
        CConverterDlg dlg(platform);
        dlg.CheckDlgButton(checkedId, true);
        for (int id : boxes) EXPECT_EQ(dlg.IsDlgButtonChecked(id), id == checkedId) << id;
        dlg.CheckDlgButton(checkedId, false);
        EXPECT_FALSE(dlg.IsDlgButtonChecked(checkedId));
    }
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    // CheckBoxById maps a box id to its member and gives nullptr for an id that is not a box.
    // CheckDlgButton and IsDlgButtonChecked then treat that id as a no-op and as unchecked.
    EXPECT_EQ(dlg.CheckBoxById(IDC_SOURCE_PATH), nullptr);
    EXPECT_EQ(dlg.CheckBoxById(IDC_LINKAGES), &dlg.m_btnLinkages);
    dlg.CheckDlgButton(IDC_SOURCE_PATH, true);  // not a box: no effect, no crash
    EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_SOURCE_PATH));
}

// A new dialog's menu starts with the listed folder options, the closed-folders option and normal
// priority checked, and the other listed items unchecked.
TEST(OptionsMenu, StartsWithTheTemplatesMarks) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    for (int id : {ID_OPTIONS_FOLDERS_FONTS, ID_OPTIONS_FOLDERS_PICTURES, ID_OPTIONS_FOLDERS_SOUNDS,
                   ID_OPTIONS_FOLDERS_VIDEOS, ID_OPTIONS_FOLDERS_CLOSED, ID_OPTIONS_PRIORITY_NORMAL})
        EXPECT_TRUE(dlg.m_menu.IsChecked(id)) << id;
    for (int id : {ID_OPTIONS_STATIC_TO_SHAPES, ID_OPTIONS_EXTRACT_PICTURES, ID_OPTIONS_SHOW_GRID,
                   ID_OPTIONS_LOG_NONE, ID_OPTIONS_STAY_ON_TOP, ID_OPTIONS_LOCK_GUIDES})
        EXPECT_EQ(dlg.m_menu.GetMenuState(id), MF_UNCHECKED) << id;
}

// Works on a bare OptionsMenu filled with 32807 to 32812, with only 32808 checked at first.
TEST(OptionsMenu, CheckAndRadioCheckByCommand) {
    OptionsMenu menu;
    for (int id = 32807; id <= 32812; ++id) menu.AddItem(id, id == 32808);

    // CheckMenuItem returns the state before the change: unchecked the first time, checked the
    // second.
    EXPECT_EQ(menu.CheckMenuItem(32811, true), MF_UNCHECKED);
    EXPECT_EQ(menu.CheckMenuItem(32811, true), MF_CHECKED);
    EXPECT_EQ(menu.GetMenuState(32811), MF_CHECKED);

    // A radio check within 32807 to 32810 checks only the target and clears the rest of that
    // range.
    EXPECT_TRUE(menu.CheckMenuRadioItem(32807, 32810, 32810));
    for (int id = 32807; id <= 32809; ++id) EXPECT_FALSE(menu.IsChecked(id)) << id;
    EXPECT_TRUE(menu.IsChecked(32810));
    EXPECT_TRUE(menu.IsChecked(32811)) << "outside the radio range: left alone";

    // A target outside the given range is refused, and the menu stays as it was.
    EXPECT_FALSE(menu.CheckMenuRadioItem(32807, 32809, 32810)) << "id outside the range";
    EXPECT_TRUE(menu.IsChecked(32810));
    EXPECT_FALSE(menu.IsChecked(32808)) << "a refused radio check changes nothing";

    // An id not in the menu gives kMenuItemMissing from both state calls, counts as unchecked and
    // cannot be radio-checked.
    EXPECT_EQ(menu.GetMenuState(40000), kMenuItemMissing);
    EXPECT_EQ(menu.CheckMenuItem(40000, true), kMenuItemMissing);
    EXPECT_FALSE(menu.IsChecked(40000));
    EXPECT_FALSE(menu.CheckMenuRadioItem(39999, 40001, 40000));
}

}  // namespace
}  // namespace tarq
