#include <sys/types.h>

#include <algorithm>
#include <vector>

#include "swf/body_reader.h"
#include "swf/prepasses.h"
#include "swf/records.h"

namespace tarq {

namespace {

// The depth of a PlaceObject2 sits after its flags byte; that of a PlaceObject after its id.
constexpr size_t kPlaceObject2DepthOffset = 1;
constexpr size_t kPlaceObjectDepthOffset = 2;
constexpr size_t kDepthPrefix = 4;  // body bytes needed to find either depth
constexpr size_t kDepthCount = 65536;

}  // namespace

PrescanResult PrescanPlacementsStream(std::FILE* in, uint64_t swfSize) {
    PrescanResult result;
    const off_t start = ftello(in);
    if (start < 0) {
        result.status = PrePassStatus::InputError;
        return result;
    }
    std::vector<uint32_t> perDepth(kDepthCount, 0);
    uint32_t most = 0;
    uint64_t pos = static_cast<uint64_t>(start);
    while (pos < swfSize) {
        TagHeader header;
        if (ReadTagHeader(in, pos, swfSize, header) != TagHeaderStatus::Ok || TagRunsPast(pos, header, swfSize)) {
            result.status = PrePassStatus::PastEnd;
            break;
        }
        const uint64_t body = pos + header.headerSize;
        if ((header.code == kTagPlaceObject2 || header.code == kTagPlaceObject) && header.length > 2) {
            BodyReader prefix;
            if (!prefix.LoadFrom(in, std::min<uint32_t>(header.length, kDepthPrefix))) {
                result.status = PrePassStatus::InputError;
                break;
            }
            prefix.Seek(header.code == kTagPlaceObject2 ? kPlaceObject2DepthOffset : kPlaceObjectDepthOffset);
            uint32_t& count = perDepth[prefix.U16()];
            most = std::max(most, ++count);
        } else if (header.code == kTagFrameLabel) {
            ++result.labelCount;
        } else if (header.code == kTagEnd) {
            break;
        }
        pos = body + header.length;
        if (fseeko(in, static_cast<off_t>(pos), SEEK_SET) != 0) {
            result.status = PrePassStatus::InputError;
            break;
        }
    }
    result.mostPlacements = std::max<uint32_t>(most, 1);
    fseeko(in, start, SEEK_SET);
    return result;
}

}  // namespace tarq
