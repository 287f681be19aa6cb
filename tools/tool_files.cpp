#include "tools/tool_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tarq {

namespace {
constexpr int kTempNameTries = 100;
std::atomic<unsigned> g_tempCounter{0};
}  // namespace

std::string DestinationFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::FILE* CreateTempBeside(const std::string& destination, std::string& path) {
    const std::string folder = DestinationFolderOf(destination);
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        path = folder + "/.tarq-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++) + ".part";
        // O_EXCL: never reuse a name that someone else holds; 0666 so umask decides as usual.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* file = ::fdopen(fd, "wb");
            if (file) return file;
            ::close(fd);
            ::unlink(path.c_str());
            break;
        }
        if (errno != EEXIST) break;
    }
    path.clear();
    return nullptr;
}

bool CommitTemp(const std::string& tempPath, const std::string& destination) {
    if (std::rename(tempPath.c_str(), destination.c_str()) == 0) return true;
    std::remove(tempPath.c_str());
    return false;
}

bool FileSizeOf(std::FILE* file, uint64_t& size) {
    if (::fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ::ftello(file);
    if (end < 0 || ::fseeko(file, 0, SEEK_SET) != 0) return false;
    size = static_cast<uint64_t>(end);
    return true;
}

}  // namespace tarq
