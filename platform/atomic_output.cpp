#include "platform/atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <random>
#include <utility>

namespace tarq {

namespace {

constexpr char kRecordFolderName[] = "outputs";
// Every temporary of ours starts so; the sweep removes nothing else, whatever a record says.
constexpr char kTempPrefix[] = ".tarq-";
constexpr int kSlotCount = 16;
constexpr int kNameTries = 100;

// The named temporaries of this process, read by the signal handlers: fixed storage, and a
// slot counts only once its paths are complete.
struct TempSlot {
    volatile sig_atomic_t used;
    char temp[PATH_MAX];
    char record[PATH_MAX];
};
TempSlot g_slots[kSlotCount];

std::string g_recordFolder;
bool g_refuseUnnamed = false;
unsigned g_nameCounter = 0;

// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat), which
// tells a process from a later one that was given the same id; empty when it does not run.
std::string ProcessStartTime(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return {};
    const std::string stat(buffer, static_cast<size_t>(got));
    // The command name may hold spaces and parentheses: count fields after its last ')'.
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return {};
    for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    if (at == std::string::npos) return {};
    const size_t end = stat.find(' ', at + 1);
    return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Read again in a forked child, which is a process of its own.
const std::string& OwnStartTime() {
    static pid_t pid = 0;
    static std::string start;
    if (pid != ::getpid()) {
        pid = ::getpid();
        start = ProcessStartTime(pid);
    }
    return start;
}

std::string NewTempName(const std::string& folder) {
    static std::mt19937 random{std::random_device{}()};
    return folder + "/" + kTempPrefix + std::to_string(::getpid()) + "-" + std::to_string(g_nameCounter++) + "-" +
           std::to_string(random() % 1000000);
}

bool WriteAllTo(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Records `temp` before it exists, so no moment has it on disk unrecorded. -1 when no slot
// is free or the record cannot be written.
int ClaimSlot(const std::string& temp) {
    if (temp.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlotCount; ++i) {
        TempSlot& slot = g_slots[i];
        if (slot.used) continue;
        std::string record;
        if (!g_recordFolder.empty()) {
            record = g_recordFolder + "/" + std::to_string(::getpid()) + "-" + OwnStartTime() + "-" + std::to_string(i);
            if (record.size() >= PATH_MAX) return -1;
            const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) return -1;
            // The line ends in a newline: a record cut short by a kill names no file.
            const std::string line = temp + "\n";
            const bool written = WriteAllTo(fd, line.data(), line.size());
            if (::close(fd) != 0 || !written) {
                ::unlink(record.c_str());
                return -1;
            }
        }
        std::memcpy(slot.temp, temp.c_str(), temp.size() + 1);
        std::memcpy(slot.record, record.c_str(), record.size() + 1);
        slot.used = 1;
        return i;
    }
    return -1;
}

void ReleaseSlot(int index) {
    if (index < 0) return;
    TempSlot& slot = g_slots[index];
    slot.used = 0;
    if (slot.record[0] != '\0') ::unlink(slot.record);
}

void RemoveTemporariesOnSignal(int signal) {
    const int saved = errno;
    for (TempSlot& slot : g_slots) {
        if (!slot.used) continue;
        ::unlink(slot.temp);
        if (slot.record[0] != '\0') ::unlink(slot.record);
    }
    errno = saved;
    // The handler was reset on entry: the signal, pending until this returns, ends the process
    // as it would have without us.
    ::raise(signal);
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

AtomicOutput::~AtomicOutput() { Abandon(); }

int WriteRefusal(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno == ENOENT ? 0 : errno;
    struct stat st {};
    // The mode bits never stop root: the ordinary user's answer is given here instead.
    if (::geteuid() == 0 && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return EACCES;
    return 0;
}

bool AtomicOutput::Fail(const std::string& what, int error) {
    m_error = what + ": " + std::strerror(error);
    m_errorCode = error;
    Abandon();
    // Callers that word their own message read the cause from errno.
    errno = error;
    return false;
}

bool AtomicOutput::Open(const std::string& target, mode_t newMode, Mode mode) {
    Abandon();
    m_target = target;
    m_newMode = newMode;
    m_mode = mode;
    m_spoiled = false;
    m_error.clear();
    m_errorCode = 0;
    const std::string folder = FolderOfPath(target);
    // Refused before any byte is written; the commit asks again before the rename.
    if (const int refusal = WriteRefusal(target)) return Fail("cannot create " + target, refusal);
    if (const int refusal = WriteRefusal(folder)) return Fail("cannot create " + target, refusal);
    int fd = -1;
    if (g_refuseUnnamed) {
        errno = EOPNOTSUPP;
    } else {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd >= 0) {
        m_unnamed = true;
        m_file = ::fdopen(fd, "w+b");
        if (!m_file) {
            const int error = errno;
            ::close(fd);
            return Fail("cannot create " + target, error);
        }
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // Older kernels and some file systems have no unnamed files.
        if (!OpenNamed(folder)) return false;
    } else {
        return Fail("cannot create " + target, errno);
    }
    return ApplyMode();
}

bool AtomicOutput::OpenNamed(const std::string& folder) {
    m_unnamed = false;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string name = NewTempName(folder);
        m_slot = ClaimSlot(name);
        if (m_slot < 0) return Fail("cannot record a temporary for " + m_target, errno ? errno : EMFILE);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            ReleaseSlot(m_slot);
            m_slot = -1;
            if (error == EEXIST) continue;
            return Fail("cannot create " + m_target, error);
        }
        m_named = name;
        m_file = ::fdopen(fd, "w+b");
        if (!m_file) {
            const int error = errno;
            ::close(fd);
            return Fail("cannot create " + m_target, error);
        }
        return true;
    }
    return Fail("cannot create " + m_target, EEXIST);
}

bool AtomicOutput::ApplyMode() {
    mode_t bits = m_newMode & ~CurrentUmask();
    if (m_mode == Mode::Exact) bits = m_newMode;
    struct stat older {};
    if (m_mode == Mode::KeepOlder && ::stat(m_target.c_str(), &older) == 0 && S_ISREG(older.st_mode)) {
        bits = older.st_mode & 07777;
    }
    if (::fchmod(::fileno(m_file), bits & 07777) != 0) return Fail("cannot set the permissions of " + m_target, errno);
    return true;
}

bool AtomicOutput::Write(const void* bytes, size_t size) {
    if (!m_file) return false;
    if (size > 0 && std::fwrite(bytes, 1, size, m_file) != size) m_spoiled = true;
    return !m_spoiled;
}

bool AtomicOutput::Commit() {
    if (!m_file) {
        if (m_error.empty()) m_error = "no output is open";
        return false;
    }
    if (m_spoiled || std::ferror(m_file)) return Fail("cannot write " + m_target, errno ? errno : EIO);
    if (std::fflush(m_file) != 0) return Fail("cannot write " + m_target, errno);
    const int fd = ::fileno(m_file);
    if (::fsync(fd) != 0 && errno != EINVAL) return Fail("cannot write " + m_target, errno);
    // A target made read-only while the output was written is not replaced either.
    if (const int refusal = WriteRefusal(m_target)) return Fail("cannot create " + m_target, refusal);
    const std::string folder = FolderOfPath(m_target);
    if (m_unnamed) {
        // A name for the moment of the rename, recorded first, like a named temporary.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < kNameTries && m_named.empty(); ++attempt) {
            const std::string name = NewTempName(folder);
            m_slot = ClaimSlot(name);
            if (m_slot < 0) return Fail("cannot record a temporary for " + m_target, errno ? errno : EMFILE);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_named = name;
                break;
            }
            const int error = errno;
            ReleaseSlot(m_slot);
            m_slot = -1;
            if (error != EEXIST) return Fail("cannot name the new file " + m_target, error);
        }
        if (m_named.empty()) return Fail("cannot name the new file " + m_target, EEXIST);
    }
    if (std::rename(m_named.c_str(), m_target.c_str()) != 0) return Fail("cannot put the new file in place of " + m_target, errno);
    m_named.clear();
    ReleaseSlot(m_slot);
    m_slot = -1;
    // The bytes were synced above; a close can no longer lose them.
    std::fclose(std::exchange(m_file, nullptr));
    return true;
}

void AtomicOutput::Abandon() {
    if (m_file) std::fclose(std::exchange(m_file, nullptr));
    if (!m_named.empty()) ::unlink(m_named.c_str());
    m_named.clear();
    ReleaseSlot(m_slot);
    m_slot = -1;
}

void SetOutputRecordFolder(const std::string& workFolder) {
    if (workFolder.empty()) {
        g_recordFolder.clear();
        return;
    }
    const std::string folder = workFolder + "/" + kRecordFolderName;
    // Without the folder the records are not written; the handlers still remove what they can.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) g_recordFolder = folder;
    else g_recordFolder.clear();
}

int SweepAbandonedOutputs(const std::string& workFolder) {
    const std::string folder = workFolder + "/" + kRecordFolderName;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        // "<pid>-<start time>-<slot>"
        const size_t first = name.find('-');
        const size_t second = first == std::string::npos ? std::string::npos : name.find('-', first + 1);
        if (second == std::string::npos) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        if (end != name.c_str() + first || pid <= 0) continue;
        const std::string start = name.substr(first + 1, second - first - 1);
        const std::string running = ProcessStartTime(static_cast<pid_t>(pid));
        if (!running.empty() && running == start) continue;

        const std::string record = folder + "/" + name;
        std::string line;
        const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            char buffer[PATH_MAX + 1];
            ssize_t got = 0;
            while (line.size() <= PATH_MAX && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
                line.append(buffer, static_cast<size_t>(got));
            }
            ::close(fd);
        }
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            const size_t slash = line.rfind('/');
            const bool ours = slash != std::string::npos && line.compare(slash + 1, sizeof kTempPrefix - 1, kTempPrefix) == 0;
            if (ours && line.find('\n') == std::string::npos && ::unlink(line.c_str()) == 0) ++removed;
        }
        ::unlink(record.c_str());
    }
    ::closedir(dir);
    return removed;
}

void InstallOutputSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void RefuseUnnamedOutputs(bool refuse) { g_refuseUnnamed = refuse; }

}  // namespace tarq
