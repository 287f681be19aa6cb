// The per-user work folder: temporary part files, the lock, the log file and the registry
// store live here. Its temporary names are fixed and deleted in bulk, so a folder that
// someone else could write into is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarq {

inline constexpr char kWorkFolderAppName[] = "veldmarsh-tarq";

struct WorkFolderEnvironment {
    std::optional<std::string> tarqHome;      // TARQ_HOME
    std::optional<std::string> xdgStateHome;  // XDG_STATE_HOME
    std::optional<std::string> home;          // HOME
    std::string currentDirectory;             // for a relative TARQ_HOME
    static WorkFolderEnvironment FromProcess();
};

struct [[nodiscard]] WorkFolderStatus {
    bool ok = false;
    std::string path;   // absolute, no trailing '/'
    std::string error;  // a clear message when !ok
};

// Where the work folder is, without touching the disk.
WorkFolderStatus LocateWorkFolder(const WorkFolderEnvironment& env);
// Creates the folder (mode 0700, parents too) or checks an existing one: a directory owned
// by this user and not writable by group or others, on which a file can be written (not a
// read-only or full file system). Folders it made for a folder it then refuses are removed.
WorkFolderStatus PrepareWorkFolder(const std::string& path);
// Why no file can be written in the folder (the system's words), or empty when one can. The
// trial file leaves nothing behind.
std::string WorkFolderWriteProblem(const std::string& path);
// Both, from the process environment.
WorkFolderStatus OpenWorkFolder();

// Bytes an unprivileged process may still write in the folder's file system; nullopt when the
// system cannot say.
std::optional<uint64_t> FreeSpaceIn(const std::string& folder);
// The line of a task whose work files would not fit, naming the folder, the space needed and
// the space free; empty when they fit.
std::string WorkSpaceShortfall(const std::string& folder, uint64_t needed, uint64_t free);

// A work file that could not be made or written: the task ends with its line instead of going
// on with its data in memory or losing it.
class WorkFileFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The line of such a failure: the folder, the bytes the file needed and the bytes free (where the
// system can say), the file with its role and what failed ("could not be made"), and the
// system's cause (`error`, an errno value).
std::string WorkFileFailureLine(const std::string& file, const std::string& role, const std::string& failed,
                                uint64_t needed, int error);

}  // namespace tarq
