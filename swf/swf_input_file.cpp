#include "swf/swf_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace tarq {

namespace {

// Large enough that a 100 MB movie is read in a hundred calls, small beside the memory goal.
constexpr size_t kWindowSize = 1 << 20;

struct SwfInput {
    int fd = -1;
    uint64_t pos = 0;
    // Bytes [windowStart, windowStart + windowLength) of the file.
    std::vector<char> window;
    uint64_t windowStart = 0;
    size_t windowLength = 0;
};

bool InWindow(const SwfInput& in, uint64_t pos) {
    return pos >= in.windowStart && pos - in.windowStart < in.windowLength;
}

ssize_t ReadAt(int fd, char* out, size_t size, uint64_t pos) {
    for (;;) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(pos));
        if (got >= 0 || errno != EINTR) return got;
    }
}

ssize_t Read(void* cookie, char* out, size_t size) {
    SwfInput& in = *static_cast<SwfInput*>(cookie);
    size_t done = 0;
    while (done < size) {
        if (!InWindow(in, in.pos)) {
            if (in.window.empty()) in.window.resize(kWindowSize);
            // The movie's end is asked for by every pass (a read there finds no byte): the last
            // window stays, so a pass that seeks back into it reads it from memory.
            if (in.windowLength > 0 && in.pos == in.windowStart + in.windowLength && in.windowLength < in.window.size()) {
                break;
            }
            const ssize_t got = ReadAt(in.fd, in.window.data(), in.window.size(), in.pos);
            if (got < 0) {
                in.windowLength = 0;
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            }
            if (got == 0) break;
            in.windowStart = in.pos;
            in.windowLength = static_cast<size_t>(got);
        }
        const size_t offset = static_cast<size_t>(in.pos - in.windowStart);
        const size_t take = std::min(size - done, in.windowLength - offset);
        std::memcpy(out + done, in.window.data() + offset, take);
        done += take;
        in.pos += take;
    }
    return static_cast<ssize_t>(done);
}

ssize_t Write(void* cookie, const char* bytes, size_t size) {
    SwfInput& in = *static_cast<SwfInput*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(in.fd, bytes + done, size - done, static_cast<off_t>(in.pos + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    // The window keeps what the file now holds.
    const uint64_t from = std::max(in.pos, in.windowStart);
    const uint64_t to = std::min(in.pos + done, in.windowStart + in.windowLength);
    if (from < to) {
        std::memcpy(in.window.data() + (from - in.windowStart), bytes + (from - in.pos), static_cast<size_t>(to - from));
    }
    // A short window ends where the file ended: a write past that end makes it say too little.
    if (in.windowLength < in.window.size() && in.pos + done > in.windowStart + in.windowLength) in.windowLength = 0;
    in.pos += done;
    return static_cast<ssize_t>(done);
}

int Seek(void* cookie, off64_t* offset, int whence) {
    SwfInput& in = *static_cast<SwfInput*>(cookie);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<int64_t>(in.pos);
    } else if (whence == SEEK_END) {
        struct stat st {};
        if (::fstat(in.fd, &st) != 0) return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if ((*offset < 0 && base + *offset < 0) || (*offset > 0 && *offset > INT64_MAX - base)) {
        errno = EINVAL;
        return -1;
    }
    in.pos = static_cast<uint64_t>(base + *offset);
    *offset = static_cast<off64_t>(in.pos);
    return 0;
}

int Close(void* cookie) {
    SwfInput* in = static_cast<SwfInput*>(cookie);
    const int closed = ::close(in->fd);
    delete in;
    return closed;
}

}  // namespace

std::FILE* OpenSwfInput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    SwfInput* in = new (std::nothrow) SwfInput;
    if (!in) {
        ::close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    in->fd = fd;
    const cookie_io_functions_t functions{Read, Write, Seek, Close};
    std::FILE* file = ::fopencookie(in, "r+", functions);
    if (!file) {
        const int error = errno;
        ::close(fd);
        delete in;
        errno = error;
    }
    return file;
}

}  // namespace tarq
