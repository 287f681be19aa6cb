// WritePcmSound on hostile DefineSound bodies: whole frames only, nothing read past the length.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "media/pcm_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact-size copy, so a read past the length is caught.
    std::vector<uint8_t> sound(data, data + size);
    std::FILE* out = std::tmpfile();
    if (!out) return 0;
    const int32_t result = tarq::WritePcmSound(sound.empty() ? nullptr : sound.data(), "", out, int32_t(size)).frames;
    const long written = std::ftell(out);
    std::fclose(out);
    // At most 8 output frames per input byte.
    if (result < 0 || written != long(result) * 4 || size_t(result) > 8 * size) __builtin_trap();
    return 0;
}
