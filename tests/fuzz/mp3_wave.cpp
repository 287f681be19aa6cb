// The whole MP3 path on hostile frames: wrapping, decoding to the AVI, extracting the PCM.
#include <cstdint>
#include <cstdio>

#include "fuzz_folder.h"
#include "media/avi_sound.h"
#include "media/mp3_wave.h"
#include "media/sound_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    const std::string mp3 = fuzz::PathOf("tmp.mp3"), wav = fuzz::PathOf("tmp.wav"), avi = fuzz::PathOf("extrwav.avi");
    if (!fuzz::WriteFile(mp3, data, size)) return 0;
    // A failed or empty wrapping is decoded too: the decoder must take what it finds.
    (void)WrapMp3AsWave(mp3.c_str(), wav.c_str(), size % 2 == 0);
    DecodeSoundFile(wav, avi, [](const std::string&) {});
    if (std::FILE* out = std::tmpfile()) {
        (void)ExtractAviSound(avi.c_str(), out, nullptr, "");  // only a crash or an overrun is a finding
        std::fclose(out);
    }
    std::remove(wav.c_str());
    return 0;
}
