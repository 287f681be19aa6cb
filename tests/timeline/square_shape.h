// The red 200 x 200 twip square the sprite and wrapper tests place.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "support/swf_builder.h"

namespace tarq::test {

inline Tag SquareShape(uint16_t id) {
    Shape s;
    s.bounds = {0, 200, 0, 200, std::nullopt};
    s.fills.push_back(FillStyle::Solid({255, 0, 0, 255}));
    StyleChange c;
    c.moveTo = std::make_pair(0, 0);
    c.fill1 = 1;
    s.records = {Change(c), Line(200, 0), Line(0, 200), Line(-200, 0), Line(0, -200)};
    return DefineShapeTag(1, id, s);
}

}  // namespace tarq::test
