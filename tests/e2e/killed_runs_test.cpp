// The real program killed at moments across the write phase of a conversion, of Compress and of
// Protect, over an older file at the target: that file stays as it was or is replaced by a
// complete one, and the target's folder holds nothing else, at once or after the next start.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

extern char** environ;

namespace tarq {
namespace {

using Clock = std::chrono::steady_clock;

// The moments of the kills, as shares of an uninterrupted run's write phase (from the output's
// opening to the end of the process): at once, before the first bytes are out; amid the bytes;
// and closer together towards the end, where the last bytes, the sync, the rename over the
// target and the clean-up after it fall.
constexpr double kMoments[] = {0.0, 0.3, 0.6, 0.8, 0.9};
// Movie sizes for a write phase of some tens of milliseconds in the plain build on an idle
// machine: each row runs the program 11 times. The sanitizers' build is slower by itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kLargeBytes = 2u << 20;
#else
constexpr size_t kLargeBytes = 3u << 20;
#endif
constexpr char kOlderBytes[] = "the older file the user already had";
// Command ids of the options menu's tools, as the answers file gives them.
constexpr int kCompressCommand = 32805;
constexpr int kProtectCommand = 32793;

enum class KilledTask { Conversion, Compress, Protect };
struct KilledRunCase {
    std::string name;
    KilledTask task;
    bool refuseUnnamed;  // the file system has no unnamed files
    int signal;
};
// The row's name stands for it in test names: gtest would print its bytes, pointers included.
void PrintTo(const KilledRunCase& c, std::ostream* os) { *os << c.name; }

// One row per task, route and signal: SIGTERM and SIGKILL on both routes, and SIGINT and SIGHUP
// too where the handlers have a named temporary to remove.
std::vector<KilledRunCase> KilledRunCases() {
    struct Task {
        const char* name;
        KilledTask task;
    };
    struct Signal {
        const char* name;
        int number;
        bool unnamedRoute;
    };
    const Task tasks[] = {{"Conversion", KilledTask::Conversion}, {"Compress", KilledTask::Compress},
                          {"Protect", KilledTask::Protect}};
    const Signal signals[] = {{"Term", SIGTERM, true}, {"Kill", SIGKILL, true}, {"Int", SIGINT, false}, {"Hup", SIGHUP, false}};
    std::vector<KilledRunCase> cases;
    for (const Task& t : tasks) {
        for (const Signal& s : signals) {
            if (s.unnamedRoute) cases.push_back({std::string(t.name) + s.name, t.task, false, s.number});
            cases.push_back({std::string(t.name) + s.name + "WithoutUnnamedFiles", t.task, true, s.number});
        }
    }
    return cases;
}

std::vector<std::string> KilledRunFolderNames(const std::string& folder) {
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

// Incompressible bytes, so the output takes its full size and deflate its full time.
test::Bytes NoiseBytes(size_t size) {
    std::mt19937 random(42);
    test::Bytes bytes(size);
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t word = random();
        std::memcpy(&bytes[i], &word, 4);
    }
    return bytes;
}

// A sound of 16-bit stereo PCM at 44 kHz: stored as it stands, so the FLA carries all of it.
test::Bytes MovieWithLargeSound(size_t soundBytes) {
    test::Bytes body = {1, 0, 0x3F};
    const uint32_t samples = static_cast<uint32_t>(soundBytes / 4);
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(samples >> (8 * i)));
    const test::Bytes noise = NoiseBytes(soundBytes);
    body.insert(body.end(), noise.begin(), noise.end());
    return test::SwfBuilder()
        .Add(test::SetBackgroundColorTag(255, 255, 255))
        .Add(test::RawTag(14, body, true))
        .Add(test::ShowFrameTag())
        .Add(test::EndTag())
        .Build();
}

// A movie with a shape the protection can rewrite, and a large tag of noise after it.
test::Bytes MovieWithLargeTag(size_t tagBytes, bool compressed) {
    test::Shape s;
    s.bounds = {0, 400, 0, 400, std::nullopt};
    s.fills = {test::FillStyle::Solid({255, 0, 0, 255})};
    test::StyleChange c;
    c.moveTo = std::make_pair(10, 10);
    c.fill1 = 1;
    s.records = {test::Change(c), test::Line(200, 0), test::Line(0, 200), test::Line(-200, 0)};
    return test::SwfBuilder()
        .Compressed(compressed)
        .Add(test::SetBackgroundColorTag(255, 255, 255))
        .Add(test::DefineShapeTag(1, 1, s))
        .Add(test::RawTag(77, NoiseBytes(tagBytes), true))
        .Add(test::ShowFrameTag())
        .Add(test::EndTag())
        .Build();
}

class KilledRunTest : public ::testing::TestWithParam<KilledRunCase> {
protected:
    KilledRunTest() {
        home = scratch.File("home");
        sources = scratch.File("sources");
        targets = scratch.File("targets");
        ::mkdir(sources.c_str(), 0700);
        ::mkdir(targets.c_str(), 0700);
        source = sources + "/in.swf";
        target = targets + (GetParam().task == KilledTask::Conversion ? "/out.fla" : "/out.swf");
        script = scratch.File("answers");
        WriteWholeFile(scratch.File("no-answers"), "");
    }

    void WriteAnswers() {
        const KilledTask task = GetParam().task;
        std::string answers = "save " + target + "\n";
        if (task != KilledTask::Conversion) {
            answers = "clock 2005-03-04 09:07:02\ncommand 32784\ncommand " +
                      std::to_string(task == KilledTask::Compress ? kCompressCommand : kProtectCommand) +
                      "\nopen " + source + "\nsave " + target + "\n";
        }
        ASSERT_TRUE(WriteWholeFile(script, answers));
    }

    std::vector<std::string> Environment(bool withScript) const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("TARQ_", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("TARQ_HOME=" + home);
        env.push_back("XDG_DATA_HOME=" + home + "/xdg-data");
        if (withScript) env.push_back("TARQ_SCRIPT=" + script);
        else env.push_back("TARQ_SCRIPT=" + scratch.File("no-answers"));
        if (GetParam().refuseUnnamed) env.push_back("TARQ_REFUSE_UNNAMED_FILES=1");
        return env;
    }

    // Starts the program; a conversion runs from the command line, the tools from the menu.
    pid_t Start(bool withScript = true) {
        std::vector<std::string> args = {TARQ_TARQ_EXE};
        if (withScript && GetParam().task == KilledTask::Conversion) args.insert(args.end(), {"/s", source});
        const std::vector<std::string> env = Environment(withScript);
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Whether the process holds a file of the target's folder open other than the target:
    // the output being written, named or not.
    bool WritingOutput(pid_t pid) const {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        bool found = false;
        if (DIR* dir = ::opendir(fds.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                char link[4096];
                const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, link, sizeof link - 1);
                if (n <= 0) continue;
                const std::string path(link, static_cast<size_t>(n));
                if (path.rfind(targets + "/", 0) == 0 && path != target) found = true;
            }
            ::closedir(dir);
        }
        return found;
    }

    // Waits until the output is open or the process has ended; true in the first case.
    bool WaitForOutput(pid_t pid, int& status, bool& ended) {
        ended = false;
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < limit) {
            if (WritingOutput(pid)) return true;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    // A start with nothing to do, whose sweep removes what a killed run left.
    void NextStart() {
        const pid_t pid = Start(false);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }

    ScratchFolder scratch;
    std::string home, sources, targets, source, target, script;
};

TEST_P(KilledRunTest, NothingIsLeftBesideTheTarget) {
    const KilledRunCase& c = GetParam();
    const test::Bytes movie = c.task == KilledTask::Conversion ? MovieWithLargeSound(2 * kLargeBytes)
                                                               : MovieWithLargeTag(kLargeBytes, c.task == KilledTask::Protect);
    ASSERT_TRUE(test::WriteFileBytes(source, movie));
    WriteAnswers();
    const std::vector<std::string> onlyTarget = {target.substr(targets.size() + 1)};

    // An uninterrupted run gives the complete file and the length of its write phase.
    ASSERT_TRUE(WriteWholeFile(target, kOlderBytes));
    const pid_t whole = Start();
    ASSERT_GT(whole, 0);
    int status = 0;
    bool ended = false;
    ASSERT_TRUE(WaitForOutput(whole, status, ended)) << "the output was never seen open";
    const Clock::time_point opened = Clock::now();
    ASSERT_EQ(::waitpid(whole, &status, 0), whole);
    const auto writePhase = Clock::now() - opened;
    std::printf("write phase: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(writePhase).count()));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string complete = ReadWholeFile(target);
    ASSERT_NE(complete, kOlderBytes);
    if (c.task == KilledTask::Conversion) {
        ASSERT_EQ(test::CompoundFileProblems(target), "");
    }
    EXPECT_EQ(KilledRunFolderNames(targets), onlyTarget);

    const int signal = c.signal;
    int landed = 0;
    for (const double moment : kMoments) {
        SCOPED_TRACE("signal " + std::to_string(signal) + " at " + std::to_string(moment) + " of the write phase");
        ASSERT_TRUE(WriteWholeFile(target, kOlderBytes));
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        if (WaitForOutput(pid, status, ended)) {
            std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(writePhase * moment));
            ::kill(pid, signal);
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        } else {
            ASSERT_TRUE(ended) << "the run neither opened its output nor ended";
        }
        if (WIFSIGNALED(status)) {
            // The handlers end the process by the signal it was sent.
            EXPECT_EQ(WTERMSIG(status), signal);
            ++landed;
        }
        const std::string now = ReadWholeFile(target);
        EXPECT_TRUE(now == kOlderBytes || now == complete) << "a damaged file of " << now.size() << " bytes";
        // Only a SIGKILL of a named temporary leaves it to the next start.
        if (signal != SIGKILL || !c.refuseUnnamed) {
            EXPECT_EQ(KilledRunFolderNames(targets), onlyTarget);
        }
        NextStart();
        EXPECT_EQ(KilledRunFolderNames(targets), onlyTarget);
        EXPECT_EQ(KilledRunFolderNames(home + "/outputs"), std::vector<std::string>{});
        // The killed run's own folder of work files went with the next start too.
        for (const std::string& name : KilledRunFolderNames(home)) EXPECT_NE(name.rfind("run-", 0), 0u) << name;
    }
    // Kills that all came too late would show nothing.
    EXPECT_GT(landed, 0) << "no kill of signal " << signal << " landed in the write phase";
}

INSTANTIATE_TEST_SUITE_P(Tasks, KilledRunTest, ::testing::ValuesIn(KilledRunCases()),
                         [](const ::testing::TestParamInfo<KilledRunCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarq
