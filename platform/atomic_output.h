// Every file the program hands to the user (the FLA, compressed and protected movies, extracted
// media, settings, desktop entries, bitmaps, frame dumps) is written through AtomicOutput: the
// bytes go to an unnamed file in the target's folder, which gets a name only for the moment of
// the rename over the target. Where the file system has no unnamed files, a named temporary
// beside the target is recorded in the work folder first, removed by the termination signals'
// handlers, and swept by the next start when its process is gone. Either way a killed run
// leaves nothing beside the target, and an older file stays as it was until the commit. A file
// or folder the user may not write is refused as writing it in place would be: the rename
// would otherwise replace a read-only file without a word.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace tarq {

class AtomicOutput {
public:
    AtomicOutput() = default;
    ~AtomicOutput();  // abandons an output that was not committed
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // How the finished file's permission bits are chosen.
    enum class Mode {
        NewFile,    // `newMode` less the umask, as open(2) gives a new file
        KeepOlder,  // those of the file it replaces, else as NewFile
        Exact,      // `newMode` as it stands
    };

    // Starts an output for `target`. False with Error() set when no file could be made.
    [[nodiscard]] bool Open(const std::string& target, mode_t newMode = 0666, Mode mode = Mode::NewFile);
    // The stream to write through (it reads and seeks too, for headers patched at the end);
    // null unless open.
    std::FILE* File() const { return m_file; }
    // Writes all of `bytes`; false (and the output is then spoiled) when any did not go.
    [[nodiscard]] bool Write(const void* bytes, size_t size);
    // Flushes, syncs and puts the file in place of the target. False with Error() set when any
    // step failed; the target is then as it was and the temporary is gone.
    [[nodiscard]] bool Commit();
    // Drops the output; the target is untouched.
    void Abandon();

    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Target() const { return m_target; }
    const std::string& Error() const { return m_error; }
    // The system's error number of the last failure (0 when none).
    int ErrorCode() const { return m_errorCode; }

private:
    bool Fail(const std::string& what, int error);
    [[nodiscard]] bool OpenNamed(const std::string& folder);
    [[nodiscard]] bool ApplyMode();

    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_named;  // the named temporary, while one exists
    int m_slot = -1;      // its entry in the table the signal handlers and the sweep read
    bool m_unnamed = false;
    bool m_spoiled = false;
    mode_t m_newMode = 0666;
    Mode m_mode = Mode::NewFile;
    std::string m_error;
    int m_errorCode = 0;
};

// Why this user may not write `path` (an existing file to replace, or a folder to make a file
// in), as an errno value; 0 when it may, or when the path does not exist. Root is held to the
// permission bits too: a file or folder without any write bit stays as it is, as for any user.
int WriteRefusal(const std::string& path);

// The work folder where named temporaries are recorded (called once at start; without it a
// named temporary is still removed by the handlers, but a SIGKILL leaves it to the user).
void SetOutputRecordFolder(const std::string& workFolder);
// Removes the named temporaries recorded by processes that no longer run, and their records.
// Returns how many files it removed.
int SweepAbandonedOutputs(const std::string& workFolder);
// SIGTERM, SIGINT and SIGHUP remove this process's named temporaries, then end the process as
// the signal would have.
void InstallOutputSignalHandlers();
// Test seam: the unnamed-file route fails as on a file system without O_TMPFILE (EOPNOTSUPP).
void RefuseUnnamedOutputs(bool refuse);

// Everything before the last '/', or "." when there is none.
std::string FolderOfPath(const std::string& path);

}  // namespace tarq
