#include <sys/types.h>

#include <algorithm>
#include <vector>

#include "swf/prepasses.h"
#include "swf/records.h"
#include "swf/tag_reader.h"

namespace tarq {

namespace {

// The depth of a PlaceObject2 sits after its flags byte; that of a PlaceObject after its id.
constexpr size_t kPlaceObject2DepthOffset = 1;
constexpr size_t kPlaceObjectDepthOffset = 2;
constexpr size_t kDepthPrefix = 4;  // body bytes needed to find either depth
constexpr size_t kDepthCount = 1 << 16;

}  // namespace

PrescanResult PrescanPlacementsStream(std::FILE* in, uint64_t swfSize) {
    PrescanResult result;
    const off_t start = ftello(in);
    StreamView view(in);
    if (start < 0 || !view) {
        result.status = PrePassStatus::InputError;
        return result;
    }
    // One count per possible depth: a movie of many depths costs no node per depth.
    std::vector<uint32_t> perDepth(kDepthCount, 0);
    uint32_t most = 0;
    TagReader tags(*view, static_cast<uint64_t>(start), swfSize);
    for (;;) {
        TagHeader header;
        const TagReader::Step step = tags.Next(header);
        if (step == TagReader::Step::Done) break;
        if (step != TagReader::Step::Tag) {
            result.status =
                step == TagReader::Step::ReadFailed ? PrePassStatus::InputError : PrePassStatus::PastEnd;
            result.pastEndAt = header.pos;
            break;
        }
        if ((header.code == tag::kPlaceObject2 || header.code == tag::kPlaceObject) && header.length > 2) {
            std::span<const uint8_t> head;
            if (!tags.PeekBody(header, kDepthPrefix, head)) {
                result.status = PrePassStatus::InputError;
                break;
            }
            // A depth cut off by the body's end reads as 0, as the checked reader gives it.
            const size_t at = header.code == tag::kPlaceObject2 ? kPlaceObject2DepthOffset : kPlaceObjectDepthOffset;
            const uint16_t depth = head.size() >= at + 2 ? static_cast<uint16_t>(head[at] | (head[at + 1] << 8)) : 0;
            most = std::max(most, ++perDepth[depth]);
        } else if (header.code == tag::kFrameLabel) {
            ++result.labelCount;
        } else if (header.code == tag::kEnd) {
            break;
        }
    }
    result.mostPlacements = std::max<uint32_t>(most, 1);
    // The walk reads from where the prescan began: a position not restored is a failed read.
    if (fseeko(in, start, SEEK_SET) != 0 && result.status == PrePassStatus::Ok) result.status = PrePassStatus::InputError;
    return result;
}

}  // namespace tarq
