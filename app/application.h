// The program's start-up entry: main hands it the argument vector unchanged.
#pragma once

#include <functional>
#include <memory>

#include "platform/Platform.h"

namespace tarq {

// The desktop platform when a display can be opened, else null.
using DesktopPlatformFactory = std::function<std::unique_ptr<Platform>()>;

// Runs the main dialog on the platform this run calls for: the answers file of TARQ_SCRIPT,
// else the desktop; without either, nothing runs. Returns the process's exit code: 0 for an
// interactive start, 1 for a second instance, 2 for a run without a display or a script, for
// a start the work folder or the settings ended (said in a box, or in a scripted run's
// transcript) and for a switch command line whose movie was not read or not converted, 3 when a
// scripted run met an interaction its script did not answer.
int RunApplication(int argc, char** argv, const DesktopPlatformFactory& desktop);

}  // namespace tarq
