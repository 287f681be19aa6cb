// Where a conversion failed: the tag the walk was at, named once by the walk that met it
// ("DefineShape 7 at byte 123,456"), so that no handler has to say where it was called.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "swf/conversion_driver.h"
#include "swf/tag_reader.h"

namespace tarq {

struct TagPlace {
    std::optional<uint16_t> code;  // none when not even the tag's header is in the movie
    std::optional<uint16_t> id;    // the character id its body starts with, where it has one
    uint64_t offset = 0;           // the header's first byte in the movie
};

// The name of a tag code ("DefineShape"), or "tag N" for one the converter has no name for.
std::string TagName(uint16_t code);

// The place of a tag whose body starts with `bodyStart` (any number of its first bytes).
TagPlace PlaceOfTag(uint16_t code, std::span<const uint8_t> bodyStart, uint64_t offset);

// "DefineShape 7 at byte 123,456: <cause>"; a tag without a code reads "a tag at byte ...".
std::string TagFailureLine(const TagPlace& place, const std::string& cause);

// The failure of the tag at `pos` that runs past the end of `tags`, named with what of it is
// there: its code when its header is whole, its id when its body's first bytes are. It is
// placed already: a read-ahead that meets it names it, not the tag that read ahead.
TagStatus TagPastEndFailure(TagReader tags, uint64_t pos);

// A handler's failure with its tag's place in front. A failure that a nested walk has placed
// already keeps its place: the innermost tag is the one the user looks for.
TagStatus PlaceTagFailure(TagStatus status, const TagPlace& place);

}  // namespace tarq
