// The single-instance lock: a file in the work folder held under flock for the whole run.
// Linux deletes open files, so holding the file open does not keep it; the flock does.
#pragma once

#include <functional>
#include <string>

namespace tarq {

enum class [[nodiscard]] LockResult { Acquired, Held, Failed };

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // One attempt (retrying only when the file was replaced under us). Held: another
    // instance, or another open in this process, holds it.
    LockResult Acquire(const std::string& path);
    // Deletes the file, then closes it, so that a waiting instance never locks a dead file.
    void Release();
    // Closes without deleting: a run that ends before its ready state leaves the file behind,
    // so that the next start knows the run did not end cleanly.
    void CloseKeepingFile();
    bool IsHeld() const { return fd_ >= 0; }
    // Whether the file was on disk before this acquisition: the previous run did not end
    // cleanly.
    bool Existed() const { return existed_; }
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

    // Runs between the flock and the check that the path still names the locked file.
    void SetAfterLockHookForTest(std::function<void()> hook) { afterLock_ = std::move(hook); }

private:
    int fd_ = -1;
    bool existed_ = false;
    std::string path_;
    std::string error_;
    std::function<void()> afterLock_;
};

}  // namespace tarq
