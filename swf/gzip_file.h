// gzip files in the form of zlib's minigzip: the compress tool and the pixel pictures write
// their data through GzipFile. Failures print one line on stderr, as minigzip does, and come
// back to the caller; nothing here ends the process.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include <zlib.h>

namespace tarq {

inline constexpr size_t kGzipCopyBlock = 16384;

struct [[nodiscard]] GzipResult {
    bool ok = true;
    std::string message;  // the line printed on stderr, without the program name
};

// Prints "tarq: <message>" on stderr and returns the failure.
GzipResult GzipFail(std::string_view message);

// Copies `in` into the gzip stream `out` and closes both, in every case.
GzipResult GzipStream(std::FILE* in, gzFile out);

// Compresses `name` into name + ".gz" with gzopen mode `mode` ("wb1", "wb6 "...), then deletes
// `name`. On failure `name` stays and the partial ".gz" is removed.
GzipResult GzipFile(const std::string& name, const char* mode);

}  // namespace tarq
