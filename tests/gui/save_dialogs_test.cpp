// Every save dialog of the program with a proposed name (Save FLA..., Compress SWF..., Protect
// SWF...), through the real choosers the desktop can show: a name typed over the proposal is
// saved in the folder the dialog shows, as typed, with the extension added only when it has none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/fltk/fltk_platform.h"
#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

// Answers the dialogs that come, in turn: each by its title, with keys once it has the focus.
std::future<bool> AnswerDialogs(std::vector<std::pair<std::string, std::vector<std::string>>> dialogs) {
    return std::async(std::launch::async, [dialogs] {
        for (const auto& [title, keys] : dialogs) {
            if (AnswerWindow(title, keys, nullptr, true).get().exitCode == 2) return false;
        }
        return true;
    });
}

std::string FirstBytes(const std::string& path, size_t count) { return ReadWholeFile(path).substr(0, count); }

class SaveDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
        if (test::RunProcess({"sh", "-c", "command -v openbox && command -v xprop"}).exitCode != 0)
            GTEST_SKIP() << "needs openbox and xprop (scripts/setup.sh installs them)";
        static WindowManagerOnDisplay windowManager;
        static const bool managing = windowManager.ManagesWindows();
        ASSERT_TRUE(managing) << "no window manager on the display";
        platform = FltkPlatform::CreateIfDisplay();
        ASSERT_NE(platform, nullptr);
        for (const std::string& folder : {movies, work})
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        WriteWholeFile(movies + "/intro.swf", ReadWholeFile(TARQ_SOURCE_DIR "/samples/hello.swf"));
        dlg = std::make_unique<CConverterDlg>(*platform);
        dlg->m_szWorkFolder = work;
        dlg->m_strStartDirectory = scratch.Path();
        dlg->m_registry = RegistryStore(work + "/registry");
        // The work folder is current while the program runs; a typed name must not land there.
        char here[4096];
        if (::getcwd(here, sizeof here)) before = here;
        ASSERT_EQ(::chdir(work.c_str()), 0);
    }
    void TearDown() override {
        if (!before.empty()) {
            EXPECT_EQ(::chdir(before.c_str()), 0);
        }
    }

    ScratchFolder scratch;
    const std::string movies = scratch.File("movies");
    const std::string work = scratch.File("work");
    std::string before;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<CConverterDlg> dlg;
};

TEST_F(SaveDialogsTest, ANameTypedIntoEachSaveDialogIsSavedWhereTheDialogShows) {
    for (const std::string& mode : ChooserModes()) {
        SCOPED_TRACE(mode);
        const ChooserMode chooser(mode);
        const std::string fla = "fla-" + mode, compressed = "small-" + mode, protectedName = "safe-" + mode;

        dlg->SelectSource(movies + "/intro.swf");
        auto user = AnswerDialogs({{"Save As", {"type:" + fla + ".fla", "Return"}}});
        EXPECT_TRUE(dlg->DispatchCommand(ID_SAVE_FLA));
        EXPECT_TRUE(user.get());
        EXPECT_EQ(test::CompoundFileProblems(movies + "/" + fla + ".fla"), "");
        EXPECT_FALSE(PathExists(movies + "/" + fla + ".fla.fla"));

        // A name typed without its extension gets it once.
        user = AnswerDialogs({{"Select SWF To Compress", {"type:intro.swf", "Return"}},
                              {"Save \"intro.swf\" Compressed As", {"type:" + compressed, "Return"}}});
        EXPECT_TRUE(dlg->DispatchCommand(ID_COMPRESS_SWF));
        EXPECT_TRUE(user.get());
        EXPECT_EQ(FirstBytes(movies + "/" + compressed + ".swf", 3), "CWS");

        user = AnswerDialogs({{"Select SWF To Protect", {"type:intro.swf", "Return"}},
                              {"Save \"intro.swf\" Protected As", {"type:" + protectedName + ".swf", "Return"}}});
        EXPECT_TRUE(dlg->DispatchCommand(ID_PROTECT_SWF));
        EXPECT_TRUE(user.get());
        EXPECT_EQ(FirstBytes(movies + "/" + protectedName + ".swf", 3), "FWS");
        EXPECT_FALSE(PathExists(movies + "/" + protectedName + ".swf.swf"));
        EXPECT_TRUE(dlg->m_vFailedTaskLines.empty()) << dlg->m_vFailedTaskLines.front();
    }
    // Nothing landed in the work folder, which was current all along.
    for (const char* name : {"fla-fltk.fla", "fla-desktop.fla", "small-fltk.swf", "safe-desktop.swf"})
        EXPECT_FALSE(PathExists(work + "/" + name)) << name;
    char here[4096];
    EXPECT_EQ(std::string(::getcwd(here, sizeof here) ? here : ""), work);
}

}  // namespace
}  // namespace tarq
