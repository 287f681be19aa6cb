/*
 * Runs the built program through the shell with TARQ_HOME set inside a scratch folder and checks
 * its exit code, its combined output and the work folder. A missing folder is created with mode
 * 0700 and named in the output, and a folder that other users can write to is refused with exit
 * code 1.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "support/scratch_folder.h"

namespace tarq {
namespace {

struct RunResult {
    // Stays -1 when popen fails or when the program does not end with a normal exit.
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

RunResult RunTarq(const std::string& tarqHome, const std::string& arguments) {
    RunResult result;
    // Only the home path is single-quoted, so a test's arguments reach the shell as written and
    // '/tmp/a b.swf' stays one argument.
    const std::string command = "TARQ_HOME='" + tarqHome + "' '" TARQ_TARQ_EXE "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe)) result.output += chunk.data();
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

TEST(Program, CreatesTheWorkFolderAndNamesIt) {
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    // The arguments go on to start-up untouched; until it lands they change nothing here.
    for (const char* arguments : {"", "/s samples/hello.swf", "'/tmp/a b.swf'"}) {
        SCOPED_TRACE(arguments);
        const RunResult run = RunTarq(home, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "VELDMARSH TARQ work folder: " + home + "\n");
        struct stat st {};
        ASSERT_EQ(::stat(home.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

TEST(Program, RefusesAnUnsafeWorkFolder) {
    ScratchFolder scratch;
    const std::string home = scratch.File("shared");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    // mkdir's mode is cut by the umask, so chmod sets the group-writable 0775 itself.
    ASSERT_EQ(::chmod(home.c_str(), 0775), 0);
    const RunResult run = RunTarq(home, "");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("can be written by other users"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tarq
