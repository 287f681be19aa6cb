#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "app/ConverterDlg.h"
#include "swf/temp_files.h"

namespace tarq {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The copy buffer, smaller when memory is short. Both streams go unbuffered, so each piece
// is one read and one write of the buffer's size.
constexpr size_t kCopyBufferSizes[] = {1 << 20, 65536, 32768, 16384, 8192, 4096, 1024, 512, 256};
constexpr size_t kKernelCopyBlock = 64u << 20;

// Copies from the files' positions in the kernel, so the bytes never pass through this
// process. False when the kernel cannot copy between these files (not regular files, an older
// kernel) and nothing was copied: the caller then copies through its buffer. A file that
// reports no bytes at first (some kernels say so for files of /proc) is left to the buffer too.
bool CopyInKernel(int in, int out, bool& ok) {
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyBlock, 0);
        if (n > 0) {
            copied += static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) return copied > 0;
        if (errno == EINTR) continue;
        const bool unsupported =
            errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOTSUP;
        if (copied == 0 && unsupported) return false;
        ok = false;
        return true;
    }
}

}  // namespace

std::string CConverterDlg::MakeTempName(uint16_t value) {
    char name[8];
    std::snprintf(name, sizeof name, "b%05u", static_cast<unsigned>(value));
    return name;
}

const std::string& CConverterDlg::RunWorkFolder() const {
    return m_runFolder.IsOpen() ? m_runFolder.Path() : m_szWorkFolder;
}

std::string CConverterDlg::WorkPath(std::string_view name) const {
    std::string path = RunWorkFolder();
    path += '/';
    path += name;
    return path;
}

std::string CConverterDlg::WorkFileWriteCause(const std::string& what, const char* name) const {
    std::string cause = std::string(kCauseWriteError) + " (" + what + " to " + name + " in the work folder " + m_szWorkFolder;
    if (const std::optional<uint64_t> free = m_freeSpaceIn(m_szWorkFolder)) {
        cause += ", which has " + std::to_string(*free) + " bytes free";
    }
    return cause + ")";
}

bool CConverterDlg::EnterWorkFolder() {
    const std::string& folder = RunWorkFolder();
    return !folder.empty() && ::chdir(folder.c_str()) == 0;
}

void CConverterDlg::AppendLogLine(std::string_view text) { m_repeatedLogLines.Append(m_strLogText, text); }

void CConverterDlg::ShowError(const std::string& text) {
    m_platform.MessageBox(text, "Error", BoxButtons::Ok, BoxIcon::Exclamation);
}

void CConverterDlg::IgnoreNotification(long) {}

void CConverterDlg::IgnoreNotificationRange(long, long) {}

bool CConverterDlg::CopyFileContents(const std::string& source, const std::string& destination) {
    FileHandle in(std::fopen(source.c_str(), "rb"));
    if (!in) return false;
    // Opening the destination "wb" would empty the source before a byte is read.
    if (SameFile(source, destination)) return false;
    std::FILE* out = std::fopen(destination.c_str(), "wb");
    if (!out) return false;

    std::unique_ptr<char[]> buffer;
    size_t size = 0;
    for (size_t candidate : kCopyBufferSizes) {
        buffer.reset(new (std::nothrow) char[candidate]);
        if (buffer) {
            size = candidate;
            break;
        }
    }
    bool ok = buffer != nullptr;
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);
    bool copiedInKernel = false;
    if (ok) copiedInKernel = CopyInKernel(::fileno(in.get()), ::fileno(out), ok);
    while (ok && !copiedInKernel) {
        const size_t got = std::fread(buffer.get(), 1, size, in.get());
        if (got == 0) break;
        if (std::fwrite(buffer.get(), 1, got, out) != got) ok = false;
    }
    if (std::ferror(in.get())) ok = false;
    // Buffered writes fail only here on a full device.
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

}  // namespace tarq
