// Runs an outside checker (node, python3, 7zz) with an argument vector, no shell between.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarq::test {

struct [[nodiscard]] ProcessResult {
    bool started = false;  // false when the program could not be run at all
    int exitCode = -1;     // -1 when killed by a signal
    bool timedOut = false;  // killed at the deadline
    std::string out, err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv);
// As above, but the program is killed when it has not ended by the deadline.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds deadline);

// Runs a program whose outcome the caller does not look at: input sent to a window under test
// (a lost key or click shows in the test's own checks) or a picture kept for a reader.
inline void RunUnchecked(const std::vector<std::string>& argv) { (void)RunProcess(argv); }

}  // namespace tarq::test
