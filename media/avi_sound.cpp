/*
 * Reads the PCM audio of a decoded sound's AVI through one global reader and copies it into the
 * caller's open file and, when one opens, a WAVE copy. ExtractAviSound probes the AVI's length and
 * then calls OpenAudio, which collects up to two audio streams and accepts them only if each has
 * the program's PCM format. ExtractAudio then copies stream 0 in chunks, and Release closes the
 * file. The reader's stream list lasts from OpenAudio to Release, so ExtractAudio needs a
 * successful OpenAudio first.
 */
#include "media/avi_sound.h"

#include <vector>

#include "app/ConverterDlg.h"
#include "media/pcm_wave_header.h"
#include "platform/atomic_output.h"
#include "platform/sound/riff.h"

namespace tarq {

using namespace sound;

// Shared by every call of ExtractAviSound; its streams and formats last from OpenAudio to Release.
CAviStreamReader theAviReader;

// A slot of -1 holds no stream; counts and formats return to empty so a later OpenAudio starts
// from nothing.
void CAviStreamReader::Reset() {
    m_bAudioFile = false;
    for (int i = 0; i < kMaxAudioStreams; ++i) {
        m_anAudioStreams[i] = -1;
        m_aAudioFormats[i].clear();
    }
    m_nAudioStreams = 0;
}

void CAviStreamReader::Release() {
    m_mainFile.Close();
    Reset();
}

bool CAviStreamReader::OpenAudio(const char* path) {
    // Drops any file and streams left from an earlier open before this one.
    Release();
    if (!m_mainFile.Open(path)) return false;
    // Asks for the nth audio stream in turn, stopping at the first index that has none or once two
    // are found.
    while (m_nAudioStreams < kMaxAudioStreams) {
        const auto stream = m_mainFile.FindStream(kStreamTypeAudio, m_nAudioStreams);
        if (!stream) break;
        m_anAudioStreams[m_nAudioStreams++] = *stream;
    }
    // A file with no audio streams passes here, because the format check then has nothing to look
    // at.
    if (!ReadAudioFormats()) {
        Release();
        return false;
    }
    return true;
}

bool CAviStreamReader::ReadAudioFormats() {
    for (int i = 0; i < m_nAudioStreams; ++i) {
        const std::vector<uint8_t>& format = m_mainFile.Format(m_anAudioStreams[i]);
        // The samples are copied as they stand, so only the program's own format will do.
        if (format.size() < 16 || LoadLe16(format.data()) != kWaveFormatPcm ||
            LoadLe16(format.data() + 2) != kPcmChannels || LoadLe32(format.data() + 4) != kPcmRate ||
            LoadLe16(format.data() + 12) != kPcmFrameBytes || LoadLe16(format.data() + 14) != kPcmBits)
            return false;
        m_aAudioFormats[i] = format;
    }
    return true;
}

SoundWriteResult CAviStreamReader::ExtractAudio(std::FILE* out, CConverterDlg* dialog, const char* wavPath) {
    SoundWriteResult result;
    // The frame count comes from how far out's position moves, so the start is taken before any
    // write; an unreadable position marks the output failed and copies nothing.
    const long start = std::ftell(out);
    if (start < 0) result.outputFailed = true;
    if (m_nAudioStreams == 0 || start < 0) return result;
    const int stream = m_anAudioStreams[0];
    uint32_t chunkBytes = 0, chunkSamples = 0;
    // The first read, given no buffer, only sets chunkBytes and chunkSamples, which size the
    // buffer and every later read; an empty stream returns before any copy is opened.
    if (!m_mainFile.Read(stream, 0, kConvenientRead, nullptr, 0, &chunkBytes, &chunkSamples) || chunkBytes == 0)
        return result;
    AtomicOutput wavOutput;
    // When wav is null, the loop writes to out alone.
    std::FILE* wav = OpenWaveCopy(wavOutput, wavPath);
    std::vector<uint8_t> buffer(chunkBytes);
    uint64_t position = 0;
    uint64_t total = 0;
    for (;;) {
        uint32_t bytes = 0, samples = 0;
        const bool read =
            m_mainFile.Read(stream, position, int32_t(chunkSamples), buffer.data(), chunkBytes, &bytes, &samples);
        // Reported before the break test, so the last report includes the final read.
        if (dialog) dialog->IgnoreNotification(long(total + bytes));
        if (!read || samples == 0) break;
        // position counts samples and total counts bytes: after two reads of 4,410 samples the
        // next read starts at sample 8,820.
        position += samples;
        total += bytes;
        // A failed write to out is recorded, but copying goes on.
        if (std::fwrite(buffer.data(), 1, bytes, out) != bytes) result.outputFailed = true;
        // A failed write to the copy stays in its stream's error state, which the commit reads.
        if (wav) (void)std::fwrite(buffer.data(), 1, bytes, wav);
    }
    if (std::fflush(out) != 0) result.outputFailed = true;
    // A copy that cannot be finished is left out; the FLA keeps the sound.
    result.copy = FinishWaveCopy(wavOutput, wav, wavPath);
    const long end = std::ftell(out);
    if (end < start) result.outputFailed = true;
    // Frames are 4 bytes each, so 176,400 bytes written give 44,100 frames.
    result.frames = end < start ? 0 : int32_t((end - start) / 4);
    return result;
}

SoundWriteResult ExtractAviSound(const char* aviPath, std::FILE* out, CConverterDlg* dialog, const char* wavPath) {
    SoundWriteResult result;
    // Stays kAviNotOpened unless OpenAudio succeeds, since ExtractAudio's result then replaces the
    // whole value.
    result.frames = kAviNotOpened;
    FilePtr probe(std::fopen(aviPath, "rb"));
    if (!probe) {
        // The decoded file is ours to delete whether or not it could be read.
        std::remove(aviPath);
        return result;
    }
    // The length bounds the dialog's ignored notifications; the probe is closed before the reader
    // opens the file.
    const long long length = FileLength(probe.get());
    probe.reset();
    if (dialog) dialog->IgnoreNotificationRange(0, long(length));
    if (theAviReader.OpenAudio(aviPath)) {
        result = theAviReader.ExtractAudio(out, dialog, wavPath);
        if (dialog) dialog->IgnoreNotification(long(length));
        theAviReader.Release();
    }
    std::remove(aviPath);
    return result;
}

}  // namespace tarq
