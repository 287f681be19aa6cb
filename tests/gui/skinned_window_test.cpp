// The real program's skinned window on the virtual display: what the screen shows is the
// frame the program painted, and Escape closes it cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

#include "platform/Platform.h"
#include "platform/bitmap/bmp_file.h"
#include "platform/registry/registry_store.h"
#include "support/hello_movie.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace tarq {
namespace {

using test::ProcessResult;
using test::RunProcess;
using test::RunUnchecked;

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
    RunUnchecked({"sh", "-c", "pnmtopng '" + keepAs + ".ppm' > '" + keepAs + ".png' 2>/dev/null"});
    return shot.out;
}

constexpr size_t kDumpSize = 15u + 512u * 512u * 3u;

// The window's upper-left corner on the screen; false while it has none.
bool WindowOrigin(const std::string& window, int& x, int& y) {
    const ProcessResult geometry = RunProcess({"timeout", "10", "xdotool", "getwindowgeometry", "--shell", window});
    x = y = -1;
    for (size_t at = 0; at < geometry.out.size();) {
        const size_t end = geometry.out.find('\n', at);
        const std::string line = geometry.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
        at = end == std::string::npos ? geometry.out.size() : end + 1;
    }
    return x >= 0 && y >= 0;
}

// Waits until the screen at the window shows the whole frame the program dumped (the first
// paint and the window's own expose have reached it); whether it did. `frame`, `x` and `y`
// keep what was seen last.
bool WaitForDumpOnScreen(const std::string& window, const std::string& dump, const std::string& keepAs,
                         std::string& frame, int& x, int& y) {
    return test::WaitUntil(
        [&] {
            if (!WindowOrigin(window, x, y)) return false;
            frame = ReadWholeFile(dump);
            return frame.size() == kDumpSize && ScreenAt(x, y, keepAs) == frame;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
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
    std::string frame;
    int x = -1, y = -1;
    const bool shown = WaitForDumpOnScreen(window, dump, OutputFolder() + "/skinned_window", frame, x, y);
    ASSERT_GE(x, 0) << "the window has no position";
    ASSERT_EQ(frame.size(), kDumpSize);
    EXPECT_TRUE(shown) << "the screen differs from the dumped frame (see gui-output/skinned_window.png)";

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

    RunUnchecked({"xdotool", "key", "--window", window, "Escape"});
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(PathExists(home + "/qob"));
}

// A left click at (x, y) in the window. xdotool's move has reached the server when it returns
// (it syncs before it closes), and the server hands the program the move before the click.
void ClickAt(const std::string& window, int x, int y) {
    RunUnchecked({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    RunUnchecked({"xdotool", "click", "1"});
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
    std::string frame;
    int x = -1, y = -1;
    ASSERT_TRUE(WaitForDumpOnScreen(window, dump, OutputFolder() + "/popup_before", frame, x, y))
        << "the window never showed its frame";
    const int before = WindowsNear(x + 17, y + 27);

    ClickAt(window, 50, 15);
    EXPECT_TRUE(test::WaitUntil([&] { return WindowsNear(x + 17, y + 27) == before + 1; }, std::chrono::seconds(30),
                                std::chrono::milliseconds(100)))
        << "no pop-up at the window's origin + (17, 27)";
    ScreenAt(x, y, OutputFolder() + "/popup_open");

    RunUnchecked({"xdotool", "key", "Escape"});
    EXPECT_TRUE(test::WaitUntil([&] { return WindowsNear(x + 17, y + 27) == before; }, std::chrono::seconds(30),
                                std::chrono::milliseconds(100)))
        << "the pop-up stayed";
    // The pointer left the button with the menu: the capture change repainted it plain.
    RunUnchecked({"xdotool", "mousemove", "--window", window, "300", "300"});
    EXPECT_TRUE(WaitForDumpOnScreen(window, dump, OutputFolder() + "/popup_closed", frame, x, y));

    RunUnchecked({"xdotool", "key", "--window", window, "Escape"});
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(run.get().exitCode, 0);
}

// The colour of a menu image's inner square, and how many pixels of it the screen shows.
struct MenuSquare {
    int bitmap;
    uint32_t colour = 0;
    int count = 0;
    int firstRow = -1;
};

// The menu images' inner squares on a screen shot, top to bottom as the items stand: Library
// Folders, Media-Extraction, Static Text, Show, Snap Modes, Logfile, Process Priority, Compress
// SWF..., Protect SWF..., VELDMARSH Home...; empty when an image cannot be read.
std::vector<MenuSquare> MenuSquaresOn(const std::string& screen) {
    std::vector<MenuSquare> squares = {{178}, {180}, {179}, {186}, {185}, {181}, {190}, {189}, {182}, {183}};
    for (MenuSquare& square : squares) {
        const auto image = LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/Skin/menu" +
                                       std::to_string(square.bitmap) + ".bmp");
        if (!image.has_value()) return {};
        square.colour = image->At(8, 8);
    }
    const size_t header = 15;
    if (screen.size() != header + 512u * 512u * 3u) return squares;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const size_t at = header + (static_cast<size_t>(y) * 512 + x) * 3;
            const uint32_t p = (static_cast<uint8_t>(screen[at]) << 16) | (static_cast<uint8_t>(screen[at + 1]) << 8) |
                               static_cast<uint8_t>(screen[at + 2]);
            for (MenuSquare& square : squares) {
                if (p != square.colour) continue;
                if (square.count++ == 0) square.firstRow = y;
            }
        }
    }
    return squares;
}

// An interactive tarq in its own home, its window found and painted once.
class DesktopTarq {
public:
    explicit DesktopTarq(const std::string& home, const std::string& dump) : dump_(dump) {
        run_ = std::async(std::launch::async, [home, dump] {
            return RunProcess({"timeout", "60", "env", "-u", "TARQ_SCRIPT", "-u", "TARQ_TRANSCRIPT",
                               "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data",
                               "TARQ_DUMP_FRAME=" + dump, TARQ_TARQ_EXE});
        });
        const ProcessResult search =
            RunProcess({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--limit", "1", "--name",
                        "^VELDMARSH TARQ$"});
        if (search.exitCode == 0) window = search.out.substr(0, search.out.find('\n'));
        std::string frame;
        if (!window.empty() &&
            !WaitForDumpOnScreen(window, dump, OutputFolder() + "/desktop_start", frame, origin.x, origin.y))
            origin = {-1, -1};
    }
    ~DesktopTarq() {
        if (run_.valid()) Close();
    }
    // Opens the options pop-up with a click on the menu button; true once it shows and its last
    // item's image is painted. `screen` keeps the screen at the window as it was then.
    bool OpenPopup(const std::string& keepAs, std::string& screen) {
        popupsBefore_ = WindowsNear(origin.x + 17, origin.y + 27);
        ClickAt(window, 50, 15);
        if (!test::WaitUntil([&] { return WindowsNear(origin.x + 17, origin.y + 27) == popupsBefore_ + 1; },
                             std::chrono::seconds(30), std::chrono::milliseconds(100)))
            return false;
        return test::WaitUntil(
            [&] {
                screen = ScreenAt(origin.x, origin.y, keepAs);
                const std::vector<MenuSquare> squares = MenuSquaresOn(screen);
                return !squares.empty() && squares.back().count > 0;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(100));
    }
    // Escape on the pop-up; true once it has gone.
    bool ClosePopup() {
        RunUnchecked({"xdotool", "key", "Escape"});
        return test::WaitUntil([&] { return WindowsNear(origin.x + 17, origin.y + 27) == popupsBefore_; },
                               std::chrono::seconds(30), std::chrono::milliseconds(100));
    }
    // Escape on the window; the program's exit code, or -2 when it did not end.
    int Close() {
        RunUnchecked({"xdotool", "key", "--window", window, "Escape"});
        if (run_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return -2;
        return run_.get().exitCode;
    }

    std::string window;
    Point origin{-1, -1};

private:
    std::string dump_;
    std::future<ProcessResult> run_;
    int popupsBefore_ = 0;
};

TEST(SkinnedWindow, ThePopupShowsEachItemImageBesideItsItemInOrder) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    DesktopTarq tarq(scratch.File("home"), scratch.File("frame.ppm"));
    ASSERT_FALSE(tarq.window.empty()) << "no window came up";
    ASSERT_GE(tarq.origin.x, 0);
    std::string screen;
    ASSERT_TRUE(tarq.OpenPopup(OutputFolder() + "/popup_images", screen))
        << "no pop-up at the window's origin + (17, 27), or its images never showed";
    EXPECT_TRUE(tarq.ClosePopup()) << "the pop-up stayed";
    EXPECT_EQ(tarq.Close(), 0);

    ASSERT_EQ(screen.size(), 15u + 512u * 512u * 3u);
    const std::vector<MenuSquare> squares = MenuSquaresOn(screen);
    ASSERT_EQ(squares.size(), 10u) << "the menu images cannot be read";
    int previousRow = 27;
    for (const MenuSquare& square : squares) {
        SCOPED_TRACE(square.bitmap);
        // The square's 8 x 8 inside, once, below the image before it (see gui-output/popup_images.png).
        EXPECT_EQ(square.count, 64);
        EXPECT_GT(square.firstRow, previousRow);
        previousRow = square.firstRow;
    }
}

std::string StoredSettings(const std::string& home) {
    RegistryStore store(home + "/registry");
    RegKey key;
    if (store.OpenKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key) != RegStatus::Ok) return {};
    uint32_t type = 0;
    std::vector<uint8_t> data;
    const RegStatus status = store.QueryValue(key, "", type, data);
    RegistryStore::CloseKey(key);
    return status == RegStatus::Ok ? std::string(data.begin(), data.end()) : std::string();
}

TEST(SkinnedWindow, LogfileAppendChosenByKeysIsStoredAndTheNextConversionAppends) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    {
        DesktopTarq tarq(home, scratch.File("frame.ppm"));
        ASSERT_FALSE(tarq.window.empty()) << "no window came up";
        const std::string stored = StoredSettings(home);
        ASSERT_GT(stored.size(), 16u);
        ASSERT_NE(stored[16], '1') << "the first start does not append already";
        std::string screen;
        ASSERT_TRUE(tarq.OpenPopup(OutputFolder() + "/popup_logfile", screen));
        // Seven rows down is "Logfile"; right opens it at "Append"; Return chooses.
        RunUnchecked({"xdotool", "key", "--delay", "80", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right",
                    "Return"});
        std::string chosen;
        EXPECT_TRUE(test::WaitUntil([&] {
            chosen = StoredSettings(home);
            return chosen.size() > 16 && chosen[16] == '1';
        })) << "the choice was never stored";
        ASSERT_GT(chosen.size(), 16u);
        EXPECT_EQ(chosen[16], '1');
        // Only the log mode changed.
        EXPECT_EQ(chosen.substr(0, 16), stored.substr(0, 16));
        EXPECT_EQ(chosen.substr(17), stored.substr(17));
        EXPECT_EQ(tarq.Close(), 0);
    }

    // The next conversion appends to the log file instead of replacing it.
    const std::string log = home + "/VELDMARSH TARQ.log";
    ASSERT_TRUE(WriteWholeFile(log, "an earlier entry\r\n"));
    ASSERT_TRUE(test::WriteFileBytes(scratch.File("movie.swf"), test::BuildHelloSwf()));
    ASSERT_TRUE(WriteWholeFile(scratch.File("answers"), "save out\n"));
    const ProcessResult converted =
        RunProcess({"timeout", "60", "env", "-u", "DISPLAY", "-C", scratch.Path(), "TARQ_HOME=" + home,
                    "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_SCRIPT=" + scratch.File("answers"),
                    "TARQ_TRANSCRIPT=" + scratch.File("transcript"), TARQ_TARQ_EXE, "/s", "movie.swf"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err << ReadWholeFile(scratch.File("transcript"));
    const std::string after = ReadWholeFile(log);
    EXPECT_EQ(after.rfind("an earlier entry\r\n", 0), 0u) << after;
    EXPECT_NE(after.find("Task: Converting "), std::string::npos) << after;
}

// Waits until the dumped frame differs from `old`; returns the new one (or the old one).
std::string NextFrame(const std::string& dump, const std::string& old) {
    std::string frame;
    const bool changed = test::WaitUntil(
        [&] {
            frame = ReadWholeFile(dump);
            return !frame.empty() && frame != old;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
    return changed ? frame : old;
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
    // The frame on the screen is the one before the wheel; the pointer over the log changes no
    // look, and the server hands the program its move before the wheel's click.
    std::string before;
    int x = -1, y = -1;
    ASSERT_TRUE(WaitForDumpOnScreen(window, dump, OutputFolder() + "/wheel_before", before, x, y))
        << "the window never showed its frame";
    RunUnchecked({"xdotool", "mousemove", "--window", window, "300", "200"});
    RunUnchecked({"xdotool", "click", "5"});
    const std::string down = NextFrame(dump, before);
    RunUnchecked({"xdotool", "click", "4"});
    const std::string up = NextFrame(dump, down);
    RunUnchecked({"xdotool", "key", "--window", window, "Escape"});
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
