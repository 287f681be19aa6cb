/*
 * Opens a path without blocking, checks that it names a regular file, and records its size and
 * which of the FWS, CWS or ZWS signatures its first three bytes carry, or a system error message.
 * NotAMovieCause then reads such a check and turns it into the reason the file is not a movie,
 * returning empty when a problem is already set or no reason applies.
 */
#include "swf/movie_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarq {

namespace {

// A header and at least one byte of tags: the converter takes nothing shorter.
constexpr uint64_t kShortestMovie = 15;

}  // namespace

MovieFileCheck CheckMovieFile(const std::string& path) {
    MovieFileCheck check;
    if (path.empty()) {
        check.problem = std::strerror(ENOENT);
        return check;
    }
    // Non-blocking: opening a pipe for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        check.problem = std::strerror(errno);
        return check;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        check.problem = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        check.problem = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        check.problem = "it is not a regular file";
    } else {
        check.size = static_cast<uint64_t>(st.st_size);
        char head[3] = {};
        ssize_t got = 0;
        // pread reads at offset 0 without moving the file position, and is retried when a signal
        // interrupts it.
        do got = ::pread(fd, head, sizeof head, 0);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            check.problem = std::strerror(errno);
        } else if (got == 3 && head[1] == 'W' && head[2] == 'S') {
            if (head[0] == 'F') check.signature = MovieSignature::Uncompressed;
            if (head[0] == 'C') check.signature = MovieSignature::Compressed;
            if (head[0] == 'Z') check.signature = MovieSignature::Lzma;
        }
    }
    ::close(fd);
    return check;
}

std::string NotAMovieCause(const MovieFileCheck& check) {
    if (!check.problem.empty()) return {};
    // Tested before the signature, because an empty file has no signature either.
    if (check.size == 0) return "it is empty";
    if (check.signature == MovieSignature::None) return "it has no FWS, CWS or ZWS signature";
    // A 14-byte file starting with FWS is cut short; one of 15 bytes passes.
    if (check.size < kShortestMovie)
        return "it is cut short: it has " + std::to_string(check.size) + " bytes, and a movie has more than 14";
    return {};
}

}  // namespace tarq
