// The glyph shapes of an embedded font, read once when the font is defined: every glyph's
// outline encoded as the document's edge records, and its bounds measured from the edge end
// points. The outline symbols of a static text made shapes wrap these outlines.
#pragma once

#include <cstdint>
#include <span>

#include "swf/library_tables.h"

namespace tarq {

// Bounds of a glyph without edges.
inline constexpr int32_t kNoGlyphMin = 16777215;
inline constexpr int32_t kNoGlyphMax = -16777216;
inline constexpr uint8_t kNarrowGlyphOffsets = 10;  // u16 offsets; any other width reads u32

struct [[nodiscard]] GlyphScanResult {
    bool offsetsCut = false;  // an offset lay past the bytes given and was read as 0
    bool glyphsCut = false;   // a glyph's data ended before its end record
};

// `table` runs from the glyph offset table to the end of the font's body; `end` is where the
// last glyph's data end, measured from the table. Glyph i runs from its offset + 1 to the next
// offset (the last to `end`), never past the table's bytes; an empty or inverted range gives a
// glyph without edges. Fills glyphs[0 .. count-1] (count is limited to glyphs.size()). The bits
// read are cleared in `table`.
GlyphScanResult ScanGlyphBounds(uint8_t offsetWidth, std::span<uint8_t> table, uint64_t end, uint32_t count,
                                std::span<GlyphItem> glyphs);

}  // namespace tarq
