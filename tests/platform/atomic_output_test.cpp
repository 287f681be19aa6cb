// The one way outputs are written: the older file stays whole until the commit, and nothing is
// left beside the target, whether the file system has unnamed files or not.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/atomic_output.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

// Every name in a folder but "." and "..", sorted: what `ls -A` shows.
std::vector<std::string> OutputFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t OutputModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Both routes: the unnamed file, and the named temporary of a file system without one.
class AtomicOutputTest : public ::testing::TestWithParam<bool> {
protected:
    AtomicOutputTest() {
        RefuseUnnamedOutputs(GetParam());
        target = scratch.File("out/movie.fla");
        ::mkdir(scratch.File("out").c_str(), 0700);
        ::mkdir(scratch.File("work").c_str(), 0700);
        SetOutputRecordFolder(scratch.File("work"));
    }
    ~AtomicOutputTest() override {
        RefuseUnnamedOutputs(false);
        SetOutputRecordFolder({});
    }
    std::vector<std::string> Records() { return OutputFolderNames(scratch.File("work/outputs")); }

    ScratchFolder scratch;
    std::string target;
};

TEST_P(AtomicOutputTest, CommitReplacesTheOlderFileAndLeavesNothingElse) {
    ASSERT_TRUE(WriteWholeFile(target, "older"));
    AtomicOutput out;
    ASSERT_TRUE(out.Open(target)) << out.Error();
    ASSERT_TRUE(out.Write("new bytes", 9));
    // Until the commit the older file is what readers see, and only the named route shows a
    // temporary beside it.
    EXPECT_EQ(ReadWholeFile(target), "older");
    EXPECT_EQ(OutputFolderNames(scratch.File("out")).size(), GetParam() ? 2u : 1u);
    EXPECT_EQ(Records().size(), GetParam() ? 1u : 0u);
    ASSERT_TRUE(out.Commit()) << out.Error();
    EXPECT_EQ(ReadWholeFile(target), "new bytes");
    EXPECT_EQ(OutputFolderNames(scratch.File("out")), std::vector<std::string>{"movie.fla"});
    EXPECT_TRUE(Records().empty());
}

TEST_P(AtomicOutputTest, AnAbandonedOutputLeavesTheOlderFileAsItWas) {
    ASSERT_TRUE(WriteWholeFile(target, "older"));
    {
        AtomicOutput out;
        ASSERT_TRUE(out.Open(target)) << out.Error();
        ASSERT_TRUE(out.Write("half", 4));
    }  // dropped without a commit, as on a failed conversion
    EXPECT_EQ(ReadWholeFile(target), "older");
    EXPECT_EQ(OutputFolderNames(scratch.File("out")), std::vector<std::string>{"movie.fla"});
    EXPECT_TRUE(Records().empty());
}

TEST_P(AtomicOutputTest, AFailedRenameReportsItAndRemovesTheTemporary) {
    // A folder of the target's name cannot be replaced by a file.
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    AtomicOutput out;
    ASSERT_TRUE(out.Open(target)) << out.Error();
    ASSERT_TRUE(out.Write("x", 1));
    EXPECT_FALSE(out.Commit());
    EXPECT_NE(out.Error().find(target), std::string::npos) << out.Error();
    EXPECT_EQ(OutputFolderNames(scratch.File("out")), std::vector<std::string>{"movie.fla"});
    EXPECT_TRUE(Records().empty());
}

TEST_P(AtomicOutputTest, AFolderThatTakesNoFileFailsAtOpen) {
    AtomicOutput out;
    EXPECT_FALSE(out.Open(scratch.File("missing/movie.fla")));
    EXPECT_NE(out.Error().find("missing/movie.fla"), std::string::npos) << out.Error();
    EXPECT_FALSE(out.Commit());
    EXPECT_TRUE(Records().empty());
}

TEST_P(AtomicOutputTest, PermissionBitsFollowTheChosenRule) {
    const mode_t mask = ::umask(022);
    struct Case {
        AtomicOutput::Mode mode;
        mode_t newMode;
        mode_t older;  // 0: no older file
        mode_t expected;
    };
    const Case cases[] = {
        {AtomicOutput::Mode::NewFile, 0666, 0, 0644},
        {AtomicOutput::Mode::NewFile, 0666, 0600, 0644},
        {AtomicOutput::Mode::KeepOlder, 0666, 0600, 0600},  // a private FLA stays private
        {AtomicOutput::Mode::KeepOlder, 0666, 0, 0644},
        {AtomicOutput::Mode::Exact, 0600, 0644, 0600},
    };
    for (const Case& c : cases) {
        ::unlink(target.c_str());
        if (c.older) {
            ASSERT_TRUE(WriteWholeFile(target, "older"));
            ASSERT_EQ(::chmod(target.c_str(), c.older), 0);
        }
        AtomicOutput out;
        ASSERT_TRUE(out.Open(target, c.newMode, c.mode)) << out.Error();
        ASSERT_TRUE(out.Commit()) << out.Error();
        EXPECT_EQ(OutputModeOf(target), c.expected) << static_cast<int>(c.mode) << " older " << std::oct << c.older;
    }
    ::umask(mask);
}

// A file or folder without write permission is refused as writing it in place would be, also
// for root (the tests' usual user), whom the permission bits alone would not stop; a file made
// read-only while the output is written is refused at the commit. Nothing is left behind.
TEST_P(AtomicOutputTest, WhatTheUserMayNotWriteIsNotReplaced) {
    struct Case {
        const char* name;
        mode_t file;        // the older file's mode at Open
        mode_t folder;      // its folder's mode at Open
        mode_t fileLater;   // the file's mode before the commit
        bool opens;
        bool commits;
    };
    const Case cases[] = {
        {"writable file", 0644, 0700, 0644, true, true},
        {"file writable by its owner only", 0200, 0700, 0200, true, true},
        {"read-only file", 0444, 0700, 0444, false, false},
        {"read-only folder", 0644, 0555, 0644, false, false},
        {"made read-only while written", 0644, 0700, 0444, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(scratch.File("out").c_str(), 0700), 0);
        ::unlink(target.c_str());
        ASSERT_TRUE(WriteWholeFile(target, "older"));
        ASSERT_EQ(::chmod(target.c_str(), c.file), 0);
        ASSERT_EQ(::chmod(scratch.File("out").c_str(), c.folder), 0);
        AtomicOutput out;
        const bool opened = out.Open(target);
        EXPECT_EQ(opened, c.opens) << out.Error();
        bool committed = false;
        if (opened) {
            ASSERT_TRUE(out.Write("new bytes", 9));
            ASSERT_EQ(::chmod(target.c_str(), c.fileLater), 0);
            committed = out.Commit();
            EXPECT_EQ(committed, c.commits) << out.Error();
        }
        ASSERT_EQ(::chmod(scratch.File("out").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        EXPECT_EQ(ReadWholeFile(target), committed ? "new bytes" : "older");
        if (!committed) {
            EXPECT_EQ(out.Error(), "cannot create " + target + ": Permission denied");
            EXPECT_EQ(out.ErrorCode(), EACCES);
        }
        EXPECT_EQ(OutputFolderNames(scratch.File("out")), std::vector<std::string>{"movie.fla"});
        EXPECT_TRUE(Records().empty());
    }
}

TEST_P(AtomicOutputTest, TheStreamSeeksBackForAHeaderPatchedAtTheEnd) {
    AtomicOutput out;
    ASSERT_TRUE(out.Open(target)) << out.Error();
    ASSERT_TRUE(out.Write("0000body", 8));
    ASSERT_EQ(std::fseek(out.File(), 0, SEEK_SET), 0);
    ASSERT_TRUE(out.Write("size", 4));
    ASSERT_TRUE(out.Commit()) << out.Error();
    EXPECT_EQ(ReadWholeFile(target), "sizebody");
}

// A termination signal in the middle of a write: the handlers remove the temporary and its
// record, and the process still ends by that signal.
TEST_P(AtomicOutputTest, TerminationSignalsRemoveTheTemporary) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_TRUE(WriteWholeFile(target, "older"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallOutputSignalHandlers();
            AtomicOutput out;
            if (!out.Open(target) || !out.Write("half", 4) || std::fflush(out.File()) != 0) ::_exit(3);
            ::raise(signal);
            ::_exit(4);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << " status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadWholeFile(target), "older");
        EXPECT_EQ(OutputFolderNames(scratch.File("out")), std::vector<std::string>{"movie.fla"}) << signal;
        EXPECT_TRUE(Records().empty()) << signal;
    }
}

// SIGKILL runs no handler: the named temporary stays until a later start sweeps it.
TEST_P(AtomicOutputTest, TheSweepRemovesWhatAKilledProcessLeft) {
    ASSERT_TRUE(WriteWholeFile(target, "older"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicOutput out;
        const bool open = out.Open(target) && out.Write("half", 4) && std::fflush(out.File()) == 0;
        const char byte = open ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, '1');
    // While the writer runs, its temporary is not ours to take.
    EXPECT_EQ(SweepAbandonedOutputs(scratch.File("work")), 0);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(OutputFolderNames(scratch.File("out")).size(), GetParam() ? 2u : 1u);
    EXPECT_EQ(SweepAbandonedOutputs(scratch.File("work")), GetParam() ? 1 : 0);
    EXPECT_EQ(ReadWholeFile(target), "older");
    EXPECT_EQ(OutputFolderNames(scratch.File("out")), std::vector<std::string>{"movie.fla"});
    EXPECT_TRUE(Records().empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, AtomicOutputTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("NamedTemporary") : std::string("UnnamedFile");
                         });

// Records the sweep must not follow: it removes only temporaries of ours, and only whole records.
TEST(AtomicOutputSweepTest, RecordsNamingOtherFilesRemoveNothing) {
    ScratchFolder scratch;
    const std::string records = scratch.File("outputs");
    ASSERT_EQ(::mkdir(records.c_str(), 0700), 0);
    const std::string user = scratch.File("thesis.fla");
    const std::string ours = scratch.File(".tarq-1-0-5");
    ASSERT_TRUE(WriteWholeFile(user, "keep"));
    ASSERT_TRUE(WriteWholeFile(ours, "keep too"));
    // Records of a process that has ended.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string prefix = records + "/" + std::to_string(gone) + "-1-";
    struct Case {
        const char* slot;
        std::string line;
    };
    const Case cases[] = {
        {"0", user + "\n"},  // not a temporary of ours
        {"1", ours},         // cut short before its newline by a kill
        {"2", ""},
    };
    for (const Case& c : cases) ASSERT_TRUE(WriteWholeFile(prefix + c.slot, c.line));
    ASSERT_TRUE(WriteWholeFile(records + "/not-a-record", ours + "\n"));
    EXPECT_EQ(SweepAbandonedOutputs(scratch.Path()), 0);
    EXPECT_EQ(ReadWholeFile(user), "keep");
    EXPECT_EQ(ReadWholeFile(ours), "keep too");
    // The spent records are gone; a name the sweep does not read is left alone.
    EXPECT_EQ(OutputFolderNames(records), std::vector<std::string>{"not-a-record"});
}

}  // namespace
}  // namespace tarq
