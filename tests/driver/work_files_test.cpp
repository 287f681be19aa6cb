// A huge script on a work folder too small for its work files: the run ends before the walk, or
// at the write that meets the full folder, with the line that names the folder, the space and
// the cause, and leaves no work file. The full folders are real: a small tmpfs mounted in a
// user namespace of a child process, where the machine allows one.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

#include "driver_fixture.h"

namespace tarq::test {
namespace {

using Outcome = ConvertOutcome;

constexpr uint8_t kActionPlay = 0x06;
constexpr uint64_t kPlentyFree = uint64_t{1} << 40;

// One frame whose script is `plays` Play actions.
Bytes PlayScriptMovie(size_t plays) {
    Bytes actions(plays, kActionPlay);
    actions.push_back(0);
    return SwfBuilder().Add(DoActionTag(actions)).Add(ShowFrameTag()).Add(EndTag()).Build();
}

bool WriteSmall(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// Mounts a tmpfs of `bytes` on `folder` in a mount namespace of this (child) process, as root of
// a user namespace of its own where needed, as `unshare -rm` does.
bool MountSmallFolder(const std::string& folder, uint64_t bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!WriteSmall("/proc/self/setgroups", "deny") ||
            !WriteSmall("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteSmall("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string size = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

struct SmallFolderRun {
    bool mounted = false;
    int outcome = -1;
    std::string cause;
    std::string log;
    std::vector<std::string> left;  // entries of the work folder after the run
};

class WorkFilesTest : public DriverTest {
protected:
    // Converts `movie` in a child process whose work folder is a tmpfs of `folderBytes`, with the
    // free-space query answering `free` (the real query when empty).
    SmallFolderRun ConvertOnSmallFolder(const Bytes& movie, uint64_t folderBytes, std::optional<uint64_t> free) {
        const std::string source = Movie(movie);
        const std::string small = work.File("small");
        std::filesystem::create_directories(small);
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            std::string report = "0\n";
            if (MountSmallFolder(small, folderBytes)) {
                dlg.m_szWorkFolder = small;
                if (free) dlg.m_freeSpaceIn = [free](const std::string&) { return free; };
                const ConvertStatus status = dlg.ConvertSwfToFla(source, Fla());
                report = "1\n" + std::to_string(static_cast<int>(status.outcome)) + "\n" + status.cause + "\n" +
                         std::to_string(dlg.m_strLogText.size()) + "\n" + dlg.m_strLogText;
                for (const std::string& name : FolderEntries(small)) report += "\n" + name;
            }
            const bool sent = ::write(pipe[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(pipe[1]);
        std::string report;
        char block[4096];
        for (ssize_t n; (n = ::read(pipe[0], block, sizeof block)) > 0;) report.append(block, static_cast<size_t>(n));
        ::close(pipe[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        SmallFolderRun run;
        size_t at = 0;
        auto next = [&] {
            const size_t end = std::min(report.find('\n', at), report.size());
            std::string line = report.substr(at, end - at);
            at = end + 1;
            return line;
        };
        run.mounted = next() == "1";
        if (!run.mounted) return run;
        run.outcome = std::stoi(next());
        run.cause = next();
        const size_t logSize = std::stoul(next());
        run.log = report.substr(at, logSize);
        at += logSize + 1;
        while (at < report.size()) run.left.push_back(next());
        return run;
    }
};

TEST_F(WorkFilesTest, ScriptsThatWouldNotFitEndTheConversionBeforeTheWalk) {
    // 2 MB of actions: their records and lines take many times that.
    const Bytes movie = PlayScriptMovie(2u << 20);
    const std::string old = "an older document, not to be touched";
    struct Case {
        const char* name;
        uint64_t free;
        bool fits;
    };
    const Case cases[] = {{"twice the script", 4u << 20, false}, {"plenty", kPlentyFree, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(Fla(), old));
        dlg.m_strLogText.clear();
        dlg.m_freeSpaceIn = [&c](const std::string&) { return std::optional<uint64_t>(c.free); };
        const ConvertStatus status = Convert(movie);
        EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
        if (c.fits) {
            EXPECT_EQ(status.outcome, Outcome::Converted) << status.cause;
            continue;
        }
        EXPECT_EQ(status.outcome, Outcome::Failed);
        const std::string head = "the work folder " + work.Path() + " has " + std::to_string(c.free) +
                                 " bytes free, and the work files need ";
        EXPECT_EQ(status.cause.rfind(head, 0), 0u) << status.cause;
        EXPECT_NE(status.cause.find("(to convert its scripts: " + std::to_string((2u << 20) + 1) +
                                    " bytes of actions, the largest script " + std::to_string((2u << 20) + 1) +
                                    " bytes)"),
                  std::string::npos)
            << status.cause;
        const uint64_t needed = std::stoull(status.cause.substr(head.size()));
        EXPECT_GT(needed, 16u * (2u << 20)) << "the records alone take 16 bytes an action";
        EXPECT_EQ(dlg.m_strLogText.find("adding frame action..."), std::string::npos) << "the walk began";
        EXPECT_EQ(ReadWholeFile(Fla()), old);
    }
}

// Every early exit, wherever it comes, takes its work files with it.
TEST_F(WorkFilesTest, AFailedRunLeavesNoWorkFile) {
    const Bytes actions = {kActionPlay, 0};
    struct Case {
        const char* name;
        Bytes movie;
    };
    const Tag pastEnd{9, {1, 2, 3}, false, 200};
    const Case cases[] = {
        {"a tag runs past the end after a frame script",
         SwfBuilder().Add(DoActionTag(actions)).Add(ShowFrameTag()).Add(pastEnd).Add(EndTag()).Build()},
        {"a tag runs past the end after a sprite with a script",
         SwfBuilder()
             .Add(DefineSpriteTag(5, 1, {DoActionTag(actions), ShowFrameTag(), EndTag()}))
             .Add(pastEnd)
             .Add(EndTag())
             .Build()},
        {"compressed, a tag runs past the end after a frame script",
         SwfBuilder().Add(DoActionTag(actions)).Add(ShowFrameTag()).Add(pastEnd).Add(EndTag()).Compressed().Build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertStatus status = Convert(c.movie);
        EXPECT_EQ(status.outcome, Outcome::Failed) << status.cause;
        EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
    }
}

// A script whose layer file refuses its bytes, as a full folder would, names the file, the folder
// and the space free there.
TEST_F(WorkFilesTest, AFailedScriptWriteNamesTheWorkFolderAndItsSpace) {
    const Bytes movie = SwfBuilder()
                            .Add(SetBackgroundColorTag(1, 2, 3))
                            .Add(DoActionTag({kActionPlay, 0}))
                            .Add(ShowFrameTag())
                            .Add(EndTag())
                            .Build();
    dlg.m_freeSpaceIn = [](const std::string&) { return std::optional<uint64_t>(12345); };
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::BackgroundColor)] = [](CConverterDlg& d, TagContext&) {
        std::fclose(d.m_fpMainActionLayer);
        d.m_fpMainActionLayer = std::fopen(d.WorkPath(kMainActionLayer).c_str(), "rb");
        return d.m_fpMainActionLayer ? TagStatus{} : TagStatus::Fail("test: cannot reopen the layer");
    };
    const ConvertStatus status = Convert(movie);
    EXPECT_EQ(status.outcome, Outcome::Failed);
    const size_t doActionAt = SwfBuilder().Add(SetBackgroundColorTag(1, 2, 3)).Build().size();
    EXPECT_EQ(status.cause, "DoAction at byte " + std::to_string(doActionAt) + ": " + kCauseWriteError +
                                " (a frame script to m.g13 in the work folder " + work.Path() + ", which has 12345 bytes free)");
    EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
}

TEST_F(WorkFilesTest, AFullWorkFolderEndsTheRunWithItsCause) {
    // Past 2,097,152 actions the records go to their scratch file; below, they stay in memory and
    // only the lines spill.
    struct Case {
        const char* name;
        size_t plays;
        uint64_t folderBytes;
        std::optional<uint64_t> free;  // what the free-space query answers; empty: the truth
        std::string cause;
        bool walked;
    };
    const Case cases[] = {
        {"the estimate, on the real free space", (2u << 20) + 65536, 64u << 20, std::nullopt,
         "bytes of actions, the largest script", false},
        {"the records' scratch file cannot be sized", (2u << 20) + 65536, 16u << 20, kPlentyFree,
         "(the decompiler's scratch file records.tmp could not be sized: No space left on device)", true},
        {"the lines cannot be spilled", 2000000, 8u << 20, kPlentyFree,
         "(the script's lines file lines.tmp could not be written: No space left on device)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallFolderRun run = ConvertOnSmallFolder(PlayScriptMovie(c.plays), c.folderBytes, c.free);
        if (!run.mounted) GTEST_SKIP() << "no tmpfs can be mounted in a user namespace here";
        EXPECT_EQ(run.outcome, static_cast<int>(Outcome::Failed)) << run.cause;
        EXPECT_EQ(run.cause.rfind("the work folder " + work.File("small") + " has ", 0), 0u) << run.cause;
        EXPECT_NE(run.cause.find(" bytes free, and the work files need "), std::string::npos) << run.cause;
        EXPECT_NE(run.cause.find(c.cause), std::string::npos) << run.cause;
        EXPECT_EQ(run.log.find("adding frame action...") != std::string::npos, c.walked) << run.log;
        EXPECT_EQ(run.left, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tarq::test
