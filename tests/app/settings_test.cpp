/*
 * Checks how the dialog keeps its options as one 22-character string, stored with a trailing zero
 * byte in a registry value that the AppTest fixture reads and writes. LoadSettings turns each
 * position into a flag, a box, a menu check or the process priority. Handlers change one position
 * and store the string again, and BuildOptionString and SaveSettings must give back any string a
 * handler can write. Short or missing values, stores that fail and priorities the platform refuses
 * are covered too; a refused priority is stored even though the held one stays.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tarq {
namespace {

using SettingsTest = AppTest;

// LoadSettings stores this string when the key is missing. Positions 0 to 13 match the flags
// checked below, 14 is stay on top, 15 and 16 are static text and log mode, and 21 holds the
// priority together with the video items, '1' being Normal.
const std::string kDefault = "11111111110110000?8661";

// Start-up's part of applying a stored string: the boxes it sets before LoadSettings.
void SetBoxesFrom(CConverterDlg& dlg, const std::string& text) {
    // Box i takes position i of the string, so the ids are listed in position order rather than
    // numeric order. Only positions 0 to 14 are read, so text must hold at least 15 characters.
    const int boxes[] = {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1019, 1022, 1023, 1020, 1018};
    for (size_t i = 0; i < std::size(boxes); ++i) dlg.CheckDlgButton(boxes[i], text[i] == '1');
}

TEST_F(SettingsTest, DefaultStringApplies) {
    StoreSettings(kDefault + '\0');
    dlg->LoadSettings();
    const uint8_t flags[] = {dlg->m_bOptionButtons,       dlg->m_bOptionMorphShapes, dlg->m_bOptionTimeline,
                             dlg->m_bOptionSprites,       dlg->m_bOptionSounds,      dlg->m_bOptionShapes,
                             dlg->m_bOptionTexts,         dlg->m_bOptionFrameActions, dlg->m_bOptionObjectActions,
                             dlg->m_bOptionPictures,      dlg->m_bOptionBox1019,     dlg->m_bOptionFrameLabels,
                             dlg->m_bOptionLinkages,      dlg->m_bOpenFlaAfterConversion};
    // The flags follow positions 0 to 13 of kDefault, where only positions 10 and 13 hold '0'.
    for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], (i == 10 || i == 13) ? 0 : 1) << i;
    const OptionsMenu& menu = dlg->m_menu;
    EXPECT_TRUE(menu.IsChecked(ID_OPTIONS_STATIC_TO_SHAPES));
    EXPECT_FALSE(menu.IsChecked(ID_OPTIONS_STATIC_TO_TEXT));
    EXPECT_TRUE(menu.IsChecked(ID_OPTIONS_LOG_NONE));
    EXPECT_FALSE(menu.IsChecked(ID_OPTIONS_LOG_APPEND));
    for (int id : {ID_OPTIONS_FOLDERS_FONTS, ID_OPTIONS_FOLDERS_PICTURES, ID_OPTIONS_FOLDERS_SOUNDS,
                   ID_OPTIONS_FOLDERS_CLOSED, ID_OPTIONS_FOLDERS_VIDEOS, ID_OPTIONS_SNAP_OBJECTS,
                   ID_OPTIONS_SHOW_TIMELINE, ID_OPTIONS_SHOW_WORK_AREA, ID_OPTIONS_SNAP_GUIDES, ID_OPTIONS_SHOW_GUIDES,
                   ID_OPTIONS_PRIORITY_NORMAL})
        EXPECT_TRUE(menu.IsChecked(id)) << id;
    for (int id : {ID_OPTIONS_EXTRACT_PICTURES, ID_OPTIONS_EXTRACT_SOUNDS, ID_OPTIONS_EXTRACT_VIDEOS,
                   ID_OPTIONS_SHOW_RULERS, ID_OPTIONS_SNAP_PIXELS, ID_OPTIONS_SHOW_GRID, ID_OPTIONS_SNAP_GRID,
                   ID_OPTIONS_LOCK_GUIDES, ID_OPTIONS_PRIORITY_IDLE})
        EXPECT_FALSE(menu.IsChecked(id)) << id;
    // Position 21 holding '1' sets the platform to Normal.
    EXPECT_EQ(platform.Priority(), ProcessPriority::Normal);
}

struct StoredCase {
    const char* name;
    std::string stored;  // raw bytes of the value
    int checkedItem;     // must be checked afterwards
    int uncheckedItem;   // must be unchecked afterwards (0: none)
    ProcessPriority priority;
};

TEST_F(SettingsTest, StoredCharactersAndTheirMeaning) {
    // Each case changes one position of kDefault, and most are stored without the trailing zero
    // byte. The last three are shorter, so their missing positions, 21 included, come from
    // kDefault and the priority stays Normal.
    const StoredCase cases[] = {
        {"7 at 16 reads as overwrite", "11111111110110007?8661", ID_OPTIONS_LOG_OVERWRITE, ID_OPTIONS_LOG_NONE,
         ProcessPriority::Normal},
        {"1 at 16 is append", "11111111110110001?8661", ID_OPTIONS_LOG_APPEND, ID_OPTIONS_LOG_NONE,
         ProcessPriority::Normal},
        {"A at 18: picture extraction only", "11111111110110000?A661", ID_OPTIONS_EXTRACT_PICTURES,
         ID_OPTIONS_SNAP_OBJECTS, ProcessPriority::Normal},
        {"x at 15 asks about fonts", "111111111101100x0?8661", ID_OPTIONS_STATIC_ASK_FONTS,
         ID_OPTIONS_STATIC_TO_SHAPES, ProcessPriority::Normal},
        {"0 at 21: idle", "11111111110110000?8660",
         ID_OPTIONS_PRIORITY_IDLE, ID_OPTIONS_EXTRACT_VIDEOS, ProcessPriority::Idle},
        {"2 at 21: high", "11111111110110000?8662", ID_OPTIONS_PRIORITY_HIGH, 0, ProcessPriority::High},
        {"3 at 21: real time", "11111111110110000?8663", ID_OPTIONS_PRIORITY_REALTIME, 0, ProcessPriority::Realtime},
        {"= at 21: normal, video extraction, no videos folder", "11111111110110000?866=", ID_OPTIONS_EXTRACT_VIDEOS,
         ID_OPTIONS_FOLDERS_VIDEOS, ProcessPriority::Normal},
        // Junk follows the mapping: 'Z' - 8 = 'R', - 4 = 'N': real time.
        {"Z at 21", "11111111110110000?866Z", ID_OPTIONS_PRIORITY_REALTIME, ID_OPTIONS_FOLDERS_VIDEOS,
         ProcessPriority::Realtime},
        {"5 at 21: normal with video extraction", "11111111110110000?8665", ID_OPTIONS_EXTRACT_VIDEOS,
         ID_OPTIONS_PRIORITY_IDLE, ProcessPriority::Normal},
        // A 21-character value (22 bytes with its zero): position 21 comes from the default.
        {"21 characters", std::string("11111111110110000?866") + '\0', ID_OPTIONS_PRIORITY_NORMAL,
         ID_OPTIONS_PRIORITY_REALTIME, ProcessPriority::Normal},
        {"one character", std::string("0") + '\0', ID_OPTIONS_FOLDERS_CLOSED, ID_OPTIONS_PRIORITY_REALTIME,
         ProcessPriority::Normal},
        {"empty", std::string(), ID_OPTIONS_PRIORITY_NORMAL, ID_OPTIONS_LOG_APPEND, ProcessPriority::Normal},
    };
    // MakeDialog gives each case a new dialog, so menu checks set by one case cannot satisfy the
    // next.
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDialog();
        StoreSettings(c.stored);
        dlg->LoadSettings();
        EXPECT_TRUE(dlg->m_menu.IsChecked(c.checkedItem));
        if (c.uncheckedItem) {
            EXPECT_FALSE(dlg->m_menu.IsChecked(c.uncheckedItem));
        }
        EXPECT_EQ(platform.Priority(), c.priority);
    }
    // A short value takes the missing positions from the default: buttons follow position 0.
    MakeDialog();
    StoreSettings(std::string("0") + '\0');
    dlg->LoadSettings();
    EXPECT_EQ(dlg->m_bOptionButtons, 0);
    EXPECT_EQ(dlg->m_bOptionMorphShapes, 1);
}

TEST_F(SettingsTest, StayOnTopPosition) {
    StoreSettings("11111111110110100?8661");
    dlg->LoadSettings();
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_STAY_ON_TOP));
    EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_STAY_ON_TOP));
    EXPECT_TRUE(platform.StayOnTop());
    // "0" unchecks the box only; the item and the window stay as they are.
    StoreSettings("11111111110110000?8661");
    dlg->LoadSettings();
    EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_STAY_ON_TOP));
    EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_STAY_ON_TOP));
    EXPECT_TRUE(platform.StayOnTop());
}

struct SavedCase {
    const char* name;
    void (CConverterDlg::*handler)();
    size_t position;
    char expected;
};

// Each case starts from kDefault, runs one handler and expects the stored string to differ only at
// that handler's position. At 21 the priority shares a character with the video items: Normal's
// '1' becomes '5' with video extraction and '9' without the videos folder.
TEST_F(SettingsTest, HandlersStoreTheirPosition) {
    const SavedCase cases[] = {
        {"no log file", &CConverterDlg::OnLogNone, 16, '0'},
        {"append", &CConverterDlg::OnLogAppend, 16, '1'},
        {"overwrite", &CConverterDlg::OnLogOverwrite, 16, '2'},
        {"static to text", &CConverterDlg::OnStaticTextToText, 15, '1'},
        {"ask fonts", &CConverterDlg::OnStaticTextAskFonts, 15, '2'},
        {"real time", &CConverterDlg::OnPriorityRealtime, 21, '3'},
        {"idle", &CConverterDlg::OnPriorityIdle, 21, '0'},
        {"high", &CConverterDlg::OnPriorityHigh, 21, '2'},
        {"video extraction", &CConverterDlg::OnExtractVideos, 21, '5'},
        {"no videos folder", &CConverterDlg::OnFolderVideos, 21, '9'},
        {"fonts folder off", &CConverterDlg::OnFolderFirst, 17, '>'},
        {"rulers", &CConverterDlg::OnShowRulers, 18, '<'},
        {"pictures extracted", &CConverterDlg::OnExtractPictures, 18, '9'},
        {"lock guides", &CConverterDlg::OnLockGuides, 20, '>'},
        {"grid", &CConverterDlg::OnShowGrid, 19, '>'},
        {"snap pixels", &CConverterDlg::OnSnapToPixels, 19, '7'},
    };
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDialog();
        StoreSettings(kDefault + '\0');
        // Start-up sets the boxes before LoadSettings, so the test does the same before comparing
        // the whole stored string.
        SetBoxesFrom(*dlg, kDefault);
        dlg->LoadSettings();
        (dlg.get()->*c.handler)();
        // The expected value keeps the trailing zero byte that the stored value ends with.
        std::string expected = kDefault + '\0';
        expected[c.position] = c.expected;
        EXPECT_EQ(StoredSettings(), expected);
    }
    // Both video items: extraction on and the folder off with normal priority is "=".
    MakeDialog();
    StoreSettings(kDefault + '\0');
    SetBoxesFrom(*dlg, kDefault);
    dlg->LoadSettings();
    dlg->OnExtractVideos();
    dlg->OnFolderVideos();
    // '1' plus 4 for extraction plus 8 for the missing folder is '0' plus 13, which is '='.
    EXPECT_EQ(StoredSettings(), "11111111110110000?866=" + std::string(1, '\0'));
}

TEST_F(SettingsTest, ClickingAnElementBoxTwiceRestoresTheString) {
    StoreSettings(kDefault + '\0');
    SetBoxesFrom(*dlg, kDefault);
    dlg->LoadSettings();
    dlg->OnPlatformCommand(IDC_SHAPES);
    // Position 5 is the shapes box: one click stores '0' there and clears the flag, and substr
    // drops the trailing zero.
    EXPECT_EQ(StoredSettings().substr(0, 22), "11111011110110000?8661");
    EXPECT_EQ(dlg->m_bOptionShapes, 0);
    dlg->OnPlatformCommand(IDC_SHAPES);
    EXPECT_EQ(StoredSettings(), kDefault + '\0');
    EXPECT_EQ(dlg->m_bOptionShapes, 1);
}

TEST_F(SettingsTest, StayOnTopHandlerFlipsItemBoxAndWindow) {
    StoreSettings(kDefault + '\0');
    SetBoxesFrom(*dlg, kDefault);
    dlg->LoadSettings();
    dlg->OnStayOnTop();
    EXPECT_TRUE(platform.StayOnTop());
    // The handler stores position 14 as well as flipping the window; the second call clears the
    // box, the window and the position together.
    EXPECT_EQ(StoredSettings()[14], '1');
    dlg->OnStayOnTop();
    EXPECT_FALSE(platform.StayOnTop());
    EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_STAY_ON_TOP));
    EXPECT_EQ(StoredSettings()[14], '0');
}

// Every value each position can be written with, the others at their defaults.
std::vector<std::string> ReachableStrings() {
    std::vector<std::string> all;
    // Positions 0 to 14 take '0' or '1', 15 and 16 take '0' to '2', and 17 to 21 take '0' plus 0
    // to 15, that is the digits and then ':' to '?'. Each string changes one position of kDefault,
    // giving 116 strings before the two below.
    for (size_t pos = 0; pos <= 14; ++pos)
        for (char c : {'0', '1'}) {
            std::string s = kDefault;
            s[pos] = c;
            all.push_back(s);
        }
    for (size_t pos : {15u, 16u})
        for (char c : {'0', '1', '2'}) {
            std::string s = kDefault;
            s[pos] = c;
            all.push_back(s);
        }
    for (size_t pos = 17; pos <= 20; ++pos)
        for (int bits = 0; bits < 16; ++bits) {
            std::string s = kDefault;
            s[pos] = static_cast<char>('0' + bits);
            all.push_back(s);
        }
    for (int value = 0; value < 16; ++value) {
        std::string s = kDefault;
        s[21] = static_cast<char>('0' + value);
        all.push_back(s);
    }
    // A few with every position away from its default at once.
    all.push_back("0000000000101011207?9?");
    all.push_back("10101010101010121;5:3<");
    return all;
}

TEST_F(SettingsTest, EveryReachableStateRoundTrips) {
    for (const std::string& text : ReachableStrings()) {
        SCOPED_TRACE(text);
        MakeDialog();
        StoreSettings(text + '\0');
        SetBoxesFrom(*dlg, text);
        dlg->LoadSettings();
        // Loading must lose nothing: BuildOptionString gives back the same text, and SaveSettings
        // stores it again with its trailing zero.
        EXPECT_EQ(dlg->BuildOptionString(), text);
        dlg->SaveSettings();
        EXPECT_EQ(StoredSettings(), text + '\0');
    }
}

// A change the settings cannot store is said, with the file and the cause, and holds until the
// program ends: the box the user unticked shows what the conversion reads.
TEST_F(SettingsTest, AChangeThatCannotBeStoredIsSaidAndHoldsForTheRun) {
    // The settings key's folder in the scratch registry, as the error text names it.
    const std::string key = work + "/registry/HKEY_CURRENT_USER/ksoftware/kveldmarsh/ktarq";
    // Each pass makes a different store step fail: 0 creating the key's folder, 1 syncing it, 2
    // writing the value's file v.
    for (int failure = 0; failure < 3; ++failure) {
        SCOPED_TRACE(failure);
        MakeDialog();
        StoreSettings(kDefault + '\0');
        SetBoxesFrom(*dlg, kDefault);
        dlg->LoadSettings();
        // Sets or clears the one failure this pass tests, so the same call can turn it off again
        // later.
        const auto fail = [&](bool on) {
            if (failure == 0) dlg->m_registry.FailCreate(on);
            else if (failure == 1) dlg->m_registry.FailFlush(on);
            else dlg->m_registry.FailSet(on);
        };
        fail(true);
        const std::string what = failure == 0   ? "the folder " + key + " cannot be created"
                                 : failure == 1 ? "the folder " + key + " cannot be synced"
                                                : "the file " + key + "/v cannot be written";
        const std::string said = "The change cannot be kept: " + what +
                                 ": Input/output error.\nIt applies until the program ends.";
        platform.ExpectBox("VELDMARSH TARQ Error", said, BoxAnswer::Ok);
        // Clicking the linkages box while storing fails must show the box exactly once, with the
        // cause the registry reports.
        dlg->OnPlatformCommand(IDC_LINKAGES);
        platform.VerifyAllUsed();
        EXPECT_EQ(StoredSettings(), kDefault + '\0');
        EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_LINKAGES));
        EXPECT_EQ(dlg->m_bOptionLinkages, 0) << "the unticked box is what the conversion reads";

        // A menu option changed next holds too, and the box before it still does.
        platform.ExpectBox("VELDMARSH TARQ Error", said, BoxAnswer::Ok);
        // DispatchCommand returns true for a menu item it handles, and the log mode changes for
        // this run even though nothing is stored.
        EXPECT_TRUE(dlg->DispatchCommand(ID_OPTIONS_LOG_APPEND));
        platform.VerifyAllUsed();
        EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_LOG_APPEND));
        EXPECT_EQ(dlg->GetLogMode(), LogMode::Append);
        EXPECT_EQ(dlg->m_bOptionLinkages, 0);
        EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_LINKAGES));

        // Once the settings can be stored again, the next change stores all that holds.
        fail(false);
        dlg->OnPlatformCommand(IDC_BUTTONS);
        // Compared with kDefault, position 0 is now '0' for the buttons click, 12 is '0' for the
        // earlier linkages click and 16 is '1' for append, all three stored at once.
        EXPECT_EQ(StoredSettings(), std::string("01111111110100001?8661") + '\0');
        EXPECT_EQ(dlg->m_bOptionButtons, 0);
        EXPECT_EQ(dlg->m_bOptionLinkages, 0);
    }
}

// This string differs from kDefault at 17, '0' for '?', and at 21, '8' for '1'. Loading it must
// clear all five folder checks and move the priority check from Normal to Idle.
TEST_F(SettingsTest, FirstLoadOverwritesTheMenuTemplate) {
    // The template checks the folders and normal priority; this string has them all off.
    EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_FOLDERS_FONTS));
    EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_PRIORITY_NORMAL));
    StoreSettings("1111111111011000008668");
    dlg->LoadSettings();
    for (int id : {ID_OPTIONS_FOLDERS_FONTS, ID_OPTIONS_FOLDERS_PICTURES, ID_OPTIONS_FOLDERS_SOUNDS,
                   ID_OPTIONS_FOLDERS_CLOSED, ID_OPTIONS_FOLDERS_VIDEOS, ID_OPTIONS_PRIORITY_NORMAL})
        EXPECT_FALSE(dlg->m_menu.IsChecked(id)) << id;
    EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_PRIORITY_IDLE));
}

TEST_F(SettingsTest, MissingKeyStoresTheDefaultAndSetsTheFlagsFromIt) {
    // The two flags start opposite to kDefault, so the load is seen to overwrite them.
    dlg->m_bOptionButtons = 0;
    dlg->m_bOptionBox1019 = 1;
    dlg->LoadSettings();
    EXPECT_EQ(StoredSettings(), kDefault + '\0');
    EXPECT_EQ(dlg->m_bOptionButtons, 1);
    EXPECT_EQ(dlg->m_bOptionBox1019, 0);
    EXPECT_EQ(dlg->m_bOpenFlaAfterConversion, 0);
    EXPECT_EQ(dlg->m_bOptionLinkages, 1);
    // Nothing else is applied.
    EXPECT_FALSE(platform.Priority().has_value());
    EXPECT_FALSE(dlg->m_menu.IsChecked(ID_OPTIONS_LOG_NONE));
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

using PriorityTest = AppTest;

// After each choice the check mark and the priority the platform holds agree; a refused choice
// is stored all the same, for the next start, and the box says why and when it applies.
TEST_F(PriorityTest, RefusedChoicesAreStoredForTheNextStart) {
    // Starts from kDefault, so Normal is held and checked before the first step.
    StoreSettings("11111111110110000?8661" + std::string(1, '\0'));
    dlg->LoadSettings();
    // An ordinary user: lowering works, raising is refused.
    struct Step {
        void (CConverterDlg::*choose)();
        std::vector<ProcessPriority> refused;
        const char* box;  // the refusal's text, or null
        int checked;
        char stored;
    };
    // The refused list is set again before every step, so each step's own list alone decides what
    // the platform allows.
    const Step steps[] = {
        {&CConverterDlg::OnPriorityHigh, {ProcessPriority::High, ProcessPriority::Realtime},
         "The process priority cannot be set to High now: Permission denied.\nIt stays Normal until the program "
         "ends; High applies from the next start.",
         ID_OPTIONS_PRIORITY_NORMAL, '2'},
        {&CConverterDlg::OnPriorityRealtime, {ProcessPriority::High, ProcessPriority::Realtime},
         "The process priority cannot be set to Real Time now: Permission denied.\nIt stays Normal until the "
         "program ends; Real Time applies from the next start.",
         ID_OPTIONS_PRIORITY_NORMAL, '3'},
        {&CConverterDlg::OnPriorityIdle, {ProcessPriority::High, ProcessPriority::Realtime}, nullptr,
         ID_OPTIONS_PRIORITY_IDLE, '0'},
        // An ordinary user who lowered it cannot raise it back in this run: stored, not trapped.
        {&CConverterDlg::OnPriorityNormal,
         {ProcessPriority::Normal, ProcessPriority::High, ProcessPriority::Realtime},
         "The process priority cannot be set to Normal now: Permission denied.\nIt stays Idle until the program "
         "ends; Normal applies from the next start.",
         ID_OPTIONS_PRIORITY_IDLE, '1'},
        {&CConverterDlg::OnShowGrid, {ProcessPriority::Normal, ProcessPriority::High, ProcessPriority::Realtime},
         nullptr, ID_OPTIONS_PRIORITY_IDLE, '1'},
        // Allowed again (as for root): taken, checked and stored.
        {&CConverterDlg::OnPriorityHigh, {}, nullptr, ID_OPTIONS_PRIORITY_HIGH, '2'},
        {&CConverterDlg::OnShowGrid, {}, nullptr, ID_OPTIONS_PRIORITY_HIGH, '2'},
    };
    // The OnShowGrid steps store the whole string again for another option. Position 21 must keep
    // the last choice, '1' while Idle is held, not the priority actually held.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stored);
        platform.RefusePriorities(step.refused, "Permission denied");
        if (step.box) platform.ExpectBox("VELDMARSH TARQ Error", step.box, BoxAnswer::Ok);
        (dlg.get()->*step.choose)();
        platform.VerifyAllUsed();
        for (int item : {ID_OPTIONS_PRIORITY_IDLE, ID_OPTIONS_PRIORITY_NORMAL, ID_OPTIONS_PRIORITY_HIGH,
                         ID_OPTIONS_PRIORITY_REALTIME})
            EXPECT_EQ(dlg->m_menu.IsChecked(item), item == step.checked) << item;
        EXPECT_EQ(StoredSettings().substr(21, 1), std::string(1, step.stored));
        // The steps check only Idle, Normal or High, so the held priority follows from the checked
        // item.
        const ProcessPriority held = step.checked == ID_OPTIONS_PRIORITY_IDLE     ? ProcessPriority::Idle
                                     : step.checked == ID_OPTIONS_PRIORITY_NORMAL ? ProcessPriority::Normal
                                                                                  : ProcessPriority::High;
        EXPECT_EQ(platform.CurrentPriority(), held);
    }
}

TEST_F(PriorityTest, StoredPriorityRefusedAtStartUpIsSaidOnceInTheLog) {
    StoreSettings("11111111110110000?8662" + std::string(1, '\0'));
    platform.RefusePriorities({ProcessPriority::High}, "Permission denied");
    // OnInitDialog reads the stored '2' and asks the platform for High, which is refused.
    ASSERT_TRUE(dlg->OnInitDialog());
    // The note names the refused priority, the platform's cause and the priority kept.
    const std::string note = "Process priority High cannot be set (Permission denied); it stays Normal.\n";
    EXPECT_EQ(dlg->m_strLogText, note);
    EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_PRIORITY_NORMAL));
    EXPECT_FALSE(dlg->m_menu.IsChecked(ID_OPTIONS_PRIORITY_HIGH));
    EXPECT_TRUE(platform.Boxes().empty());
    // Start-up changes no stored choice.
    EXPECT_EQ(StoredSettings().substr(21, 1), "2");
    // A later option change keeps the stored choice and says nothing more.
    dlg->OnShowGrid();
    EXPECT_EQ(dlg->m_strLogText, note);
    EXPECT_EQ(StoredSettings().substr(21, 1), "2");
    EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_PRIORITY_NORMAL));
    dlg->OnDestroy();
}

}  // namespace
}  // namespace tarq
