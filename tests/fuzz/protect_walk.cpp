// Fuzzes the protect walk over an in-memory movie: it ends, and a complete output carries its
// real length in its FileLength.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/protect_swf.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    std::FILE* out = std::tmpfile();
    if (!out) {
        std::fclose(in);
        return 0;
    }
    const ProtectResult result = ProtectMovie(in, size, out, nullptr);
    std::fclose(in);
    if (ProtectOutputComplete(result.status)) {
        std::fflush(out);
        const long length = std::ftell(out);
        uint8_t head[8] = {};
        std::rewind(out);
        Check(std::fread(head, 1, 8, out) == 8);
        const uint32_t fileLength = head[4] | (head[5] << 8) | (head[6] << 16) | (uint32_t(head[7]) << 24);
        Check(length >= 0 && fileLength == static_cast<uint64_t>(length) && result.outputSize == fileLength);
    }
    std::fclose(out);
    return 0;
}
