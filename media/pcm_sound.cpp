#include "media/pcm_sound.h"

#include <vector>

#include "media/pcm_wave_header.h"
#include "platform/atomic_output.h"
#include "platform/sound/riff.h"

namespace tarq {
namespace {

constexpr int32_t kSamplesAt = 5;  // format byte and SoundSampleCount
constexpr size_t kOutBlock = 65536;

// Collects output frames and hands them on in blocks, to out and to the WAVE copy.
class PcmOutput {
public:
    PcmOutput(std::FILE* out, std::FILE* wav) : out_(out), wav_(wav) { buffer_.reserve(kOutBlock); }
    void Put(const uint8_t* bytes, size_t n) {
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        if (buffer_.size() >= kOutBlock) Flush();
    }
    void Flush() {
        if (buffer_.empty()) return;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
        // A failed write to the copy stays in its stream's error state, which the commit reads.
        if (wav_) (void)std::fwrite(buffer_.data(), 1, buffer_.size(), wav_);
        buffer_.clear();
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
    std::FILE* out_;
    std::FILE* wav_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

SoundWriteResult WritePcmSound(const uint8_t* sound, const char* wavPath, std::FILE* out, int32_t length) {
    SoundWriteResult result;
    AtomicOutput wavOutput;
    std::FILE* wav = OpenWaveCopy(wavOutput, wavPath);
    if (sound && length > kSamplesAt) {
        const uint8_t format = sound[0];
        const int repeat = 8 >> ((format >> 2) & 3);  // 5.5, 11, 22, 44 kHz
        const bool wide = format & 2;
        const bool stereo = format & 1;
        const int32_t step = (wide ? 2 : 1) * (stereo ? 2 : 1);
        PcmOutput output(out, wav);
        // Only whole input frames: a short tail is dropped, nothing is read past length.
        const int32_t frames = (length - kSamplesAt) / step;
        const uint8_t* p = sound + kSamplesAt;
        if (wide && stereo && repeat == 1) {
            output.Put(p, size_t(frames) * 4);
        } else {
            for (int32_t i = 0; i < frames; ++i, p += step) {
                uint8_t frame[4];
                if (wide) {
                    frame[0] = p[0], frame[1] = p[1];
                    frame[2] = p[stereo ? 2 : 0], frame[3] = p[stereo ? 3 : 1];
                } else {
                    // SWF 8-bit samples are unsigned around 0x80.
                    frame[0] = 0, frame[1] = uint8_t(p[0] ^ 0x80);
                    frame[2] = 0, frame[3] = uint8_t(p[stereo ? 1 : 0] ^ 0x80);
                }
                for (int r = 0; r < repeat; ++r) output.Put(frame, 4);
            }
        }
        output.Flush();
        if (output.Failed()) result.outputFailed = true;
    }
    if (std::fflush(out) != 0) result.outputFailed = true;
    // A copy that cannot be finished is left out; the FLA keeps the sound.
    result.copy = FinishWaveCopy(wavOutput, wav, wavPath);
    const long end = std::ftell(out);
    if (end < 0) result.outputFailed = true;
    result.frames = end < 0 ? 0 : int32_t(end / 4);
    return result;
}

}  // namespace tarq
