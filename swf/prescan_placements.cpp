#include <sys/types.h>

#include <algorithm>
#include <unordered_map>

#include "swf/body_reader.h"
#include "swf/prepasses.h"
#include "swf/records.h"

namespace tarq {

namespace {

// The depth of a PlaceObject2 sits after its flags byte; that of a PlaceObject after its id.
constexpr size_t kPlaceObject2DepthOffset = 1;
constexpr size_t kPlaceObjectDepthOffset = 2;
constexpr size_t kDepthPrefix = 4;  // body bytes needed to find either depth

// Short bodies are read past rather than sought over: a seek drops the stream's buffer, and
// most tags are a few bytes long.
constexpr uint64_t kReadPastLimit = 4096;

bool SkipTo(std::FILE* in, off_t at, uint64_t next) {
    if (at < 0) return false;
    const uint64_t gap = next - static_cast<uint64_t>(at);
    if (gap > kReadPastLimit) return fseeko(in, static_cast<off_t>(next), SEEK_SET) == 0;
    uint8_t scratch[kReadPastLimit];
    return std::fread(scratch, 1, gap, in) == gap;
}

}  // namespace

PrescanResult PrescanPlacementsStream(std::FILE* in, uint64_t swfSize) {
    PrescanResult result;
    const off_t start = ftello(in);
    if (start < 0) {
        result.status = PrePassStatus::InputError;
        return result;
    }
    std::unordered_map<uint16_t, uint32_t> perDepth;
    uint32_t most = 0;
    uint64_t pos = static_cast<uint64_t>(start);
    while (pos < swfSize) {
        TagHeader header;
        if (ReadTagHeader(in, pos, swfSize, header) != TagHeaderStatus::Ok || TagRunsPast(pos, header, swfSize)) {
            result.status = PrePassStatus::PastEnd;
            result.pastEndAt = pos;
            break;
        }
        const uint64_t body = pos + header.headerSize;
        if ((header.code == tag::kPlaceObject2 || header.code == tag::kPlaceObject) && header.length > 2) {
            BodyReader prefix;
            if (!prefix.LoadFrom(in, std::min<uint32_t>(header.length, kDepthPrefix))) {
                result.status = PrePassStatus::InputError;
                break;
            }
            prefix.Seek(header.code == tag::kPlaceObject2 ? kPlaceObject2DepthOffset : kPlaceObjectDepthOffset);
            uint32_t& count = perDepth[prefix.U16()];
            most = std::max(most, ++count);
        } else if (header.code == tag::kFrameLabel) {
            ++result.labelCount;
        } else if (header.code == tag::kEnd) {
            break;
        }
        const uint64_t next = body + header.length;
        if (!SkipTo(in, ftello(in), next)) {
            result.status = PrePassStatus::InputError;
            break;
        }
        pos = next;
    }
    result.mostPlacements = std::max<uint32_t>(most, 1);
    // The walk reads from where the prescan began: a position not restored is a failed read.
    if (fseeko(in, start, SEEK_SET) != 0 && result.status == PrePassStatus::Ok) result.status = PrePassStatus::InputError;
    return result;
}

}  // namespace tarq
