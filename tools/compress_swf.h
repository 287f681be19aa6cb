// The compress tool's file function: an uncompressed movie ("FWS") rewritten as a compressed
// one ("CWS"): the 8-byte header with "C" for "F", then the rest of the movie as one zlib
// stream at level 6 (78 9C, the deflate data, the Adler-32 most significant byte first).
#pragma once

#include <cstdint>
#include <string>

#include "swf/records.h"

namespace tarq {

inline constexpr int kSwfCompressionLevel = 6;
inline constexpr size_t kCompressBlock = 65536;

enum class [[nodiscard]] CompressStatus {
    Written,            // the destination holds the compressed movie
    Empty,              // the file has no bytes
    NotSwf,             // no "FWS", "CWS" or "ZWS" signature
    AlreadyCompressed,  // "CWS"
    LzmaCompressed,     // "ZWS"
    CutShort,           // "FWS", but shorter than its 8-byte header
    ReadFailed,         // the source could not be opened or read (a pipe or device is refused unread)
    ZlibFailed,
    WriteFailed,  // the output could not be created, written or renamed into place
};

struct [[nodiscard]] CompressResult {
    CompressStatus status = CompressStatus::Written;
    // The source's size minus the output's: the bytes saved (0 or less is no failure).
    int64_t saved = 0;
    // The system's words for a read or write failure; the source's size for CutShort.
    std::string detail;
};

// Streams the source (opened read-only) into a temporary beside the destination and renames
// it over the destination when complete; unless Written, nothing at the destination changed.
// Source and destination may be one file.
CompressResult CompressSwfFile(const std::string& sourcePath, const std::string& destinationPath);

// The cause line of a failed compression, ending in "\n"; empty for Written.
std::string CompressFailureCause(const CompressResult& result, const std::string& destinationPath);

}  // namespace tarq
