// Where the compress and protect dialogs start: where the user is, never the work folder.
#include <sys/stat.h>

#include "tool_fixture.h"

namespace tarq {
namespace {

using ToolStartFolderTest = ToolTest;

// The folder the last open dialog asked to start in.
std::string LastOpenFolder(const ExpectingPlatform& platform) {
    const std::vector<RecordedDialog>& dialogs = platform.Dialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (!it->save) return it->request.folder;
    ADD_FAILURE() << "no open dialog";
    return {};
}

TEST_F(ToolStartFolderTest, ToolsStartInTheFolderOfTheMovieChosenLastElseWhereTheProgramStarted) {
    const std::string other = scratch.File("other");
    const std::string third = scratch.File("third");
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(third.c_str(), 0700), 0);
    WriteWholeFile(other + "/b.swf", "FWS");
    WriteWholeFile(third + "/c.swf", "FWS");

    // Nothing chosen yet: both tools start where the program was started.
    for (const int command : {ID_COMPRESS_SWF, ID_PROTECT_SWF}) {
        platform.ExpectOpenDialog(std::nullopt);
        EXPECT_TRUE(dlg->DispatchCommand(command));
        EXPECT_EQ(LastOpenFolder(platform), files) << command;
    }

    // A source chosen through Open SWF: the tools start in its folder.
    platform.ExpectOpenDialog(other + "/b.swf");
    EXPECT_TRUE(dlg->DispatchCommand(ID_OPEN_SWF));
    for (const int command : {ID_COMPRESS_SWF, ID_PROTECT_SWF}) {
        platform.ExpectOpenDialog(std::nullopt);
        EXPECT_TRUE(dlg->DispatchCommand(command));
        EXPECT_EQ(LastOpenFolder(platform), other) << command;
    }

    // A movie taken in a tool's open dialog is chosen too, even when its save dialog is
    // cancelled: the other tool and Open SWF start in its folder next.
    platform.ExpectOpenDialog(third + "/c.swf");
    platform.ExpectSaveDialog(std::nullopt);
    EXPECT_TRUE(dlg->DispatchCommand(ID_PROTECT_SWF));
    const std::vector<RecordedDialog>& dialogs = platform.Dialogs();
    ASSERT_TRUE(dialogs.back().save);
    EXPECT_EQ(dialogs.back().request.defaultName, third + "/c_protected.swf");
    platform.ExpectOpenDialog(std::nullopt);
    EXPECT_TRUE(dlg->DispatchCommand(ID_COMPRESS_SWF));
    EXPECT_EQ(LastOpenFolder(platform), third);
    platform.ExpectOpenDialog(std::nullopt);
    EXPECT_TRUE(dlg->DispatchCommand(ID_OPEN_SWF));
    EXPECT_EQ(LastOpenFolder(platform), third);
    // The tool's movie is no source: the convert command still takes the movie Open SWF chose.
    EXPECT_EQ(dlg->m_stcSourcePath.GetWindowText(), other + "/b.swf");

    // A relative answer is a movie in the start directory.
    WriteWholeFile(File("here.swf"), "FWS");
    platform.ExpectOpenDialog("here.swf");
    platform.ExpectSaveDialog(std::nullopt);
    EXPECT_TRUE(dlg->DispatchCommand(ID_COMPRESS_SWF));
    platform.ExpectOpenDialog(std::nullopt);
    EXPECT_TRUE(dlg->DispatchCommand(ID_PROTECT_SWF));
    EXPECT_EQ(LastOpenFolder(platform), files);
    platform.VerifyAllUsed();
    EXPECT_FALSE(PathExists(work + "/VELDMARSH TARQ.log")) << "no task ran";
}

}  // namespace
}  // namespace tarq
