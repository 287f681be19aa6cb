// A box whose text names a long path, from the real program on screens of two sizes: the box
// lies on the screen, so its text and its OK button show, and OK closes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>

#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

struct ScreenSize {
    int width;
    int height;
};
// Test names show the size as the name generator writes it, not the struct's bytes.
void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }

class BoxOnScreenTest : public WindowManagerTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    std::string Screen() const override {
        return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + "x24";
    }
};

TEST_P(BoxOnScreenTest, ALongPathWrapsSoTheBoxLiesOnTheScreen) {
    // A work folder that is a file, under a path of some 300 characters: the box names it.
    std::string path = scratch.Path();
    for (int level = 0; path.size() < 300; ++level) {
        path += "/folder-of-the-movies-level-" + std::to_string(level);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    const std::string home = path + "/home";
    WriteWholeFile(home, "a file");
    auto run = std::async(std::launch::async, [&] {
        return test::RunProcess({"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT",
                                 "DISPLAY=" + display, "TARQ_HOME=" + home, "XDG_DATA_HOME=" + scratch.File("xdg"),
                                 TARQ_TARQ_EXE});
    });
    const test::ProcessResult search =
        test::RunProcess({"timeout", "30", "env", "DISPLAY=" + display, "xdotool", "search", "--sync", "--onlyvisible",
                          "--limit", "1", "--name", "^VELDMARSH TARQ Error$"});
    const std::string box = search.out.substr(0, search.out.find('\n'));
    ASSERT_FALSE(box.empty()) << "no box came";
    Geometry g;
    // Placed once the window manager has it.
    EXPECT_TRUE(test::WaitUntil([&] {
        g = WindowGeometry(box, display);
        return test::RunProcess({"xprop", "-display", display, "-id", box, "WM_STATE"}).out.find("Normal") !=
                   std::string::npos &&
               g.width > 0;
    }));
    const ScreenSize screen = GetParam();
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, screen.width) << "the box is " << g.width << " wide";
    EXPECT_LE(g.y + g.height, screen.height) << "the box is " << g.height << " high";

    // OK (Return) closes the box, and the start ends as it does for a work folder that is no folder.
    const bool ended = test::WaitUntil(
        [&] {
            test::RunUnchecked({"env", "DISPLAY=" + display, "xdotool", "key", "--window", box, "Return"});
            return run.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(0));
    ASSERT_TRUE(ended);
    const test::ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(home), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Screens, BoxOnScreenTest, ::testing::Values(ScreenSize{800, 600}, ScreenSize{1280, 1024}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace tarq
