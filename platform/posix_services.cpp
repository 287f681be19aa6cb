/*
 * Wraps POSIX, Linux and fontconfig calls for the desktop: starting the opener, asking xdg-mime
 * through a pipe, nice values, font families, clocks, sleeping and path lookups. ShellOpen and
 * ReapChildren share the children_ list of spawned pids: ShellOpen adds each opener that started,
 * and ReapChildren removes those that have exited. The other functions keep no state between
 * calls.
 */
#include "platform/posix_services.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

extern char** environ;

namespace tarq {

namespace {

constexpr char kOpener[] = "xdg-open";

}  // namespace

bool PosixServices::ShellOpen(const std::string& target) {
    // Collects openers that have already ended before adding another, so children_ does not keep
    // growing.
    ReapChildren();
    std::string program = kOpener;
    std::string argument = target;
    // argv needs writable char pointers, so the strings are copied locally and stay alive until
    // the spawn returns.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, kOpener, nullptr, nullptr, argv, environ) != 0) return false;
    children_.push_back(pid);
    return true;
}

namespace {

// Runs a program with its output on a pipe and returns the first line it prints; empty when
// it cannot be run or fails.
std::string FirstLineOf(std::vector<std::string> arguments) {
    int pipeEnds[2];
    // With O_CLOEXEC both original ends close in the child at exec; only the copy made by dup2
    // onto stdout stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[512];
    while (started) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    // A spawn that failed has no child to wait for.
    if (!started) return {};
    int status = 0;
    // Waits for the child, retrying on EINTR, so it is collected; a nonzero exit or a death by
    // signal gives an empty result.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // With no newline, find returns npos and the whole output is kept; "text/plain\n" gives
    // "text/plain".
    return output.substr(0, output.find('\n'));
}

}  // namespace

bool PosixServices::HasOpenerFor(const std::string& path) {
    const std::string type = FirstLineOf({"xdg-mime", "query", "filetype", path});
    if (type.empty()) return false;
    // The type may carry parameters ("; charset=binary").
    return !FirstLineOf({"xdg-mime", "query", "default", type.substr(0, type.find(';'))}).empty();
}

void PosixServices::ReapChildren() {
    // i advances only when nothing is erased, because erasing moves the next pid into slot i.
    for (size_t i = 0; i < children_.size();) {
        int status = 0;
        // With WNOHANG a child that is still running returns 0 and stays in the list.
        const pid_t done = ::waitpid(children_[i], &status, WNOHANG);
        // ECHILD: someone else collected it; either way it is gone.
        if (done == children_[i] || (done < 0 && errno == ECHILD)) {
            children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

int PosixServices::NiceValueFor(ProcessPriority priority) {
    switch (priority) {
        case ProcessPriority::Idle: return 19;
        case ProcessPriority::BelowNormal: return 10;
        case ProcessPriority::Normal: return 0;
        case ProcessPriority::AboveNormal: return -5;
        case ProcessPriority::High: return -10;
        case ProcessPriority::Realtime: return -20;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

PriorityChange PosixServices::SetPriority(ProcessPriority priority) {
    if (::setpriority(PRIO_PROCESS, 0, NiceValueFor(priority)) == 0) return {};
    return {false, std::strerror(errno)};
}

ProcessPriority PosixServices::CurrentPriority() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) return ProcessPriority::Normal;
    ProcessPriority nearest = ProcessPriority::Normal;
    // Only four candidates are tried, so BelowNormal and AboveNormal are never returned, and on a
    // tie the earlier one wins: nice 10 gives Idle (9 beats 10), nice -5 stays Normal (tie with
    // High), nice -15 gives High (tie with Realtime).
    for (const ProcessPriority candidate :
         {ProcessPriority::Idle, ProcessPriority::Normal, ProcessPriority::High, ProcessPriority::Realtime})
        if (std::abs(NiceValueFor(candidate) - nice) < std::abs(NiceValueFor(nearest) - nice)) nearest = candidate;
    return nearest;
}

std::vector<std::string> PosixServices::FontFamilies() {
    std::set<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // An empty pattern matches every installed font, and the object set asks for the family alone;
    // if either could not be made, the list is empty.
    FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
                names.insert(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(fonts);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    // The set has already sorted the names and dropped duplicates.
    return {names.begin(), names.end()};
}

LocalTime PosixServices::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    LocalTime result;
    if (!::localtime_r(&now, &parts)) return result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.dayOfWeek = parts.tm_wday;
    return result;
}

uint64_t PosixServices::MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // tv_sec 5 and tv_nsec 250000000 give 5250.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void PosixServices::Sleep(unsigned ms) {
    // 1500 ms becomes 1 second and 500000000 nanoseconds.
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // After a signal, nanosleep writes the time still left back into wait, so the loop sleeps only
    // for what remains.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

std::string PosixServices::ProgramPath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator; a length that fills the whole buffer may be truncated, so it
    // gives empty.
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
    path.resize(static_cast<size_t>(length));
    return path;
}

}  // namespace tarq

#include <cstdlib>
#include <memory>

namespace tarq {

std::string RealPath(const std::string& path) {
    // realpath with a null buffer allocates its result with malloc, which the unique_ptr releases
    // with free; a null result becomes empty.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace tarq
