/*
 * Finds and prepares the folder for the program's work files, and words the messages when those
 * files fail. LocateWorkFolder picks a path from TARQ_HOME, XDG_STATE_HOME or HOME as captured by
 * FromProcess. PrepareWorkFolder then creates the folder if it is absent, checks ownership and
 * permissions, and tries a 64 KiB write, removing any folders it created when a check fails. The
 * space helpers turn free-space figures into messages.
 */
#include "platform/work_folder.h"

#include "platform/run_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarq {

namespace {

std::optional<std::string> NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool Usable(const std::optional<std::string>& value) { return value && !value->empty(); }

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// mkdir -p with 0700 for what it creates; `made` lists the folders it made, outermost first.
bool MakeFolders(const std::string& path, std::vector<std::string>& made, std::string& error) {
    size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts past the first character so a leading slash yields no empty prefix.
        // For "/a/b" it tries "/a", then "/a/b" once find returns npos.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), 0700) == 0) {
            made.push_back(part);
        } else if (errno != EEXIST) {
            error = "Cannot create the work folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void RemoveFolders(const std::vector<std::string>& made) {
    // Folders are removed innermost first, since rmdir only removes empty folders.
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
}

// The trial write: as much as the settings, the lock and a log entry take together.
constexpr size_t kTrialBytes = 64 * 1024;

}  // namespace

WorkFolderEnvironment WorkFolderEnvironment::FromProcess() {
    WorkFolderEnvironment env;
    env.tarqHome = NonEmptyEnv("TARQ_HOME");
    env.xdgStateHome = NonEmptyEnv("XDG_STATE_HOME");
    env.home = NonEmptyEnv("HOME");
    if (!env.home) {
        // Without HOME, the home directory from the real user's password entry is used.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) env.home = pw->pw_dir;
    }
    std::vector<char> cwd(4096);
    // A working directory longer than the 4096-byte buffer leaves currentDirectory empty.
    if (::getcwd(cwd.data(), cwd.size())) env.currentDirectory = cwd.data();
    return env;
}

WorkFolderStatus LocateWorkFolder(const WorkFolderEnvironment& env) {
    WorkFolderStatus status;
    // TARQ_HOME wins even when relative; XDG_STATE_HOME and HOME count only when absolute, and a
    // relative HOME falls through to the error.
    if (Usable(env.tarqHome)) {
        std::string path = *env.tarqHome;
        // Temporary files are opened by full path; a relative root would follow the current
        // directory around.
        if (path.front() != '/') {
            if (env.currentDirectory.empty()) {
                status.error = "TARQ_HOME is relative and the current folder is unknown.";
                return status;
            }
            // For example, "state" with current folder "/w" becomes "/w/state".
            path = env.currentDirectory + "/" + path;
        }
        status.path = WithoutTrailingSlashes(path);
    } else if (Usable(env.xdgStateHome) && env.xdgStateHome->front() == '/') {
        // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
        status.path = WithoutTrailingSlashes(*env.xdgStateHome) + "/" + kWorkFolderAppName;
    } else if (Usable(env.home) && env.home->front() == '/') {
        status.path = WithoutTrailingSlashes(*env.home) + "/.local/state/" + kWorkFolderAppName;
    } else {
        status.error = "No work folder: neither TARQ_HOME, XDG_STATE_HOME nor HOME is set.";
        return status;
    }
    status.ok = true;
    return status;
}

std::string WorkFolderWriteProblem(const std::string& path) {
    // An unnamed file where the file system has them, else a named one removed at once.
    int fd = ::open(path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // These errors mean O_TMPFILE is not available; the named fallback file is unlinked at once,
    // so no trial file remains.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = path + "/.write-trial-XXXXXX";
        fd = ::mkstemp(name.data());
        if (fd >= 0) ::unlink(name.c_str());
    }
    // errno here comes from whichever open ran last.
    if (fd < 0) return std::strerror(errno);
    const std::vector<char> zeros(kTrialBytes, 0);
    size_t done = 0;
    int error = 0;
    while (done < zeros.size()) {
        const ssize_t n = ::write(fd, zeros.data() + done, zeros.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is taken as a full disk.
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // An empty result means the whole 64 KiB was written.
    return error ? std::strerror(error) : std::string();
}

namespace {

WorkFolderStatus CheckWorkFolder(const std::string& path, std::vector<std::string>& made) {
    WorkFolderStatus status;
    status.path = path;
    struct stat st {};
    // Only a missing folder is created; an existing one is checked, but its mode is never changed.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            status.error = "Cannot use the work folder " + path + ": " + std::strerror(errno);
            return status;
        }
        if (!MakeFolders(path, made, status.error)) return status;
        // mkdir's mode passes through the umask; the folder must still be ours alone.
        if (::chmod(path.c_str(), 0700) != 0 || ::stat(path.c_str(), &st) != 0) {
            status.error = "Cannot set up the work folder " + path + ": " + std::strerror(errno);
            return status;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        status.error = "The work folder " + path + " is not a folder.";
        return status;
    }
    // Ownership is compared with the effective user, who owns the folders this process creates.
    if (st.st_uid != ::geteuid()) {
        status.error = "The work folder " + path + " belongs to another user.";
        return status;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        status.error = "The work folder " + path + " can be written by other users; make it private (chmod 700).";
        return status;
    }
    if (const std::string problem = WorkFolderWriteProblem(path); !problem.empty()) {
        status.error = "The work folder " + path + " cannot be written: " + problem;
        return status;
    }
    status.ok = true;
    return status;
}

}  // namespace

WorkFolderStatus PrepareWorkFolder(const std::string& path) {
    std::vector<std::string> made;
    WorkFolderStatus status = CheckWorkFolder(path, made);
    // Only folders this call created are removed, innermost first; a folder that already existed
    // stays.
    if (!status.ok) RemoveFolders(made);
    return status;
}

WorkFolderStatus OpenWorkFolder() {
    WorkFolderStatus located = LocateWorkFolder(WorkFolderEnvironment::FromProcess());
    if (!located.ok) return located;
    return PrepareWorkFolder(located.path);
}

std::optional<uint64_t> FreeSpaceIn(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    // f_bavail counts the blocks available to unprivileged users, in units of the fragment size.
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::string WorkSpaceShortfall(const std::string& folder, uint64_t needed, uint64_t free) {
    // Empty when the needed bytes fit.
    if (needed <= free) return {};
    return "the work folder " + folder + " has " + std::to_string(free) + " bytes free, and the work files need " +
           std::to_string(needed) + " bytes";
}

std::string WorkFileFailureLine(const std::string& file, const std::string& role, const std::string& failed,
                                uint64_t needed, int error) {
    const size_t slash = file.find_last_of('/');
    // The folder is the file's parent: "/" for a file directly under the root, and "." for a bare
    // name.
    std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // A run's own folder is the work folder's to the user: it shares its space and goes with the run.
    if (const size_t up = folder.find_last_of('/');
        up != std::string::npos && up > 0 && folder.compare(up + 1, std::strlen(kRunFolderPrefix), kRunFolderPrefix) == 0) {
        folder.resize(up);
    }
    const std::string cause = role + " " + name + " " + failed + ": " + std::strerror(error);
    // When statvfs fails, the message gives the needed bytes without a free-space figure.
    if (const std::optional<uint64_t> free = FreeSpaceIn(folder)) {
        return "the work folder " + folder + " has " + std::to_string(*free) + " bytes free, and the work files need " +
               std::to_string(needed) + " bytes more (" + cause + ")";
    }
    return "the work folder " + folder + " cannot take the " + std::to_string(needed) + " bytes the work files need (" +
           cause + ")";
}

}  // namespace tarq
