// The 44-byte header of every PCM WAVE file the program writes: 44,100 Hz, 16 bits, stereo.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// The extraction copy of a sound: not asked for, written whole and in place, or left out
// (nothing of it left behind) for the cause given.
struct WaveCopyReport {
    enum class State : uint8_t { NotWanted, Written, Failed };
    State state = State::NotWanted;
    std::string cause;
};

// Ends the copy OpenWaveCopy began as `wav` (null when it could not be begun): its sizes set
// and the file put in place, or abandoned.
WaveCopyReport FinishWaveCopy(AtomicOutput& output, std::FILE* wav, const char* wavPath);

// What a sound writer did: the 4-byte frames it appended to the driver's file, whether any of
// its bytes failed to reach that file, and the extraction copy.
struct [[nodiscard]] SoundWriteResult {
    int32_t frames = 0;
    bool outputFailed = false;
    WaveCopyReport copy;
};

}  // namespace tarq
