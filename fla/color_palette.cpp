/*
 * Writes the default colour palette into the Contents stream as CColorDef objects: 252 solid
 * swatches on a grid of 12 rows by 21 columns, then seven gradients. DefaultSolid derives a
 * swatch's RGB from its grid cell, and its hue, saturation and luminance on a 0..240 scale, where
 * a table of cells replaces the computed HSL with stored values. WriteColorDefs walks the grid row
 * by row through DefaultSolid and then writes the gradient list.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fla/archive.h"
#include "fla/contents_document.h"
#include "fla/contents_stream.h"

namespace tarq {
namespace {

constexpr int kPaletteRows = 12;
constexpr int kPaletteColumns = 21;
// Column 0 of each row: six greys from black to white, then red, green, blue, yellow, cyan and
// magenta.
constexpr uint32_t kKeyColumn[kPaletteRows] = {0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF,
                                               0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

struct Hsl {
    uint16_t hue;
    uint16_t saturation;
    uint8_t luminance;
};

// The authoring tool stores these swatches with values its own conversion gave them.
struct Override {
    int row;
    int column;
    Hsl hsl;
};
constexpr Override kOverrides[] = {
    {0, 2, {80, 239, 0}},     {5, 14, {180, 239, 120}}, {5, 15, {173, 239, 144}},
    {5, 17, {140, 239, 168}}, {5, 18, {120, 239, 168}}, {5, 19, {107, 239, 168}},
    {7, 0, {0, 239, 120}},    {8, 0, {0, 239, 120}},    {10, 4, {228, 120, 144}},
};

struct Stop {
    uint8_t ratio;
    uint32_t rgb;
};
struct Gradient {
    uint16_t kind;
    std::vector<Stop> stops;
};
constexpr uint16_t kLinear = 0x10;
constexpr uint16_t kRadial = 0x12;

uint32_t SolidColour(int row, int column) {
    if (column == 0) return kKeyColumn[row];
    if (column == 1 || column == 20) return 0x000000;
    const int j = column - 2;
    // Columns 2..19 hold the 216 colours with channels in steps of 0x33. Blue follows the row
    // within its half, green the column within a block of six, and red the block plus three for
    // the lower half. Example: row 7, column 9 gives j 7, red 0x33 × 4, green and blue 0x33, so
    // 0xCC3333.
    const uint32_t r = 0x33u * (3 * (row / 6) + j / 6);
    const uint32_t g = 0x33u * (j % 6);
    const uint32_t b = 0x33u * (row % 6);
    return r << 16 | g << 8 | b;
}

Hsl ComputeHsl(uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Luminance is max plus min scaled to 0..240 and rounded. For 0xCC3333, (255 × 240 + 255) /
    // 510 gives 120, saturation (153 × 240 + 127) / 255 gives 144, and hue is 0 since red is the
    // largest.
    const int lum = ((mx + mn) * 240 + 255) / 510;
    if (mx == mn) return {0, 0, static_cast<uint8_t>(lum)};
    const int d = mx - mn;
    int sat = lum <= 120 ? (d * 240 + (mx + mn) / 2) / (mx + mn)
                         : (d * 240 + (510 - mx - mn) / 2) / (510 - mx - mn);
    // Full saturation is stored as 239, never 240.
    if (sat == 240) sat = 239;
    const int dr = ((mx - r) * 40 + d / 2) / d;
    const int dg = ((mx - g) * 40 + d / 2) / d;
    const int db = ((mx - b) * 40 + d / 2) / d;
    // Hue has three sectors starting at red 0, green 80 and blue 160. Each channel's distance from
    // the maximum is scaled to 40, and the result wraps back into the range.
    int hue = r == mx ? db - dg : g == mx ? 80 + dr - db : 160 + dg - dr;
    if (hue < 0) hue += 240;
    if (hue > 240) hue -= 240;
    return {static_cast<uint16_t>(hue), static_cast<uint16_t>(sat), static_cast<uint8_t>(lum)};
}

void PutRgba(ContentsStream& out, uint32_t rgb) {
    out.PutU8(rgb >> 16);
    out.PutU8(rgb >> 8);
    out.PutU8(rgb);
    out.PutU8(0xFF);
}

}  // namespace

PaletteSwatch DefaultSolid(int row, int column) {
    const uint32_t rgb = SolidColour(row, column);
    Hsl hsl = ComputeHsl(rgb);
    for (const Override& o : kOverrides) {
        if (o.row == row && o.column == column) hsl = o.hsl;
    }
    return {rgb, hsl.hue, hsl.saturation, hsl.luminance};
}

void WriteColorDefs(ContentsStream& out, uint32_t colorDefClass) {
    out.PutU16(9);
    out.PutBytes("CColorDef");
    bool first = true;
    for (int row = 0; row < kPaletteRows; ++row) {
        for (int column = 0; column < kPaletteColumns; ++column) {
            // The first swatch follows the class name written above; each later object refers back
            // to the class at colorDefClass.
            if (!first) out.PutBytes(ArchiveClassRef(colorDefClass));
            first = false;
            const PaletteSwatch s = DefaultSolid(row, column);
            out.PutU8(3);
            PutRgba(out, s.rgb);
            out.PutU16(0);
            out.PutU16(s.hue);
            out.PutU16(s.saturation);
            out.PutU8(s.luminance);
            out.PutU8(0);
        }
    }

    const Gradient gradients[] = {
        {kLinear, {{0, 0xFFFFFF}, {255, 0x000000}}},
        {kRadial, {{0, 0xFFFFFF}, {255, 0x000000}}},
        {kRadial, {{0, 0xFF0000}, {255, 0x000000}}},
        {kRadial, {{0, 0x00FF00}, {255, 0x000000}}},
        {kRadial, {{0, 0x0000FF}, {255, 0x000000}}},
        {kLinear, {{0, 0x0066FD}, {96, 0xFFFFFF}, {122, 0xFFFFFF}, {128, 0x996600}, {170, 0xFFCC00}, {255, 0xFFFFFF}}},
        {kLinear,
         {{0, 0xFF0000}, {42, 0xFFFF00}, {93, 0x00FF00}, {127, 0x00FFFF}, {170, 0x0000FF}, {212, 0xFF00FF}, {255, 0xFF0000}}},
    };
    out.PutU8(0);
    out.PutU16(7);
    for (const Gradient& g : gradients) {
        out.PutBytes(ArchiveClassRef(colorDefClass));
        out.PutU8(3);
        PutRgba(out, 0x000000);
        out.PutU16(g.kind);
        for (uint32_t v : {0x00010000u, 0u, 0u, 0x00010000u, 0u, 0u}) out.PutU32(v);
        // A count byte, then each stop's ratio and RGBA colour.
        out.PutU8(static_cast<uint32_t>(g.stops.size()));
        for (const Stop& s : g.stops) {
            out.PutU8(s.ratio);
            PutRgba(out, s.rgb);
        }
        out.PutU16(0);
        out.PutU16(0);
        out.PutU8(0);
        out.PutU8(0);
    }
    out.PutU8(0);
    for (uint32_t v : {3u, 1u, 0u, 0u, 0u, 0u, 1u, 0u, 0u, 1u, 0u, 1u}) out.PutU32(v);
}

}  // namespace tarq
