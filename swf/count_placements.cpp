#include "swf/prepasses.h"
#include "swf/records.h"

namespace tarq {

namespace {

// Sprite id and frame count come before the sprite's tags.
constexpr size_t kSpriteTagsOffset = 4;

}  // namespace

SpriteCounts CountPlacements(std::span<const uint8_t> body) {
    SpriteCounts counts;
    size_t offset = kSpriteTagsOffset;
    while (offset < body.size()) {
        TagHeader header;
        if (DecodeTagHeader(body.subspan(offset), header) != TagHeaderStatus::Ok ||
            TagRunsPast(offset, header, body.size())) {
            counts.status = PrePassStatus::PastEnd;
            break;
        }
        if (header.code == tag::kPlaceObject || header.code == tag::kPlaceObject2) ++counts.placements;
        if (header.code == tag::kFrameLabel) ++counts.labels;
        offset += header.headerSize + header.length;
    }
    return counts;
}

}  // namespace tarq
