// Picture decoding on hostile files: libjpeg's errors come back as results, never as a crash,
// and a size it cannot hold is refused before any large allocation.
#include <cstdint>
#include <cstdio>

#include "fuzz_folder.h"
#include "media/jpeg_converter.h"
#include "platform/scripted/ScriptedPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    const std::string jpg = fuzz::PathOf("chimp.jpg"), bmp = fuzz::PathOf("tmp.bmp");
    if (!fuzz::WriteFile(jpg, data, size)) return 0;
    ScriptedPlatform platform;
    platform.SetUnexpectedHandler([](const std::string&) {});
    CJpegConverter converter;
    const int result = converter.DecodeJpegToBitmap(jpg.c_str(), 101, 0, "", 0, bmp, platform);
    std::FILE* f = std::fopen(bmp.c_str(), "rb");
    // A bitmap exists exactly when the result says so; at most one warning per picture.
    if ((f != nullptr) != (result == kJpegBitmapWritten) || platform.Boxes().size() > 1) __builtin_trap();
    if (f) std::fclose(f);
    std::remove(bmp.c_str());
    return 0;
}
