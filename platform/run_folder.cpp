#include "platform/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tarq {

namespace {

// Each retry means a sweeping start removed the folder while it was being made; a bound keeps a
// pathological race from spinning.
constexpr int kMakeRetries = 16;
// Run folders hold files only; a deeper tree is not ours to walk.
constexpr int kDeepestRemoval = 8;

bool SameFile(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Removes `name` in the folder `parent` with everything in it; links are removed, never followed.
void RemoveTree(int parent, const char* name, int depth) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    for (const std::string& entry : names) {
        if (::unlinkat(fd, entry.c_str(), 0) == 0) continue;
        if ((errno == EISDIR || errno == EPERM) && depth < kDeepestRemoval) RemoveTree(fd, entry.c_str(), depth + 1);
    }
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

RunFolder::~RunFolder() { Close(); }

bool RunFolder::Open(const std::string& workFolder) {
    Close();
    m_error.clear();
    if (workFolder.empty()) {
        m_error = "no work folder is set";
        return false;
    }
    for (int attempt = 0; attempt < kMakeRetries; ++attempt) {
        std::string path = workFolder + "/" + kRunFolderPrefix + "XXXXXX";
        if (!::mkdtemp(path.data())) {
            m_error = "no run folder can be made in the work folder " + workFolder + ": " + std::strerror(errno);
            return false;
        }
        const std::string lockPath = path + "/" + kRunLockName;
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            ::rmdir(path.c_str());
            // A start swept the folder while it was still empty.
            if (err == ENOENT) continue;
            m_error = "no run folder can be made in the work folder " + workFolder + ": " + std::strerror(err);
            return false;
        }
        bool locked = false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A start that locked the file first removed the folder: this lock guards nothing.
            if (!SameFile(fd, lockPath)) {
                ::close(fd);
                continue;
            }
            locked = true;
        } else if (errno == EWOULDBLOCK) {
            // A sweeping start holds it and is removing the folder.
            ::close(fd);
            continue;
        }
        m_path = path;
        m_lockFd = fd;
        m_locked = locked;
        // Every work file goes by its full path; the folder is current only so that nothing
        // named relatively lands in another run's.
        m_previousFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        (void)::chdir(m_path.c_str());
        return true;
    }
    m_error = "no run folder can be made in the work folder " + workFolder + ": it keeps being removed";
    return false;
}

void RunFolder::Close() {
    if (!IsOpen()) return;
    if (m_previousFolder >= 0) {
        (void)::fchdir(m_previousFolder);
        ::close(m_previousFolder);
        m_previousFolder = -1;
    }
    // The folder goes before its lock: a sweeping start never finds it unlocked and still full.
    RemoveTree(AT_FDCWD, m_path.c_str(), 0);
    ::close(m_lockFd);
    m_lockFd = -1;
    m_locked = false;
    m_path.clear();
}

int SweepRunFolders(const std::string& workFolder) {
    if (workFolder.empty()) return 0;
    const int folder = ::open(workFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return 0;
    }
    std::vector<std::string> runs;
    const size_t prefixLength = std::strlen(kRunFolderPrefix);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kRunFolderPrefix, prefixLength) == 0) runs.push_back(entry->d_name);
    }
    int removed = 0;
    for (const std::string& run : runs) {
        struct stat st {};
        if (::fstatat(folder, run.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::string lockName = run + "/" + kRunLockName;
        const int fd = ::openat(folder, lockName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Still being made, or its maker was killed before the lock: only an empty one goes.
            if (errno == ENOENT && ::unlinkat(folder, run.c_str(), AT_REMOVEDIR) == 0) ++removed;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            RemoveTree(folder, run.c_str(), 0);
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace tarq
