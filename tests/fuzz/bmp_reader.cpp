// ReadBmp on hostile bytes: either an image whose pixels match its sides, or none.
#include <cstdint>

#include "platform/bitmap/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = tarq::ReadBmp(data, size);
    if (image && (image->width <= 0 || image->height <= 0 ||
                  image->pixels.size() != static_cast<size_t>(image->width) * image->height))
        __builtin_trap();
    return 0;
}
