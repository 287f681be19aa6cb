// The real program headless: Exit from the answers file closes cleanly, and the frame dump
// holds the painted skin.
#include <gtest/gtest.h>

#include "platform/bitmap/bmp_file.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

TEST(SkinFrame, ExitClosesCleanlyAndTheDumpHoldsTheCheckedBox) {
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    const std::string dump = scratch.File("frame.ppm");
    // The process reads this file through TARQ_SCRIPT; it holds one scripted command line.
    WriteWholeFile(scratch.File("answers"), "command 32774\n");
    // Unsetting DISPLAY with env makes the run headless, and TARQ_HOME and XDG_DATA_HOME both
    // point into the scratch folder.
    const test::ProcessResult result =
        test::RunProcess({"env", "-u", "DISPLAY", "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data",
                          "TARQ_SCRIPT=" + scratch.File("answers"),
                          "TARQ_TRANSCRIPT=" + scratch.File("transcript"), "TARQ_DUMP_FRAME=" + dump, TARQ_TARQ_EXE});
    // On failure the process's stderr and the transcript it wrote are both printed.
    EXPECT_EQ(result.exitCode, 0) << result.err << ReadWholeFile(scratch.File("transcript"));
    EXPECT_FALSE(PathExists(home + "/qob"));
    EXPECT_FALSE(PathExists(dump + ".part"));

    const std::string frame = ReadWholeFile(dump);
    const std::string header = "P6\n512 512\n255\n";
    // A P6 dump of 512 by 512 pixels at 3 bytes each is the 15-byte header plus 786432 bytes,
    // 786447 in all.
    ASSERT_EQ(frame.size(), header.size() + 512u * 512u * 3u);
    ASSERT_EQ(frame.substr(0, header.size()), header);
    const auto checked = LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/Skin/14.bmp");
    const auto background = LoadBmpFile(std::string(TARQ_BINARY_DIR) + "/Skin/01.bmp");
    ASSERT_TRUE(checked.has_value());
    ASSERT_TRUE(background.has_value());
    auto pixel = [&](int x, int y) {
        // Pixels follow the header row by row; for example (37, 64) starts at 15 + (64 * 512 + 37)
        // * 3 = 98430.
        const size_t at = header.size() + (static_cast<size_t>(y) * 512 + x) * 3;
        // Packs the three bytes as 0xRRGGBB so the value can be compared with the bitmap's At
        // results.
        return static_cast<uint32_t>((static_cast<uint8_t>(frame[at]) << 16) |
                                     (static_cast<uint8_t>(frame[at + 1]) << 8) | static_cast<uint8_t>(frame[at + 2]));
    };
    // The 11 by 11 block whose corner is at (37, 64) must match 14.bmp exactly; on a mismatch the
    // column and row are printed.
    for (int row = 0; row < 11; ++row)
        for (int col = 0; col < 11; ++col) ASSERT_EQ(pixel(37 + col, 64 + row), checked->At(col, row)) << col << "," << row;
    // A pixel far from that block must equal the background bitmap at the same coordinates.
    EXPECT_EQ(pixel(5, 300), background->At(5, 300));
}

}  // namespace
}  // namespace tarq
