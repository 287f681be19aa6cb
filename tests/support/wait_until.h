// Waiting for an event with a deadline instead of for a fixed time: a slow machine only makes
// the wait longer, and a test never looks before the thing it checks has happened.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace tarq::test {

// Asks `happened` until it answers true or the deadline passes; its last answer.
template <typename Check>
bool WaitUntil(Check happened, std::chrono::milliseconds deadline = std::chrono::seconds(60),
               std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!happened()) {
        if (std::chrono::steady_clock::now() >= until) return happened();
        std::this_thread::sleep_for(every);
    }
    return true;
}

// Waits until a file touched now carries a later modification time than `newest` (nanoseconds
// since the epoch), so that a file rewritten from then on shows a new time even where the file
// system's clock is coarse. `probe` names a scratch file on the same file system.
inline bool WaitForFileClockPast(const std::string& probe, int64_t newest) {
    return WaitUntil(
        [&] {
            const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return false;
            struct stat st {};
            const bool past = ::futimens(fd, nullptr) == 0 && ::fstat(fd, &st) == 0 &&
                              int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec > newest;
            ::close(fd);
            return past;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(1));
}

}  // namespace tarq::test
