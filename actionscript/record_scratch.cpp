#include "actionscript/record_scratch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/work_folder.h"

namespace tarq {

ActionRecordScratch::~ActionRecordScratch() {
    if (m_mapped != nullptr) ::munmap(m_mapped, m_mappedBytes);
}

void ActionRecordScratch::SetFile(std::string_view path, size_t threshold, uint32_t trimInterval) {
    // Set again for every script, nearly always to the path it has: compared, not copied.
    if (m_path != path) m_path.assign(path);
    m_threshold = threshold;
    m_trimInterval = trimInterval == 0 ? 1 : trimInterval;
}

void* ActionRecordScratch::Allocate(size_t bytes) {
    if (!WouldMap(bytes)) return ::operator new(bytes);
    // Past the threshold the records never fall back to memory: a script's memory stays bounded,
    // and a file that cannot be had ends the task with a line that says why.
    auto fail = [&](const char* failed, int error) -> void* {
        throw WorkFileFailure(WorkFileFailureLine(m_path, "the decompiler's scratch file", failed, bytes, error));
    };
    // An unnamed file where the file system has them, so that not even a killed run leaves one.
    const size_t slash = m_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : m_path.substr(0, slash == 0 ? 1 : slash);
    bool named = false;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        named = true;
    }
    if (fd < 0) return fail("could not be made", errno);
    // Only a plain file of our own is sized, mapped and unlinked, never whatever else the name holds.
    struct stat made {};
    if (::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
        ::close(fd);
        return fail("could not be made", EEXIST);
    }
    // The file's blocks are claimed before the mapping is written: a page the disk cannot hold
    // would otherwise stop the program at its first touch instead of failing here.
    void* mapped = MAP_FAILED;
    const int sized = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    int mapError = 0;
    if (sized == 0) {
        mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) mapError = errno;
    }
    // The mapping keeps the file; its name is not needed past this point.
    if (named) ::unlink(m_path.c_str());
    ::close(fd);
    if (sized != 0) return fail("could not be sized", sized);
    if (mapped == MAP_FAILED) return fail("could not be mapped", mapError);
    m_mapped = mapped;
    m_mappedBytes = bytes;
    m_ticks = 0;
    ++m_mappingsMade;
    return mapped;
}

void ActionRecordScratch::Free(void* at, size_t bytes) {
    if (at != nullptr && at == m_mapped) {
        ::munmap(m_mapped, m_mappedBytes);
        m_mapped = nullptr;
        m_mappedBytes = 0;
        return;
    }
    (void)bytes;
    ::operator delete(at);
}

void ActionRecordScratch::Trim() {
    m_ticks = 0;
    // A shared file mapping keeps what was written: the pages return to the file and are read
    // back when touched again.
    if (m_mapped != nullptr) ::madvise(m_mapped, m_mappedBytes, MADV_DONTNEED);
}

}  // namespace tarq
