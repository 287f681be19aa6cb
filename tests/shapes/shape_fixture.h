// Shape bodies built with the SWF builder, turned into symbol streams and walked back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/edge_stream_walker.h"
#include "fla/page_records.h"
#include "shapes/shape_symbol.h"
#include "support/swf_builder.h"

namespace tarq::shape_test {

using Bytes = std::vector<uint8_t>;

inline uint16_t TagCodeOf(int version) { return version >= 3 ? 32 : version == 2 ? 22 : 2; }

// The tag body after the character id.
inline Bytes ShapeBody(int version, const test::Shape& shape) {
    const test::Tag tag = test::DefineShapeTag(version, 1, shape);
    return Bytes(tag.body.begin() + 2, tag.body.end());
}

struct Converted {
    Bytes stream;
    ShapeSymbolResult result;
    test::WalkedSymbol walk;
    bool walked = false;
    std::string walkError;
    uint8_t leadFlagAfter = 0;
};

// The body is consumed, as the converter's input always is: callers pass a copy.
inline Converted ConvertBody(uint16_t tagCode, Bytes body, uint8_t leadFlag = 0) {
    Converted c;
    PageRecordWriter records;
    records.g_bOmitNextLeadByte = leadFlag;
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return c;
    c.result = WriteShapeSymbol(records, f, tagCode, body.data(), body.size());
    c.leadFlagAfter = records.g_bOmitNextLeadByte;
    std::fseek(f, 0, SEEK_END);
    c.stream.resize(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    if (!c.stream.empty() && std::fread(c.stream.data(), 1, c.stream.size(), f) != c.stream.size()) c.stream.clear();
    std::fclose(f);
    c.walked = test::WalkEdgeStream(c.stream, c.walk, c.walkError);
    return c;
}

inline Converted ConvertShape(int version, const test::Shape& shape) {
    return ConvertBody(TagCodeOf(version), ShapeBody(version, shape));
}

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

}  // namespace tarq::shape_test
