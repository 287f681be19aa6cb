// FLTK's boxes and choosers under a virtual display, driven by xdotool as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <sys/stat.h>

#include <algorithm>

#include "platform/fltk/fltk_platform.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace tarq {
namespace {

// Finds the window by its exact title (waiting for it), then sends the keys to it directly,
// so that tests running side by side on one display do not take each other's focus.
// With `ready`, the keys wait until the program has read what it needs of the window.
std::future<test::ProcessResult> AnswerWindow(const std::string& title, std::vector<std::string> keys,
                                              const std::atomic<bool>* ready = nullptr) {
    return std::async(std::launch::async, [title, keys, ready] {
        test::ProcessResult found =
            test::RunProcess({"timeout", "30", "xdotool", "search", "--sync", "--limit", "1", "--name", "^" + title + "$"});
        if (found.exitCode != 0) return found;
        if (ready) (void)test::WaitUntil([ready] { return ready->load(); }, std::chrono::seconds(60),
                                         std::chrono::milliseconds(10));
        const std::string window = found.out.substr(0, found.out.find('\n'));
        test::ProcessResult last = found;
        for (const std::string& key : keys) {
            if (key == "clear") {
                last = test::RunProcess({"xdotool", "key", "--window", window, "--delay", "5", "--repeat", "300",
                                         "BackSpace"});
            } else if (key.rfind("type:", 0) == 0) {
                last = test::RunProcess({"xdotool", "type", "--window", window, "--delay", "20", key.substr(5)});
            } else {
                last = test::RunProcess({"xdotool", "key", "--window", window, "--delay", "50", key});
            }
            if (last.exitCode != 0) break;
        }
        return last;
    });
}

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

TEST_F(FltkTest, OpenDialogStartsInTheRequestedFolder) {
    ScratchFolder scratch;
    const std::string movies = scratch.File("movies");
    ASSERT_EQ(::mkdir(movies.c_str(), 0700), 0);
    WriteWholeFile(movies + "/intro.swf", "FWS");
    const FileDialogRequest request{"TARQ open folder", "SWF-files (*.swf)|*.SWF", "", true, movies};
    // The current directory is elsewhere: a bare name is taken in the requested folder.
    CurrentDirectory here(scratch.Path());
    auto user = AnswerWindow(request.title, {"End", "type:intro.swf", "Return"});
    EXPECT_EQ(platform->OpenFileDialog(request), movies + "/intro.swf");
    EXPECT_EQ(user.get().exitCode, 0);
}

TEST_F(FltkTest, OpenDialogReturnsATypedExistingPath) {
    ScratchFolder scratch;
    const std::string movie = scratch.File("typed.swf");
    WriteWholeFile(movie, "FWS");
    FileDialogRequest request{"TARQ open typed", "SWF-files (*.swf)|*.SWF", "", true, ""};
    // The chooser starts in the current directory; its name field takes the file's name.
    CurrentDirectory here(scratch.Path());
    auto user = AnswerWindow(request.title, {"End", "type:typed.swf", "Return"});
    EXPECT_EQ(platform->OpenFileDialog(request), movie);
    EXPECT_EQ(user.get().exitCode, 0);
}

TEST_F(FltkTest, OpenDialogEscapeCancels) {
    FileDialogRequest request{"TARQ open escape", "SWF-files (*.swf)|*.SWF", "", true, ""};
    auto user = AnswerWindow(request.title, {"Escape"});
    EXPECT_EQ(platform->OpenFileDialog(request), std::nullopt);
    EXPECT_EQ(user.get().exitCode, 0);
}

TEST_F(FltkTest, OpenDialogRefusesAMissingFile) {
    ScratchFolder scratch;
    FileDialogRequest request{"TARQ open missing", "SWF-files (*.swf)|*.SWF", "", true, ""};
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

TEST_F(FltkTest, SaveDialogEnterTakesThePresetNameWithoutAQuestion) {
    ScratchFolder scratch;
    const std::string target = scratch.File("preset_.fla");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "new file" : "existing file");
        FileDialogRequest request{"TARQ save preset", "FLA-files (*.fla)|*.FLA", target, false, ""};
        auto user = AnswerWindow(request.title, {"Return"});
        EXPECT_EQ(platform->SaveFileDialog(request), target);
        EXPECT_EQ(user.get().exitCode, 0);
        WriteWholeFile(target, "an FLA already there");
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
