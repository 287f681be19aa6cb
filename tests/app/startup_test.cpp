/*
 * Drives CConverterDlg's start through the AppTest fixture and a scripted platform. Covered are
 * the DirectX check, the work folder, the instance lock held as the file qob in the work folder,
 * stored settings, the font table, and the /s and /o switch command lines that convert one movie
 * without showing the window. Each test uses the fixture's dialog or builds a new one with
 * MakeDialog, prepares files under the fixture's work and start folders, and runs DoModal or
 * OnInitDialog. It then checks the start outcome, the exit code, and the boxes, dialogs, notices
 * and timers the platform recorded. calls lists the conversion driver's calls and driverStatus
 * sets what the driver returns; loops over cases unlink qob first, so one case's lock cannot make
 * the next a second instance.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/installed_fonts.h"
#include "app/path_rules.h"
#include "app_fixture.h"
#include "platform/bitmap/bmp_file.h"
#include "platform/instance_lock.h"

namespace tarq {
namespace {

// The box text shown when the DirectX level is below 8, and the page Yes opens.
constexpr char kDirectXText[] =
    "VELDMARSH TARQ requires DirectX 8 or higher.\nDo you want to download the latest version of DirectX @ "
    "https://www.microsoft.com/en-us/download/details.aspx?id=35 now ?";
constexpr char kDirectXPage[] = "https://www.microsoft.com/en-us/download/details.aspx?id=35";

// stat succeeds for files and folders alike, so this says only that the path exists.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

using StartupTest = AppTest;

TEST(DirectXLevel, CodesMapToLevels) {
    struct Case {
        unsigned code;
        int level;
    };
    // 0x601 gives 6 while 0x600 gives 5, and 0x400, 0x701, 0x800 and 0x801 all give 8.
    const Case cases[] = {{0x000, 0}, {0x100, 1}, {0x200, 2}, {0x300, 3}, {0x500, 4}, {0x600, 5},
                          {0x601, 6}, {0x700, 7}, {0x800, 8}, {0x801, 8}, {0x400, 8}, {0x701, 8}};
    for (const Case& c : cases) EXPECT_EQ(CConverterDlg::GetDirectXLevel(c.code), c.level) << std::hex << c.code;
}

TEST_F(StartupTest, OldDirectXAsksAndEndsBeforeLockAndSettings) {
    // Code 0x700 is level 7. For both answers, one Yes/No exclamation box appears and the start
    // ends with exit code 0 before taking the lock or writing settings; only Yes opens the
    // download page through the shell.
    for (BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
        SCOPED_TRACE(answer == BoxAnswer::Yes ? "yes" : "no");
        MakeDialog();
        const size_t boxesBefore = platform.Boxes().size();
        platform.SetDirectXVersionCode(0x700);
        platform.ExpectBox("VELDMARSH TARQ DirectX ERROR", kDirectXText, answer);
        dlg->DoModal();
        ASSERT_EQ(platform.Boxes().size(), boxesBefore + 1);
        EXPECT_EQ(platform.Boxes().back().buttons, BoxButtons::YesNo);
        EXPECT_EQ(platform.Boxes().back().icon, BoxIcon::Exclamation);
        EXPECT_EQ(dlg->m_eStartOutcome, StartOutcome::DirectXTooOld);
        EXPECT_EQ(dlg->ProgramExitCode(), 0);
        EXPECT_FALSE(Exists(work + "/qob"));
        EXPECT_FALSE(SettingsKeyExists());
        if (answer == BoxAnswer::Yes) {
            EXPECT_EQ(platform.ShellOpened(), std::vector<std::string>{kDirectXPage});
        } else {
            EXPECT_TRUE(platform.ShellOpened().empty());
        }
    }
}

TEST_F(StartupTest, AWorkFolderThatCannotBeEnteredEndsTheStartWithExitCodeTwo) {
    // A file where the folder should be: chdir fails even for root.
    const std::string notAFolder = scratch.File("not-a-folder");
    ASSERT_TRUE(WriteWholeFile(notAFolder, "x"));
    dlg->m_szWorkFolder = notAFolder;
    dlg->DoModal();
    // Said by the program once the dialog has ended: in a box, or in a scripted run's transcript.
    EXPECT_TRUE(platform.Boxes().empty());
    // The message joins the path and the system's error text for the failed entry.
    EXPECT_EQ(dlg->m_strStartFailure, "The work folder " + notAFolder + " cannot be entered: Not a directory");
    EXPECT_EQ(dlg->m_eStartOutcome, StartOutcome::NoWorkFolder);
    EXPECT_EQ(dlg->ProgramExitCode(), 2);
    // The start stops before the ready marker.
    EXPECT_NE(dlg->m_dwReady, kReadyMarker);
}

TEST_F(StartupTest, VersionCode0x801CountsAsEightAndReachesReady) {
    // 0x801 counts as level 8, so no box appears and the start reaches the ready marker.
    platform.SetDirectXVersionCode(0x801);
    EXPECT_TRUE(dlg->OnInitDialog());
    EXPECT_TRUE(platform.Boxes().empty());
    EXPECT_EQ(dlg->m_dwReady, kReadyMarker);
}

TEST_F(StartupTest, InteractiveStartStatesAndReadyMarker) {
    EXPECT_TRUE(dlg->OnInitDialog());
    // The boxes every start sets before the stored settings (the first start stores the
    // default string, which agrees).
    for (int id : {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1022, 1023})
        EXPECT_TRUE(dlg->IsDlgButtonChecked(id)) << id;
    for (int id : {1019, 1020}) EXPECT_FALSE(dlg->IsDlgButtonChecked(id)) << id;
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_FONTS_TO_SHAPES));
    EXPECT_EQ(dlg->m_dwReady, kReadyMarker);
    // The repaint timer runs every 5000 ms; no sweep starts, since no lock file was left from an
    // earlier run.
    EXPECT_EQ(platform.ActiveTimers().at(IDT_REDRAW), 5000u);
    EXPECT_EQ(dlg->m_nRedrawTimer, IDT_REDRAW);
    EXPECT_EQ(platform.ActiveTimers().count(IDT_DELETE_LEFTOVERS), 0u);
    // The default settings are 22 characters and a terminating zero, 23 bytes in all.
    EXPECT_EQ(StoredSettings(), std::string("11111111110110000?8661") + '\0');

    RegKey key;
    ASSERT_EQ(dlg->m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::Ok);
    uint32_t type = 0;
    std::vector<uint8_t> flag;
    ASSERT_EQ(dlg->m_registry.QueryValue(key, "UpdateFlag", type, flag), RegStatus::Ok);
    // UpdateFlag is stored as a REG_DWORD with exactly these four bytes.
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(flag, (std::vector<uint8_t>{0x00, 0xC0, 0xCA, 0xCA}));

    // Close: the lock file goes, the repaint timer stops.
    EXPECT_TRUE(Exists(work + "/qob"));
    dlg->OnDestroy();
    EXPECT_FALSE(Exists(work + "/qob"));
    EXPECT_EQ(platform.ActiveTimers().count(IDT_REDRAW), 0u);
    EXPECT_EQ(dlg->ProgramExitCode(), 0);
}

TEST_F(StartupTest, StartUpRemovesLeftoverTempFiles) {
    // These three leftover names are removed from the work folder, while the same name in the
    // start folder is kept.
    for (const char* name : {"a.g12", "tmp.swf", "chimp.jpg"}) WriteWholeFile(work + "/" + name, "x");
    WriteWholeFile(start + "/a.g12", "not ours");
    dlg->OnInitDialog();
    for (const char* name : {"a.g12", "tmp.swf", "chimp.jpg"}) EXPECT_FALSE(Exists(work + "/" + name)) << name;
    EXPECT_TRUE(Exists(start + "/a.g12"));
}

TEST_F(StartupTest, StaleLockFileStartsTheSweep) {
    // A qob file that exists but is not held counts as stale. The start still takes the lock, and
    // it starts the sweep at name 0 on a 100 ms timer.
    WriteWholeFile(work + "/qob", "");
    dlg->OnInitDialog();
    ASSERT_EQ(platform.ActiveTimers().count(IDT_DELETE_LEFTOVERS), 1u);
    EXPECT_EQ(platform.ActiveTimers().at(IDT_DELETE_LEFTOVERS), 100u);
    EXPECT_EQ(dlg->m_nLeftoverTimer, IDT_DELETE_LEFTOVERS);
    EXPECT_EQ(dlg->m_nNextLeftoverName, 0u);
    EXPECT_TRUE(dlg->m_fpLock.IsHeld());
}

struct SwitchCase {
    const char* name;
    std::vector<std::string> arguments;  // "$" stands for the movie's path
    // Splits the movie's name into two arguments, which the start must join with one blank.
    bool relative;
    // Whether a save dialog is expected and the driver runs.
    bool dialog;
    ConvertOutcome outcome;
    int exitCode;
    // Whether the saved FLA is opened through the shell afterwards.
    bool opens;
    std::string failure;  // the start's failure ("@" stands for the start directory), or the failed task's line
};

constexpr char kSwitchUsage[] =
    "use /s movie.swf to save a movie as an FLA (Save FLA...), or /o movie.swf to save it and open the FLA (Save "
    "and Open FLA...)";

TEST_F(StartupTest, SwitchCommandLines) {
    // With dialog set, the answer start/out becomes out.fla and the driver runs once with the
    // movie. A progress box names the movie and is gone by the end, and a failed outcome exits 2
    // with the task's line. Without it, the start fails before any driver call and
    // m_strStartFailure holds the reason.
    const SwitchCase cases[] = {
        {"/s absolute", {"/s", "$"}, false, true, ConvertOutcome::Converted, 0, false, ""},
        {"/s relative", {"/s", "$"}, true, true, ConvertOutcome::Converted, 0, false, ""},
        {"/o converted", {"/o", "$"}, false, true, ConvertOutcome::Converted, 0, true, ""},
        {"/o not a movie", {"/o", "$"}, false, true, ConvertOutcome::NotAMovie, 2, false,
         "The file @/my movie.swf is not a movie: cause"},
        {"/o failed", {"/o", "$"}, false, true, ConvertOutcome::Failed, 2, false,
         "The movie @/my movie.swf cannot be converted: cause"},
        {"/s failed", {"/s", "$"}, false, true, ConvertOutcome::Failed, 2, false,
         "The movie @/my movie.swf cannot be converted: cause"},
        {"/x", {"/x", "$"}, false, false, ConvertOutcome::Converted, 2, false,
         std::string("The switch /x is not known: ") + kSwitchUsage},
        {"/S", {"/S", "$"}, false, false, ConvertOutcome::Converted, 2, false,
         std::string("The switch /S is not known: ") + kSwitchUsage},
        {"/s missing", {"/s", "missing.swf"}, false, false, ConvertOutcome::Converted, 2, false,
         "The movie @/missing.swf cannot be read: No such file or directory"},
        {"/s directory", {"/s", "dir.swf"}, true, false, ConvertOutcome::Converted, 2, false,
         "The movie @/dir.swf cannot be read: Is a directory"},
        {"/s nothing", {"/s"}, false, false, ConvertOutcome::Converted, 2, false,
         std::string("No movie follows /s: ") + kSwitchUsage},
        {"/s empty", {"/s", "empty.swf"}, false, false, ConvertOutcome::Converted, 2, false,
         "The file @/empty.swf is not a movie: it is empty"},
        {"/o no signature", {"/o", "text.swf"}, false, false, ConvertOutcome::Converted, 2, false,
         "The file @/text.swf is not a movie: it has no FWS, CWS or ZWS signature"},
        {"/s cut short", {"/s", "cut.swf"}, false, false, ConvertOutcome::Converted, 2, false,
         "The file @/cut.swf is not a movie: it is cut short: it has 9 bytes, and a movie has more than 14"},
    };
    ::mkdir((start + "/dir.swf").c_str(), 0700);
    WriteWholeFile(start + "/empty.swf", "");
    WriteWholeFile(start + "/text.swf", "a text that is no movie\n");
    // Nine bytes that begin with a signature but are too short for a movie, which needs more than
    // 14.
    WriteWholeFile(start + "/cut.swf", std::string("FWS\x06\x40\0\0\0\x50", 9));
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((work + "/qob").c_str());
        calls.clear();
        const size_t shellBefore = platform.ShellOpened().size();
        const size_t dialogsBefore = platform.Dialogs().size();
        const size_t progressBefore = platform.ProgressBoxes().size();
        MakeDialog();
        // Failures return the cause "cause", which the expected lines end with.
        driverStatus = {c.outcome, c.outcome == ConvertOutcome::Converted ? "" : "cause"};
        const std::string movie = Movie("my movie.swf");
        for (const std::string& argument : c.arguments) {
            if (argument != "$") {
                dlg->m_vCommandLine.push_back(argument);
            } else if (c.relative) {
                // Joined by one blank: "my" "movie.swf" is the relative name "my movie.swf".
                dlg->m_vCommandLine.push_back("my");
                dlg->m_vCommandLine.push_back("movie.swf");
            } else {
                dlg->m_vCommandLine.push_back(movie);
            }
        }
        if (c.dialog) platform.ExpectSaveDialog(start + "/out");
        dlg->DoModal();
        EXPECT_EQ(dlg->ProgramExitCode(), c.exitCode);
        // Every switch run ends with the CommandLine outcome, no ready marker, no repaint timer,
        // and the lock file still present.
        EXPECT_EQ(dlg->m_eStartOutcome, StartOutcome::CommandLine);
        EXPECT_NE(dlg->m_dwReady, kReadyMarker);
        EXPECT_EQ(platform.ActiveTimers().count(IDT_REDRAW), 0u);
        EXPECT_TRUE(Exists(work + "/qob"));
        EXPECT_EQ(platform.Dialogs().size() - dialogsBefore, c.dialog ? 1u : 0u);
        std::string failure = c.failure;
        // "@" in the expected text becomes the start directory.
        if (const size_t at = failure.find('@'); at != std::string::npos) failure.replace(at, 1, start);
        if (c.dialog) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].swfPath, movie);
            EXPECT_EQ(calls[0].flaPath, start + "/out.fla");
            const RecordedDialog& dialog = platform.Dialogs().back();
            EXPECT_TRUE(dialog.save);
            EXPECT_EQ(dialog.request.filter, "FLA-files (*.fla)|*.FLA");
            // The default name is the movie's stem with "_.fla" added, in the start directory.
            EXPECT_EQ(dialog.request.defaultName, start + "/my movie_.fla");
            // The window never shows: a box named the movie while the driver ran, and went.
            EXPECT_TRUE(calls[0].progressBox);
            ASSERT_EQ(platform.ProgressBoxes().size(), progressBefore + 1);
            EXPECT_EQ(platform.ProgressBoxes().back().title, "Converting my movie.swf");
            EXPECT_EQ(platform.ProgressBoxes().back().text, "Converting " + movie + "\nto " + start + "/out.fla");
            EXPECT_FALSE(platform.ProgressBoxShown());
            EXPECT_EQ(dlg->m_strStartFailure, "");
            EXPECT_EQ(dlg->m_vFailedTaskLines,
                      failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{failure});
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(platform.ProgressBoxes().size(), progressBefore);
            EXPECT_EQ(dlg->m_strStartFailure, failure);
        }
        EXPECT_EQ(platform.ShellOpened().size() - shellBefore, c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(platform.ShellOpened().back(), start + "/out.fla");
        }
    }
}

// A switch command line shows no window: the skin's bitmaps are not even read. A window reads
// them when it is first painted, and the menu's item images when the menu first shows.
TEST_F(StartupTest, TheSkinIsReadAtTheFirstPaintAndNeverByASwitchRun) {
    // The skin and one menu image go under a program folder, which the platform reports as the
    // executable's.
    const std::string program = scratch.File("program");
    ::mkdir(program.c_str(), 0755);
    ::mkdir((program + "/Skin").c_str(), 0755);
    constexpr uint32_t kBackground = 0x3366CC;
    SkinImage background;
    background.width = background.height = 512;
    background.pixels.assign(512 * 512, kBackground);
    ASSERT_TRUE(WriteBmpFile(program + "/Skin/01.bmp", background));
    SkinImage icon;
    icon.width = icon.height = 16;
    icon.pixels.assign(16 * 16, 0x112233);
    ASSERT_TRUE(WriteBmpFile(program + "/Skin/menu178.bmp", icon));
    platform.SetProgramPath(program + "/tarq");

    for (const char* letter : {"/s", "/o"}) {
        SCOPED_TRACE(letter);
        ::unlink((work + "/qob").c_str());
        MakeDialog();
        dlg->m_vCommandLine = {letter, Movie("clip.swf")};
        platform.ExpectSaveDialog(start + "/clip");
        dlg->DoModal();
        ASSERT_EQ(calls.size(), 1u) << "the movie was converted";
        calls.clear();
        // A switch run loads neither skin nor menu images and presents nothing.
        for (const auto& image : dlg->m_abmpSkin) EXPECT_FALSE(image.has_value());
        EXPECT_TRUE(dlg->m_menuImages.empty());
        EXPECT_TRUE(platform.Presented().empty());
    }

    ::unlink((work + "/qob").c_str());
    MakeDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    EXPECT_FALSE(dlg->m_abmpSkin[1].has_value()) << "nothing painted yet";
    dlg->OnPaint();
    ASSERT_TRUE(dlg->m_abmpSkin[1].has_value());
    // Once OnPaint has read the skin, the frame buffer's first pixel holds the background's
    // colour.
    EXPECT_EQ(dlg->m_frameBuffer.pixels[0], kBackground);
    EXPECT_TRUE(dlg->m_menuImages.empty()) << "the menu has not shown";

    // The menu button, then a click: the pop-up shows the item's picture.
    dlg->OnMouseMove(0, {50, 15});
    platform.QueuePopupAnswer(0);
    dlg->OnLButtonDown({50, 15});
    ASSERT_EQ(platform.Popups().size(), 1u);
    const PopupMenuItem& first = platform.Popups()[0].items.at(0);
    EXPECT_EQ(first.caption, "Library Folders");
    ASSERT_NE(first.image, nullptr);
    EXPECT_EQ(first.image->pixels, icon.pixels);
    dlg->OnDestroy();
}

TEST_F(StartupTest, RelativeSaveAnswerLandsInTheStartDirectory) {
    const std::string movie = Movie("clip.swf");
    dlg->m_vCommandLine = {"/s", movie};
    platform.ExpectSaveDialog("sub/result");
    dlg->DoModal();
    ASSERT_EQ(calls.size(), 1u);
    // A relative answer such as sub/result is taken from the start directory and given the .fla
    // suffix.
    EXPECT_EQ(calls[0].flaPath, start + "/sub/result.fla");
}

TEST_F(StartupTest, SecondInstanceWithPlainCommandLineEndsAtOnce) {
    InstanceLock holder;
    ASSERT_EQ(holder.Acquire(work + "/qob"), LockResult::Acquired);
    struct stat before {};
    ASSERT_EQ(::stat((work + "/qob").c_str(), &before), 0);
    const std::string movie = Movie("m.swf");
    // With the lock held by the test, a plain command line, empty or naming a movie, ends the
    // dialog at once with exit code 1: no box, no dialog, no sleep, no notice.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{movie}, std::vector<std::string>{"relative.swf"}}) {
        MakeDialog();
        dlg->m_vCommandLine = arguments;
        dlg->DoModal();
        EXPECT_EQ(dlg->ProgramExitCode(), 1);
        EXPECT_EQ(dlg->m_eStartOutcome, StartOutcome::SecondInstance);
        EXPECT_TRUE(platform.Boxes().empty());
        EXPECT_TRUE(platform.Dialogs().empty());
        EXPECT_EQ(platform.SleptMs(), 0u);
        EXPECT_TRUE(platform.Notices().empty());
    }
    struct stat after {};
    ASSERT_EQ(::stat((work + "/qob").c_str(), &after), 0);
    // The lock file keeps its inode, so the dialog neither deleted nor recreated it.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(holder.IsHeld());
}

// Releases the test's lock at the third wait.
class ReleasingPlatform : public ExpectingPlatform {
public:
    // Records each wait and still calls the scripted Sleep. Releasing the lock on the third wait
    // lets the waiting start take it.
    void Sleep(unsigned ms) override {
        sleeps.push_back(ms);
        if (sleeps.size() == 3) holder.Release();
        ScriptedPlatform::Sleep(ms);
    }
    InstanceLock holder;
    std::vector<unsigned> sleeps;
};

// Built without the fixture so the platform can be a ReleasingPlatform. While another holder has
// the lock, a switch run waits in 600 ms sleeps and gives the notice once. It converts after the
// third sleep releases the lock.
TEST(StartupLockWait, SwitchCommandLineWaitsForTheLock) {
    ScratchFolder scratch;
    const std::string work = scratch.File("work");
    ::mkdir(work.c_str(), 0700);
    const std::string movie = scratch.File("wait.swf");
    WriteWholeFile(movie, "FWS\x06 a movie's first bytes");
    ReleasingPlatform platform;
    ASSERT_EQ(platform.holder.Acquire(work + "/qob"), LockResult::Acquired);
    CConverterDlg dlg(platform);
    dlg.m_szWorkFolder = work;
    dlg.m_registry = RegistryStore(work + "/registry");
    dlg.m_vCommandLine = {"/s", movie};
    int driverCalls = 0;
    // Stands in for the conversion driver, counting its calls and reporting success.
    dlg.m_convertDriver = [&](CConverterDlg&, const std::string&, const std::string&) {
        ++driverCalls;
        return ConvertStatus{ConvertOutcome::Converted, {}};
    };
    platform.ExpectSaveDialog(scratch.File("out.fla"));
    dlg.DoModal();
    EXPECT_EQ(platform.sleeps, (std::vector<unsigned>{600, 600, 600}));
    // Said once, when the wait begins.
    EXPECT_EQ(platform.Notices(),
              std::vector<std::string>{"another instance is running for this user; this one waits for it to end"});
    EXPECT_EQ(driverCalls, 1);
    EXPECT_EQ(dlg.ProgramExitCode(), 0);
}

TEST_F(StartupTest, PlainCommandLineSelectsAnExistingFile) {
    const std::string movie = Movie("plain.swf");
    dlg->m_vCommandLine = {movie};
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->m_stcSourcePath.GetWindowText(), movie);
    // A plain argument naming a file selects it: the source path shows it, and the log gets a
    // banner with the path spaced around each slash.
    EXPECT_EQ(dlg->m_strLogText, "****************************\nNew SWF selected:\n" + SpacedPath(movie, '/') +
                                     "\n****************************\n\n");
    EXPECT_NE(dlg->m_strLogText.find(" / start / plain.swf"), std::string::npos);
    EXPECT_EQ(dlg->m_dwReady, kReadyMarker);
    EXPECT_TRUE(calls.empty());
}

// A plain argument that names nothing readable selects nothing, and the window says why.
TEST_F(StartupTest, PlainCommandLineWithoutAFileSelectsNothing) {
    ::mkdir((start + "/folder").c_str(), 0700);
    struct Case {
        std::string argument;
        std::string said;
    };
    // Relative names are joined to the start directory, and quotes are not stripped, so a quoted
    // absolute path is read as a relative name.
    const Case cases[] = {
        {"missing.swf", "The movie " + start + "/missing.swf cannot be read: No such file or directory\n"},
        {start + "/folder", "The movie " + start + "/folder cannot be read: Is a directory\n"},
        {"\"" + start + "\"", "The movie " + start + "/\"" + start + "\" cannot be read: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        MakeDialog();
        dlg->m_vCommandLine = {c.argument};
        dlg->OnInitDialog();
        EXPECT_EQ(dlg->m_stcSourcePath.GetWindowText(), "");
        EXPECT_EQ(dlg->m_strLogText, c.said);
        EXPECT_EQ(dlg->m_dwReady, kReadyMarker);
        // Each case builds a new dialog, so the earlier one is destroyed first.
        dlg->OnDestroy();
    }
}

TEST_F(StartupTest, StoredValueBelow23BytesLeavesTheDefaultChecks) {
    // A value shorter than 23 bytes is ignored: the default checks stay, and 1019, 1020 and 1018
    // stay unchecked.
    StoreSettings(std::string("0000000000000000000000"));  // 22 bytes, no zero
    dlg->OnInitDialog();
    for (int id : {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1022, 1023})
        EXPECT_TRUE(dlg->IsDlgButtonChecked(id)) << id;
    for (int id : {1019, 1020, 1018}) EXPECT_FALSE(dlg->IsDlgButtonChecked(id)) << id;
}

TEST_F(StartupTest, StoredValueSetsTheFourteenBoxesAndStayOnTop) {
    // The box ids in the order the first fourteen characters of the stored string set them, '1'
    // meaning checked.
    const int boxes[] = {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1019, 1022, 1023, 1020};
    // Each pattern and its complement: every box is seen both checked and unchecked.
    for (const char* head : {"10110010011010", "01001101100101"}) {
        SCOPED_TRACE(head);
        MakeDialog();
        // Stay on top starts off on the platform, yet after the start it must be on in the box,
        // the menu and the platform.
        platform.SetStayOnTop(false);
        StoreSettings(std::string(head) + "10000?8661" + '\0');  // 24 bytes: read whole, 22 used
        dlg->OnInitDialog();
        for (size_t i = 0; i < std::size(boxes); ++i)
            EXPECT_EQ(dlg->IsDlgButtonChecked(boxes[i]), head[i] == '1') << boxes[i];
        EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_STAY_ON_TOP));
        EXPECT_TRUE(dlg->m_menu.IsChecked(ID_OPTIONS_STAY_ON_TOP));
        EXPECT_TRUE(platform.StayOnTop());
        dlg->OnDestroy();
    }
}

TEST_F(StartupTest, FontTableFromTheInstalledFamilies) {
    platform.SetFontFamilies({"Arial", "Tahoma", "Verdana"});
    // A name left by an earlier run must be cleared by the start, which still lists nothing.
    CollectFontName("Left from an earlier run");
    dlg->OnInitDialog();
    // The start empties the table but leaves the listing to the first font a conversion checks.
    EXPECT_EQ(platform.FontListings(), 0);
    EXPECT_EQ(InstalledFontCount(), 0u);
    dlg->ListInstalledFonts();
    // The list is built once. The index starts with the family count, 3, then each name's end
    // offset in the zero-separated buffer: 6, 13, 21.
    EXPECT_EQ(platform.FontListings(), 1);
    EXPECT_EQ(g_pFontNameIndex, (std::vector<uint32_t>{3, 6, 13, 21}));
    EXPECT_EQ(g_pszFontNames, std::string("Arial\0Tahoma\0Verdana\0", 21));
    EXPECT_EQ(InstalledFontName(0), "Arial");
    EXPECT_EQ(InstalledFontName(2), "Verdana");
    // An index past the count gives an empty name.
    EXPECT_EQ(InstalledFontName(3), "");
    dlg->OnDestroy();

    MakeDialog();
    platform.SetFontFamilies({});
    dlg->OnInitDialog();
    dlg->ListInstalledFonts();
    // No families give an index holding only the count 0, and an empty buffer.
    EXPECT_EQ(g_pFontNameIndex, std::vector<uint32_t>{0});
    EXPECT_TRUE(g_pszFontNames.empty());
    EXPECT_EQ(InstalledFontCount(), 0u);
}

TEST_F(StartupTest, MissingSettingsKeyEndsTheDialogAfterStartUp) {
    // The first-run step cannot create the key: the start runs to its end, then ends.
    dlg->m_registry.FailCreate(true);
    dlg->DoModal();
    EXPECT_EQ(dlg->m_eStartOutcome, StartOutcome::NoSettingsKey);
    EXPECT_TRUE(dlg->DialogEnded());
    EXPECT_EQ(dlg->ProgramExitCode(), 2);
    // The message names the registry folder under the work folder that could not be created,
    // followed by the error's text.
    EXPECT_EQ(dlg->m_strStartFailure, "The settings cannot be stored: the folder " + work +
                                          "/registry/HKEY_CURRENT_USER/ksoftware/kveldmarsh/ktarq cannot be created: "
                                          "Input/output error");
    // After this failure the lock file is gone.
    EXPECT_FALSE(Exists(work + "/qob"));
}

}  // namespace
}  // namespace tarq
