#include "media/sound_decode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sound/avi_writer.h"
#include "platform/sound/mp3_decoder.h"
#include "platform/sound/riff.h"
#include "platform/sound/wave_probe.h"

namespace tarq {

using namespace sound;

namespace {

constexpr size_t kFeedBytes = 16384;

}  // namespace

void DecodeSoundFile(const std::string& path, const std::string& aviPath, const ShowErrorFn& showError) {
    // A file left by an interrupted run must never be taken for this sound.
    std::remove(aviPath.c_str());
    if (!Mp3Decoder::InitLibrary()) {
        showError(kCouldNotConvertSound);
        return;
    }
    const std::optional<Mp3WaveInfo> info = ProbeMp3Wave(path);
    if (!info) return;
    // The timeline runs from 0 to the stream's length: the PCM is cut there or padded.
    const uint64_t frames = uint64_t(info->dataSize) * kPcmRate / info->avgBytesPerSecond;
    if (frames == 0) return;
    Mp3Decoder decoder;
    if (!decoder.Create()) {
        showError(kCouldNotCreateTimeline);
        return;
    }
    FilePtr in(std::fopen(path.c_str(), "rb"));
    if (!in || std::fseek(in.get(), long(info->dataOffset), SEEK_SET) != 0) return;

    AviWriter writer;
    bool writeFailed = false;
    const uint64_t limit = frames * kPcmFrameBytes;
    uint64_t decoded = 0;
    const PcmSink sink = [&](const uint8_t* pcm, size_t bytes) {
        if (!writer.IsOpen() && !writer.Open(aviPath)) {
            writeFailed = true;
            return false;
        }
        const size_t take = size_t(std::min<uint64_t>(bytes, limit - decoded));
        if (!writer.Write(pcm, take)) {
            writeFailed = true;
            return false;
        }
        decoded += take;
        return decoded < limit;
    };
    std::vector<uint8_t> chunk(kFeedBytes);
    uint64_t left = info->dataSize;
    while (left > 0) {
        const size_t want = size_t(std::min<uint64_t>(left, chunk.size()));
        const size_t got = std::fread(chunk.data(), 1, want, in.get());
        if (got == 0) break;
        left -= got;
        // A decode error keeps what was decoded.
        if (decoder.Feed(chunk.data(), got, sink) != Mp3Decoder::FeedResult::NeedMore) break;
    }
    if (writeFailed || !writer.IsOpen()) return;  // the writer removes a partial file
    if (!writer.WriteSilence(frames - decoded / kPcmFrameBytes)) return;
    // A writer that cannot finish removes its file: the sound is then missing, as after any
    // failure above.
    (void)writer.Finish();
}

}  // namespace tarq
