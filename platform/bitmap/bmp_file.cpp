/*
 * Converts between BMP bytes and SkinImage pixels. ReadBmp accepts only single-plane, uncompressed
 * 24- or 32-bit bitmaps (32-bit may also be tagged bitfields), stored either top-down or
 * bottom-up. It returns rows top first, each pixel as 0x00RRGGBB. EncodeBmp24 writes the reverse,
 * a bottom-up 24-bit file. WriteBmpFile sends those bytes through AtomicOutput, so a failed write
 * leaves the older file as it was.
 */
#include "platform/bitmap/bmp_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/atomic_output.h"

namespace tarq {

namespace {

// Little-endian, as every BMP header field is.
uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

}  // namespace

std::optional<SkinImage> ReadBmp(const uint8_t* data, size_t size) {
    // 54 bytes at least: the 14-byte file header plus a 40-byte info header.
    if (!data || size < kFileHeaderSize + kInfoHeaderSize) return std::nullopt;
    if (data[0] != 'B' || data[1] != 'M') return std::nullopt;
    const uint32_t pixelOffset = U32(data + 10);
    const uint32_t infoSize = U32(data + 14);
    // Larger info headers are accepted, but they must fit inside the file.
    if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderSize) return std::nullopt;
    const int32_t width = static_cast<int32_t>(U32(data + 18));
    const int32_t rawHeight = static_cast<int32_t>(U32(data + 22));
    const uint32_t planes = U16(data + 26);
    const uint32_t bits = U16(data + 28);
    const uint32_t compression = U32(data + 30);
    if (planes != 1 || (bits != 24 && bits != 32)) return std::nullopt;
    if (compression != kBiRgb && !(bits == 32 && compression == kBiBitfields)) return std::nullopt;
    // INT32_MIN is refused because negating it for a top-down height would overflow.
    if (width <= 0 || width > kBmpMaxSide || rawHeight == 0 || rawHeight == INT32_MIN) return std::nullopt;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (height > kBmpMaxSide) return std::nullopt;
    // Rows are padded to four bytes; sides are capped, so the products fit in 64 bits.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits / 8 + 3) / 4 * 4;
    // For example, width 3 at 24 bits gives 9 bytes, padded to a stride of 12; with height 2, 24
    // bytes must follow pixelOffset. The check below compares pixelOffset with size before
    // subtracting, so the subtraction cannot wrap.
    const uint64_t needed = stride * static_cast<uint64_t>(height);
    if (pixelOffset < kFileHeaderSize + kInfoHeaderSize || pixelOffset > size || needed > size - pixelOffset)
        return std::nullopt;
    SkinImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const size_t bytesPerPixel = bits / 8;
    for (int32_t row = 0; row < height; ++row) {
        // In a bottom-up file, the first stored row is the image's last one.
        const int32_t y = topDown ? row : height - 1 - row;
        const uint8_t* src = data + pixelOffset + stride * static_cast<uint64_t>(row);
        uint32_t* dst = &image.pixels[static_cast<size_t>(y) * width];
        // The bytes are stored blue, green, red; a 32-bit pixel's fourth byte is skipped.
        for (int32_t x = 0; x < width; ++x, src += bytesPerPixel)
            dst[x] = (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[1]) << 8) | src[0];
    }
    return image;
}

std::optional<SkinImage> LoadBmpFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets failbit, so only bad() means the read failed.
    if (in.bad()) return std::nullopt;
    return ReadBmp(bytes.data(), bytes.size());
}

std::vector<uint8_t> EncodeBmp24(const SkinImage& image) {
    // Width 5 gives 15 bytes, padded to 16.
    const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = stride * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> out;
    out.reserve(kFileHeaderSize + kInfoHeaderSize + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    // The whole file size.
    Put32(out, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + pixelBytes));
    // Two reserved 16-bit fields.
    Put32(out, 0);
    // Pixels start right after the two headers, at byte 54.
    Put32(out, kFileHeaderSize + kInfoHeaderSize);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out, static_cast<uint32_t>(image.height));  // positive: bottom row first
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, kBiRgb);
    Put32(out, pixelBytes);
    // 2835 pixels per metre is about 72 dpi, horizontally and vertically.
    Put32(out, 2835);
    Put32(out, 2835);
    // No palette entries, and all colours count as important.
    Put32(out, 0);
    Put32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
        }
        // Zero bytes bring each row up to the four-byte stride.
        for (uint32_t pad = static_cast<uint32_t>(image.width) * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

bool WriteBmpFile(const std::string& path, const SkinImage& image) {
    const std::vector<uint8_t> bytes = EncodeBmp24(image);
    AtomicOutput out;
    // This stops at the first failure; the AtomicOutput destructor then abandons the temporary.
    return out.Open(path) && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

}  // namespace tarq
