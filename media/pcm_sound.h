// Widening of uncompressed SWF sounds to 44,100 Hz 16-bit stereo PCM.
#pragma once

#include <cstdint>
#include <cstdio>

#include "media/pcm_wave_header.h"

namespace tarq {

// sound: a DefineSound body from its format byte on, length bytes of it. Appends the widened
// samples to out and, for a wavPath of more than 3 characters, writes them as a WAVE file too.
// Result: out's position at the end / 4, whether a write to out failed, the copy's outcome.
SoundWriteResult WritePcmSound(const uint8_t* sound, const char* wavPath, std::FILE* out, int32_t length);

}  // namespace tarq
