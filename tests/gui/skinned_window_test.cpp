// The real program's skinned window on the virtual display: what the screen shows is the
// frame the program painted, and Escape closes it cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/bitmap/bmp_file.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

using test::ProcessResult;
using test::RunProcess;

std::string OutputFolder() {
    const std::string folder = std::string(TARQ_BINARY_DIR) + "/gui-output";
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

// The screen's pixels at the window, as a binary PPM.
std::string ScreenAt(int x, int y, const std::string& keepAs) {
    const std::string command = "xwd -root -silent | xwdtopnm 2>/dev/null | pamcut -left " + std::to_string(x) +
                                " -top " + std::to_string(y) + " -width 512 -height 512";
    const ProcessResult shot = RunProcess({"timeout", "20", "sh", "-c", command});
    WriteWholeFile(keepAs + ".ppm", shot.out);
    RunProcess({"sh", "-c", "pnmtopng '" + keepAs + ".ppm' > '" + keepAs + ".png' 2>/dev/null"});
    return shot.out;
}

TEST(SkinnedWindow, TheScreenShowsTheDumpedFrameAndEscapeCloses) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    const std::string dump = scratch.File("frame.ppm");
    auto run = std::async(std::launch::async, [&] {
        return RunProcess({"timeout", "60", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "TARQ_HOME=" + home,
                           "XDG_DATA_HOME=" + home + "/xdg-data",
                           "TARQ_DUMP_FRAME=" + dump, TARQ_TARQ_EXE});
    });
    const ProcessResult search =
        RunProcess({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name",
                    "^VELDMARSH TARQ$"});
    ASSERT_EQ(search.exitCode, 0) << "no window came up";
    const std::string window = search.out.substr(0, search.out.find('\n'));
    // Settle: the first paint, then the window's own expose.
    for (int i = 0; i < 50 && !PathExists(dump); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const ProcessResult geometry = RunProcess({"xdotool", "getwindowgeometry", "--shell", window});
    int x = -1, y = -1;
    for (size_t at = 0; at < geometry.out.size();) {
        const size_t end = geometry.out.find('\n', at);
        const std::string line = geometry.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
        at = end == std::string::npos ? geometry.out.size() : end + 1;
    }
    ASSERT_GE(x, 0) << geometry.out;
    ASSERT_GE(y, 0) << geometry.out;
    const std::string frame = ReadWholeFile(dump);
    const std::string screen = ScreenAt(x, y, OutputFolder() + "/skinned_window");
    ASSERT_EQ(frame.size(), 15u + 512u * 512u * 3u);
    EXPECT_TRUE(screen == frame) << "the screen differs from the dumped frame (see gui-output/skinned_window.png)";

    // Row 0 ("Buttons") is checked by default: its box shows the checked image.
    const auto checked = LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/Skin/14.bmp");
    ASSERT_TRUE(checked.has_value());
    const size_t header = 15;
    for (int row = 0; row < 11; ++row) {
        for (int col = 0; col < 11; ++col) {
            const size_t at = header + (static_cast<size_t>(64 + row) * 512 + 37 + col) * 3;
            const uint32_t p = (static_cast<uint8_t>(frame[at]) << 16) | (static_cast<uint8_t>(frame[at + 1]) << 8) |
                               static_cast<uint8_t>(frame[at + 2]);
            ASSERT_EQ(p, checked->At(col, row)) << col << "," << row;
        }
    }

    RunProcess({"xdotool", "key", "--window", window, "Escape"});
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(PathExists(home + "/qob"));
}

// Top-level windows whose upper-left corner lies within 2 pixels of (x, y).
int WindowsNear(int x, int y) {
    const ProcessResult tree = RunProcess({"timeout", "10", "xwininfo", "-root", "-children"});
    int found = 0;
    for (size_t at = 0; at < tree.out.size();) {
        const size_t end = tree.out.find('\n', at);
        const std::string line = tree.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? tree.out.size() : end + 1;
        // "  0x... "name": ()  WxH+X+Y  +X+Y": the last pair is the absolute position.
        const size_t plus = line.rfind("  +");
        if (plus == std::string::npos) continue;
        int wx = 0, wy = 0;
        if (std::sscanf(line.c_str() + plus, "  +%d+%d", &wx, &wy) != 2) continue;
        if (std::abs(wx - x) <= 2 && std::abs(wy - y) <= 2) ++found;
    }
    return found;
}

TEST(SkinnedWindow, TheMenuButtonShowsThePopupAtItsPointAndEscapeClosesIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    const std::string dump = scratch.File("frame.ppm");
    auto run = std::async(std::launch::async, [&] {
        return RunProcess({"timeout", "60", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "TARQ_HOME=" + home,
                           "XDG_DATA_HOME=" + home + "/xdg-data",
                           "TARQ_DUMP_FRAME=" + dump, TARQ_TARQ_EXE});
    });
    const ProcessResult search =
        RunProcess({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name",
                    "^VELDMARSH TARQ$"});
    ASSERT_EQ(search.exitCode, 0) << "no window came up";
    const std::string window = search.out.substr(0, search.out.find('\n'));
    for (int i = 0; i < 50 && !PathExists(dump); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const ProcessResult geometry = RunProcess({"xdotool", "getwindowgeometry", "--shell", window});
    int x = -1, y = -1;
    std::sscanf(geometry.out.c_str() + geometry.out.find("X="), "X=%d", &x);
    std::sscanf(geometry.out.c_str() + geometry.out.find("Y="), "Y=%d", &y);
    ASSERT_GE(x, 0) << geometry.out;
    const int before = WindowsNear(x + 17, y + 27);

    RunProcess({"xdotool", "mousemove", "--window", window, "50", "15"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunProcess({"xdotool", "click", "1"});
    int shown = before;
    for (int i = 0; i < 30 && shown == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = WindowsNear(x + 17, y + 27);
    }
    EXPECT_EQ(shown, before + 1) << "no pop-up at the window's origin + (17, 27)";
    ScreenAt(x, y, OutputFolder() + "/popup_open");

    RunProcess({"xdotool", "key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // The pointer left the button with the menu: the capture change repainted it plain.
    RunProcess({"xdotool", "mousemove", "--window", window, "300", "300"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(ScreenAt(x, y, OutputFolder() + "/popup_closed") == ReadWholeFile(dump));

    RunProcess({"xdotool", "key", "--window", window, "Escape"});
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(run.get().exitCode, 0);
}

// Waits until the dumped frame differs from `old`; returns the new one (or the old one).
std::string NextFrame(const std::string& dump, const std::string& old) {
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string frame = ReadWholeFile(dump);
        if (!frame.empty() && frame != old) return frame;
    }
    return old;
}

TEST(SkinnedWindow, TheWheelScrollsALongLogByALine) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    const std::string dump = scratch.File("frame.ppm");
    // A movie deep in folders of many words: its "New SWF selected:" block wraps to many lines.
    std::string folder = scratch.Path();
    for (int i = 0; i < 12; ++i) {
        folder += "/folder " + std::to_string(i);
        for (int w = 0; w < 20; ++w) folder += " word";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    const std::string movie = folder + "/movie.swf";
    WriteWholeFile(movie, "FWS\x06 not really a movie");
    auto run = std::async(std::launch::async, [&] {
        return RunProcess({"timeout", "60", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT", "TARQ_HOME=" + home,
                           "XDG_DATA_HOME=" + home + "/xdg-data",
                           "TARQ_DUMP_FRAME=" + dump, TARQ_TARQ_EXE, movie});
    });
    const ProcessResult search =
        RunProcess({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name",
                    "^VELDMARSH TARQ$"});
    ASSERT_EQ(search.exitCode, 0) << "no window came up";
    const std::string window = search.out.substr(0, search.out.find('\n'));
    for (int i = 0; i < 50 && !PathExists(dump); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RunProcess({"xdotool", "mousemove", "--window", window, "300", "200"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string before = ReadWholeFile(dump);
    RunProcess({"xdotool", "click", "5"});
    const std::string down = NextFrame(dump, before);
    RunProcess({"xdotool", "click", "4"});
    const std::string up = NextFrame(dump, down);
    RunProcess({"xdotool", "key", "--window", window, "Escape"});
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(run.get().exitCode, 0);

    const size_t header = 15;
    ASSERT_EQ(before.size(), header + 512u * 512u * 3u);
    ASSERT_EQ(down.size(), before.size());
    ASSERT_NE(down, before) << "the wheel did not scroll";
    // Down one line: the text moved up 12 pixels inside the view.
    int differing = 0;
    for (int y = 48; y < 470; ++y)
        for (int x = 191; x < 481; ++x)
            for (int c = 0; c < 3; ++c)
                if (down[header + (static_cast<size_t>(y) * 512 + x) * 3 + c] !=
                    before[header + (static_cast<size_t>(y + 12) * 512 + x) * 3 + c])
                    ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(up == before) << "back up one line";
}

}  // namespace
}  // namespace tarq
