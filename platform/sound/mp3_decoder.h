// MPEG audio decoding on libmpg123 in feed mode, always to 44,100 Hz 16-bit stereo PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct mpg123_handle_struct;

namespace tarq::sound {

// Receives decoded PCM (whole frames); returns false to stop decoding.
using PcmSink = std::function<bool(const uint8_t* pcm, size_t bytes)>;

class Mp3Decoder {
public:
    enum class [[nodiscard]] FeedResult { NeedMore, Stopped, Error };

    // Once per process; false when the library cannot start or cannot resample.
    [[nodiscard]] static bool InitLibrary();

    Mp3Decoder() = default;
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;
    ~Mp3Decoder();

    [[nodiscard]] bool Create();
    // Decodes what the bytes complete; Stopped when the sink said so.
    FeedResult Feed(const uint8_t* data, size_t size, const PcmSink& sink);

    // Test seams: make the library start or the handle creation fail.
    static void FailInitForTest(bool fail);
    static void FailCreateForTest(bool fail);

private:
    mpg123_handle_struct* handle_ = nullptr;
};

}  // namespace tarq::sound
