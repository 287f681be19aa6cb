#include "swf/length_repair.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "swf/records.h"

namespace tarq {

namespace {

constexpr uint8_t kEndMarker[4] = {0x40, 0x00, 0x00, 0x00};
// The last window the scan tests ends at position 9: its position must stay above 8.
constexpr uint64_t kFirstMarkerOffset = 5;
constexpr size_t kScanBlock = 1 << 16;

}  // namespace

std::optional<uint64_t> FindEndMarker(std::FILE* swf, uint64_t fileSize) {
    if (fileSize < kFirstMarkerOffset + sizeof kEndMarker) return 0;
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(fileSize, kScanBlock + sizeof kEndMarker - 1)));
    // Blocks overlap by three bytes so a marker across two reads is still seen.
    uint64_t end = fileSize;  // one past the last byte of the current block
    while (end >= kFirstMarkerOffset + sizeof kEndMarker) {
        const uint64_t begin = std::max<uint64_t>(kFirstMarkerOffset, end > kScanBlock + 3 ? end - kScanBlock - 3 : 0);
        const size_t count = static_cast<size_t>(end - begin);
        if (fseeko(swf, static_cast<off_t>(begin), SEEK_SET) != 0) return std::nullopt;
        if (std::fread(block.data(), 1, count, swf) != count) return std::nullopt;
        for (size_t i = count - sizeof kEndMarker + 1; i-- > 0;) {
            if (std::memcmp(block.data() + i, kEndMarker, sizeof kEndMarker) == 0) return begin + i + sizeof kEndMarker;
        }
        if (begin == kFirstMarkerOffset) break;
        end = begin + sizeof kEndMarker - 1;
    }
    return 0;
}

LengthRepair RepairSwfLength(std::FILE* swf, uint64_t swfSize, uint32_t fileLength) {
    LengthRepair repair{swfSize, fileLength, false};
    if (fileLength != swfSize) {
        const std::optional<uint64_t> end = FindEndMarker(swf, swfSize);
        repair.readFailed = !end;
        // FileLength is a u32: a marker beyond its reach cannot make the two agree.
        if (end && *end != 0 && *end <= UINT32_MAX) {
            repair.swfSize = *end;
            repair.fileLength = static_cast<uint32_t>(*end);
            repair.repaired = true;
        }
    }
    // The frame rectangle is read next, from where the file stands.
    if (fseeko(swf, static_cast<off_t>(kSwfHeaderFixedSize), SEEK_SET) != 0) repair.readFailed = true;
    return repair;
}

}  // namespace tarq
