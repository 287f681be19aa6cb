/*
 * Runs a program directly from an argument vector with posix_spawnp, capturing stdout and stderr
 * through two close-on-exec pipes and giving it /dev/null as stdin. Both pipes are drained
 * together with poll, so neither can fill up and block the child. This goes on until both reach
 * end of file or a read error, or until the optional deadline passes and the child is killed. A
 * spawned child is then reaped with waitpid, and an exit code is reported only for a normal exit.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

extern char** environ;

namespace tarq::test {

namespace {

ProcessResult Run(const std::vector<std::string>& argv, std::optional<std::chrono::milliseconds> deadline) {
    ProcessResult result;
    // until is fixed before spawning, so the deadline also covers the start; without a deadline it
    // is never read.
    const auto until = std::chrono::steady_clock::now() + deadline.value_or(std::chrono::milliseconds(0));
    if (argv.empty()) return result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that the read ends see end of file once the child exits;
    // with them open, poll would never report the end.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = "cannot run " + argv[0];
        return result;
    }
    result.started = true;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        int wait = -1;
        if (deadline) {
            using std::chrono::milliseconds;
            const auto left = std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
            // A negative time left is clamped to 0, so poll returns at once with nothing ready and
            // the timeout branch kills the child.
            wait = static_cast<int>(std::max<milliseconds::rep>(left.count(), 0));
        }
        // With no deadline, wait stays -1 and poll blocks until a pipe is readable or closed.
        const int ready = poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            // Past the deadline: what the program said so far is kept.
            ::kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, the deadline's SIGKILL included, reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) { return Run(argv, std::nullopt); }

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
    return Run(argv, deadline);
}

}  // namespace tarq::test
