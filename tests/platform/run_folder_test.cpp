#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/run_folder.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

std::string CurrentFolder() {
    char path[4096] = {};
    return ::getcwd(path, sizeof path) ? std::string(path) : std::string();
}

// Whether another open of the file can take its lock now (flock conflicts between two opens of
// one file, even within one process).
bool LockIsFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(RunFolder, IsMadeLockedAndCurrentThenGoesWithItsFiles) {
    ScratchFolder scratch;
    const std::string before = CurrentFolder();
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    RunFolder run;
    ASSERT_TRUE(run.Open(scratch.Path())) << run.Error();
    const std::string path = run.Path();
    EXPECT_EQ(path.rfind(scratch.Path() + "/" + kRunFolderPrefix, 0), 0u) << path;
    EXPECT_EQ(CurrentFolder(), path);
    EXPECT_TRUE(run.IsLocked());
    EXPECT_FALSE(LockIsFree(path + "/" + kRunLockName));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second run of the same work folder gets a folder of its own.
    RunFolder other;
    ASSERT_TRUE(other.Open(scratch.Path())) << other.Error();
    EXPECT_NE(other.Path(), path);
    other.Close();

    ASSERT_TRUE(WriteWholeFile(path + "/___.___", "a work copy"));
    ASSERT_EQ(::mkdir((path + "/nested").c_str(), 0700), 0);
    ASSERT_TRUE(WriteWholeFile(path + "/nested/m.g12", "a page"));
    // A link in the run folder is removed, never followed.
    ASSERT_TRUE(WriteWholeFile(scratch.File("outside"), "the user's"));
    ASSERT_EQ(::symlink(scratch.File("outside").c_str(), (path + "/link").c_str()), 0);
    run.Close();
    EXPECT_FALSE(run.IsOpen());
    EXPECT_EQ(CurrentFolder(), scratch.Path()) << "the folder current when it was opened";
    EXPECT_EQ(FolderNamesIn(scratch.Path()), std::vector<std::string>{"outside"});
    EXPECT_EQ(ReadWholeFile(scratch.File("outside")), "the user's");
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST(RunFolder, AWorkFolderThatTakesNoFolderIsSaid) {
    ScratchFolder scratch;
    ASSERT_TRUE(WriteWholeFile(scratch.File("file"), "x"));
    struct Case {
        const char* what;
        std::string folder;
        std::string error;
    };
    const Case cases[] = {
        {"missing", scratch.File("missing"),
         "no run folder can be made in the work folder " + scratch.File("missing") + ": No such file or directory"},
        {"a file", scratch.File("file"),
         "no run folder can be made in the work folder " + scratch.File("file") + ": Not a directory"},
        {"none set", "", "no work folder is set"},
    };
    for (const Case& c : cases) {
        RunFolder run;
        EXPECT_FALSE(run.Open(c.folder)) << c.what;
        EXPECT_FALSE(run.IsOpen()) << c.what;
        EXPECT_EQ(run.Error(), c.error) << c.what;
    }
}

// A start removes what ended runs left and nothing of a run that still holds its lock, whatever
// process holds it; nor anything that is no run folder.
TEST(RunFolder, TheSweepRemovesOnlyFoldersWhoseLockItCanTake) {
    ScratchFolder scratch;
    const std::string work = scratch.Path();
    RunFolder running;
    ASSERT_TRUE(running.Open(work)) << running.Error();
    ASSERT_TRUE(WriteWholeFile(running.Path() + "/___.___", "in use"));

    auto make = [&](const std::string& name, bool withLock, bool withFile) {
        ASSERT_EQ(::mkdir(scratch.File(name).c_str(), 0700), 0);
        if (withLock) {
            ASSERT_TRUE(WriteWholeFile(scratch.File(name) + "/" + kRunLockName, ""));
        }
        if (withFile) {
            ASSERT_TRUE(WriteWholeFile(scratch.File(name) + "/tmp.swf", "left behind"));
        }
    };
    make("run-killed1", true, true);    // its run died holding the lock: the lock is free
    make("run-beingmade", false, false);  // made a moment ago, no lock yet: empty
    make("run-nolock", false, true);    // not empty without a lock: not ours to judge
    make("other", true, true);          // no run folder
    ASSERT_TRUE(WriteWholeFile(scratch.File("run-file"), "a file"));
    ASSERT_EQ(::symlink(scratch.File("other").c_str(), scratch.File("run-link").c_str()), 0);
    // Another open holds the lock of this one, as a run of another process would.
    make("run-held", true, true);
    const int holder = ::open((scratch.File("run-held") + "/" + kRunLockName).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(SweepRunFolders(work), 2);
    const std::string runningName = running.Path().substr(work.size() + 1);
    std::vector<std::string> expected = {"other", "run-file", "run-held", "run-link", "run-nolock", runningName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNamesIn(work), expected);
    EXPECT_EQ(ReadWholeFile(running.Path() + "/___.___"), "in use");
    EXPECT_EQ(ReadWholeFile(scratch.File("run-held") + "/tmp.swf"), "left behind");
    EXPECT_EQ(ReadWholeFile(scratch.File("other") + "/tmp.swf"), "left behind");

    ::close(holder);
    running.Close();
    EXPECT_EQ(SweepRunFolders(work), 1);
    EXPECT_EQ(FolderNamesIn(work), (std::vector<std::string>{"other", "run-file", "run-link", "run-nolock"}));
}

}  // namespace
}  // namespace tarq
