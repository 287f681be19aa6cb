// ReadJpegSize on hostile data through a memory-backed file.
#include <cstdint>
#include <cstdio>

#include "media/jpeg_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::tmpfile();
    if (!f) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::rewind(f);
    uint32_t width = 0xFFFFFFFFu, height = 0xFFFFFFFFu;
    const uint32_t result = tarq::ReadJpegSize(f, &width, &height);
    std::fclose(f);
    // A frame of height 0 is found and reported as 0; any other failure leaves the values.
    if (result == 0 && height != 0xFFFFFFFFu && height != 0) __builtin_trap();
    if (result != 0 && result != height) __builtin_trap();
    return 0;
}
