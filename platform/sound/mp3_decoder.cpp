/*
 * Decodes MPEG audio that arrives as bytes into the program's fixed PCM format, through a
 * libmpg123 feed handle. InitLibrary must succeed before Create makes the handle. Each Feed call
 * then pushes bytes in and drains decoded output into the sink until the library needs more input.
 * File-level flags let tests force InitLibrary or Create to fail.
 */
#include "platform/sound/mp3_decoder.h"

#include <mpg123.h>

#include <vector>

#include "platform/sound/riff.h"

namespace tarq::sound {
namespace {

bool g_failInit = false;
bool g_failCreate = false;
constexpr size_t kOutputBytes = 16384;

}  // namespace

void Mp3Decoder::FailInitForTest(bool fail) { g_failInit = fail; }
void Mp3Decoder::FailCreateForTest(bool fail) { g_failCreate = fail; }

bool Mp3Decoder::InitLibrary() {
    if (g_failInit) return false;
    // The static is set by the first call that the test flag does not cut short; both resampling
    // and Layer III support are required.
    static const bool ready = mpg123_init() == MPG123_OK && mpg123_feature(MPG123_FEATURE_DECODE_NTOM) &&
                              mpg123_feature(MPG123_FEATURE_DECODE_LAYER3);
    return ready;
}

Mp3Decoder::~Mp3Decoder() {
    if (handle_) mpg123_delete(handle_);
}

bool Mp3Decoder::Create() {
    if (g_failCreate || handle_) return false;
    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) return false;
    // All formats are cleared and then only 44,100 Hz signed 16-bit stereo is allowed, which fixes
    // the output format. On failure the handle is freed so Create can be retried.
    const bool ok = mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0.0) == MPG123_OK &&
                    mpg123_param(handle_, MPG123_FORCE_RATE, kPcmRate, 0.0) == MPG123_OK &&
                    mpg123_format_none(handle_) == MPG123_OK &&
                    mpg123_format(handle_, kPcmRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
                    mpg123_open_feed(handle_) == MPG123_OK;
    if (!ok) {
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
    return ok;
}

Mp3Decoder::FeedResult Mp3Decoder::Feed(const uint8_t* data, size_t size, const PcmSink& sink) {
    if (!handle_) return FeedResult::Error;
    if (size > 0 && mpg123_feed(handle_, data, size) != MPG123_OK) return FeedResult::Error;
    std::vector<uint8_t> out(kOutputBytes);
    for (;;) {
        size_t done = 0;
        const int rc = mpg123_read(handle_, out.data(), out.size(), &done);
        // Only whole 4-byte frames reach the sink, in pieces of at most 16384 bytes.
        if (done > 0 && !sink(out.data(), done - done % kPcmFrameBytes)) return FeedResult::Stopped;
        if (rc == MPG123_NEED_MORE) return FeedResult::NeedMore;
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            if (rate != long(kPcmRate) || channels != kPcmChannels || encoding != MPG123_ENC_SIGNED_16)
                return FeedResult::Error;
            continue;
        }
        if (rc == MPG123_OK || rc == MPG123_DONE) {
            if (rc == MPG123_DONE) return FeedResult::NeedMore;
            continue;
        }
        return FeedResult::Error;
    }
}

}  // namespace tarq::sound
