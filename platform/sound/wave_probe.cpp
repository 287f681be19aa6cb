/*
 * Walks the top-level chunks of a RIFF WAVE file for the first usable "fmt " and the "data" chunk
 * after it.
 */
#include "platform/sound/wave_probe.h"

#include <algorithm>

#include "platform/sound/riff.h"

namespace tarq::sound {

std::optional<Mp3WaveInfo> ProbeMp3Wave(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    const long long length = FileLength(f.get());
    uint8_t head[12];
    if (length < 12 || !ReadAt(f.get(), 0, head, 12) || LoadLe32(head) != kRiff || LoadLe32(head + 8) != kWave)
        return std::nullopt;
    // Reading stops at the smaller of the file length and the RIFF size plus its 8-byte header.
    const uint64_t end = std::min<uint64_t>(uint64_t(length), 8 + uint64_t(LoadLe32(head + 4)));
    std::optional<uint16_t> format;
    uint32_t average = 0;
    uint64_t pos = 12;
    while (pos + 8 <= end) {
        uint8_t chunk[8];
        if (!ReadAt(f.get(), pos, chunk, 8)) break;
        const uint32_t id = LoadLe32(chunk);
        const uint32_t size = LoadLe32(chunk + 4);
        const uint64_t body = pos + 8;
        if (id == kFmt && !format && size >= 16) {
            uint8_t fmt[16];
            if (!ReadAt(f.get(), body, fmt, 16)) break;
            format = LoadLe16(fmt);
            average = LoadLe32(fmt + 8);
        } else if (id == kData) {
            if (!format || *format != kWaveFormatMpegLayer3 || average == 0) return std::nullopt;
            // The data size is clamped to the bytes actually present: body 44, size 1000 and
            // length 500 give 456.
            const uint64_t held = std::min<uint64_t>(size, uint64_t(length) - std::min<uint64_t>(body, length));
            if (held == 0) return std::nullopt;
            return Mp3WaveInfo{body, uint32_t(held), average};
        }
        // Odd sizes carry one pad byte, so a size of 7 puts the next header at body + 8.
        pos = body + uint64_t(size) + (size & 1);
    }
    return std::nullopt;
}

}  // namespace tarq::sound
