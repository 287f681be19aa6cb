/*
 * Compresses a file into name.gz with zlib's gz functions, copying it in fixed-size blocks.
 * GzipFile opens both files, GzipStream copies the data and always closes them, and each failure
 * passes through GzipFail, which prints one prefixed line and returns the message. Success deletes
 * the source; a copy failure deletes the partial .gz instead.
 */
#include "swf/gzip_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace tarq {

namespace {

constexpr const char* kProgramName = "tarq";

std::string SystemError(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

GzipResult GzipFail(std::string_view message) {
    std::fprintf(stderr, "%s: %.*s\n", kProgramName, static_cast<int>(message.size()), message.data());
    return {false, std::string(message)};
}

GzipResult GzipStream(std::FILE* in, gzFile out) {
    std::vector<char> block(kGzipCopyBlock);
    GzipResult result;
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), in);
        // Only a zero-byte read ends the copy, and ferror tells a read error apart from the end of
        // the file.
        if (got == 0) {
            if (std::ferror(in)) result = GzipFail(SystemError("fread"));
            break;
        }
        if (gzwrite(out, block.data(), static_cast<unsigned>(got)) != static_cast<int>(got)) {
            int code = 0;
            result = GzipFail(gzerror(out, &code));
            break;
        }
    }
    std::fclose(in);
    // A gzclose failure replaces only a successful result, so an earlier read or write message is
    // kept.
    if (gzclose(out) != Z_OK && result.ok) result = GzipFail("failed gzclose");
    return result;
}

GzipResult GzipFile(const std::string& name, const char* mode) {
    const std::string outName = name + ".gz";
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) return GzipFail(SystemError(name));
    gzFile out = gzopen(outName.c_str(), mode);
    if (!out) {
        std::fclose(in);
        return GzipFail("can't gzopen " + outName);
    }
    GzipResult result = GzipStream(in, out);
    if (!result.ok) {
        std::remove(outName.c_str());
        return result;
    }
    if (std::remove(name.c_str()) != 0) return GzipFail(SystemError(name));
    return result;
}

}  // namespace tarq
