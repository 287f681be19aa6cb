// The progress bar on the real window moves while the driver does not pump: the present
// draws at once.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>

#include "app/ConverterDlg.h"
#include "platform/bitmap/bmp_file.h"
#include "platform/fltk/fltk_platform.h"
#include "support/process_runner.h"

namespace tarq {
namespace {

struct DriverRun {
    CConverterDlg* dlg;
    std::string screen;  // the window as xwd saw it, a binary PPM
};

// What a driver does with the bar: half the range, no pumping, and the screen read inside.
void HalfTheRangeWithoutPumping(void* data) {
    auto* run = static_cast<DriverRun*>(data);
    run->dlg->SetProgressRange(0, 1000);
    run->dlg->SetProgressPos(500);
    const test::ProcessResult window =
        test::RunProcess({"timeout", "10", "xdotool", "search", "--onlyvisible", "--limit", "1", "--name",
                          "^VELDMARSH TARQ$"});
    const std::string id = window.out.substr(0, window.out.find('\n'));
    run->screen =
        test::RunProcess({"timeout", "20", "sh", "-c", "xwd -silent -id " + std::to_string(std::atol(id.c_str())) +
                                                            " | xwdtopnm 2>/dev/null"})
            .out;
    run->dlg->EndDialog(IDCANCEL);
}

TEST(ProgressWindow, TheBarIsDrawnWithoutAPump) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    std::unique_ptr<Platform> platform = FltkPlatform::CreateIfDisplay();
    ASSERT_TRUE(platform);
    CConverterDlg dlg(*platform);
    dlg.m_strProgramFolder = TARQ_BINARY_DIR;
    dlg.LoadSkin();
    dlg.m_dwReady = kReadyMarker;
    DriverRun run{&dlg, {}};
    Fl::add_timeout(0.5, &HalfTheRangeWithoutPumping, &run);
    platform->RunLoop();
    Fl::remove_timeout(&HalfTheRangeWithoutPumping, &run);

    const std::string header = "P6\n512 512\n255\n";
    ASSERT_EQ(run.screen.size(), header.size() + 512u * 512u * 3u) << run.screen.substr(0, 20);
    const auto background = LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/Skin/01.bmp");
    ASSERT_TRUE(background.has_value());
    // The bar's middle row: its length is where the screen meets the background again.
    int length = 0;
    for (int x = 172; x < 512; ++x) {
        const size_t at = header.size() + (static_cast<size_t>(17) * 512 + x) * 3;
        const uint32_t p = (static_cast<uint8_t>(run.screen[at]) << 16) |
                           (static_cast<uint8_t>(run.screen[at + 1]) << 8) | static_cast<uint8_t>(run.screen[at + 2]);
        if (p == background->At(x, 17)) break;
        ++length;
    }
    EXPECT_EQ(length, 164);
}

}  // namespace
}  // namespace tarq
