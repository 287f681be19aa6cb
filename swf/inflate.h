// Inflation of the three kinds of zlib data that reach the converter: the body of a CWS movie,
// a lossless bitmap's pixel block and a JPEG's alpha plane. zlib's inflate() streams straight
// into the output file; every byte produced is kept, the Adler-32 trailer may be missing or
// wrong, and every routine stops at the limit its caller accepts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tarq {

// A movie's sizes are u32, so the inflated movie, header included, stays below 4 GiB.
inline constexpr uint64_t kMaxMovieSize = 0xFFFFFFFFu;
// A file larger than any movie can be: refused before it is copied, which alone would take
// minutes and gigabytes.
bool MovieOverSizeLimit(const std::string& path);
inline constexpr size_t kInflateBlock = 16384;
// How far a compressed movie is inflated past the length its header states: room for a length
// a little short of the truth to be repaired at its last End tag, and no more.
inline constexpr uint64_t kStatedLengthMargin = 1u << 20;

enum class [[nodiscard]] InflateStatus {
    Ok,            // the deflate data ended properly; everything was written
    Damaged,       // the data broke off or went bad partway: the bytes before it were written
    LimitReached,  // more data than the limit: exactly `limit` bytes were written
    InputError,    // the source could not be read
    OutputError,   // an output file could not be created, written or closed
};

struct [[nodiscard]] InflateResult {
    InflateStatus status = InflateStatus::Ok;
    uint64_t written = 0;  // inflated bytes written (for a movie: the body, without the header)
    std::string message;
};

// Inflates one zlib stream from `in` (read to its end) into `out`.
InflateResult InflateStreamToFile(std::FILE* in, std::FILE* out, uint64_t limit);
InflateResult InflateBufferToFile(std::span<const uint8_t> data, std::FILE* out, uint64_t limit);

// Writes outPath ("tmp.swf"): the 8 header bytes of the CWS movie at srcPath with "F" for "C"
// (FileLength unchanged), then the inflated body. `limit` bounds the whole file.
InflateResult DecompressSwf(const std::string& srcPath, const std::string& outPath,
                            uint64_t limit = kMaxMovieSize);

// Inflates a lossless bitmap's block into tmpPath ("tmp.tmp": colour table and pixels), and
// gzips at level 1 the pixels after the table into pixelPath + ".gz" ("bmp.tmp.gz"). The
// table has 3 bytes per entry for DefineBitsLossless (20), 4 for DefineBitsLossless2 (36).
// A damaged block still gives both files, from the bytes before the damage.
InflateResult InflateLosslessBitmap(std::span<const uint8_t> data, const std::string& tmpPath,
                                    const std::string& pixelPath, uint16_t tagCode, uint32_t tableEntries,
                                    uint64_t limit);

// Inflates an alpha plane into outPath ("JpgA.tmp").
InflateResult InflateToFile(std::span<const uint8_t> data, const std::string& outPath, uint64_t limit);

}  // namespace tarq
