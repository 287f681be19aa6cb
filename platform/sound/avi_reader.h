// Reads the streams of an AVI file for the sound extraction: the stream headers in order, each
// stream's format block as stored, and its samples as one sequence whatever the chunking.
// Every chunk is bounded by the file; unknown chunks are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/riff.h"

namespace tarq::sound {

constexpr uint32_t kStreamTypeAudio = FourCC('a', 'u', 'd', 's');
// The sample count that asks for one convenient read: the rest of the chunk at the start.
constexpr int32_t kConvenientRead = -1;

class AviReader {
public:
    // False when the file does not open or is no RIFF AVI; nothing is held then.
    [[nodiscard]] bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // The index-th stream of that type in header order, as a stream number.
    std::optional<int> FindStream(uint32_t type, int index) const;
    const std::vector<uint8_t>& Format(int stream) const { return streams_[size_t(stream)].format; }
    // Whole sample frames the stream holds.
    uint64_t SampleCount(int stream) const;

    // Reads count samples (or one convenient read) from start into buffer of capacity bytes;
    // a null buffer only reports the sizes. Fails with 0 bytes at or past the end.
    [[nodiscard]] bool Read(int stream, uint64_t start, int32_t count, uint8_t* buffer, uint32_t capacity, uint32_t* bytes,
              uint32_t* samples);

private:
    struct Chunk {
        uint64_t fileOffset;
        uint64_t streamOffset;  // bytes of the stream before this chunk
        uint32_t size;
    };
    struct Stream {
        uint32_t type = 0;
        uint32_t sampleSize = 0;  // from the header; the format's block align wins
        std::vector<uint8_t> format;
        std::vector<Chunk> chunks;
        uint64_t bytes = 0;
    };
    void ParseList(uint64_t begin, uint64_t end, uint32_t listType, int depth);
    uint32_t BlockAlign(const Stream& s) const;

    FilePtr file_;
    uint64_t fileSize_ = 0;
    std::vector<Stream> streams_;
};

}  // namespace tarq::sound
