// Fuzzes the inflation of zlib data (a CWS body, a bitmap block, an alpha plane) into a
// memory stream under a limit: whatever the data, the output stays within the limit and the
// count written is what the stream holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "swf/inflate.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    if (size == 0) return 0;
    // The first byte picks a limit, from nothing to 1 MiB.
    const uint64_t limit = uint64_t{data[0]} << 12;
    char* written = nullptr;
    size_t writtenSize = 0;
    std::FILE* out = open_memstream(&written, &writtenSize);
    if (!out) return 0;
    const InflateResult result = InflateBufferToFile(std::span<const uint8_t>(data + 1, size - 1), out, limit);
    std::fclose(out);
    Check(result.written <= limit && result.written == writtenSize);
    Check(result.status != InflateStatus::LimitReached || result.written == limit);
    std::free(written);
    return 0;
}
