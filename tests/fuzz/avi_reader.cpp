// The AVI extraction on hostile files: bounded chunks, no repeated or invented samples.
#include <cstdint>
#include <cstdio>

#include "fuzz_folder.h"
#include "media/avi_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    const std::string avi = fuzz::PathOf("extrwav.avi"), wav = fuzz::PathOf("Media 1.wav");
    if (!fuzz::WriteFile(avi, data, size)) return 0;
    std::FILE* out = std::tmpfile();
    if (!out) return 0;
    const int32_t result = ExtractAviSound(avi.c_str(), out, nullptr, wav.c_str()).frames;
    const long written = std::ftell(out);
    std::fclose(out);
    std::remove(wav.c_str());
    // Every sample written comes from the file.
    if (result != kAviNotOpened && (written < 0 || size_t(written) > size || result != written / 4)) __builtin_trap();
    return 0;
}
