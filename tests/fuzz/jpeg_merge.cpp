// MergeJpegTables on hostile data: merges only what fits, never touches a byte past the end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/jpeg_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    const bool merged = tarq::MergeJpegTables(copy.data(), uint32_t(size));
    if (!merged && size > 0 && std::memcmp(copy.data(), data, size) != 0) __builtin_trap();
    if (merged && std::memcmp(copy.data() + size - 4, data + size - 4, 4) != 0) __builtin_trap();
    return 0;
}
