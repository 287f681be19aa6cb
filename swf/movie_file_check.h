// A first look at a file the user names as a movie, before anything is asked or copied: whether
// it can be read at all (never waiting on a pipe or a device), its size and its signature.
// The convert command and the tools say from it why a file is refused.
#pragma once

#include <cstdint>
#include <string>

namespace tarq {

enum class MovieSignature {
    None,          // no "FWS", "CWS" or "ZWS" (or fewer than three bytes)
    Uncompressed,  // "FWS"
    Compressed,    // "CWS", zlib
    Lzma,          // "ZWS", LZMA (SWF 13 and later)
};

struct MovieFileCheck {
    // Why the file cannot be read, in the system's words ("No such file or directory", "Is a
    // directory") or "it is not a regular file" for a pipe, a socket or a device; empty when
    // it can.
    std::string problem;
    uint64_t size = 0;
    MovieSignature signature = MovieSignature::None;
};

MovieFileCheck CheckMovieFile(const std::string& path);

// Why a file that can be read is no movie the converter takes ("it is empty", "it has no FWS,
// CWS or ZWS signature", "it is cut short: ..."); empty for a movie. A ZWS movie counts as a
// movie here: its conversion says why it is not converted.
std::string NotAMovieCause(const MovieFileCheck& check);

}  // namespace tarq
