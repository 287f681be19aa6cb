// PNG files of our own images: 8-bit RGB, one zlib stream, no filters. The desktop's icon
// themes take PNG, not the skin's BMP.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap/bmp_file.h"

namespace tarq {

// Empty when the image has no pixels or does not hold width x height of them.
std::vector<uint8_t> EncodePng(const SkinImage& image);

}  // namespace tarq
