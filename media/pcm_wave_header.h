// The 44-byte header of every PCM WAVE file the program writes: 44,100 Hz, 16 bits, stereo.
#pragma once

#include <cstdio>

namespace tarq {

class AtomicOutput;

struct PcmWaveHeader {
    static constexpr long kSize = 44;
    static constexpr long kRiffSizeAt = 4;
    static constexpr long kDataSizeAt = 40;

    // Writes the header with placeholder sizes at the file's position (its start).
    [[nodiscard]] static bool WritePlaceholder(std::FILE* wav);
    // Sets both sizes from the file's length; the file stays open.
    [[nodiscard]] static bool SetSizes(std::FILE* wav);
};

// The extraction copy is written only for a path of more than 3 characters: the driver passes
// a string of at most one character when extraction is off.
bool WantsWaveCopy(const char* wavPath);

// Begins the extraction copy in `output` (it takes the place of an older copy only once it is
// complete) and writes its placeholder header: the file, or null when no copy is wanted or it
// cannot be begun.
std::FILE* OpenWaveCopy(AtomicOutput& output, const char* wavPath);

}  // namespace tarq
