#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarq {

namespace {

// Each retry means another instance released (deleted) the file between our open and our
// flock; a handful is plenty, a bound keeps a pathological race from spinning.
constexpr int kReplacedRetries = 16;

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

LockResult InstanceLock::Acquire(const std::string& path) {
    if (IsHeld() && path == path_) return LockResult::Acquired;
    Release();
    error_.clear();
    for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
        struct stat before {};
        existed_ = ::lstat(path.c_str(), &before) == 0;
        // A link in the lock's place is not followed: the file it names is no lock of ours.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            error_ = "cannot open the lock file " + path + ": " +
                     (existed_ && S_ISLNK(before.st_mode) ? std::string("it is a symbolic link") : std::strerror(err));
            return LockResult::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return LockResult::Held;
            error_ = "cannot lock " + path + ": " + std::strerror(err);
            return LockResult::Failed;
        }
        if (afterLock_) afterLock_();
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            path_ = path;
            return LockResult::Acquired;
        }
        // The holder deleted it (or someone replaced it) after our open: this lock guards
        // nothing any more.
        ::close(fd);
    }
    error_ = "the lock file " + path + " keeps being replaced";
    return LockResult::Failed;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

void InstanceLock::CloseKeepingFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace tarq
