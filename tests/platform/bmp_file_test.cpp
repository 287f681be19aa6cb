/*
 * Tests the BMP reader and writer against files built byte by byte here. MakeBmp lays out a
 * 54-byte header followed by padded rows of a known colour pattern, and ReadBmp must give back
 * Colour(x, y) for each pixel whichever way the rows are stored. Every truncated or edited copy of
 * a good file must be rejected. The last test writes an image with WriteBmpFile, checks its size
 * and stored height, and loads it back with LoadBmpFile.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bitmap/bmp_file.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

// Stores v little-endian at b[at] and b[at + 1]; any bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// A little-endian 32-bit store made of two 16-bit stores, low half first.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A different value for each pixel at the small sizes used here, e.g. Colour(2, 1) = 0x102030 +
// 0x020000 + 0x000100 + 2 = 0x122132.
uint32_t Colour(int x, int y) { return static_cast<uint32_t>(0x102030 + x * 0x010000 + y * 0x000100 + x * y); }

// A file of w x |h| pixels (Colour(x, y)), rows in the order the sign of h says.
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, int bits) {
    const int32_t rows = h < 0 ? -h : h;
    // Row length rounded up to a multiple of four bytes: width 3 at 24 bits is 9 bytes, padded to
    // 12; width 5 at 32 bits is 20, already aligned.
    const size_t stride = (static_cast<size_t>(w) * bits / 8 + 3) / 4 * 4;
    // A 14-byte file header and a 40-byte info header, then the rows; every field not set below
    // stays zero, so the compression field at offset 30 means none.
    std::vector<uint8_t> b(54 + stride * rows, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Field offsets: 2 file size, 10 pixel offset, 14 info header size, 18 width, 22 height, 26
    // planes, 28 bits per pixel.
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    for (int32_t row = 0; row < rows; ++row) {
        // A positive h stores the bottom row first, so file row 0 holds y = rows - 1; a negative h
        // stores rows top-down.
        const int32_t y = h < 0 ? row : rows - 1 - row;
        for (int32_t x = 0; x < w; ++x) {
            // Bytes go in blue, green, red order; at 32 bits the fourth byte stays zero.
            uint8_t* p = &b[54 + stride * row + static_cast<size_t>(x) * bits / 8];
            const uint32_t c = Colour(x, y);
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
        // Padding bytes that must not be taken for pixels.
        for (size_t pad = static_cast<size_t>(w) * bits / 8; pad < stride; ++pad) b[54 + stride * row + pad] = 0xEE;
    }
    return b;
}

TEST(BmpReader, ValidFilesLoad) {
    struct Case {
        int32_t w, h;
        int bits;
    };
    for (const Case& c : {Case{3, 2, 24}, Case{3, -2, 24}, Case{5, 3, 32}, Case{5, -3, 32}, Case{1, 1, 24},
                          Case{7, 4, 24}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
        const std::vector<uint8_t> file = MakeBmp(c.w, c.h, c.bits);
        // ReadBmp returns an optional, and an empty one means the bytes were rejected.
        const auto image = ReadBmp(file.data(), file.size());
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->width, c.w);
        // The height is reported positive whichever storage order the sign chose.
        ASSERT_EQ(image->height, c.h < 0 ? -c.h : c.h);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) EXPECT_EQ(image->At(x, y), Colour(x, y)) << x << "," << y;
    }
}

TEST(BmpReader, HostileFilesCountAsMissing) {
    const std::vector<uint8_t> good = MakeBmp(4, 3, 24);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each such case is the good file with one 32-bit field overwritten at the given offset.
    auto edited = [&](const char* what, size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        Put32(b, at, value);
        cases.push_back({what, b});
    };
    cases.push_back({"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 5)});
    cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    cases.push_back({"empty", {}});
    // 0x7FFFFFFF pixels wide by 3 rows: width times height overflows a 32-bit int.
    edited("width x height overflowing", 18, 0x7FFFFFFF);
    {
        std::vector<uint8_t> b = good;
        // 65536 by 65536 is 2^32 pixels, so the product overflows 32 bits even though neither side
        // does.
        Put32(b, 18, 0x10000);
        Put32(b, 22, 0x10000);
        cases.push_back({"both sides huge", b});
    }
    edited("zero width", 18, 0);
    edited("zero height", 22, 0);
    edited("negative width", 18, static_cast<uint32_t>(-4));
    // INT_MIN has no positive counterpart in int32_t, so turning it into a row count would
    // overflow.
    edited("height INT_MIN", 22, 0x80000000u);
    edited("pixel offset past the end", 10, static_cast<uint32_t>(good.size() + 1));
    edited("pixel offset inside the header", 10, 20);
    // An offset this close to 2^32 wraps around when added to a 32-bit size.
    edited("pixel offset wrapping", 10, 0xFFFFFFF0u);
    edited("info size past the end", 14, 0xFFFFFFFFu);
    {
        std::vector<uint8_t> b = good;
        Put16(b, 28, 8);
        cases.push_back({"8 bits", b});
    }
    {
        std::vector<uint8_t> b = good;
        // Offset 30 is the compression field, and any nonzero value is refused.
        Put32(b, 30, 1);
        cases.push_back({"compressed", b});
    }
    {
        std::vector<uint8_t> b = good;
        b[0] = 'X';
        cases.push_back({"no signature", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly the bytes, so the sanitizer sees a read past them.
        std::vector<uint8_t> exact(c.bytes);
        EXPECT_FALSE(ReadBmp(exact.data(), exact.size()).has_value());
    }
}

TEST(BmpReader, WhatTheWriterWritesReadsBackAndMissingFilesAreNone) {
    ScratchFolder scratch;
    SkinImage image;
    image.width = 5;
    image.height = 3;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.pixels.push_back(Colour(x, y));
    ASSERT_TRUE(WriteBmpFile(scratch.File("a.bmp"), image));
    const std::string bytes = ReadWholeFile(scratch.File("a.bmp"));
    // 5 pixels of 3 bytes is 15, padded to 16 per row; three rows follow the 54-byte header.
    EXPECT_EQ(bytes.size(), 54u + 16u * 3u);
    // Offset 22 is the low byte of the height field.
    EXPECT_EQ(static_cast<uint8_t>(bytes[22]), 3) << "a positive height: bottom row first";
    const auto back = LoadBmpFile(scratch.File("a.bmp"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pixels, image.pixels);
    // A missing file loads as no image, and writing into a folder that does not exist fails.
    EXPECT_FALSE(LoadBmpFile(scratch.File("none.bmp")).has_value());
    EXPECT_FALSE(WriteBmpFile(scratch.File("no/such/folder.bmp"), image));
}

}  // namespace
}  // namespace tarq
