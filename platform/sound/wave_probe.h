// Measures an MPEG Layer-3 WAVE file: where its data lies and its average byte rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarq::sound {

constexpr uint16_t kWaveFormatMpegLayer3 = 0x0055;

struct Mp3WaveInfo {
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;  // clamped to the file
    uint32_t avgBytesPerSecond = 0;
};

// Nothing unless the file is RIFF WAVE with a "fmt " of format 0x0055, a non-zero average
// and a non-empty "data" chunk.
std::optional<Mp3WaveInfo> ProbeMp3Wave(const std::string& path);

}  // namespace tarq::sound
