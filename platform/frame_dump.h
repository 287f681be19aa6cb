// TARQ_DUMP_FRAME=<file>: after each present, the whole frame is written there as a binary
// PPM, atomically (through AtomicOutput), so readers never see half a frame.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace tarq {

// The file named by TARQ_DUMP_FRAME; empty when unset.
std::string FrameDumpPath();
// False when the file could not be written completely.
[[nodiscard]] bool WriteFramePpm(const std::string& path, const FrameBuffer& frame);

}  // namespace tarq
