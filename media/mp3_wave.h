// Puts raw MPEG audio Layer III frames into a RIFF WAVE of format 0x0055, frame for frame.
#pragma once

#include <cstdint>

namespace tarq {

// What the wrapping left: a WAVE of the frames, an empty WAVE (the input had no frame), or no
// WAVE at all (a file could not be read or written).
enum class [[nodiscard]] Mp3WaveResult : uint8_t { Wrapped, NoFrames, Failed };

// The sample rate of the MPEG audio Layer III frame whose 4-byte header `header` holds, read as
// the wrapping reads a sound's first frame; 0 when `header` begins no such frame.
uint32_t Mp3FrameSampleRate(const uint8_t header[4]);

// Reads mp3Path, writes wavPath, deletes mp3Path (also when the wrapping failed).
Mp3WaveResult WrapMp3AsWave(const char* mp3Path, const char* wavPath, bool clearEmptyFrames);

}  // namespace tarq
