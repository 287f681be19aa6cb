/*
 * Names tags and their places for failure messages, with names and id flags taken from the same
 * tag-kind list as the codes. Find searches that table linearly. PlaceOfTag reads a character id
 * only for kinds marked as starting with one. TagFailureLine formats a place and its cause into
 * one line. TagPastEndFailure and PlaceTagFailure build failures marked as placed, so an outer
 * walk does not prefix them a second time.
 */
#include "swf/tag_place.h"

#include <array>

#include "swf/tag_codes.h"

namespace tarq {
namespace {

struct NamedTag {
    uint16_t code;
    const char* name;
    bool startsWithId;  // the body's first two bytes are a character id
};

constexpr NamedTag kNamedTags[] = {
#define TAG_KIND(constant, value, name, startsWithId, row) {tag::constant, name, startsWithId},
#include "swf/tag_kinds.def"
};

const NamedTag* Find(uint16_t code) {
    for (const NamedTag& named : kNamedTags) {
        if (named.code == code) return &named;
    }
    return nullptr;
}

// 123456 as "123,456": offsets in a large movie are read by people, not parsed.
std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    // Inserts a comma every three digits from the right: 1234567 becomes "1234,567" and then
    // "1,234,567".
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

}  // namespace

std::string TagName(uint16_t code) {
    const NamedTag* named = Find(code);
    return named ? std::string(named->name) : "tag " + std::to_string(code);
}

TagPlace PlaceOfTag(uint16_t code, std::span<const uint8_t> bodyStart, uint64_t offset) {
    TagPlace place;
    place.code = code;
    place.offset = offset;
    const NamedTag* named = Find(code);
    if (named && named->startsWithId && bodyStart.size() >= 2) {
        place.id = static_cast<uint16_t>(bodyStart[0] | (bodyStart[1] << 8));
    }
    return place;
}

std::string TagFailureLine(const TagPlace& place, const std::string& cause) {
    std::string line = place.code ? TagName(*place.code) : std::string("a tag");
    if (place.id) line += " " + std::to_string(*place.id);
    return line + " at byte " + Grouped(place.offset) + ": " + cause;
}

// The reader is taken by value, so moving its cursor here leaves the caller's reader where it was.
TagStatus TagPastEndFailure(TagReader tags, uint64_t pos) {
    tags.MoveTo(pos);
    TagHeader header;
    TagPlace place;
    place.offset = pos;
    // Only PastEnd means a whole header was read; on any other step the place keeps just the
    // offset and reads "a tag at byte ...".
    if (tags.Next(header) == TagReader::Step::PastEnd) {
        std::span<const uint8_t> idBytes;
        // What there is of the id: fewer than its two bytes name no id.
        (void)tags.PeekBody(header, 2, idBytes);
        place = PlaceOfTag(header.code, idBytes, pos);
    }
    TagStatus status = TagStatus::Fail(TagFailureLine(place, "it runs past the end of the movie"));
    // Marked placed, so PlaceTagFailure keeps this place rather than naming the tag that read
    // ahead.
    status.placed = true;
    return status;
}

TagStatus PlaceTagFailure(TagStatus status, const TagPlace& place) {
    // Successes and already placed failures pass through unchanged.
    if (status || status.placed) return status;
    status.cause = TagFailureLine(place, status.cause);
    status.placed = true;
    return status;
}

}  // namespace tarq
