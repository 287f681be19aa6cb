// Device-independent bitmap files of the skin: our own reader (24 and 32 bits, bottom-up and
// top-down) and a writer of 24-bit bottom-up files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarq {

struct SkinImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The largest side the reader accepts; the skin's biggest image is 512 wide.
inline constexpr int kBmpMaxSide = 16384;

// A truncated file, or one whose header lies, gives none.
std::optional<SkinImage> ReadBmp(const uint8_t* data, size_t size);
std::optional<SkinImage> LoadBmpFile(const std::string& path);
// A 24-bit bottom-up file of the image.
std::vector<uint8_t> EncodeBmp24(const SkinImage& image);
// Writes through AtomicOutput; false when any write failed.
[[nodiscard]] bool WriteBmpFile(const std::string& path, const SkinImage& image);

}  // namespace tarq
