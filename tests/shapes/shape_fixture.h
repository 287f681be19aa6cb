// Shape bodies built with the SWF builder, turned into symbol streams and walked back.
#pragma once

#include <cstdio>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "support/edge_stream_walker.h"
#include "fla/page_records.h"
#include "shapes/shape_symbol.h"
#include "support/swf_builder.h"

namespace tarq::shape_test {

using Bytes = std::vector<uint8_t>;

// Maps a builder version to its SWF tag code: 3 or higher gives 32, 2 gives 22, anything else 2,
// so version 1 gives 2.
inline uint16_t TagCodeOf(int version) { return version >= 3 ? 32 : version == 2 ? 22 : 2; }

// The tag body after the character id.
inline Bytes ShapeBody(int version, const test::Shape& shape) {
    const test::Tag tag = test::DefineShapeTag(version, 1, shape);
    // Skips the 2-byte character id, 1 here, before the body is handed on.
    return Bytes(tag.body.begin() + 2, tag.body.end());
}

// Holds what one conversion produced: the bytes written, the writer's result and the walk of those
// bytes back into shapes, with walkError holding the walker's reason when walked is false.
struct Converted {
    Bytes stream;
    ShapeSymbolResult result;
    test::WalkedShapeSymbol walk;
    bool walked = false;
    std::string walkError;
};

// The body is consumed, as the converter's input always is: callers pass a copy.
inline Converted ConvertBody(uint16_t tagCode, Bytes body) {
    Converted c;
    // The writer needs a FILE, so a temporary file collects the stream; if none can be made the
    // result stays default and walked stays false.
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return c;
    c.result = WriteShapeSymbol(f, tagCode, body.data(), body.size());
    // The stream length is taken from the end position, then the file is rewound to read all of it
    // back.
    std::fseek(f, 0, SEEK_END);
    c.stream.resize(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    // A short read clears the stream, so the walk sees nothing rather than partly filled bytes.
    if (!c.stream.empty() && std::fread(c.stream.data(), 1, c.stream.size(), f) != c.stream.size()) c.stream.clear();
    std::fclose(f);
    // The walk runs whatever the writer reported, so callers can judge both the result and the
    // bytes.
    c.walked = test::WalkEdgeStream(c.stream, c.walk, c.walkError);
    return c;
}

// Builds the body for the version and converts it under the matching tag code.
inline Converted ConvertShape(int version, const test::Shape& shape) {
    return ConvertBody(TagCodeOf(version), ShapeBody(version, shape));
}

// Fill type 0x00 with an RGBA colour, opaque unless alpha is given.
inline test::FillStyle Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF) {
    test::FillStyle f;
    f.type = 0x00;
    f.color = {r, g, b, a};
    return f;
}

inline test::ShapeRecord MoveTo(int32_t x, int32_t y) {
    test::StyleChange c;
    c.moveTo = std::make_pair(x, y);
    return test::Change(c);
}

// Like MoveTo, but every part is optional, so a change can switch styles with no move.
inline test::ShapeRecord StyleChangeTo(std::optional<std::pair<int32_t, int32_t>> moveTo, std::optional<uint32_t> fill0,
                                       std::optional<uint32_t> fill1, std::optional<uint32_t> line) {
    test::StyleChange c;
    c.moveTo = moveTo;
    c.fill0 = fill0;
    c.fill1 = fill1;
    c.line = line;
    return test::Change(c);
}

struct WellFormedShape {
    const char* name;
    int version;  // 1, 2 or 3: DefineShape, DefineShape2, DefineShape3
    test::Shape shape;
};

// Valid shapes with every style kind, several style sets, zero-length edges and wide values.
inline std::vector<WellFormedShape> WellFormedShapes() {
    // One matrix with large, negative and odd scale and rotate terms; linear drops the last stop
    // to have 2 stops against 3, and bitmap and repeating differ only in type.
    test::FillStyle gradient;
    gradient.type = 0x12;
    gradient.matrix.scale = std::make_pair(0x30000, -0x8000);
    gradient.matrix.rotate = std::make_pair(0x7FFF, 1);
    gradient.matrix.translateX = -3000;
    gradient.stops = {{0, {1, 2, 3, 4}}, {99, {5, 6, 7, 8}}, {255, {9, 10, 11, 12}}};
    test::FillStyle linear = gradient;
    linear.type = 0x10;
    linear.stops.pop_back();
    test::FillStyle bitmap;
    bitmap.type = 0x41;
    bitmap.bitmapId = 0xBEEF;
    bitmap.matrix.translateY = 77;
    test::FillStyle repeating = bitmap;
    repeating.type = 0x40;

    test::Shape rich;
    rich.bounds = {-2000, 3000, -100, 9000, std::nullopt};
    rich.fills = {Solid(1, 2, 3, 4), gradient, bitmap, linear};
    rich.lines = {test::LineStyle{20, {9, 9, 9, 9}}, test::LineStyle{300, {1, 1, 1, 1}}};
    // next replaces the style tables mid-shape with two fills and one default line style, then
    // moves and selects from the new tables; third replaces them with empty lists before the last
    // edge.
    test::StyleChange next;
    next.newStyles = std::make_pair(std::vector<test::FillStyle>{repeating, Solid(5, 5, 5)},
                                    std::vector<test::LineStyle>{test::LineStyle{}});
    next.moveTo = std::make_pair(-500, 700);
    next.fill0 = 2;
    next.line = 1;
    test::StyleChange third;
    third.newStyles = std::make_pair(std::vector<test::FillStyle>{}, std::vector<test::LineStyle>{});
    // Records mix a zero-length line and curve, a 20000-unit edge, a move to -16000 and a closed 2
    // by 2 square, so writing meets degenerate, wide and closed edges.
    rich.records = {StyleChangeTo(std::make_pair(0, 0), 1u, 2u, 1u),
                    test::Line(100, 0),
                    test::Curve(50, 50, -50, 50),
                    test::Line(0, 0),
                    test::Line(-100, -100),
                    test::Curve(4, 0, -4, 0),
                    test::Change(next),
                    test::Line(20000, -20000),
                    test::Curve(-1, 2, 3, -4),
                    test::Curve(0, 0, 0, 0),
                    StyleChangeTo(std::make_pair(-16000, 4), 1u, 1u, 0u),
                    test::Line(2, 0),
                    test::Line(0, 2),
                    test::Line(-2, 0),
                    test::Line(0, -2),
                    test::Change(third),
                    test::Line(3, 3)};

    test::Shape simple;
    simple.fills = {Solid(0x12, 0x34, 0x56)};
    simple.lines = {test::LineStyle{40, {0, 0, 0, 0xFF}}};
    // The same records are converted as version 1 and version 3.
    simple.records = {StyleChangeTo(std::make_pair(10, 10), std::nullopt, 1u, 1u), test::Line(10, -3), test::Line(300, 0),
                      test::Line(20000, 0), test::Curve(10, 0, 0, 10), test::Line(0, 0)};

    test::Shape many;
    for (int i = 0; i < 300; ++i) many.fills.push_back(Solid(static_cast<uint8_t>(i), 0, 0));
    // 300 fill styles, more than one byte can count, with the move selecting indexes 299 and 300.
    many.records = {StyleChangeTo(std::make_pair(1, 1), 299u, 300u, std::nullopt), test::Line(5, 5)};

    return {{"simple DefineShape", 1, simple}, {"simple DefineShape3", 3, simple}, {"rich DefineShape2", 2, rich},
            {"rich DefineShape3", 3, rich},    {"300 fills", 2, many}};
}

}  // namespace tarq::shape_test
