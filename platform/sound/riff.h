// Little-endian fields and four-character codes of RIFF files (WAVE, AVI).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace tarq::sound {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kWave = FourCC('W', 'A', 'V', 'E');
constexpr uint32_t kFmt = FourCC('f', 'm', 't', ' ');
constexpr uint32_t kData = FourCC('d', 'a', 't', 'a');

// The one sound format of the program: PCM, 44,100 Hz, 16 bits, stereo.
constexpr uint32_t kPcmRate = 44100;
constexpr uint16_t kPcmChannels = 2;
constexpr uint16_t kPcmBits = 16;
constexpr uint16_t kPcmFrameBytes = 4;
constexpr uint32_t kPcmBytesPerSecond = kPcmRate * kPcmFrameBytes;
constexpr uint16_t kWaveFormatPcm = 1;

inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Size of an open file, or -1; the position is left where it was.
long long FileLength(std::FILE* f);
// Reads exactly n bytes at offset; false when the file is shorter.
[[nodiscard]] bool ReadAt(std::FILE* f, uint64_t offset, uint8_t* out, size_t n);

}  // namespace tarq::sound
