// FLTK's boxes and choosers under a virtual display, driven by xdotool as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Window.H>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/fltk/fltk_platform.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

// Makes a folder current for one test.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path) {
        char old[4096];
        if (::getcwd(old, sizeof old)) old_ = old;
        EXPECT_EQ(::chdir(path.c_str()), 0);
    }
    ~CurrentDirectory() {
        if (!old_.empty()) (void)::chdir(old_.c_str());
    }

private:
    std::string old_;
};

class FltkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
        platform = FltkPlatform::CreateIfDisplay();
        ASSERT_NE(platform, nullptr);
    }
    std::unique_ptr<Platform> platform;
};

TEST_F(FltkTest, YesNoBoxAnsweredByKey) {
    struct Case {
        const char* key;
        BoxAnswer answer;
    };
    for (const Case& c : {Case{"Return", BoxAnswer::Yes}, Case{"Escape", BoxAnswer::No}}) {
        const std::string title = std::string("TARQ yes-no ") + c.key;
        auto user = AnswerWindow(title, {c.key});
        EXPECT_EQ(platform->MessageBox("Convert it?", title, BoxButtons::YesNo, BoxIcon::Exclamation), c.answer);
        EXPECT_EQ(user.get().exitCode, 0);
    }
}

TEST_F(FltkTest, OkBoxShowsFormatCharactersAsText) {
    auto user = AnswerWindow("TARQ percent", {"Return"});
    EXPECT_EQ(platform->MessageBox("%s %n %x 100%", "TARQ percent", BoxButtons::Ok, BoxIcon::Exclamation),
              BoxAnswer::Ok);
    EXPECT_EQ(user.get().exitCode, 0);
}

// The buttons of the box FLTK shows now, read from inside the program while the box waits.
struct ShownButtons {
    std::vector<std::string> labels;
    std::atomic<bool> read{false};
};
void CollectButtonLabels(void* data) {
    auto* shown = static_cast<ShownButtons*>(data);
    auto* labels = &shown->labels;
    for (Fl_Window* window = Fl::first_window(); window && labels->empty(); window = Fl::next_window(window))
        for (int i = 0; i < window->children(); ++i)
            if (auto* button = dynamic_cast<Fl_Button*>(window->child(i)); button && button->visible())
                labels->push_back(button->label() ? button->label() : "");
    if (labels->empty()) Fl::repeat_timeout(0.02, CollectButtonLabels, data);
    else shown->read = true;
}

TEST_F(FltkTest, OneButtonBoxSaysOkAndReturnOrEscapeClosesIt) {
    for (const char* key : {"Return", "Escape"}) {
        const std::string title = std::string("TARQ one button ") + key;
        ShownButtons shown;
        const std::vector<std::string>& labels = shown.labels;
        Fl::add_timeout(0.02, CollectButtonLabels, &shown);
        auto user = AnswerWindow(title, {key}, &shown.read);
        EXPECT_EQ(platform->MessageBox("Done.", title, BoxButtons::Ok, BoxIcon::Exclamation), BoxAnswer::Ok);
        EXPECT_EQ(user.get().exitCode, 0);
        Fl::remove_timeout(CollectButtonLabels, &shown);
        EXPECT_EQ(labels, std::vector<std::string>{"OK"}) << key;
    }
}

TEST_F(FltkTest, YesNoBoxCarriesYesAndNo) {
    ShownButtons shown;
    std::vector<std::string>& labels = shown.labels;
    Fl::add_timeout(0.02, CollectButtonLabels, &shown);
    auto user = AnswerWindow("TARQ yes-no labels", {"Return"}, &shown.read);
    EXPECT_EQ(platform->MessageBox("Convert it?", "TARQ yes-no labels", BoxButtons::YesNo, BoxIcon::Question),
              BoxAnswer::Yes);
    EXPECT_EQ(user.get().exitCode, 0);
    Fl::remove_timeout(CollectButtonLabels, &shown);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"No", "Yes"}));
}

// The box FLTK shows for a long text, read from inside the program while it waits.
struct ShownBox {
    int screenWidth = 0;
    int windowWidth = 0;
    int widestLine = 0;        // of the text, as FLTK measures it
    int textWidth = 0;         // the room the box gives its text
    int buttonRight = 0;       // the right edge of its OK button
    std::string text;
    std::atomic<bool> read{false};
};
void ReadShownBox(void* data) {
    auto* shown = static_cast<ShownBox*>(data);
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        Fl_Box* message = nullptr;
        Fl_Button* ok = nullptr;
        for (int i = 0; i < window->children(); ++i) {
            Fl_Widget* child = window->child(i);
            if (auto* button = dynamic_cast<Fl_Button*>(child); button && button->visible() && button->label() &&
                                                                 std::string(button->label()) == "OK")
                ok = button;
            else if (auto* box = dynamic_cast<Fl_Box*>(child); box && box->label() && std::strchr(box->label(), '/'))
                message = box;
        }
        if (!message || !ok) continue;
        int x = 0, y = 0, height = 0;
        Fl::screen_work_area(x, y, shown->screenWidth, height);
        shown->windowWidth = window->w();
        shown->textWidth = message->w();
        shown->buttonRight = ok->x() + ok->w();
        shown->text = message->label();
        fl_font(message->labelfont(), message->labelsize());
        for (size_t at = 0; at <= shown->text.size();) {
            const size_t end = std::min(shown->text.find('\n', at), shown->text.size());
            shown->widestLine =
                std::max(shown->widestLine, static_cast<int>(fl_width(shown->text.data() + at, static_cast<int>(end - at))));
            at = end + 1;
        }
        shown->read = true;
        return;
    }
    Fl::repeat_timeout(0.02, ReadShownBox, data);
}

TEST_F(FltkTest, ABoxWiderThanTheScreenWrapsItsText) {
    std::string path;
    while (path.size() < 400) path += "/folder-of-the-movies-" + std::to_string(path.size());
    const std::string text = "The work folder " + path + " is not a folder.";
    ShownBox shown;
    Fl::add_timeout(0.02, ReadShownBox, &shown);
    auto user = AnswerWindow("TARQ long box", {"Return"}, &shown.read);
    EXPECT_EQ(platform->MessageBox(text, "TARQ long box", BoxButtons::Ok, BoxIcon::Exclamation), BoxAnswer::Ok);
    EXPECT_EQ(user.get().exitCode, 0);
    Fl::remove_timeout(ReadShownBox, &shown);
    ASSERT_TRUE(shown.read);
    EXPECT_LE(shown.windowWidth, shown.screenWidth);
    EXPECT_LE(shown.widestLine, shown.textWidth) << shown.text;
    EXPECT_LE(shown.buttonRight, shown.windowWidth);
    // Nothing of the text is lost: only line breaks were added, in place of blanks or after a '/'.
    std::string withoutBreaks, expected;
    for (const char c : shown.text)
        if (c != '\n' && c != ' ') withoutBreaks += c;
    for (const char c : text)
        if (c != ' ') expected += c;
    EXPECT_EQ(withoutBreaks, expected);
    EXPECT_NE(shown.text.find('\n'), std::string::npos) << "the text was not wrapped";
}

TEST_F(FltkTest, OpenDialogRefusesAMissingFile) {
    // FLTK's chooser says so in a box of its own (the desktop's says so in the chooser). No
    // window manager: FLTK's windows take keys without the focus.
    const ChooserMode fltk("fltk");
    ScratchFolder scratch;
    FileDialogRequest request{"TARQ open missing", "SWF-files (*.swf)|*.SWF", "", true, "", ""};
    CurrentDirectory here(scratch.Path());
    // The missing name is not taken: the chooser says so; the user closes that and cancels.
    auto user = AnswerWindow(request.title, {"End", "type:missing.swf", "Return"});
    // FLTK's chooser says so in an alert of its own, under the boxes' default title. Return
    // closes it on its press, so xdotool's release finds no window: finding the alert counts.
    auto again = std::async(std::launch::async, [&] {
        user.wait();
        const test::ProcessResult alert = test::RunProcess(
            {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^VELDMARSH TARQ$"});
        if (alert.exitCode != 0) return false;
        test::RunUnchecked({"xdotool", "key", "--window", alert.out.substr(0, alert.out.find('\n')), "Return"});
        return true;
    });
    auto cancel = std::async(std::launch::async, [&] {
        again.wait();
        return AnswerWindow(request.title, {"Escape"}).get();
    });
    EXPECT_EQ(platform->OpenFileDialog(request), std::nullopt);
    EXPECT_EQ(user.get().exitCode, 0);
    // The chooser was still there to be cancelled: the missing name was not taken.
    EXPECT_EQ(cancel.get().exitCode, 0);
    EXPECT_TRUE(again.get()) << "no alert said that the file is missing";
}

// The choosers under a window manager: the desktop's takes keys only in a window that has the
// focus, which only a window manager gives. One serves every test of the process: a window
// shown just after another one started may never be mapped.
class FltkChooserTest : public FltkTest {
protected:
    void SetUp() override {
        FltkTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (test::RunProcess({"sh", "-c", "command -v openbox && command -v xprop"}).exitCode != 0)
            GTEST_SKIP() << "needs openbox and xprop (scripts/setup.sh installs them)";
        static WindowManagerOnDisplay windowManager;
        static const bool managing = windowManager.ManagesWindows();
        ASSERT_TRUE(managing) << "no window manager on the display";
    }
};

std::string CurrentFolder() {
    char here[4096];
    return ::getcwd(here, sizeof here) ? here : "";
}

TEST_F(FltkChooserTest, OpenDialogStartsInTheRequestedFolder) {
    for (const std::string& mode : ChooserModes()) {
        SCOPED_TRACE(mode);
        const ChooserMode chooser(mode);
        ScratchFolder scratch;
        const std::string movies = scratch.File("movies");
        ASSERT_EQ(::mkdir(movies.c_str(), 0700), 0);
        WriteWholeFile(movies + "/intro.swf", "FWS");
        const FileDialogRequest request{"TARQ open folder " + mode, "SWF-files (*.swf)|*.SWF", "", true, movies, ""};
        // The current directory is elsewhere: a bare name is taken in the requested folder.
        CurrentDirectory here(scratch.Path());
        auto user = AnswerWindow(request.title, {"type:intro.swf", "Return"}, nullptr, true);
        EXPECT_EQ(platform->OpenFileDialog(request), movies + "/intro.swf");
        EXPECT_EQ(user.get().exitCode, 0);
        EXPECT_EQ(CurrentFolder(), scratch.Path()) << "the current folder is back";
    }
}

TEST_F(FltkChooserTest, OpenDialogReturnsATypedExistingPath) {
    for (const std::string& mode : ChooserModes()) {
        SCOPED_TRACE(mode);
        const ChooserMode chooser(mode);
        ScratchFolder scratch;
        const std::string movie = scratch.File("typed.swf");
        WriteWholeFile(movie, "FWS");
        FileDialogRequest request{"TARQ open typed " + mode, "SWF-files (*.swf)|*.SWF", "", true, "", ""};
        // The chooser starts in the current directory; its name field takes the file's name.
        CurrentDirectory here(scratch.Path());
        auto user = AnswerWindow(request.title, {"type:typed.swf", "Return"}, nullptr, true);
        EXPECT_EQ(platform->OpenFileDialog(request), movie);
        EXPECT_EQ(user.get().exitCode, 0);
    }
}

TEST_F(FltkChooserTest, OpenDialogEscapeCancels) {
    for (const std::string& mode : ChooserModes()) {
        SCOPED_TRACE(mode);
        const ChooserMode chooser(mode);
        FileDialogRequest request{"TARQ open escape " + mode, "SWF-files (*.swf)|*.SWF", "", true, "", ""};
        // Escape closes a chooser on its press: xdotool's release then finds no window, and
        // only the dialog's answer shows whether the key was taken.
        auto user = AnswerWindow(request.title, {"Escape"}, nullptr, true);
        EXPECT_EQ(platform->OpenFileDialog(request), std::nullopt);
        user.wait();
    }
}

// A save dialog proposing a path: what the user types, or Return alone, is taken in the
// folder the dialog shows, never against the current folder, with no overwrite question.
TEST_F(FltkChooserTest, SaveDialogTakesTheTypedNameWhereItShows) {
    struct Case {
        const char* mode;
        std::vector<std::string> keys;
        const char* saved;  // in the shown folder
    };
    const Case cases[] = {
        {"fltk", {"type:mine.fla", "Return"}, "mine.fla"},
        // The whole field replaced by a bare name.
        {"fltk", {"ctrl+a", "type:mine.fla", "Return"}, "mine.fla"},
        {"fltk", {"Return"}, "preset_.fla"},
        {"fltk", {"type:sub/deeper.fla", "Return"}, "sub/deeper.fla"},
        // The desktop's chooser shows the name without the extension the caller adds back.
        {"desktop", {"type:mine.fla", "Return"}, "mine.fla"},
        {"desktop", {"type:mine", "Return"}, "mine"},
        {"desktop", {"Return"}, "preset_"},
    };
    const std::vector<std::string> modes = ChooserModes();
    for (const Case& c : cases) {
        if (std::find(modes.begin(), modes.end(), c.mode) == modes.end()) continue;
        SCOPED_TRACE(std::string(c.mode) + " " + c.saved);
        const ChooserMode chooser(c.mode);
        ScratchFolder scratch;
        const std::string shown = scratch.File("shown"), elsewhere = scratch.File("elsewhere");
        for (const std::string& folder : {shown, shown + "/sub", elsewhere}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        WriteWholeFile(shown + "/preset_.fla", "an FLA already there");
        CurrentDirectory here(elsewhere);
        const FileDialogRequest request{std::string("TARQ save ") + c.mode, "FLA-files (*.fla)|*.FLA",
                                        shown + "/preset_.fla", false, "", shown + "/preset_"};
        auto user = AnswerWindow(request.title, c.keys, nullptr, true);
        EXPECT_EQ(platform->SaveFileDialog(request), shown + "/" + c.saved);
        EXPECT_EQ(user.get().exitCode, 0);
        EXPECT_EQ(CurrentFolder(), elsewhere) << "the current folder is back";
    }
}

// The caption colour comes from the desktop's X resources where they name one.
TEST_F(FltkTest, CaptionColourFromTheResourceDatabase) {
    struct Case {
        const char* resources;
        uint32_t colour;
    };
    const Case cases[] = {
        {"*selectBackground: #123456\n", 0x123456},
        {"Tarq*selectBackground: navy\n", 0x000080},
        {"tarq.selectBackground: rgb:ff/80/00\n*selectBackground: #000000\n", 0xFF8000},
        // Another program's colour, a colour that is no colour, none at all: the classic blue.
        {"xterm*selectBackground: #123456\n", 0x0054E3},
        {"*selectBackground: not-a-colour\n", 0x0054E3},
        {"*background: #FFFFFF\n", 0x0054E3},
        {"", 0x0054E3},
        {nullptr, 0x0054E3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources ? c.resources : "(none)");
        EXPECT_EQ(FltkPlatform::CaptionColourFromResources(c.resources), c.colour);
    }
}

}  // namespace
}  // namespace tarq
