// Writes 44,100 Hz 16-bit stereo PCM as an AVI file with one audio stream, streaming: the
// samples arrive in pieces and leave in chunks of at most one second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/riff.h"

namespace tarq::sound {

class AviWriter {
public:
    AviWriter() = default;
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;
    ~AviWriter();  // an unfinished file is removed

    [[nodiscard]] bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // Whole sample frames only; the caller keeps to multiples of 4 bytes.
    [[nodiscard]] bool Write(const uint8_t* pcm, size_t bytes);
    [[nodiscard]] bool WriteSilence(uint64_t frames);
    // Writes the index and the sizes; false (and no file) when anything failed.
    [[nodiscard]] bool Finish();
    uint64_t FramesWritten() const { return totalBytes_ / kPcmFrameBytes; }

private:
    struct IndexEntry {
        uint32_t offset;  // from the "movi" list type
        uint32_t size;
    };
    [[nodiscard]] bool FlushChunk();
    void Abandon();

    FilePtr file_;
    std::string path_;
    std::vector<uint8_t> pending_;
    std::vector<IndexEntry> index_;
    uint64_t totalBytes_ = 0;
    uint64_t moviBytes_ = 4;  // the list type
    bool failed_ = false;
};

}  // namespace tarq::sound
