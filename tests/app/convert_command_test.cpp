/*
 * Checks the convert command's path rules and the dialog handlers built on them. Pure functions
 * derive the default FLA name, the FLA path that gets written, the media folder names and the
 * logged text. Whole Save FLA, Save and Open FLA, open and drop commands are then run against the
 * fixture's scripted platform. The fixture records each conversion-driver call in calls, with the
 * window and task state at that moment. Dialog answers and boxes are queued with the Expect calls
 * before the handler that consumes them runs.
 */
#include <gtest/gtest.h>

#include "app/path_rules.h"
#include "app_fixture.h"

namespace tarq {
namespace {

// One row of the path rules: the source movie, the FLA name the save dialog proposes for it, what
// the user types, the FLA path written, and the three media folders derived from that path. All
// fields are in backslash form and are converted by Slashed for the '/' pass.
struct PathCase {
    const char* source;
    const char* proposed;
    const char* chosen;
    const char* flaPath;
    const char* pictures;  // null: no separator, folders keep their values
    const char* sounds;
    const char* videos;
};

// The command's path rules, once with '\' (the examples as they are written) and once with
// the same cases in '/' form.
const PathCase kBackslashCases[] = {
    {"C:\\a.swf", "C:\\a_.fla", "C:\\out", "C:\\out.fla", "C:\\Pictures_out.fla", "C:\\Sounds_out.fla",
     "C:\\Videos_out.fla"},
    {"C:\\Movies\\intro.swf", "C:\\Movies\\intro_.fla", "C:\\Movies\\intro_.fla", "C:\\Movies\\intro_.fla",
     "C:\\Movies\\Pictures_intro_.fla", "C:\\Movies\\Sounds_intro_.fla", "C:\\Movies\\Videos_intro_.fla"},
    {"C:\\a.swf", "C:\\a_.fla", "C:\\out.", "C:\\out.fla", "C:\\Pictures_out.fla", "C:\\Sounds_out.fla",
     "C:\\Videos_out.fla"},
    {"C:\\a.swf", "C:\\a_.fla", "C:\\x.FLA.bak", "C:\\x.FLA.bak", "C:\\Pictures_x.FLA.bak",
     "C:\\Sounds_x.FLA.bak", "C:\\Videos_x.FLA.bak"},
    {"C:\\a.swf", "C:\\a_.fla", "C:\\old.fla\\new", "C:\\old.fla\\new", "C:\\old.fla\\Pictures_new",
     "C:\\old.fla\\Sounds_new", "C:\\old.fla\\Videos_new"},
    {"C:\\a.swf", "C:\\a_.fla", "out", "out.fla", nullptr, nullptr, nullptr},
    // Position 0 is never taken as the separator.
    {"C:\\a.swf", "C:\\a_.fla", "\\out", "\\out.fla", nullptr, nullptr, nullptr},
    {"C:\\movie.SWF", "C:\\movie_.fla", "C:\\m.Fla", "C:\\m.Fla.fla", "C:\\Pictures_m.Fla.fla",
     "C:\\Sounds_m.Fla.fla", "C:\\Videos_m.Fla.fla"},
};

// Turns a backslash case into its '/' counterpart: each backslash becomes '/' and a leading "C:"
// is dropped. So C:\Movies\intro.swf becomes /Movies/intro.swf, while "out" stays "out".
std::string Slashed(const char* text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\\') c = '/';
    if (out.rfind("C:", 0) == 0) out.erase(0, 2);
    return out;
}

// Runs every row twice, once per separator. MediaFolderNames is told the separator, while
// DefaultFlaName and ApplyFlaExtension get only the path.
TEST(PathRules, ConvertCommandCasesWithBothSeparators) {
    for (char separator : {'\\', '/'}) {
        for (const PathCase& c : kBackslashCases) {
            auto form = [&](const char* text) { return separator == '\\' ? std::string(text) : Slashed(text); };
            SCOPED_TRACE(form(c.chosen));
            // The proposed name swaps the .swf ending for _.fla whatever its case: C:\movie.SWF
            // gives C:\movie_.fla.
            EXPECT_EQ(DefaultFlaName(form(c.source)), form(c.proposed));
            // The rows expect three things here. A path holding ".fla" or ".FLA" anywhere is kept
            // as typed (C:\x.FLA.bak, C:\old.fla\new). A trailing dot gives way to ".fla" (C:\out.
            // gives C:\out.fla). ".Fla" is not recognised, so C:\m.Fla becomes C:\m.Fla.fla.
            const std::string fla = ApplyFlaExtension(form(c.chosen));
            EXPECT_EQ(fla, form(c.flaPath));
            const std::optional<MediaFolders> folders = MediaFolderNames(fla, separator);
            if (!c.pictures || (separator == '/' && form(c.pictures).find('/') == std::string::npos)) {
                EXPECT_FALSE(folders.has_value());
                continue;
            }
            // In the '/' pass C:\out.fla becomes /out.fla. Its last '/' is at position 0, which is
            // never taken as the separator, so no folders are derived. By contrast
            // /Movies/intro_.fla splits at 7 into /Movies/Pictures_intro_.fla.
            if (separator == '/' && Slashed(c.flaPath).rfind('/') == 0) {
                EXPECT_FALSE(folders.has_value());
                continue;
            }
            // Otherwise each folder is the FLA path with "Pictures_", "Sounds_" or "Videos_" put
            // right after the last separator, e.g. C:\old.fla\new gives C:\old.fla\Pictures_new.
            ASSERT_TRUE(folders.has_value());
            EXPECT_EQ(folders->pictures, form(c.pictures));
            EXPECT_EQ(folders->sounds, form(c.sounds));
            EXPECT_EQ(folders->videos, form(c.videos));
        }
    }
}

// SpacedPath puts a blank on each side of every instance of the given separator and leaves the
// other separator alone. The blocks frame the spaced path between asterisk rules and end with an
// empty line.
TEST(PathRules, SpacedPathsAndBlocks) {
    EXPECT_EQ(SpacedPath("C:\\a\\b.swf", '\\'), "C: \\ a \\ b.swf");
    EXPECT_EQ(SpacedPath("/home/u/b.swf", '/'), " / home / u / b.swf");
    EXPECT_EQ(SpacedPath("/home/u/b.swf", '\\'), "/home/u/b.swf");
    EXPECT_EQ(SourceSelectedBlock("C:\\in.swf", '\\'),
              "****************************\nNew SWF selected:\nC: \\ in.swf\n****************************\n\n");
    // The tool block names the verb and only the file name of the source: C:\m\in.swf appears as
    // "in.swf".
    EXPECT_EQ(ToolTargetBlock("compressed", "C:\\m\\in.swf", "C:\\out.swf", '\\'),
              "****************************\nSaving compressed in.swf as:\nC: \\ out.swf\n"
              "****************************\n\n");
    // A name with no separator is its own file name.
    EXPECT_EQ(FileNameOf("in.swf", '/'), "in.swf");
}

TEST(PathRules, UriListGivesTheFirstLocalPath) {
    struct Case {
        const char* list;
        const char* path;
    };
    // Per the cases, lines starting with '#' and URIs of other schemes are skipped. A file URI
    // naming another host is passed over, while "localhost" is accepted. The one-slash form and an
    // upper-case scheme are read too, and percent escapes are decoded. A broken escape, an escaped
    // zero byte or a list with no local path gives an empty string.
    const Case cases[] = {
        {"file:///home/u/a.swf\r\n", "/home/u/a.swf"},
        {"file:///home/u/my%20movie%25.swf", "/home/u/my movie%.swf"},
        {"# comment\r\nfile:///x.swf\r\nfile:///y.swf\r\n", "/x.swf"},
        {"http://example.com/a.swf\r\nfile:///local.swf\r\n", "/local.swf"},
        {"file://otherhost/a.swf\nfile://localhost/b.swf\n", "/b.swf"},
        {"file:/short.swf", "/short.swf"},
        {"FILE:///UPPER.swf", "/UPPER.swf"},
        {"file:///bad%2", ""},
        {"file:///zero%00byte", ""},
        {"https://a/b\r\n# only comments\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstLocalPathFromUriList(c.list), c.path) << c.list;
}

using ConvertCommandTest = AppTest;

// A whole Save FLA run in backslash form. The dialog proposes the source-derived name, the typed
// C:\out reaches the driver completed to C:\out.fla, and the media folders follow the written
// path.
TEST_F(ConvertCommandTest, WholeCommandWithBackslashPaths) {
    dlg->m_chPathSeparator = '\\';
    dlg->m_strStartDirectory.clear();
    dlg->m_stcSourcePath.SetWindowText("C:\\Movies\\intro.swf");
    platform.ExpectSaveDialog("C:\\out");
    dlg->OnSaveFla();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].swfPath, "C:\\Movies\\intro.swf");
    EXPECT_EQ(calls[0].flaPath, "C:\\out.fla");
    EXPECT_EQ(platform.Dialogs().back().request.defaultName, "C:\\Movies\\intro_.fla");
    EXPECT_EQ(dlg->m_strPicturesFolder, "C:\\Pictures_out.fla");
    EXPECT_EQ(dlg->m_strSoundsFolder, "C:\\Sounds_out.fla");
    EXPECT_EQ(dlg->m_strVideosFolder, "C:\\Videos_out.fla");

    // No separator in the next FLA path: the folders stay.
    platform.ExpectSaveDialog("plain");
    // The completion still applies here: "plain" reaches the driver as "plain.fla".
    dlg->OnSaveFla();
    EXPECT_EQ(calls.back().flaPath, "plain.fla");
    EXPECT_EQ(dlg->m_strPicturesFolder, "C:\\Pictures_out.fla");
}

TEST_F(ConvertCommandTest, ShortSourceIsNoSource) {
    for (const char* source : {"", "C:\\a.sw", "/a/b.sw"}) {
        dlg->m_stcSourcePath.SetWindowText(source);
        platform.ExpectBox("VELDMARSH TARQ Error", "No Source SWF selected...", BoxAnswer::Ok);
        dlg->OnSaveAndOpenFla();
        EXPECT_EQ(platform.Boxes().back().icon, BoxIcon::Exclamation);
        EXPECT_EQ(platform.Boxes().back().buttons, BoxButtons::Ok);
    }
    EXPECT_TRUE(platform.Dialogs().empty());
    EXPECT_TRUE(calls.empty());
    // Eight characters are enough.
    dlg->m_stcSourcePath.SetWindowText("/a/b.swf");
    platform.ExpectSaveDialog(std::nullopt);
    dlg->OnSaveFla();
    EXPECT_EQ(platform.Dialogs().size(), 1u);
}

// Cancelling the save dialog must leave no trace, even with logging to a file set. That means no
// driver call, no task left running, no log file created and no conversion status recorded.
TEST_F(ConvertCommandTest, CancelLogsNothing) {
    StoreSettings("11111111110110001?8661");  // append to the log file
    dlg->LoadSettings();
    const std::string movie = Movie("c.swf");
    dlg->m_stcSourcePath.SetWindowText(movie);
    platform.ExpectSaveDialog(std::nullopt);
    dlg->OnSaveFla();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(dlg->IsTaskRunning());
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log"));
    EXPECT_FALSE(dlg->m_lastConvertStatus.has_value());
}

// While the driver works, its recorded state shows the window disabled, m_bConverting at 1 and a
// task running. Afterwards all three are restored, the log ends with the driver's messages and the
// written FLA, and Save and Open passes the FLA to the shell opener.
TEST_F(ConvertCommandTest, StateDuringAndAfterTheDriver) {
    const std::string movie = Movie("d.swf");
    dlg->m_dwReady = kReadyMarker;  // the skin paints only once start-up is complete
    dlg->SelectSource(movie);
    driverMessages = "driver line\n";
    platform.ExpectSaveDialog(start + "/d_.fla");
    dlg->OnSaveAndOpenFla();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].windowEnabled);
    EXPECT_EQ(calls[0].converting, 1);
    EXPECT_TRUE(calls[0].taskRunning);

    EXPECT_TRUE(platform.WindowEnabled());
    EXPECT_EQ(dlg->m_bConverting, 0);
    EXPECT_FALSE(dlg->IsTaskRunning());
    // The end names the FLA written.
    EXPECT_EQ(dlg->m_strLogText, SourceSelectedBlock(movie, '/') + "driver line\nFLA written:" +
                                     SpacedPath(start + "/d_.fla", '/') + "\n");
    ASSERT_FALSE(platform.Presented().empty());
    EXPECT_EQ(platform.Presented().back(), (Rect{0, 0, 512, 512}));
    EXPECT_EQ(platform.ShellOpened(), std::vector<std::string>{start + "/d_.fla"});
    // The media folders follow the written FLA here too, in '/' form.
    EXPECT_EQ(dlg->m_strPicturesFolder, start + "/Pictures_d_.fla");
}

// The opener runs apart from the program and says nothing back: a desktop without an
// application for FLA files is said in the messages, on screen and in the log entry.
TEST_F(ConvertCommandTest, SaveAndOpenWithoutAnApplicationForFlaSaysSo) {
    const std::string movie = Movie("d.swf");
    // Sets logging to append, so the opener line must reach the log file as well, there with CR LF
    // line ends.
    dlg->OnLogAppend();
    dlg->SelectSource(movie);
    platform.SetHasOpener(false);
    platform.ExpectSaveDialog(start + "/d_.fla");
    dlg->OnSaveAndOpenFla();
    const std::string line = "No application opens FLA files on this desktop: " + start + "/d_.fla is not opened.\n";
    EXPECT_TRUE(platform.ShellOpened().empty());
    EXPECT_EQ(dlg->m_strLogText, SourceSelectedBlock(movie, '/') + line + "FLA written:" +
                                     SpacedPath(start + "/d_.fla", '/') + "\n");
    EXPECT_NE(ReadWholeFile(work + "/VELDMARSH TARQ.log").find(WithCrLf(line)), std::string::npos);

    // Not converted: nothing was written, so nothing is named or opened.
    driverStatus = {ConvertOutcome::Failed, "a tag runs past the end at offset 9"};
    dlg->SelectSource(movie);
    platform.ExpectSaveDialog(start + "/d_.fla");
    dlg->OnSaveAndOpenFla();
    EXPECT_EQ(dlg->m_strLogText.find("FLA written"), std::string::npos) << dlg->m_strLogText;
    EXPECT_EQ(dlg->m_strLogText.find("No application"), std::string::npos) << dlg->m_strLogText;
    EXPECT_TRUE(platform.ShellOpened().empty());
}

// SelectSource replaces the whole log text with a new block instead of appending, so the
// conversion lines logged for the first movie are gone.
TEST_F(ConvertCommandTest, SelectingTwiceKeepsOnlyTheSecondBlock) {
    dlg->SelectSource("/m/first.swf");
    dlg->m_strLogText += "lines of a conversion\n";
    dlg->SelectSource("/m/second.swf");
    EXPECT_EQ(dlg->m_strLogText, SourceSelectedBlock("/m/second.swf", '/'));
    EXPECT_EQ(dlg->m_stcSourcePath.GetWindowText(), "/m/second.swf");
}

// A drop takes the first path as the source without checking that it exists or ends in .swf. The
// second path is ignored.
TEST_F(ConvertCommandTest, DropTakesTheFirstFileUnchecked) {
    dlg->m_dwReady = kReadyMarker;  // the skin paints only once start-up is complete
    dlg->OnPlatformDropFiles({"/nowhere/notes.txt", "/x/second.swf"});
    EXPECT_EQ(dlg->m_stcSourcePath.GetWindowText(), "/nowhere/notes.txt");
    EXPECT_EQ(dlg->m_strLogText, SourceSelectedBlock("/nowhere/notes.txt", '/'));
    ASSERT_FALSE(platform.Presented().empty());
    EXPECT_EQ(platform.Presented().back(), (Rect{172, 0, 512, 512}));
}

// One OnOpenSwf call keeps showing the open dialog until the answer names an existing file. A
// missing path and a folder are both turned down, and a bare name is looked up in the start
// directory, so three dialogs appear.
TEST_F(ConvertCommandTest, OpenDialogInsistsOnAnExistingFile) {
    const std::string movie = Movie("open me.swf");
    platform.ExpectOpenDialog(start + "/missing.swf");
    platform.ExpectOpenDialog(start);  // a folder is no file either
    platform.ExpectOpenDialog("open me.swf");  // relative to the start directory
    dlg->OnOpenSwf();
    ASSERT_EQ(platform.Dialogs().size(), 3u);
    EXPECT_FALSE(platform.Dialogs()[0].save);
    EXPECT_EQ(platform.Dialogs()[0].request.filter, "SWF-files (*.swf)|*.SWF");
    EXPECT_TRUE(platform.Dialogs()[0].request.mustExist);
    EXPECT_EQ(dlg->m_stcSourcePath.GetWindowText(), movie);

    // Cancel changes nothing.
    platform.ExpectOpenDialog(std::nullopt);
    dlg->OnOpenSwf();
    EXPECT_EQ(dlg->m_stcSourcePath.GetWindowText(), movie);
}

TEST_F(ConvertCommandTest, OpenDialogStartsInTheFolderOfTheLastMovieElseWhereTheProgramStarted) {
    // First: the start directory, not the work folder that is current while the program runs.
    platform.ExpectOpenDialog(std::nullopt);
    dlg->OnOpenSwf();
    ASSERT_EQ(platform.Dialogs().size(), 1u);
    EXPECT_EQ(platform.Dialogs()[0].request.folder, start);

    // A movie chosen in another folder: the next dialog starts there.
    const std::string elsewhere = scratch.File("elsewhere");
    // The folder must really exist, since a folder that is gone falls back to the start directory,
    // as the drop below shows.
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    WriteWholeFile(elsewhere + "/other.swf", "FWS");
    platform.ExpectOpenDialog(elsewhere + "/other.swf");
    platform.ExpectOpenDialog(std::nullopt);
    dlg->OnOpenSwf();
    dlg->OnOpenSwf();
    ASSERT_EQ(platform.Dialogs().size(), 3u);
    EXPECT_EQ(platform.Dialogs()[1].request.folder, start);
    EXPECT_EQ(platform.Dialogs()[2].request.folder, elsewhere);

    // A dropped movie counts as chosen too; a folder that is gone falls back to the start.
    dlg->OnDropFiles({scratch.File("gone/dropped.swf")});
    platform.ExpectOpenDialog(std::nullopt);
    dlg->OnOpenSwf();
    ASSERT_EQ(platform.Dialogs().size(), 4u);
    EXPECT_EQ(platform.Dialogs()[3].request.folder, start);
}

// While the driver runs, a task is active, so a Save FLA command dispatched from inside the driver
// returns false and starts no second conversion. calls ends with the single entry the replacement
// driver pushes itself.
TEST_F(ConvertCommandTest, ConvertCommandsAreIgnoredWhileATaskRuns) {
    dlg->SelectSource(Movie("busy.swf"));
    dlg->m_convertDriver = [this](CConverterDlg& d, const std::string&, const std::string&) {
        // A click that the pump delivers during the conversion.
        EXPECT_FALSE(d.DispatchCommand(ID_SAVE_FLA));
        calls.push_back({});
        return ConvertStatus{ConvertOutcome::Converted, {}};
    };
    platform.ExpectSaveDialog(start + "/busy_.fla");
    dlg->OnSaveFla();
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace tarq
