// The real program's About window on the virtual display: a click on command row 3 opens it,
// it shows light grey text and the program icon on black, Return and Escape close it, and the
// main window goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>

#include "platform/bitmap/bmp_file.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"
#include "window_manager_fixture.h"

namespace tarq {
namespace {

using test::ProcessResult;
using test::RunProcess;
using test::RunUnchecked;

constexpr char kAboutTitlePattern[] = "^About VELDMARSH TARQ$";

// The first visible window whose name matches, or "" when none comes up within the bound.
std::string FindWindow(const std::string& pattern, int seconds) {
    const ProcessResult search = RunProcess({"timeout", std::to_string(seconds), "xdotool", "search", "--sync",
                                             "--onlyvisible", "--limit", "1", "--name", pattern});
    if (search.exitCode != 0) return "";
    return search.out.substr(0, search.out.find('\n'));
}

bool WindowVisible(const std::string& pattern) {
    return RunProcess({"xdotool", "search", "--onlyvisible", "--name", pattern}).exitCode == 0;
}

// Pixel colours (0xRRGGBB) of the screen within g, counted; the shot is kept as a PNG.
std::map<uint32_t, int> ScreenColours(const Geometry& g, const std::string& keepAs, uint32_t& corner) {
    const std::string command = "xwd -root -silent | xwdtopnm 2>/dev/null | pamcut -left " + std::to_string(g.x) +
                                " -top " + std::to_string(g.y) + " -width " + std::to_string(g.width) +
                                " -height " + std::to_string(g.height);
    const ProcessResult shot = RunProcess({"timeout", "20", "sh", "-c", command});
    WriteWholeFile(keepAs + ".ppm", shot.out);
    RunUnchecked({"sh", "-c", "pnmtopng '" + keepAs + ".ppm' > '" + keepAs + ".png' 2>/dev/null"});
    std::map<uint32_t, int> colours;
    const std::string header = "P6\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n255\n";
    if (shot.out.size() != header.size() + static_cast<size_t>(g.width) * g.height * 3 ||
        shot.out.compare(0, header.size(), header) != 0)
        return colours;
    for (size_t at = header.size(); at + 2 < shot.out.size(); at += 3) {
        const uint32_t p = (static_cast<uint8_t>(shot.out[at]) << 16) | (static_cast<uint8_t>(shot.out[at + 1]) << 8) |
                           static_cast<uint8_t>(shot.out[at + 2]);
        if (at == header.size()) corner = p;
        ++colours[p];
    }
    return colours;
}

// xdotool's move has reached the server when it returns (it syncs before it closes), and the
// server hands the program the move before the click that follows: the click lands on the row.
void ClickCommandRow(const std::string& window, int row) {
    RunUnchecked({"xdotool", "mousemove", "--window", window, "80", std::to_string(312 + 40 * row + 15)});
    RunUnchecked({"xdotool", "click", "1"});
}

TEST(AboutWindow, CommandRowThreeOpensItAndReturnOrEscapeClosesIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    const std::string dump = scratch.File("frame.ppm");
    auto run = std::async(std::launch::async, [&] {
        return RunProcess({"timeout", "90", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "TARQ_HOME=" + home,
                           "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_DUMP_FRAME=" + dump, TARQ_TARQ_EXE});
    });
    const std::string main = FindWindow("^VELDMARSH TARQ$", 30);
    ASSERT_FALSE(main.empty()) << "no window came up";
    // Painted once: the program takes input from here on.
    ASSERT_TRUE(test::WaitUntil([&] { return PathExists(dump); })) << "the window was never painted";
    EXPECT_FALSE(WindowVisible(kAboutTitlePattern));

    const std::string folder = std::string(TARQ_BINARY_DIR) + "/gui-output";
    ::mkdir(folder.c_str(), 0755);
    const auto icon = LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/tarq-icon.bmp");
    ASSERT_TRUE(icon.has_value()) << "the build draws the program icon beside the program";
    const uint32_t iconFrame = icon->At(0, 0);  // the icon's one-pixel frame
    ASSERT_EQ(icon->At(31, 31), iconFrame);

    // Closed once by Return and once by Escape; each click opens a new window.
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        // A click that comes while the program is still closing the last About window is
        // dropped, so the row is clicked again until a window shows, within the deadline.
        std::string about;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (about.empty() && std::chrono::steady_clock::now() < deadline) {
            ClickCommandRow(main, 3);
            about = FindWindow(kAboutTitlePattern, 5);
        }
        ASSERT_FALSE(about.empty()) << "command row 3 opened no About window";
        // The screen is looked at once the window has painted its icon's frame there.
        Geometry g;
        uint32_t corner = 1;
        std::map<uint32_t, int> colours;
        const auto count = [&](uint32_t c) { return colours.count(c) ? colours.at(c) : 0; };
        (void)test::WaitUntil(
            [&] {
                g = WindowGeometry(about);
                if (g.x < 0 || g.y < 0 || g.width <= 100 || g.height <= 100) return false;
                colours = ScreenColours(g, folder + "/about_window", corner);
                return count(iconFrame) >= 4 * 31;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(100));
        ASSERT_GE(g.x, 0);
        ASSERT_GE(g.y, 0);
        ASSERT_GT(g.width, 100);
        ASSERT_GT(g.height, 100);
        ASSERT_FALSE(colours.empty()) << "no screen shot of the window";
        const int all = g.width * g.height;
        EXPECT_EQ(corner, 0u) << "see gui-output/about_window.png";
        EXPECT_GT(count(0x000000) * 2, all) << "mostly black";
        EXPECT_GT(count(0xEEEEEE), 50) << "text in 0xEEEEEE";
        EXPECT_GE(count(iconFrame), 4 * 31) << "the icon's frame";

        RunUnchecked({"xdotool", "key", "--window", about, key});
        const bool closed = test::WaitUntil([] { return !WindowVisible(kAboutTitlePattern); }, std::chrono::seconds(30),
                                            std::chrono::milliseconds(100));
        EXPECT_TRUE(closed) << key << " did not close the About window";
        ASSERT_NE(run.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the program ended";
        EXPECT_TRUE(WindowVisible("^VELDMARSH TARQ$"));
    }

    RunUnchecked({"xdotool", "key", "--window", main, "Escape"});
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(PathExists(home + "/qob"));
}

}  // namespace
}  // namespace tarq
