/*
 * Tests PosixServices. ShellOpen starts an xdg-open found on PATH, and its child counts as running
 * until it exits and ReapChildren collects it. NiceValueFor maps priorities to nice values, and
 * SetPriority applies them. Further tests cover FontFamilies, ProgramPath and RealPath, and
 * HasOpenerFor is checked against desktop files in overridden XDG folders. PathOverride and
 * EnvironmentOverride put the environment back when they go out of scope.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/posix_services.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace tarq {
namespace {

// PATH for one test, put back afterwards.
class PathOverride {
public:
    // The given folder goes before the old PATH so its programs are found first; an unset PATH is
    // saved as an empty string.
    explicit PathOverride(const std::string& first) {
        const char* old = std::getenv("PATH");
        old_ = old ? old : "";
        ::setenv("PATH", (first + ":" + old_).c_str(), 1);
    }
    // Restores the saved value, which is an empty PATH if none was set before.
    ~PathOverride() { ::setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

TEST(ShellOpen, ReturnsWhileTheOpenerRunsAndReapsItLater) {
    ScratchFolder scratch;
    const std::string bin = scratch.File("bin");
    ::mkdir(bin.c_str(), 0700);
    const std::string seen = scratch.File("seen");
    // An opener that records its arguments and pid, then runs until it is signalled.
    const std::string script = "#!/bin/sh\n"
                               "trap 'exit 0' USR1\n"
                               "printf '%s\\n' \"$#\" \"$1\" > '" + seen + ".tmp'\n"
                               "echo $$ >> '" + seen + ".tmp'\n"
                               "mv '" + seen + ".tmp' '" + seen + "'\n"
                               "while :; do sleep 0.05; done\n";
    // The fake opener writes its argument count, its first argument and its pid to a temporary and
    // then renames it, so the test never reads a half-written record; SIGUSR1 ends it.
    ASSERT_TRUE(WriteWholeFile(bin + "/xdg-open", script));
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0700), 0);
    PathOverride path(bin);

    PosixServices services;
    // Spaces, both kinds of quote, $ and ; must all reach the opener as one unchanged argument.
    const std::string target = "/tmp/a b/\"quoted\" 'single' $HOME;ls.fla";
    ASSERT_TRUE(services.ShellOpen(target));
    // The started opener is counted as a running child.
    EXPECT_EQ(services.RunningChildren(), 1u);
    // The record appears only after the rename, so once it exists it is complete.
    ASSERT_TRUE(test::WaitUntil([&] { return PathExists(seen); }));
    const std::string record = ReadWholeFile(seen);
    // The record's lines are the argument count, the argument and the pid.
    const size_t first = record.find('\n');
    const size_t second = record.find('\n', first + 1);
    EXPECT_EQ(record.substr(0, first), "1");
    EXPECT_EQ(record.substr(first + 1, second - first - 1), target);
    const pid_t pid = static_cast<pid_t>(std::atoi(record.c_str() + second + 1));
    ASSERT_GT(pid, 0);

    // Reaping does not wait, so a child that is still running stays counted.
    services.ReapChildren();
    EXPECT_EQ(services.RunningChildren(), 1u);  // still running: not waited for
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    EXPECT_TRUE(test::WaitUntil([&] {
        services.ReapChildren();
        return services.RunningChildren() == 0;
    }));
    // Reaped: no zombie of it is left to collect.
    errno = 0;
    // waitpid fails with ECHILD because no child with that pid is left, not even a zombie.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ShellOpen, FailsWithoutAnOpener) {
    ScratchFolder scratch;
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", scratch.Path().c_str(), 1);
    PosixServices services;
    EXPECT_FALSE(services.ShellOpen("/x.fla"));
    ::setenv("PATH", saved.c_str(), 1);
    // A failed start leaves no child counted.
    EXPECT_EQ(services.RunningChildren(), 0u);
}

TEST(Priority, NiceValues) {
    // 19 is the lowest scheduling priority and -20 the highest.
    EXPECT_EQ(PosixServices::NiceValueFor(ProcessPriority::Idle), 19);
    EXPECT_EQ(PosixServices::NiceValueFor(ProcessPriority::Normal), 0);
    EXPECT_EQ(PosixServices::NiceValueFor(ProcessPriority::High), -10);
    EXPECT_EQ(PosixServices::NiceValueFor(ProcessPriority::Realtime), -20);
}

TEST(Priority, IdleLowersTheProcess) {
    // In a child, so the test process keeps its priority.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PosixServices::SetPriority(ProcessPriority::Idle);
        // errno is cleared because -1 is a valid result of getpriority.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        ::_exit(nice == 19 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FontFamilies, SortedDistinctAndDejaVuSansOnce) {
    const std::vector<std::string> families = PosixServices::FontFamilies();
    // DejaVu Sans must appear exactly once; with the list sorted, adjacent_find finding no equal
    // neighbours means there are no duplicates at all.
    EXPECT_EQ(std::count(families.begin(), families.end(), "DejaVu Sans"), 1);
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
}

TEST(ProgramPath, NamesThisExecutable) {
    const std::string path = PosixServices::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    // The test executable is named test_platform.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_platform");
}

TEST(RealPathOfAFile, ResolvesDotsAndNamesNothingMissing) {
    ScratchFolder scratch;
    WriteWholeFile(scratch.File("f"), "x");
    ::mkdir(scratch.File("d").c_str(), 0700);
    // The ".." is resolved, so both spellings name the same file.
    EXPECT_EQ(RealPath(scratch.File("d") + "/../f"), RealPath(scratch.File("f")));
    // A path that does not exist gives an empty string.
    EXPECT_EQ(RealPath(scratch.File("missing")), "");
}

// Environment variables for one test, put back afterwards.
class EnvironmentOverride {
public:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        // Only the first Set of a name records its original value, so the destructor restores the
        // state before the test rather than an intermediate one.
        if (!saved_.contains(name)) saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    ~EnvironmentOverride() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // nullopt marks a variable that was unset and must be unset again.
    std::map<std::string, std::optional<std::string>> saved_;
};

// The desktop names an application for a file's type only once one is registered for it.
TEST(HasOpenerFor, TrueOnlyWhenTheDesktopNamesAnApplication) {
    ScratchFolder scratch;
    const std::string data = scratch.File("data");
    const std::string empty = scratch.File("empty");
    const std::string applications = data + "/applications";
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(applications.c_str(), 0700), 0);
    const std::string document = scratch.File("notes.txt");
    ASSERT_TRUE(WriteWholeFile(document, "plain words\n"));
    EnvironmentOverride environment;
    // Unset for the test's duration; the override restores them afterwards.
    for (const char* name : {"KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                             "DESKTOP_SESSION", "XDG_MENU_PREFIX"})
        environment.Set(name, std::nullopt);
    environment.Set("XDG_CURRENT_DESKTOP", "X-Generic");
    // The user data folder is the scratch one that holds applications, while the system data and
    // config folders point at an empty folder, so only files written here can name an application.
    environment.Set("XDG_DATA_HOME", data);
    environment.Set("XDG_DATA_DIRS", empty);
    environment.Set("XDG_CONFIG_HOME", empty);
    environment.Set("XDG_CONFIG_DIRS", empty);

    // No desktop file is registered yet, so there is no opener.
    EXPECT_FALSE(PosixServices::HasOpenerFor(document));
    // A desktop file declaring text/plain, plus a mimeapps.list making it the default for that
    // type.
    ASSERT_TRUE(WriteWholeFile(applications + "/reader.desktop",
                               "[Desktop Entry]\nType=Application\nName=Reader\nExec=/bin/true %f\n"
                               "MimeType=text/plain;\n"));
    ASSERT_TRUE(WriteWholeFile(applications + "/mimeapps.list", "[Default Applications]\ntext/plain=reader.desktop\n"));
    EXPECT_TRUE(PosixServices::HasOpenerFor(document));
    // A file that does not exist has no opener even with text/plain registered.
    EXPECT_FALSE(PosixServices::HasOpenerFor(scratch.File("missing.txt")));
}

}  // namespace
}  // namespace tarq
