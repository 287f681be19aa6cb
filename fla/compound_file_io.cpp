#include "fla/compound_file_io.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "fla/directory_tree.h"  // kDirBlack

namespace tarq::cfb_io {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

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
    if (n != 0 && std::fwrite(data, 1, n, f) != n) return StorageStatus::Fail(std::string("cannot write ") + what + ": " + Errno());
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

StorageStatus CopyFile(std::FILE* from, std::FILE* to, uint64_t bytes, const char* what) {
    if (fseeko(from, 0, SEEK_SET) != 0) return StorageStatus::Fail(std::string("cannot rewind ") + what + ": " + Errno());
    std::vector<uint8_t> buffer(kCopyChunk);
    while (bytes > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
        const size_t got = std::fread(buffer.data(), 1, want, from);
        if (got != want) {
            return StorageStatus::Fail(std::string("cannot read ") + what +
                                       (std::ferror(from) ? ": " + Errno() : std::string(": file ends early")));
        }
        if (auto s = WriteAll(to, buffer.data(), got, what); !s) return s;
        bytes -= got;
    }
    return {};
}

uint32_t UnitsOf(uint64_t size, uint32_t unit) { return static_cast<uint32_t>((size + unit - 1) / unit); }

}  // namespace tarq::cfb_io
