// The home-page command on the desktop platform: the desktop's opener gets the address as its
// one argument, and the platform's pump reaps it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "app/ConverterDlg.h"
#include "app/about.h"
#include "platform/fltk/fltk_platform.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace tarq {
namespace {

TEST(HomePageOnTheDesktop, TheOpenerGetsTheAddressAloneAndIsReaped) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string bin = scratch.File("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    const std::string seen = scratch.File("seen");
    // Records its argument count, each argument and its pid, then ends.
    const std::string opener = "#!/bin/sh\n"
                               "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo $$; } > '" +
                               seen + ".tmp'\n"
                               "mv '" + seen + ".tmp' '" + seen + "'\n";
    ASSERT_TRUE(WriteWholeFile(bin + "/xdg-open", opener));
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0700), 0);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

    std::unique_ptr<Platform> platform = FltkPlatform::CreateIfDisplay();
    ASSERT_NE(platform, nullptr);
    {
        CConverterDlg dlg(*platform);
        EXPECT_TRUE(dlg.DispatchCommand(ID_HOME_PAGE));
    }
    const bool ran = test::WaitUntil([&] { return PathExists(seen); });
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(ran) << "no opener ran";
    const std::string record = ReadWholeFile(seen);
    EXPECT_EQ(record.substr(0, record.rfind('\n', record.size() - 2) + 1),
              "1\n" + std::string(kHomePageAddress) + "\n");
    const pid_t pid = static_cast<pid_t>(std::atoi(record.c_str() + record.rfind('\n', record.size() - 2) + 1));
    ASSERT_GT(pid, 0);

    // A finished child stays in /proc as a zombie until it is reaped.
    const std::string proc = "/proc/" + std::to_string(pid);
    const bool reaped = test::WaitUntil([&] {
        platform->PumpPending();
        return !PathExists(proc);
    });
    EXPECT_TRUE(reaped) << "the opener was left a zombie";
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace tarq
