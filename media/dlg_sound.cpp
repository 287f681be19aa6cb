// The dialog's sound members: thin calls into the media functions with the dialog's state.
#include "app/ConverterDlg.h"
#include "media/pcm_sound.h"

namespace tarq {

int32_t CConverterDlg::WritePcmSound(const uint8_t* sound, const char* wavPath, FILE* out, int32_t length) {
    return tarq::WritePcmSound(sound, wavPath, out, length);
}

}  // namespace tarq
