// For the mask pass's fuzz targets: the byte positions the pass may change in a tag stream.
// It rewrites only PlaceObject2 and RemoveObject2 bodies before the End tag, and the high
// header byte of a PlaceObject2 it drops; when a tag runs past the end it changes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "swf/records.h"

namespace tarq::fuzz {

inline std::vector<bool> MaskPassWritable(std::span<const uint8_t> bytes, size_t from, bool headers) {
    std::vector<bool> writable(bytes.size(), false);
    std::vector<bool> none(bytes.size(), false);
    for (size_t pos = from; pos < bytes.size();) {
        TagHeader h;
        if (DecodeTagHeader(bytes.subspan(pos), h) != TagHeaderStatus::Ok || TagRunsPast(pos, h, bytes.size())) {
            return none;
        }
        const size_t body = pos + h.headerSize;
        if (h.code == 26 || h.code == 28) {
            for (size_t i = body; i < body + h.length; ++i) writable[i] = true;
        }
        if (h.code == 26 && headers) writable[pos + 1] = true;
        pos = body + h.length;
        if (h.code == 0) break;
    }
    return writable;
}

}  // namespace tarq::fuzz
