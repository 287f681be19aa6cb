// The square the movies of many tests draw: 200 twips from the origin, one solid fill.
#pragma once

#include <cstdint>

#include "support/swf_builder.h"

namespace tarq::test {

// The square's shape, its fill red unless `red` says how much.
inline Shape RedSquare(uint8_t red = 255) {
    Shape s;
    s.bounds = {0, 200, 0, 200, std::nullopt};
    s.fills.push_back(FillStyle::Solid({red, 0, 0, 255}));
    StyleChange c;
    c.moveTo = std::make_pair(0, 0);
    c.fill1 = 1;
    s.records = {Change(c), Line(200, 0), Line(0, 200), Line(-200, 0), Line(0, -200)};
    return s;
}

// A DefineShape of the square under `id` (one argument, so tests can pass it as a maker of tags).
inline Tag RedSquareTag(uint16_t id) { return DefineShapeTag(1, id, RedSquare()); }

// The same square, its fill's red `red`.
inline Tag ShadedSquareTag(uint16_t id, uint8_t red) { return DefineShapeTag(1, id, RedSquare(red)); }

}  // namespace tarq::test
