// The program's start-up entry: main hands it the argument vector unchanged.
#pragma once

namespace tarq {

// Returns the process's exit code.
int RunApplication(int argc, char** argv);

}  // namespace tarq
