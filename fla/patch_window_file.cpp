#include "fla/patch_window_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tarq {

namespace {

// When the window passes kWindowBytes, all but its last kKeptBytes go to the file: patches land
// within a few kilobytes of the end, so what leaves is rarely touched again.
constexpr size_t kWindowBytes = 256u << 10;
constexpr size_t kKeptBytes = 64u << 10;
// The stream's own buffer: reads back (a join, a store) come in blocks of this size, each a
// single read of the file for bytes that left the window.
constexpr size_t kStreamBuffer = 64u << 10;
// stdio asks for a whole buffer on every read, also when a patch reads back a count of a few
// bytes: from memory it gets at most this much per call.
constexpr size_t kWindowReadBytes = 8u << 10;
// The first read after a seek is nearly always a patch reading back its few bytes, or stdio
// filling its buffer on a seek: it gets no more than this, and a longer read goes on in
// kWindowReadBytes pieces.
constexpr size_t kPatchReadBytes = 64;

struct PatchWindow {
    std::FILE* file = nullptr;
    bool closeFile = false;
    // A scratch window makes its file at this path when bytes first leave the window, and
    // removes it when closed; empty for a window over a file from the start.
    std::string scratchPath;
    uint64_t base = 0;  // stream offset of window[0]; every byte before it is in the file
    std::vector<char> window;
    uint64_t pos = 0;
    bool seeked = false;  // nothing read since the last seek
    // Read since the last write or move: stdio's buffer may hold window bytes a patch would
    // leave stale, and its position is not the window's.
    bool readLast = false;
    int64_t fileAt = 0;  // where the file's own stream stands after our last write; -1: seek first
    std::unique_ptr<char[]> streamBuffer;  // lent to stdio; stdio no longer touches it once closed
};

uint64_t SizeOf(const PatchWindow& f) { return f.base + f.window.size(); }

// The windows now open, by stream: a patch finds its window without going through stdio. Only
// a few are open at a time (a page and its layers, a sprite's, a button's). Never destroyed: a
// reused scratch window that lives to the end of the program forgets itself after static
// destruction has begun.
std::vector<std::pair<std::FILE*, PatchWindow*>>& OpenWindows() {
    static auto* windows = new std::vector<std::pair<std::FILE*, PatchWindow*>>;
    return *windows;
}

// The window found last: the same stream is often asked for twice in a row (a script's frame
// position, then its count).
std::pair<std::FILE*, PatchWindow*> g_lastFound{nullptr, nullptr};

void ForgetWindow(const PatchWindow* f) {
    auto& windows = OpenWindows();
    std::erase_if(windows, [f](const auto& entry) { return entry.second == f; });
    // A stream opened later may take the closed one's address.
    if (g_lastFound.second == f) g_lastFound = {nullptr, nullptr};
}

// The file under an unbuffered stream: the window hands it only large blocks and single
// patches, so a buffer of its own would add a copy, and a size query when stdio sets it up.
std::FILE* OpenUnbuffered(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb+");
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool PutAt(PatchWindow& f, const char* bytes, size_t size, uint64_t at) {
    if (size == 0) return true;
    if (!f.file) {
        f.file = OpenUnbuffered(f.scratchPath);
        if (!f.file) return false;
    }
    if (f.fileAt != static_cast<int64_t>(at) && fseeko(f.file, static_cast<off_t>(at), SEEK_SET) != 0) {
        f.fileAt = -1;
        return false;
    }
    if (std::fwrite(bytes, 1, size, f.file) != size) {
        f.fileAt = -1;
        if (errno == 0) errno = EIO;
        return false;
    }
    f.fileAt = static_cast<int64_t>(at + size);
    return true;
}

// Sends the window's older bytes to the file.
bool MoveWindow(PatchWindow& f) {
    const size_t out = f.window.size() - kKeptBytes;
    if (!PutAt(f, f.window.data(), out, f.base)) return false;
    std::memmove(f.window.data(), f.window.data() + out, kKeptBytes);
    f.window.resize(kKeptBytes);
    f.base += out;
    return true;
}

ssize_t ReadWindow(void* cookie, char* buf, size_t size) {
    auto* f = static_cast<PatchWindow*>(cookie);
    const uint64_t end = SizeOf(*f);
    if (f->pos >= end) return 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, end - f->pos));
    if (f->pos < f->base) {
        n = static_cast<size_t>(std::min<uint64_t>(n, f->base - f->pos));
        // Bytes behind the window are in the file, which exists once any have left.
        if (!f->file) return -1;
        const int fd = std::fflush(f->file) == 0 ? ::fileno(f->file) : -1;
        if (fd >= 0) {
            // Read in place: no seek, and the file's stream stays where our writes left it.
            ssize_t got = -1;
            do {
                got = ::pread(fd, buf, n, static_cast<off_t>(f->pos));
            } while (got < 0 && errno == EINTR);
            if (got < 0) return -1;
            n = static_cast<size_t>(got);
        } else {
            // A write may not follow this read unmoved: the next write seeks.
            f->fileAt = -1;
            if (fseeko(f->file, static_cast<off_t>(f->pos), SEEK_SET) != 0) return -1;
            n = std::fread(buf, 1, n, f->file);
            if (n == 0 && std::ferror(f->file)) return -1;
        }
    } else {
        n = std::min(n, f->seeked ? kPatchReadBytes : kWindowReadBytes);
        std::memcpy(buf, f->window.data() + (f->pos - f->base), n);
    }
    f->pos += n;
    f->seeked = false;
    f->readLast = true;
    return static_cast<ssize_t>(n);
}

ssize_t WriteWindow(void* cookie, const char* buf, size_t size) {
    auto* f = static_cast<PatchWindow*>(cookie);
    const size_t whole = size;
    f->readLast = false;
    if (f->pos < f->base) {
        // Behind the window: patched in the file.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, f->base - f->pos));
        if (!PutAt(*f, buf, n, f->pos)) return -1;
        buf += n;
        size -= n;
        f->pos += n;
    }
    if (size > 0) {
        const size_t at = static_cast<size_t>(f->pos - f->base);
        // Bytes over the window's end are appended, not zeroed first and then copied over.
        const size_t over = f->window.size() > at ? std::min(size, f->window.size() - at) : 0;
        if (over > 0) std::memcpy(f->window.data() + at, buf, over);
        try {
            // A write past the end leaves zeros in the gap, as a file would read back.
            if (f->window.size() < at) f->window.resize(at);
            f->window.insert(f->window.end(), buf + over, buf + size);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            return -1;
        }
        f->pos += size;
        if (f->window.size() > kWindowBytes && !MoveWindow(*f)) return -1;
    }
    return static_cast<ssize_t>(whole);
}

int SeekWindow(void* cookie, off64_t* offset, int whence) {
    auto* f = static_cast<PatchWindow*>(cookie);
    off64_t from = 0;
    switch (whence) {
        case SEEK_SET: break;
        case SEEK_CUR: from = static_cast<off64_t>(f->pos); break;
        case SEEK_END: from = static_cast<off64_t>(SizeOf(*f)); break;
        default: errno = EINVAL; return -1;
    }
    if (*offset < -from) {
        errno = EINVAL;
        return -1;
    }
    // stdio asks where it stands (ftello) with a move by 0 and keeps what it read; any other
    // seek drops its buffer.
    if (whence != SEEK_CUR || *offset != 0) f->readLast = false;
    f->pos = static_cast<uint64_t>(from + *offset);
    f->seeked = true;
    *offset = static_cast<off64_t>(f->pos);
    return 0;
}

int CloseWindow(void* cookie) {
    auto* f = static_cast<PatchWindow*>(cookie);
    ForgetWindow(f);
    if (!f->scratchPath.empty()) {
        // Nobody reads a scratch file by name: its bytes are dropped with it.
        bool ok = true;
        if (f->file) {
            ok = std::fclose(f->file) == 0;
            ::unlink(f->scratchPath.c_str());
        }
        delete f;
        return ok ? 0 : -1;
    }
    bool ok = PutAt(*f, f->window.data(), f->window.size(), f->base);
    // The file ends where the stream did; what the window held is now in it.
    ok = ok && std::fflush(f->file) == 0 && !std::ferror(f->file);
    if (f->closeFile) {
        if (std::fclose(f->file) != 0) ok = false;
    } else if (f->fileAt != static_cast<int64_t>(SizeOf(*f))) {
        ok = fseeko(f->file, static_cast<off_t>(SizeOf(*f)), SEEK_SET) == 0 && ok;
    }
    delete f;
    return ok ? 0 : -1;
}

}  // namespace

namespace {

// A new window, or nullptr with errno set, as fopen would.
PatchWindow* NewWindow() {
    auto* f = new (std::nothrow) PatchWindow;
    if (!f) errno = ENOMEM;
    return f;
}

std::FILE* OpenWindow(PatchWindow* f) {
    const cookie_io_functions_t io{ReadWindow, WriteWindow, SeekWindow, CloseWindow};
    std::FILE* fp = fopencookie(f, "w+", io);
    if (!fp) {
        delete f;
        return nullptr;
    }
    // Without it stdio's small default stands; the stream works either way.
    f->streamBuffer.reset(new (std::nothrow) char[kStreamBuffer]);
    if (f->streamBuffer) std::setvbuf(fp, f->streamBuffer.get(), _IOFBF, kStreamBuffer);
    // Unlisted, the stream still works; its patches then go through stdio.
    try {
        OpenWindows().emplace_back(fp, f);
    } catch (const std::bad_alloc&) {
    }
    return fp;
}

// The window of a stream opened here; null for another stream.
PatchWindow* ListedWindow(std::FILE* fp) {
    if (fp == g_lastFound.first && fp != nullptr) return g_lastFound.second;
    const auto& windows = OpenWindows();
    const auto entry =
        std::find_if(windows.begin(), windows.end(), [fp](const auto& listed) { return listed.first == fp; });
    if (entry == windows.end()) return nullptr;
    g_lastFound = *entry;
    return entry->second;
}

#ifdef __GLIBC__
constexpr bool kStdioBufferSeen = true;
// What stdio holds to write, in its buffer.
std::span<char> UnwrittenBytes(std::FILE* fp) {
    return {fp->_IO_write_base, static_cast<size_t>(fp->_IO_write_ptr - fp->_IO_write_base)};
}
#else
constexpr bool kStdioBufferSeen = false;
std::span<char> UnwrittenBytes(std::FILE*) { return {}; }
#endif

// The window of a stream opened here, with stdio's buffer flushed into it; null for another
// stream or a failed flush.
PatchWindow* FlushedWindow(std::FILE* fp) {
    PatchWindow* f = ListedWindow(fp);
    return f == nullptr || std::fflush(fp) != 0 ? nullptr : f;
}

}  // namespace

std::span<char> BytesInPatchWindow(std::FILE* fp, uint64_t at, size_t size) {
    PatchWindow* window = ListedWindow(fp);
    if (!window) return {};
    PatchWindow& f = *window;
    // Unless stdio holds a read of the window, what it has yet to write goes at the window's
    // position: bytes before it are already in the window, and bytes among the unwritten ones
    // are patched in stdio's buffer. Neither needs a flush, which would cost more than the
    // patch (a script's entry count, after every script).
    if (!f.readLast) {
        if (const std::span<char> unwritten = UnwrittenBytes(fp);
            at >= f.pos && size <= unwritten.size() && at - f.pos <= unwritten.size() - size) {
            return unwritten.subspan(static_cast<size_t>(at - f.pos), size);
        }
    }
    const bool settled = !f.readLast && size <= f.pos && at <= f.pos - size;
    if (!settled && std::fflush(fp) != 0) return {};
    if (at < f.base || size > f.window.size() || at - f.base > f.window.size() - size) return {};
    return {f.window.data() + (at - f.base), size};
}

std::optional<bool> ReadPatchWindowAt(std::FILE* fp, uint64_t at, void* data, size_t size) {
    PatchWindow* window = FlushedWindow(fp);
    if (!window) return std::nullopt;
    PatchWindow& f = *window;
    if (at > SizeOf(f) || size > SizeOf(f) - at) {
        errno = EIO;
        return false;
    }
    auto* out = static_cast<char*>(data);
    if (at < f.base) {
        // Bytes behind the window are in the file, which exists once any have left.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, f.base - at));
        if (f.file == nullptr) {
            errno = EIO;
            return false;
        }
        if (std::fflush(f.file) != 0) return false;
        const int fd = ::fileno(f.file);
        if (fd < 0) {
            errno = EBADF;
            return false;
        }
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got == 0) errno = EIO;
                return false;
            }
            done += static_cast<size_t>(got);
        }
        out += n;
        at += n;
        size -= n;
    }
    if (size > 0) std::memcpy(out, f.window.data() + (at - f.base), size);
    return true;
}

bool EmptyScratchWindow(std::FILE* fp) {
    PatchWindow* f = FlushedWindow(fp);
    if (!f || f->scratchPath.empty()) return false;
    if (f->file) {
        const bool closed = std::fclose(f->file) == 0;
        f->file = nullptr;
        ::unlink(f->scratchPath.c_str());
        if (!closed) return false;
    }
    f->window.clear();
    // A stream that once took a huge write does not keep its memory for the next use.
    if (f->window.capacity() > 2 * kWindowBytes) std::vector<char>().swap(f->window);
    f->base = 0;
    f->pos = 0;
    f->fileAt = 0;
    std::clearerr(fp);
    return fseeko(fp, 0, SEEK_SET) == 0;
}

int64_t StreamPosition(std::FILE* fp) {
    // What stdio holds to write goes at the window's position: the two make ftello's answer,
    // without the seek through the window that ftello costs.
    if (const PatchWindow* f = kStdioBufferSeen ? ListedWindow(fp) : nullptr; f && !f->readLast) {
        return static_cast<int64_t>(f->pos + UnwrittenBytes(fp).size());
    }
    return static_cast<int64_t>(ftello(fp));
}

std::optional<std::span<const char>> WholeStreamInWindow(std::FILE* fp) {
    const PatchWindow* f = FlushedWindow(fp);
    if (!f || f->base != 0) return std::nullopt;
    return std::span<const char>(f->window.data(), f->window.size());
}

std::FILE* OpenPatchWindow(std::FILE* file, WindowEnd end) {
    if (file == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    PatchWindow* f = NewWindow();
    if (!f) return nullptr;
    f->file = file;
    f->closeFile = end == WindowEnd::CloseFile;
    return OpenWindow(f);
}

std::FILE* OpenPatchWindowFile(const std::string& path) {
    std::FILE* file = OpenUnbuffered(path);
    if (!file) return nullptr;
    std::FILE* window = OpenPatchWindow(file, WindowEnd::CloseFile);
    if (!window) {
        const int saved = errno;
        std::fclose(file);
        errno = saved;
    }
    return window;
}

std::FILE* OpenScratchWindow(const std::string& path) {
    if (path.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    PatchWindow* f = NewWindow();
    if (!f) return nullptr;
    try {
        f->scratchPath = path;
    } catch (const std::bad_alloc&) {
        delete f;
        errno = ENOMEM;
        return nullptr;
    }
    f->closeFile = true;
    return OpenWindow(f);
}

}  // namespace tarq
