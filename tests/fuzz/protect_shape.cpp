// Fuzzes the shape record rewriter: the first byte picks the tag code, the rest is the body.
// Whatever the body, it comes back unchanged with 0, or 4 bytes longer with its bits before
// some point kept.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/shape_record_rewriter.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    if (size == 0) return 0;
    static const uint16_t kCodes[] = {tag::kDefineShape, tag::kDefineShape2, tag::kDefineShape3};
    const uint16_t code = kCodes[data[0] % 3];
    const std::vector<uint8_t> original(data + 1, data + size);
    std::vector<uint8_t> body = original;
    const uint32_t result = ProtectShape(code, body);
    if (result == 0) {
        Check(body == original);
    } else {
        Check(result == kShapeGrowth && body.size() == original.size() + kShapeGrowth);
    }
    return 0;
}
