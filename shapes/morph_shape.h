// One DefineMorphShape body turned into a morph entry: the paired styles, the start and end
// edges cut into segments that match curve for curve, and both shapes as edge buffers in the
// document's edge encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swf/morph_entry.h"

namespace tarq {

// The u16 fields of the entry and of the document's morph records bound the morph.
inline constexpr size_t kMorphFieldLimit = 0xFFFF;
// The document writes twice the style counts into a u16.
inline constexpr size_t kMorphStyleCountLimit = kMorphFieldLimit / 2;

struct MorphConversion {
    uint8_t result = 0;                 // 1: the entry is filled and may be counted
    std::vector<std::string> messages;  // lines for the converter's messages and the log
};

// Fills `entry` (all but its id and placement fields) from `body`, the tag after the character
// id, `length` bytes. Reading never leaves the body; the bits read are cleared in it. A morph
// whose start and end shapes do not pair segment for segment and curve for curve, or that
// passes a u16 field, gives result 0 and one message line.
MorphConversion ConvertMorphBody(uint8_t* body, size_t length, MorphEntry& entry);

}  // namespace tarq
