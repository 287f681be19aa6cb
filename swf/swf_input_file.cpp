/*
 * Opens a movie file for reading and writing and wraps it as a stdio stream with glibc's
 * fopencookie, so that its reads and writes go through a MovieView at the stream's own position.
 * Each stream's descriptor, position and view live in one heap SwfInput that serves as the cookie.
 * A global list under a mutex maps each stream to that state so SwfInputView can return its view.
 * The Close callback drops the entry, closes the descriptor and frees the state, so a view from
 * SwfInputView is valid only until that stream's fclose.
 */
#include "swf/swf_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "swf/movie_view.h"

namespace tarq {

namespace {

struct SwfInput {
    explicit SwfInput(int descriptor) : fd(descriptor), view(descriptor) {}
    int fd;
    // The stream's position, kept here and not in the descriptor: seeks only change this value, so
    // SEEK_SET and SEEK_CUR make no system call.
    uint64_t pos = 0;
    MovieView view;
};

// The open input streams, so that a pass finds the view behind one.
std::mutex g_inputsLock;
std::vector<std::pair<std::FILE*, SwfInput*>> g_inputs;

ssize_t Read(void* cookie, char* out, size_t size) {
    SwfInput& in = *static_cast<SwfInput*>(cookie);
    const ssize_t got = in.view.ReadSome(in.pos, reinterpret_cast<uint8_t*>(out), size);
    // Only a positive count moves the position; a zero or negative result is passed to stdio as it
    // is.
    if (got > 0) in.pos += static_cast<uint64_t>(got);
    return got;
}

ssize_t Write(void* cookie, const char* bytes, size_t size) {
    SwfInput& in = *static_cast<SwfInput*>(cookie);
    const size_t done = in.view.WriteSome(in.pos, reinterpret_cast<const uint8_t*>(bytes), size);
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
        // SEEK_END asks the file for its size each time, so it sees writes made through the view.
        if (::fstat(in.fd, &st) != 0) return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    // Rejects a target below zero or beyond INT64_MAX before adding, e.g. base 10 with offset -11,
    // so base + offset cannot overflow.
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
    {
        const std::lock_guard<std::mutex> hold(g_inputsLock);
        // The entry is removed under the lock before the state is deleted, so SwfInputView cannot
        // return a view of freed state.
        std::erase_if(g_inputs, [in](const auto& entry) { return entry.second == in; });
    }
    const int closed = ::close(in->fd);
    delete in;
    return closed;
}

}  // namespace

std::FILE* OpenSwfInput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    SwfInput* in = new (std::nothrow) SwfInput(fd);
    if (!in) {
        ::close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    const cookie_io_functions_t functions{Read, Write, Seek, Close};
    std::FILE* file = ::fopencookie(in, "r+", functions);
    if (!file) {
        // close may overwrite errno, so the fopencookie error is saved and restored for the
        // caller.
        const int error = errno;
        ::close(fd);
        delete in;
        errno = error;
        return nullptr;
    }
    // A stream is registered only after fopencookie succeeds, so no failed open leaves an entry
    // behind.
    const std::lock_guard<std::mutex> hold(g_inputsLock);
    g_inputs.emplace_back(file, in);
    return file;
}

MovieView* SwfInputView(std::FILE* file) {
    const std::lock_guard<std::mutex> hold(g_inputsLock);
    for (const auto& [stream, input] : g_inputs) {
        if (stream == file) return &input->view;
    }
    return nullptr;
}

}  // namespace tarq
