/*
 * Checks the skin bitmaps generated under TARQ_BINARY_DIR/Skin. Each of the files 01 to 24 must
 * have the size CopiedSize gives, must load with LoadBmpFile, and must decode to the same pixels
 * under netpbm's bmptopnm. State images must differ from one another and from the region of the
 * background they are compared with. The ten menu images must be 16 by 16 and all different.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/bitmap/bmp_file.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

struct Expected {
    int number, width, height;
};

// Number 7 becomes "/Skin/07.bmp", appended to the build folder.
std::string SkinPath(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "/Skin/%02d.bmp", number);
    return std::string(TARQ_BINARY_DIR) + name;
}

// Sizes by number: 1 is 512x512, 2 to 11 are 162x44, 12 to 16 are 11x11, 17 is 130x18, 18 to 21
// are 14x18, and 22 and above are 16x25.
Expected CopiedSize(int number) {
    if (number == 1) return {number, 512, 512};
    if (number <= 11) return {number, 162, 44};
    if (number <= 16) return {number, 11, 11};
    if (number == 17) return {number, 130, 18};
    if (number <= 21) return {number, 14, 18};
    return {number, 16, 25};
}

// netpbm's reading of a BMP, as 0x00RRGGBB pixels.
std::vector<uint32_t> ReadWithNetpbm(const std::string& path, int& width, int& height) {
    // stderr is thrown away so only the converted image comes down the pipe.
    const std::string command = "bmptopnm '" + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<uint32_t> pixels;
    if (!pipe) return pixels;
    int maxval = 0;
    // Expects a binary PPM header "P6 width height maxval"; any other format or maxval leaves
    // pixels empty, and the comparison with our pixels then fails.
    if (std::fscanf(pipe, "P6 %d %d %d", &width, &height, &maxval) == 3 && maxval == 255) {
        // Consumes the single whitespace byte between maxval and the raster.
        std::fgetc(pipe);
        for (int i = 0; i < width * height; ++i) {
            const int r = std::fgetc(pipe), g = std::fgetc(pipe), b = std::fgetc(pipe);
            // A short stream stops at the first incomplete pixel, leaving fewer pixels than ours.
            if (b == EOF) break;
            // Packed as 0x00RRGGBB, the same layout as SkinImage pixels.
            pixels.push_back(static_cast<uint32_t>((r << 16) | (g << 8) | b));
        }
    }
    ::pclose(pipe);
    return pixels;
}

TEST(GeneratedSkin, AllFilesHaveTheirCopiedSizesAndNetpbmReadsTheSamePixels) {
    for (int n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        const Expected e = CopiedSize(n);
        const std::string bytes = ReadWholeFile(SkinPath(n));
        // The expected sizes assume 24 bits and a 54-byte header; width 162 gives 486 bytes per
        // row, padded to 488.
        const size_t stride = (static_cast<size_t>(e.width) * 3 + 3) / 4 * 4;
        EXPECT_EQ(bytes.size(), 54 + stride * e.height);
        const auto ours = LoadBmpFile(SkinPath(n));
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(ours->width, e.width);
        EXPECT_EQ(ours->height, e.height);
        int w = 0, h = 0;
        EXPECT_EQ(ReadWithNetpbm(SkinPath(n), w, h), ours->pixels);
        EXPECT_EQ(w, e.width);
        EXPECT_EQ(h, e.height);
    }
}

TEST(GeneratedSkin, StateImagesDifferFromEachOtherAndFromTheBackground) {
    const auto background = LoadBmpFile(SkinPath(1));
    ASSERT_TRUE(background.has_value());
    auto region = [&](int x, int y, int w, int h) {
        std::vector<uint32_t> out;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) out.push_back(background->At(col, row));
        return out;
    };
    for (const auto& group : {std::vector<int>{12, 13, 14, 15, 16}, std::vector<int>{22, 23, 24}}) {
        // The first group holds the 11x11 box images, the second the 16x25 images.
        const bool boxes = group.front() == 12;
        // The background region each group is compared with, the same size as the group's images:
        // (37, 64) for the boxes and (487, 60) for the others.
        const auto below = boxes ? region(37, 64, 11, 11) : region(487, 60, 16, 25);
        for (size_t i = 0; i < group.size(); ++i) {
            const auto a = LoadBmpFile(SkinPath(group[i]));
            ASSERT_TRUE(a.has_value());
            EXPECT_NE(a->pixels, below) << group[i];
            // Starting at i + 1 compares each pair once.
            for (size_t k = i + 1; k < group.size(); ++k) {
                const auto b = LoadBmpFile(SkinPath(group[k]));
                ASSERT_TRUE(b.has_value());
                EXPECT_NE(a->pixels, b->pixels) << group[i] << " and " << group[k];
            }
        }
    }
}

TEST(GeneratedSkin, TheTenMenuImagesAre16By16AndTellTheirItemsApart) {
    const int numbers[] = {178, 179, 180, 181, 182, 183, 185, 186, 189, 190};
    std::vector<std::vector<uint32_t>> seen;
    for (int n : numbers) {
        SCOPED_TRACE(n);
        const std::string path = std::string(TARQ_BINARY_DIR) + "/Skin/menu" + std::to_string(n) + ".bmp";
        // 16 pixels of 3 bytes is 48 per row, already a multiple of four, times 16 rows after the
        // header.
        EXPECT_EQ(ReadWholeFile(path).size(), 54u + 16 * 48);
        const auto ours = LoadBmpFile(path);
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(ours->width, 16);
        EXPECT_EQ(ours->height, 16);
        int w = 0, h = 0;
        EXPECT_EQ(ReadWithNetpbm(path, w, h), ours->pixels);
        // Each image must differ from all those before it, so the ten are pairwise distinct.
        for (const auto& earlier : seen) EXPECT_NE(earlier, ours->pixels);
        seen.push_back(ours->pixels);
    }
}

}  // namespace
}  // namespace tarq
