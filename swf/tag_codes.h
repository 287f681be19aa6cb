// The SWF tag codes the program knows by name (tag::kDefineShape), from the one list of tag
// kinds: the main walk, the sprite walk, the pre-passes, the mask pass, the shape converter
// and the tools all read them here.
#pragma once

#include <cstdint>

namespace tarq::tag {

#define TAG_KIND(constant, value, name, startsWithId, row) inline constexpr uint16_t constant = value;
#include "swf/tag_kinds.def"

}  // namespace tarq::tag
