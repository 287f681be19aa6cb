// A run's own folder under the work folder: made with mkdtemp, locked with flock on a file in it
// for as long as the run lasts, and current while it runs. Two runs (conversions, Compress,
// Protect, of one instance or of several) never share a work file, whatever the fixed names
// they use, and a start removes only folders whose lock it can take: a run of another PID
// namespace or host that shares the work folder is not seen among this one's processes, but its
// lock is.
#pragma once

#include <string>

namespace tarq {

inline constexpr char kRunFolderPrefix[] = "run-";
inline constexpr char kRunLockName[] = "run.lock";

class RunFolder {
public:
    RunFolder() = default;
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Makes, locks and enters a run folder in `workFolder`. False with Error() set when none
    // could be made. A file system that refuses locks leaves the folder unlocked but its own:
    // no start can take its lock to remove it either.
    [[nodiscard]] bool Open(const std::string& workFolder);
    // Makes the folder that was current before Open current again, removes the run folder with
    // everything in it, and lets its lock go.
    void Close();

    bool IsOpen() const { return !m_path.empty(); }
    bool IsLocked() const { return m_locked; }
    // Absolute, no trailing '/'; empty unless open.
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_path;
    int m_lockFd = -1;
    int m_previousFolder = -1;
    bool m_locked = false;
    std::string m_error;
};

// Removes the run folders of `workFolder` whose lock it can take: those of runs that ended
// without removing theirs. A folder a run is still making (no lock file yet, nothing in it) is
// removed only while empty, and that run makes another. Returns how many it removed.
int SweepRunFolders(const std::string& workFolder);

}  // namespace tarq
