/*
 * Tests the work folder. LocateWorkFolder picks a path from environment values passed in, and
 * PrepareWorkFolder creates or checks a folder so that it is private to the current user.
 * OpenWorkFolder does both, starting from the real TARQ_HOME. Each returns a WorkFolderStatus
 * whose ok flag decides whether path or error holds the result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/work_folder.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

TEST(WorkFolder, LocatedFromTheEnvironment) {
    struct Case {
        const char* what;
        WorkFolderEnvironment env;
        const char* path;  // nullptr: no folder
    };
    // The fields are TARQ_HOME, XDG_STATE_HOME, HOME and the current folder, in that order, and {}
    // leaves one unset. TARQ_HOME wins over the others, a relative TARQ_HOME is joined to the
    // current folder, a relative XDG_STATE_HOME is skipped and trailing slashes are dropped.
    const Case cases[] = {
        {"TARQ_HOME wins", {"/srv/tarq", "/state", "/home/u", "/cwd"}, "/srv/tarq"},
        {"TARQ_HOME trailing slashes", {"/srv/tarq//", {}, "/home/u", "/cwd"}, "/srv/tarq"},
        {"relative TARQ_HOME from the current folder", {"work", {}, "/home/u", "/cwd"}, "/cwd/work"},
        {"XDG_STATE_HOME", {{}, "/state", "/home/u", "/cwd"}, "/state/veldmarsh-tarq"},
        {"empty TARQ_HOME is unset", {"", "/state", "/home/u", "/cwd"}, "/state/veldmarsh-tarq"},
        {"relative XDG_STATE_HOME is ignored", {{}, "state", "/home/u", "/cwd"},
         "/home/u/.local/state/veldmarsh-tarq"},
        {"HOME", {{}, {}, "/home/u", "/cwd"}, "/home/u/.local/state/veldmarsh-tarq"},
        {"HOME with a trailing slash", {{}, {}, "/home/u/", "/cwd"}, "/home/u/.local/state/veldmarsh-tarq"},
        {"nothing set", {{}, {}, {}, "/cwd"}, nullptr},
        {"relative TARQ_HOME without a current folder", {"work", {}, "/home/u", ""}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WorkFolderStatus status = LocateWorkFolder(c.env);
        // ok must match whether a path is expected, and a failure must carry a message; in the
        // last case a relative TARQ_HOME with no current folder fails even though HOME is set.
        EXPECT_EQ(status.ok, c.path != nullptr);
        if (c.path) {
            EXPECT_EQ(status.path, c.path);
        } else {
            EXPECT_FALSE(status.error.empty());
        }
    }
}

// Keeps the setuid, setgid and sticky bits as well as the permissions, so a comparison with 0700
// also rules those out.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(WorkFolder, CreatedPrivateWithItsParents) {
    ScratchFolder scratch;
    const std::string path = scratch.File("state/veldmarsh-tarq");
    // Even a umask that takes the owner's bits must not leave an unusable folder.
    for (mode_t mask : {mode_t{022}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        // The umask is restored straight after the call, before any ASSERT can return early and
        // leave it changed.
        const mode_t old = ::umask(mask);
        const WorkFolderStatus status = PrepareWorkFolder(path);
        ::umask(old);
        ASSERT_TRUE(status.ok) << status.error;
        EXPECT_EQ(status.path, path);
        // The mode is exactly 0700 under both masks, so it does not depend on the umask; the
        // folder is removed so that the next pass creates it again.
        EXPECT_EQ(ModeOf(path), 0700u);
        ASSERT_EQ(::rmdir(path.c_str()), 0);
    }
    // The parent was made during the first pass under umask 022, yet it has no group or other
    // bits.
    EXPECT_EQ(ModeOf(scratch.File("state")) & 077, 0u);
}

TEST(WorkFolder, AnExistingPrivateFolderIsKept) {
    ScratchFolder scratch;
    const std::string path = scratch.File("home");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // Preparing an existing private folder must keep what is already in it.
    ASSERT_TRUE(WriteWholeFile(path + "/kept", "x"));
    const WorkFolderStatus status = PrepareWorkFolder(path);
    EXPECT_TRUE(status.ok) << status.error;
    EXPECT_TRUE(PathExists(path + "/kept"));
}

TEST(WorkFolder, UnsafeFoldersAreRefused) {
    ScratchFolder scratch;
    struct Case {
        const char* what;
        mode_t mode;  // 0: a regular file instead
        const char* message;
    };
    // A folder writable by group or others is refused whatever its sticky bit; a regular file is
    // refused as not a folder.
    const Case cases[] = {
        {"group-writable", 0770, "other users"},
        {"writable by others", 0703, "other users"},
        {"sticky and world-writable", 01777, "other users"},
        {"not a folder", 0, "not a folder"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.File("case" + std::to_string(n++));
        if (c.mode == 0) {
            ASSERT_TRUE(WriteWholeFile(path, ""));
        } else {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        const WorkFolderStatus status = PrepareWorkFolder(path);
        EXPECT_FALSE(status.ok);
        EXPECT_NE(status.error.find(c.message), std::string::npos) << status.error;
        EXPECT_NE(status.error.find(path), std::string::npos) << "the message names the folder";
        if (c.mode != 0) {
            EXPECT_EQ(ModeOf(path), c.mode) << "a refused folder is left as it was";
        }
    }
}

TEST(WorkFolder, AFolderOfAnotherUserIsRefused) {
    std::string path = "/";  // root's, for anyone else
    ScratchFolder scratch;
    // Run as root, / would belong to the caller, so a fresh folder is handed to an owner id other
    // than 0 instead.
    if (::geteuid() == 0) {
        path = scratch.File("foreign");
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const WorkFolderStatus status = PrepareWorkFolder(path);
    EXPECT_FALSE(status.ok);
    EXPECT_NE(status.error.find("another user"), std::string::npos) << status.error;
}

TEST(WorkFolder, OpenedFromTarqHome) {
    ScratchFolder scratch;
    const std::string path = scratch.File("tarq-home");
    const char* old = std::getenv("TARQ_HOME");
    const std::string saved = old ? old : "";
    ::setenv("TARQ_HOME", path.c_str(), 1);
    // TARQ_HOME is restored, or removed if it was unset, before the asserts, so a failure cannot
    // carry it into later tests; the old value was copied first because setenv may change what
    // getenv returned.
    const WorkFolderStatus status = OpenWorkFolder();
    if (old)
        ::setenv("TARQ_HOME", saved.c_str(), 1);
    else
        ::unsetenv("TARQ_HOME");
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(status.path, path);
    // The folder did not exist before, so OpenWorkFolder created it with private permissions.
    EXPECT_EQ(ModeOf(path), 0700u);
}

}  // namespace
}  // namespace tarq
