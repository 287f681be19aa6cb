/*
 * Counts the PlaceObject and PlaceObject2 tags and the frame labels in a sprite body, walking its
 * tags from just after the sprite id and frame count. Any step other than a tag or the end stops
 * the walk with status PastEnd, keeping the counts made so far.
 */
#include "swf/prepasses.h"
#include "swf/records.h"
#include "swf/tag_reader.h"

namespace tarq {

namespace {

// Sprite id and frame count come before the sprite's tags.
constexpr size_t kSpriteTagsOffset = 4;

}  // namespace

SpriteCounts CountPlacements(std::span<const uint8_t> body) {
    SpriteCounts counts;
    TagReader tags(body, kSpriteTagsOffset);
    TagHeader header;
    for (TagReader::Step step; (step = tags.Next(header)) != TagReader::Step::Done;) {
        if (step != TagReader::Step::Tag) {
            counts.status = PrePassStatus::PastEnd;
            break;
        }
        if (header.code == tag::kPlaceObject || header.code == tag::kPlaceObject2) ++counts.placements;
        if (header.code == tag::kFrameLabel) ++counts.labels;
    }
    return counts;
}

}  // namespace tarq
