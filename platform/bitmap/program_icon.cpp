/*
 * Finds the program's icon beside the program and halves images by averaging. LoadProgramIcon
 * keeps everything up to and including the path's last '/', appends kProgramIconFile, and accepts
 * only a kBigIconSide square. HalfSize averages each 2 × 2 block channel by channel; an odd width
 * or height drops the last column or row.
 */
#include "platform/bitmap/program_icon.h"

namespace tarq {

std::optional<SkinImage> LoadProgramIcon(const std::string& programPath) {
    const size_t slash = programPath.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    std::optional<SkinImage> icon = LoadBmpFile(programPath.substr(0, slash + 1) + kProgramIconFile);
    if (!icon || icon->width != kBigIconSide || icon->height != kBigIconSide) return std::nullopt;
    return icon;
}

SkinImage HalfSize(const SkinImage& image) {
    SkinImage half;
    half.width = image.width / 2;
    half.height = image.height / 2;
    half.pixels.reserve(static_cast<size_t>(half.width) * half.height);
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            uint32_t mixed = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) sum += (image.At(2 * x + dx, 2 * y + dy) >> shift) & 0xFF;
                // Adding 2 before dividing by 4 rounds to the nearest value: 10+10+11+11=42 gives
                // 44/4=11.
                mixed |= ((sum + 2) / 4) << shift;
            }
            half.pixels.push_back(mixed);
        }
    }
    return half;
}

}  // namespace tarq
