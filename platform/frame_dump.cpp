/*
 * Writes one frame to disk as a binary PPM: a text header giving the square size and maximum 255,
 * then three bytes per pixel. The bytes go through AtomicOutput's Open, Write and Commit, and the
 * file name comes from the TARQ_DUMP_FRAME variable.
 */
#include "platform/frame_dump.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/atomic_output.h"

namespace tarq {

std::string FrameDumpPath() {
    const char* path = std::getenv("TARQ_DUMP_FRAME");
    return path ? path : "";
}

bool WriteFramePpm(const std::string& path, const FrameBuffer& frame) {
    const int size = FrameBuffer::kSize;
    std::vector<unsigned char> bytes;
    const std::string header = "P6\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n";
    bytes.assign(header.begin(), header.end());
    bytes.reserve(header.size() + static_cast<size_t>(size) * size * 3);
    for (uint32_t p : frame.pixels) {
        bytes.push_back(static_cast<unsigned char>(p >> 16));
        bytes.push_back(static_cast<unsigned char>(p >> 8));
        bytes.push_back(static_cast<unsigned char>(p));
    }
    AtomicOutput out;
    // A failed Open skips Write and Commit, and any failed step returns false.
    return out.Open(path) && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

}  // namespace tarq
