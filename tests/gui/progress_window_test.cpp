// The progress bar on the real window moves while the driver does not pump: the present
// draws at once.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/ConverterDlg.h"
#include "platform/bitmap/bmp_file.h"
#include "platform/fltk/fltk_platform.h"
#include "support/process_runner.h"

// Xlib's macros (None, Success, Bool) would clash with the program's headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tarq {
namespace {

const std::string kPpmHeader = "P6\n512 512\n255\n";

uint32_t ScreenPixel(const std::string& screen, int x, int y) {
    const size_t at = kPpmHeader.size() + (static_cast<size_t>(y) * 512 + x) * 3;
    return (static_cast<uint8_t>(screen[at]) << 16) | (static_cast<uint8_t>(screen[at + 1]) << 8) |
           static_cast<uint8_t>(screen[at + 2]);
}

// The program's window as xwd sees it, a binary PPM; empty while it does not show.
std::string WindowScreen() {
    const test::ProcessResult window =
        test::RunProcess({"timeout", "10", "xdotool", "search", "--onlyvisible", "--limit", "1", "--name",
                          "^VELDMARSH TARQ$"});
    if (window.exitCode != 0) return "";
    const std::string id = window.out.substr(0, window.out.find('\n'));
    return test::RunProcess({"timeout", "20", "sh", "-c",
                             "xwd -silent -id " + std::to_string(std::atol(id.c_str())) + " | xwdtopnm 2>/dev/null"})
        .out;
}

struct DriverRun {
    CConverterDlg* dlg;
    std::optional<SkinImage> background;
    std::chrono::steady_clock::time_point until;  // when to stop waiting for the first paint
    std::string screen;                           // the window as xwd saw it, a binary PPM
};

// Whether the screen shows the window's first paint: the background right of the bar's middle
// and along a row below it.
bool ShowsTheBackground(const std::string& screen, const SkinImage& background) {
    if (screen.size() != kPpmHeader.size() + 512u * 512u * 3u) return false;
    for (int x = 0; x < 512; ++x)
        if ((x >= 340 && ScreenPixel(screen, x, 17) != background.At(x, 17)) ||
            ScreenPixel(screen, x, 500) != background.At(x, 500))
            return false;
    return true;
}

// What a driver does with the bar once the window shows: half the range, no pumping, and the
// screen read inside. Until the first paint has reached the screen it looks again later.
void HalfTheRangeWithoutPumping(void* data) {
    auto* run = static_cast<DriverRun*>(data);
    if (run->background && !ShowsTheBackground(WindowScreen(), *run->background) &&
        std::chrono::steady_clock::now() < run->until) {
        Fl::repeat_timeout(0.05, &HalfTheRangeWithoutPumping, data);
        return;
    }
    run->dlg->SetProgressRange(0, 1000);
    run->dlg->SetProgressPos(500);
    run->screen = WindowScreen();
    run->dlg->EndDialog(IDCANCEL);
}

// Runs the dialog on the desktop platform until the driver above has read the screen.
std::string BarScreen(Platform& platform) {
    CConverterDlg dlg(platform);
    dlg.m_strProgramFolder = TARQ_BINARY_DIR;
    dlg.LoadSkin();
    dlg.m_dwReady = kReadyMarker;
    DriverRun run{&dlg, LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/Skin/01.bmp"),
                  std::chrono::steady_clock::now() + std::chrono::seconds(60), {}};
    Fl::add_timeout(0.0, &HalfTheRangeWithoutPumping, &run);
    platform.RunLoop();
    Fl::remove_timeout(&HalfTheRangeWithoutPumping, &run);
    return run.screen;
}

TEST(ProgressWindow, TheBarIsDrawnWithoutAPump) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    std::unique_ptr<Platform> platform = FltkPlatform::CreateIfDisplay();
    ASSERT_TRUE(platform);
    const std::string screen = BarScreen(*platform);

    ASSERT_EQ(screen.size(), kPpmHeader.size() + 512u * 512u * 3u) << screen.substr(0, 20);
    const auto background = LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/Skin/01.bmp");
    ASSERT_TRUE(background.has_value());
    // The bar's middle row: its length is where the screen meets the background again.
    int length = 0;
    for (int x = 172; x < 512; ++x) {
        if (ScreenPixel(screen, x, 17) == background->At(x, 17)) break;
        ++length;
    }
    EXPECT_EQ(length, 164);
}

// Sets the display's resource database for the life of the object, then puts the old one back.
class ResourceDatabase {
public:
    explicit ResourceDatabase(const std::string& text) : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        old_ = FltkPlatform::DesktopResources();
        Set(text);
    }
    ~ResourceDatabase() {
        if (!display_) return;
        if (old_.empty()) XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
        else Set(old_);
        XCloseDisplay(display_);
    }
    bool Ok() const { return display_ != nullptr; }

private:
    void Set(const std::string& text) {
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        XSync(display_, False);
    }

    Display* display_;
    std::string old_;
};

TEST(ProgressWindow, TheBarTakesTheDesktopsSelectionColour) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    std::unique_ptr<Platform> platform;
    {
        ResourceDatabase resources("*selectBackground: #C03010\n");
        ASSERT_TRUE(resources.Ok());
        platform = FltkPlatform::CreateIfDisplay();
    }
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->CaptionColour(), 0xC03010u);
    const std::string screen = BarScreen(*platform);
    ASSERT_EQ(screen.size(), kPpmHeader.size() + 512u * 512u * 3u) << screen.substr(0, 20);
    // The tube's core, inside its five frames.
    EXPECT_EQ(ScreenPixel(screen, 250, 17), 0xC03010u);
}

}  // namespace
}  // namespace tarq

// The folder's files compile in one unit: Xlib's macros end with this file.
#undef Bool
#undef None
#undef Status
#undef Success
#undef True
#undef False
