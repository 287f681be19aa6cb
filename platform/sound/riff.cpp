/*
 * Length queries and positioned reads on stdio files, which the RIFF readers build on.
 */
#include "platform/sound/riff.h"

#include <climits>

namespace tarq::sound {

long long FileLength(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end;
}

bool ReadAt(std::FILE* f, uint64_t offset, uint8_t* out, size_t n) {
    // fseek takes a long, so larger offsets are refused rather than truncated.
    if (offset > uint64_t(LONG_MAX)) return false;
    if (std::fseek(f, long(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, n, f) == n;
}

}  // namespace tarq::sound
