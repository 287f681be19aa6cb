/*
 * Writes and finishes the 44-byte PCM WAVE header of the extraction copy. WritePlaceholder lays
 * the header down with zero sizes before any samples, and SetSizes later fills in both sizes from
 * the final file length. OpenWaveCopy and FinishWaveCopy bracket this in an AtomicOutput. The
 * order is open, write the placeholder, append samples, set the sizes, then commit, and any
 * failure along the way abandons the copy.
 */
#include "media/pcm_wave_header.h"

#include <cstring>

#include "platform/atomic_output.h"
#include "platform/sound/riff.h"

namespace tarq {

using namespace sound;

bool PcmWaveHeader::WritePlaceholder(std::FILE* wav) {
    // Zero-initialised so the RIFF size at 4 and the data size at 40 stay 0 until SetSizes writes
    // them.
    uint8_t h[kSize] = {};
    StoreLe32(h, kRiff);
    StoreLe32(h + 8, kWave);
    StoreLe32(h + 12, kFmt);
    StoreLe32(h + 16, 16);
    StoreLe16(h + 20, kWaveFormatPcm);
    StoreLe16(h + 22, kPcmChannels);
    StoreLe32(h + 24, kPcmRate);
    StoreLe32(h + 28, kPcmBytesPerSecond);
    StoreLe16(h + 32, kPcmFrameBytes);
    StoreLe16(h + 34, kPcmBits);
    StoreLe32(h + 36, kData);
    return std::fwrite(h, 1, sizeof h, wav) == sizeof h;
}

bool PcmWaveHeader::SetSizes(std::FILE* wav) {
    if (std::fseek(wav, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(wav);
    // A file shorter than the header, or one whose RIFF size would not fit in 32 bits, is
    // rejected.
    if (end < kSize || end - 8 > long(UINT32_MAX)) return false;
    uint8_t b[4];
    // For example, a header plus 1000 sample bytes gives end 1044, a RIFF size of 1036 and a data
    // size of 1000.
    StoreLe32(b, uint32_t(end - 8));
    if (std::fseek(wav, kRiffSizeAt, SEEK_SET) != 0 || std::fwrite(b, 1, 4, wav) != 4) return false;
    StoreLe32(b, uint32_t(end - kSize));
    if (std::fseek(wav, kDataSizeAt, SEEK_SET) != 0 || std::fwrite(b, 1, 4, wav) != 4) return false;
    // The position is returned to the end so that later writes append.
    return std::fseek(wav, 0, SEEK_END) == 0;
}

bool WantsWaveCopy(const char* wavPath) { return wavPath && std::strlen(wavPath) > 3; }

std::FILE* OpenWaveCopy(AtomicOutput& output, const char* wavPath) {
    if (!WantsWaveCopy(wavPath) || !output.Open(wavPath)) return nullptr;
    if (PcmWaveHeader::WritePlaceholder(output.File())) return output.File();
    // A copy whose header failed is dropped, and the caller sees null as "not begun".
    output.Abandon();
    return nullptr;
}

WaveCopyReport FinishWaveCopy(AtomicOutput& output, std::FILE* wav, const char* wavPath) {
    WaveCopyReport report;
    if (!WantsWaveCopy(wavPath)) return report;
    // Every path below that does not reach Written reports Failed with a cause.
    report.state = WaveCopyReport::State::Failed;
    if (!wav) {
        report.cause = output.Error().empty() ? "its header could not be written" : output.Error();
        output.Abandon();
        return report;
    }
    if (!PcmWaveHeader::SetSizes(wav)) {
        output.Abandon();
        report.cause = "its sizes could not be written";
        return report;
    }
    // Sizes are set before the commit, so only a finished header is ever put in place.
    if (!output.Commit()) {
        report.cause = output.Error();
        return report;
    }
    report.state = WaveCopyReport::State::Written;
    return report;
}

}  // namespace tarq
