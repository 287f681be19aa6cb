// The program's file dialogs through FLTK's real chooser under a window manager: what the
// chooser lists and where it starts are read from its own widgets, in this process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>

#include "app/ConverterDlg.h"
#include "platform/fltk/fltk_platform.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

// One chooser as it showed itself.
struct ChooserSeen {
    std::string title;
    std::string nameField;            // the folder it starts in, and the proposed name if any
    std::vector<std::string> files;   // the files it lists, sorted (folders end with '/')
    std::vector<std::string> filters;
};

// Answers each chooser the program shows, in turn: a path to take, or nullopt to cancel.
struct ChooserScript {
    std::deque<std::optional<std::string>> answers;
    std::vector<ChooserSeen> seen;
    std::chrono::steady_clock::time_point waitingSince = std::chrono::steady_clock::now();
};

void CollectWidgets(Fl_Widget* widget, std::vector<Fl_Widget*>& out) {
    out.push_back(widget);
    if (Fl_Group* group = widget->as_group())
        for (int i = 0; i < group->children(); ++i) CollectWidgets(group->child(i), out);
}

template <typename Widget>
Widget* FindWidget(const std::vector<Fl_Widget*>& widgets, const char* label = nullptr) {
    for (Fl_Widget* widget : widgets)
        if (auto* found = dynamic_cast<Widget*>(widget);
            found && (!label || (found->label() && std::string(found->label()) == label)))
            return found;
    return nullptr;
}

// Runs inside the chooser's modal loop: reads the shown chooser, then answers it.
void AnswerChooser(void* data) {
    auto* script = static_cast<ChooserScript*>(data);
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (!window->shown() || !window->visible()) continue;
        std::vector<Fl_Widget*> widgets;
        CollectWidgets(window, widgets);
        auto* browser = FindWidget<Fl_File_Browser>(widgets);
        auto* nameField = FindWidget<Fl_File_Input>(widgets);
        auto* ok = FindWidget<Fl_Return_Button>(widgets, "OK");
        auto* cancel = FindWidget<Fl_Button>(widgets, "Cancel");
        if (!browser || !nameField || !ok || !cancel) continue;
        ChooserSeen seen;
        seen.title = window->label() ? window->label() : "";
        seen.nameField = nameField->value() ? nameField->value() : "";
        for (int line = 1; line <= browser->size(); ++line) {
            const std::string name = browser->text(line) ? browser->text(line) : "";
            if (name != "../") seen.files.push_back(name);
        }
        std::sort(seen.files.begin(), seen.files.end());
        if (auto* show = FindWidget<Fl_Choice>(widgets))
            for (int item = 0; item < show->size(); ++item)
                if (show->text(item)) seen.filters.push_back(show->text(item));
        script->seen.push_back(seen);
        std::optional<std::string> answer;
        if (!script->answers.empty()) {
            answer = script->answers.front();
            script->answers.pop_front();
        } else {
            ADD_FAILURE() << "a chooser the test did not expect: " << seen.title;
        }
        if (answer) {
            nameField->value(answer->c_str());
            ok->do_callback();
        } else {
            cancel->do_callback();
        }
        script->waitingSince = std::chrono::steady_clock::now();
        break;
    }
    // A chooser that never shows itself fails the test instead of hanging it.
    if (std::chrono::steady_clock::now() - script->waitingSince > std::chrono::seconds(30)) {
        ADD_FAILURE() << "no chooser came";
        if (Fl_Window* window = Fl::first_window()) window->hide();
        script->waitingSince = std::chrono::steady_clock::now();
    }
    Fl::repeat_timeout(0.02, AnswerChooser, data);
}

// Makes the work folder current, as the program does while it runs.
class CurrentFolderForTest {
public:
    explicit CurrentFolderForTest(const std::string& path) {
        char old[4096];
        if (::getcwd(old, sizeof old)) old_ = old;
        EXPECT_EQ(::chdir(path.c_str()), 0);
    }
    ~CurrentFolderForTest() {
        if (!old_.empty()) (void)::chdir(old_.c_str());
    }
    CurrentFolderForTest(const CurrentFolderForTest&) = delete;
    CurrentFolderForTest& operator=(const CurrentFolderForTest&) = delete;

private:
    std::string old_;
};

using Names = std::vector<std::string>;

TEST(FileChoosersOnTheDesktop, ListTheFilesOfTheirFilterAndStartWhereTheUserIs) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    if (test::RunProcess({"sh", "-c", "command -v openbox && command -v xprop"}).exitCode != 0)
        GTEST_SKIP() << "needs openbox and xprop (scripts/setup.sh installs them)";
    WindowManagerOnDisplay windowManager;
    ASSERT_TRUE(windowManager.ManagesWindows()) << "no window manager on the display";
    // FLTK's own chooser, whose widgets this test reads.
    const ChooserMode fltk("fltk");

    ScratchFolder scratch;
    const std::string start = scratch.File("start");
    const std::string movies = scratch.File("movies");
    const std::string work = scratch.File("work");
    for (const std::string& folder : {start, movies, work, movies + "/sub"})
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const char* name : {"a.swf", "B.SWF", "c.Swf", "x.txt", "d.fla", "E.FLA"})
        WriteWholeFile(movies + "/" + name, "FWS");
    WriteWholeFile(start + "/s.swf", "FWS");
    // A dialog that started in the work folder would list this one.
    WriteWholeFile(work + "/work.swf", "FWS");
    CurrentFolderForTest current(work);

    std::unique_ptr<Platform> platform = FltkPlatform::CreateIfDisplay();
    ASSERT_NE(platform, nullptr);
    CConverterDlg dlg(*platform);
    dlg.m_szWorkFolder = work;
    dlg.m_strStartDirectory = start;
    dlg.m_registry = RegistryStore(work + "/registry");

    const Names threeMovies{"B.SWF", "a.swf", "c.Swf", "sub/"};
    ChooserScript script;
    Fl::add_timeout(0.02, AnswerChooser, &script);

    // Nothing chosen yet: a tool starts where the program was started.
    script.answers = {std::nullopt};
    EXPECT_TRUE(dlg.DispatchCommand(ID_PROTECT_SWF));
    // Open SWF starts there as well; the movie taken there moves the next dialogs.
    script.answers.push_back(movies + "/c.Swf");
    EXPECT_TRUE(dlg.DispatchCommand(ID_OPEN_SWF));
    EXPECT_EQ(dlg.m_stcSourcePath.GetWindowText(), movies + "/c.Swf");
    script.answers.push_back(std::nullopt);
    EXPECT_TRUE(dlg.DispatchCommand(ID_OPEN_SWF));
    script.answers.push_back(std::nullopt);
    EXPECT_TRUE(dlg.DispatchCommand(ID_SAVE_FLA));
    script.answers = {movies + "/a.swf", std::nullopt};
    EXPECT_TRUE(dlg.DispatchCommand(ID_COMPRESS_SWF));
    script.answers.push_back(std::nullopt);
    EXPECT_TRUE(dlg.DispatchCommand(ID_PROTECT_SWF));
    Fl::remove_timeout(AnswerChooser, &script);
    EXPECT_TRUE(script.answers.empty());

    struct Expected {
        const char* title;
        std::string nameField;
        Names files;
    };
    const Expected expected[] = {
        {"Select SWF To Protect", start + "/", {"s.swf"}},
        {"Open", start + "/", {"s.swf"}},
        {"Open", movies + "/", threeMovies},
        {"Save As", movies + "/c_.fla", {"E.FLA", "d.fla", "sub/"}},
        {"Select SWF To Compress", movies + "/", threeMovies},
        {"Save \"a.swf\" Compressed As", movies + "/a_compressed.swf", threeMovies},
        {"Select SWF To Protect", movies + "/", threeMovies},
    };
    ASSERT_EQ(script.seen.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + expected[i].title);
        EXPECT_EQ(script.seen[i].title, expected[i].title);
        EXPECT_EQ(script.seen[i].nameField, expected[i].nameField);
        EXPECT_EQ(script.seen[i].files, expected[i].files);
    }
    // The filter's own description, the pattern FLTK matches with, and all files still offered.
    EXPECT_EQ(script.seen[0].filters, (Names{"SWF-files (*.SWF)", "All Files (*)", "Custom Filter"}));
    EXPECT_EQ(script.seen[3].filters, (Names{"FLA-files (*.FLA)", "All Files (*)", "Custom Filter"}));
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log")) << "no task ran";
}

}  // namespace
}  // namespace tarq
