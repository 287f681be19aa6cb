// DefineSound (14): a sound becomes a media item of 44,100 Hz 16-bit stereo PCM, staged in
// "extrSOU.tmp" and stored once its size is known; the sound table, the WAVE copy and the MP3
// decoding that stream sounds share.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "app/ConverterDlg.h"
#include "media/avi_sound.h"
#include "media/mp3_wave.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

constexpr uint8_t kFormatNativePcm = 0;
constexpr uint8_t kFormatMp3 = 2;
constexpr uint8_t kFormatLittleEndianPcm = 3;
constexpr size_t kPcmHeaderSize = 7;  // id, format byte, SoundSampleCount
constexpr size_t kMp3HeaderSize = 9;  // and SeekSamples
constexpr size_t kSoundFromFormatByte = 2;

bool WriteWhole(const std::string& path, std::span<const uint8_t> bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

bool CConverterDlg::HasSound(uint16_t id) const {
    const size_t rows = std::min<size_t>(m_nSoundCount, m_pSoundIds.size());
    return std::find(m_pSoundIds.begin(), m_pSoundIds.begin() + static_cast<std::ptrdiff_t>(rows), id) !=
           m_pSoundIds.begin() + static_cast<std::ptrdiff_t>(rows);
}

std::string CConverterDlg::NextSoundWavePath() {
    // Without a folder name a copy would land in the root folder.
    if (!m_menu.IsChecked(ID_OPTIONS_EXTRACT_SOUNDS) || m_strSoundsFolder.empty()) return {};
    // An existing folder is no error; a failure shows when the copy is checked.
    ::mkdir(m_strSoundsFolder.c_str(), 0777);
    return JoinSourcePath(m_strSoundsFolder, m_chPathSeparator, MakeMediaName(m_storage.m_wNextMediaNumber), ".wav");
}

std::optional<WaveCopyReport> CConverterDlg::DecodeMp3Sound(const std::string& mp3Path, std::FILE* staged,
                                                            const std::string& wavPath) {
    const std::string wave = WorkPath(kWaveWrapped);
    // A WAVE without frames decodes to no samples, as the decoder's own failures do.
    if (WrapMp3AsWave(mp3Path.c_str(), wave.c_str(), true) == Mp3WaveResult::Failed) return std::nullopt;
    DecodeSoundFile(wave.c_str());
    const SoundWriteResult extracted = ExtractAviSound(WorkPath(kDecodedSoundAvi).c_str(), staged, this, wavPath.c_str());
    ::unlink(wave.c_str());
    if (extracted.outputFailed) return std::nullopt;
    return extracted.copy;
}

TagStatus CConverterDlg::StoreStagedSound(
    uint16_t id, const std::function<std::optional<WaveCopyReport>(std::FILE*, const std::string&)>& fill) {
    const std::string stagedPath = WorkPath(kSoundSampleFile);
    ::unlink(stagedPath.c_str());
    StepProgress(0);
    const std::string wavPath = NextSoundWavePath();
    TagStatus status;
    std::optional<WaveCopyReport> copy;
    std::FILE* staged = std::fopen(stagedPath.c_str(), "wb+");
    if (!staged) {
        status = TagStatus::Fail(WriteCause("\"extrSOU.tmp\" could not be created"));
    } else if (copy = fill(staged, wavPath); !copy) {
        status = TagStatus::Fail(WriteCause("\"tmp.mp3\", \"tmp.wav\" or \"extrSOU.tmp\" could not be read or written"));
    } else if (const StoreResult stored = m_storage.StoreStream(StreamKind::Media, staged); !stored.status) {
        status = TagStatus::Fail(WriteCause(stored.status.reason));
    } else {
        const size_t row = m_nSoundCount;
        m_pSoundIds.resize(row + 1);
        m_pSoundSizes.resize(row + 1);
        m_pSoundMediaNumbers.resize(row + 1);
        m_pSoundIds[row] = id;
        m_pSoundSizes[row] = stored.size;
        m_pSoundMediaNumbers[row] = m_storage.m_wNextMediaNumber;
        ++m_storage.m_wNextMediaNumber;
        ++m_nSoundCount;
    }
    if (staged) std::fclose(staged);
    if (copy && copy->state == WaveCopyReport::State::Written && !status) {
        // A copy of a sound that is not in the FLA is no copy.
        ::unlink(wavPath.c_str());
    } else if (copy && copy->state == WaveCopyReport::State::Failed && status) {
        // The writer left nothing of it behind.
        m_strMessages += "sound copy not written: " + wavPath + " (" + copy->cause + ")\n";
    }
    for (const char* name : {kSoundSampleFile, kWaveWrapped, kMp3Frames}) ::unlink(WorkPath(name).c_str());
    return status;
}

TagStatus CConverterDlg::StoreMp3Sound(uint16_t id) {
    const std::string mp3Path = WorkPath(kMp3Frames);
    return StoreStagedSound(id, [&](std::FILE* staged, const std::string& wavPath) {
        return m_driverServices.decodeMp3Sound ? m_driverServices.decodeMp3Sound(*this, mp3Path, staged, wavPath)
                                               : DecodeMp3Sound(mp3Path, staged, wavPath);
    });
}

TagStatus CConverterDlg::HandleDefineSound(TagContext& tag) {
    BodyReader& body = tag.body;
    body.Seek(0);
    const uint16_t id = body.U16();
    const uint8_t format = static_cast<uint8_t>(body.U8() >> 4);
    // ADPCM, Nellymoser, Speex and the rest are not converted; the walk passes them over and
    // says so.
    if (format != kFormatNativePcm && format != kFormatMp3 && format != kFormatLittleEndianPcm) return {};
    const size_t header = format == kFormatMp3 ? kMp3HeaderSize : kPcmHeaderSize;
    if (body.Size() < header) {
        m_strMessages += "DefineSound at offset " + std::to_string(tag.bodyPos) + " skipped: too short for its header\n";
        return {};
    }
    // Every sound file goes by its full path, so nothing below needs the current folder: the
    // work folder is only made current again, and a failure to enter it changes nothing.
    (void)EnterWorkFolder();
    ::unlink(WorkPath(kSoundSampleFile).c_str());
    ++m_anElementCounts[kCountSounds];
    AppendLogLine("adding sound...");
    const auto bytes = body.Body();
    if (format == kFormatMp3) {
        if (!WriteWhole(WorkPath(kMp3Frames), bytes.subspan(kMp3HeaderSize))) {
            ::unlink(WorkPath(kMp3Frames).c_str());
            return TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be written"));
        }
        return StoreMp3Sound(id);
    }
    return StoreStagedSound(id, [&](std::FILE* staged, const std::string& wavPath) -> std::optional<WaveCopyReport> {
        const auto sound = bytes.subspan(kSoundFromFormatByte);
        const size_t length = std::min<size_t>(sound.size(), INT32_MAX);
        const SoundWriteResult written = WritePcmSound(sound.data(), wavPath.c_str(), staged, static_cast<int32_t>(length));
        if (written.outputFailed) return std::nullopt;
        return written.copy;
    });
}

}  // namespace tarq
