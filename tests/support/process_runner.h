// Runs an outside checker (node, python3, 7zz) with an argument vector, no shell between.
#pragma once

#include <string>
#include <vector>

namespace tarq::test {

struct ProcessResult {
    bool started = false;  // false when the program could not be run at all
    int exitCode = -1;     // -1 when killed by a signal
    std::string out, err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace tarq::test
