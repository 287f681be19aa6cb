// Copies the PCM of a decoded sound's AVI into the driver's file (and a WAVE copy) and deletes
// the AVI. The AVI is read by the program's own reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/pcm_wave_header.h"
#include "platform/sound/avi_reader.h"

namespace tarq {

class CConverterDlg;

constexpr int32_t kAviNotOpened = 65535;

class CAviStreamReader {
public:
    static constexpr int kMaxAudioStreams = 2;

    CAviStreamReader() { Reset(); }
    virtual ~CAviStreamReader() { Release(); }
    CAviStreamReader(const CAviStreamReader&) = delete;
    CAviStreamReader& operator=(const CAviStreamReader&) = delete;

    void Reset();
    void Release();
    // False when the file is no AVI, or its audio is not 44,100 Hz 16-bit stereo PCM; true
    // also for a file without audio.
    [[nodiscard]] bool OpenAudio(const char* path);
    [[nodiscard]] bool ReadAudioFormats();
    // Copies audio stream 0 to out (and to a WAVE for a wavPath of more than 3 characters);
    // the number of 4-byte frames written, and what became of the bytes and the copy.
    SoundWriteResult ExtractAudio(std::FILE* out, CConverterDlg* dialog, const char* wavPath);

private:
    bool m_bAudioFile = false;
    sound::AviReader m_mainFile;
    int m_anAudioStreams[kMaxAudioStreams] = {};
    int m_nAudioStreams = 0;
    std::vector<uint8_t> m_aAudioFormats[kMaxAudioStreams];
};

extern CAviStreamReader theAviReader;

// Result: frames written, or 65535 when the AVI's audio does not open (nothing written then,
// and no copy); whether a write to `out` failed; the copy's outcome. The AVI is deleted in
// every case.
SoundWriteResult ExtractAviSound(const char* aviPath, std::FILE* out, CConverterDlg* dialog, const char* wavPath);

}  // namespace tarq
