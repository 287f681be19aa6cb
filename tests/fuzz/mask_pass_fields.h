// For the mask pass's fuzz targets: the byte positions the pass may change in a tag stream.
// It rewrites only PlaceObject2 and RemoveObject2 bodies before the End tag, and the high
// header byte of a PlaceObject2 it drops; when a tag runs past the end it changes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "swf/tag_reader.h"

namespace tarq::fuzz {

inline std::vector<bool> MaskPassWritable(std::span<const uint8_t> bytes, size_t from, bool headers) {
    std::vector<bool> writable(bytes.size(), false);
    std::vector<bool> none(bytes.size(), false);
    TagReader tags(bytes, from);
    TagHeader h;
    for (TagReader::Step step; (step = tags.Next(h)) != TagReader::Step::Done;) {
        if (step != TagReader::Step::Tag) return none;
        const size_t body = static_cast<size_t>(h.BodyPos());
        if (h.code == 26 || h.code == 28) {
            for (size_t i = body; i < body + h.length; ++i) writable[i] = true;
        }
        if (h.code == 26 && headers) writable[static_cast<size_t>(h.pos) + 1] = true;
        if (h.code == 0) break;
    }
    return writable;
}

}  // namespace tarq::fuzz
