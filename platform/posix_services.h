// The desktop services that need no window, on POSIX: opening a file with the desktop's
// handler, process priority, installed font families, local time, sleeping and the program's
// own path. Every platform that runs the real program shares them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tarq {

class PosixServices {
public:
    PosixServices() = default;
    PosixServices(const PosixServices&) = delete;
    PosixServices& operator=(const PosixServices&) = delete;

    // Starts the desktop's opener ("xdg-open", looked up on PATH) with the target as its one
    // argument; no shell sees the target. Returns whether the child started. The child is
    // never waited for here: ReapChildren collects it later.
    [[nodiscard]] bool ShellOpen(const std::string& target);
    // Asks xdg-mime for the file's type and its default application; false when it names none
    // (or cannot be run).
    static bool HasOpenerFor(const std::string& path);
    // Collects the openers that have ended; never blocks. Platforms call it when they pump.
    void ReapChildren();
    size_t RunningChildren() const { return children_.size(); }

    // Idle, normal, high and real time become the nice values 19, 0, -10 and -20; a refusal
    // (a normal user may not raise priority) comes back with its cause. Never a real-time
    // scheduler.
    static PriorityChange SetPriority(ProcessPriority priority);
    static int NiceValueFor(ProcessPriority priority);
    // The priority whose nice value is nearest the process's own.
    static ProcessPriority CurrentPriority();

    // Family names (family 0 of each pattern), duplicates dropped, sorted.
    static std::vector<std::string> FontFamilies();
    static LocalTime Now();
    static uint64_t MonotonicMs();
    static void Sleep(unsigned ms);
    // The executable's path from /proc/self/exe; empty when it cannot be read.
    static std::string ProgramPath();

private:
    std::vector<pid_t> children_;
};

}  // namespace tarq

namespace tarq {

// The canonical absolute path, or empty when it cannot be resolved.
std::string RealPath(const std::string& path);

}  // namespace tarq
