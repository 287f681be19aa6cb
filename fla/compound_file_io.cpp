#include "fla/compound_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fla/directory_tree.h"  // kDirBlack
#include "fla/patch_window_file.h"

namespace tarq::cfb_io {
namespace {

// Copies move in blocks of this size: few system calls, and little memory for a large stream.
constexpr size_t kCopyChunk = 256 * 1024;
// The kernel moves within a file in blocks of up to this size (fewer are no faster).
constexpr uint64_t kKernelMoveBlock = 64ull << 20;

// The file under a stream; -1 for a stream without one.
int FileOf(std::FILE* f) { return f == nullptr ? -1 : ::fileno(f); }

// A failed write with its cause, read before anything else can change errno.
StorageStatus WriteFailure(const std::string& what) {
    const int error = errno;
    return StorageStatus::Fail(what + ": " + std::strerror(error), error);
}

}  // namespace

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string Errno() { return std::strerror(errno); }

std::string PathIn(const std::string& folder, const char* name) { return folder + "/" + name; }

DirEntry MakeDirEntry(const std::string& name, uint8_t type, uint32_t start, uint32_t size) {
    DirEntry e{};
    for (size_t i = 0; i < name.size() && i < 31; ++i) e[2 * i] = static_cast<uint8_t>(name[i]);
    Put16(&e[64], static_cast<uint32_t>(2 * std::min<size_t>(name.size(), 31) + 2));
    e[66] = type;
    e[67] = kDirBlack;
    Put32(&e[68], kNoSibling);
    Put32(&e[72], kNoSibling);
    Put32(&e[76], kNoSibling);
    Put32(&e[116], start);
    Put32(&e[120], size);
    return e;
}

DirEntry UnusedDirEntry() {
    DirEntry e{};
    Put32(&e[68], kNoSibling);
    Put32(&e[72], kNoSibling);
    Put32(&e[76], kNoSibling);
    return e;
}

StorageStatus FileLength(std::FILE* f, uint64_t& length) {
    if (std::fflush(f) != 0 || fseeko(f, 0, SEEK_END) != 0) return StorageStatus::Fail("cannot seek: " + Errno());
    const off_t end = ftello(f);
    if (end < 0) return StorageStatus::Fail("cannot tell position: " + Errno());
    length = static_cast<uint64_t>(end);
    return {};
}

StorageStatus WriteAll(std::FILE* f, const void* data, size_t n, const char* what) {
    if (n != 0 && std::fwrite(data, 1, n, f) != n) return WriteFailure(std::string("cannot write ") + what);
    return {};
}

StorageStatus WriteZeros(std::FILE* f, uint64_t n) {
    static const uint8_t zeros[kSectorSize] = {};
    while (n > 0) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(n, sizeof zeros));
        if (auto s = WriteAll(f, zeros, part, "padding"); !s) return s;
        n -= part;
    }
    return {};
}

namespace {

// Reads `n` bytes at `offset` of `from`: positioned on its file, or through the stream itself
// when it has none (which leaves the stream past what was read).
StorageStatus ReadBlock(std::FILE* from, uint8_t* data, size_t n, uint64_t offset, const char* what) {
    if (FileOf(from) >= 0) return GetAt(from, data, n, offset, what);
    if (const auto read = ReadPatchWindowAt(from, offset, data, n)) {
        return *read ? StorageStatus{} : StorageStatus::Fail(std::string("cannot read ") + what + ": " + Errno());
    }
    if (fseeko(from, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return StorageStatus::Fail(std::string("cannot rewind ") + what + ": " + Errno());
    }
    if (std::fread(data, 1, n, from) != n) {
        return StorageStatus::Fail(std::string("cannot read ") + what +
                                   (std::ferror(from) ? ": " + Errno() : std::string(": file ends early")));
    }
    return {};
}

}  // namespace

StorageStatus CopyFile(std::FILE* from, std::FILE* to, uint64_t bytes, const char* what) {
    if (std::fflush(from) != 0) return StorageStatus::Fail(std::string("cannot flush ") + what + ": " + Errno());
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(bytes, kCopyChunk)));
    uint64_t done = 0;
    while (done < bytes) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes - done, buffer.size()));
        if (auto s = ReadBlock(from, buffer.data(), want, done, what); !s) return s;
        if (auto s = WriteAll(to, buffer.data(), want, what); !s) return s;
        done += want;
    }
    return {};
}

StorageStatus PutAt(std::FILE* f, const void* data, size_t n, uint64_t offset, const char* what) {
    // Bytes still in the stream's buffer would land later, over these.
    if (std::fflush(f) != 0) return WriteFailure(std::string("cannot write ") + what);
    const int fd = FileOf(f);
    if (fd < 0) return StorageStatus::Fail(std::string("cannot write ") + what + ": no file");
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return WriteFailure(std::string("cannot write ") + what);
        }
        p += put;
        n -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return {};
}

StorageStatus GetAt(std::FILE* f, void* data, size_t n, uint64_t offset, const char* what) {
    // Bytes written through the stream and still in its buffer belong to the file.
    if (std::fflush(f) != 0) return StorageStatus::Fail(std::string("cannot read ") + what + ": " + Errno());
    const int fd = FileOf(f);
    if (fd < 0) return StorageStatus::Fail(std::string("cannot read ") + what + ": no file");
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return StorageStatus::Fail(std::string("cannot read ") + what + ": " + Errno());
        if (got == 0) return StorageStatus::Fail(std::string("cannot read ") + what + ": file ends early");
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return {};
}

StorageStatus StagedLength(std::FILE* staged, uint64_t& length) {
    const int fd = FileOf(staged);
    if (fd < 0) return FileLength(staged, length);
    struct stat st {};
    if (std::fflush(staged) != 0 || ::fstat(fd, &st) != 0) return StorageStatus::Fail("cannot seek: " + Errno());
    length = static_cast<uint64_t>(st.st_size);
    return {};
}

StorageStatus CopyStaged(std::FILE* staged, uint64_t bytes, std::FILE* to, uint64_t offset, uint32_t padding,
                         const char* what) {
    const uint64_t total = bytes + padding;
    // Not zeroed: every block is read over before it is written, and its padding set.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(total, kCopyChunk));
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk);
    uint64_t done = 0;
    while (done < total) {
        const size_t block = static_cast<size_t>(std::min<uint64_t>(total - done, chunk));
        // The padding rides in the last block, so a small stream is one write.
        const size_t fromStaged = static_cast<size_t>(std::min<uint64_t>(block, bytes > done ? bytes - done : 0));
        if (auto s = ReadBlock(staged, buffer.get(), fromStaged, done, what); !s) return s;
        std::fill(buffer.get() + fromStaged, buffer.get() + block, uint8_t{0});
        if (auto s = PutAt(to, buffer.get(), block, offset + done, what); !s) return s;
        done += block;
    }
    return {};
}

uint32_t UnitsOf(uint64_t size, uint32_t unit) { return static_cast<uint32_t>((size + unit - 1) / unit); }

namespace {

// In the kernel, last block first: each block is no longer than the distance, so it never
// overlaps its own copy (the kernel refuses that), and what it overwrites has already moved.
// False with errno set when the kernel cannot copy within this file before any byte moved.
bool MoveInKernel(int fd, uint64_t from, uint64_t to, uint64_t length, StorageStatus& status, const char* what) {
    const uint64_t block = std::min<uint64_t>(to - from, kKernelMoveBlock);
    uint64_t left = length;
    bool moved = false;
    while (left > 0) {
        const uint64_t n = std::min(left, block);
        uint64_t done = 0;
        while (done < n) {
            loff_t in = static_cast<loff_t>(from + left - n + done);
            loff_t out = static_cast<loff_t>(to + left - n + done);
            const ssize_t got = ::copy_file_range(fd, &in, fd, &out, static_cast<size_t>(n - done), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                const bool unsupported = got < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                                                     errno == EOPNOTSUPP || errno == ENOTSUP);
                if (!moved && unsupported) return false;
                if (got == 0) errno = EIO;
                status = WriteFailure(std::string("cannot move ") + what);
                return true;
            }
            done += static_cast<uint64_t>(got);
            moved = true;
        }
        left -= n;
    }
    return true;
}

}  // namespace

StorageStatus MoveForward(std::FILE* f, uint64_t from, uint64_t to, uint64_t length, const char* what, bool inKernel) {
    if (length == 0 || from == to) return {};
    if (to < from) return StorageStatus::Fail(std::string("cannot move ") + what + " backwards");
    if (std::fflush(f) != 0) return WriteFailure(std::string("cannot write ") + what);
    const int fd = FileOf(f);
    if (fd < 0) return StorageStatus::Fail(std::string("cannot move ") + what + ": no file");
    if (inKernel) {
        StorageStatus status;
        if (MoveInKernel(fd, from, to, length, status, what)) return status;
    }
    // Through a buffer: a block is read whole before it is written, so it may overlap its copy.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(length, kCopyChunk)));
    for (uint64_t left = length; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        left -= n;
        if (auto s = GetAt(f, buffer.data(), n, from + left, what); !s) return s;
        if (auto s = PutAt(f, buffer.data(), n, to + left, what); !s) return s;
    }
    return {};
}

}  // namespace tarq::cfb_io
