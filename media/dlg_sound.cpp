// The dialog's sound members: the media functions with the dialog's work folder and boxes.
#include "app/ConverterDlg.h"
#include "media/pcm_sound.h"
#include "media/sound_decode.h"
#include "swf/temp_files.h"

namespace tarq {

void CConverterDlg::DecodeSoundFile(const char* path) {
    tarq::DecodeSoundFile(path, WorkPath(kDecodedSoundAvi), [this](const std::string& text) { ShowError(text); });
}

SoundWriteResult CConverterDlg::WritePcmSound(const uint8_t* sound, const char* wavPath, FILE* out, int32_t length) {
    return tarq::WritePcmSound(sound, wavPath, out, length);
}

}  // namespace tarq
