/*
 * Feeds WriteShapeSymbol bodies that are truncated, mangled or random, and checks that its output
 * still walks back. Fixtures gives sample bodies with their tags, and ExpectSound states what any
 * input must yield: a walkable stream, no write failure, at most one message, one walked shape per
 * reported layer and a page tail of layers + 1. The tests run every prefix of each fixture, 300
 * mangled copies per fixture and 2000 random bodies. Mangled and random bodies each get a tag
 * picked at random from the three.
 */
#include <gtest/gtest.h>

#include <random>

#include "shape_fixture.h"

namespace tarq::shape_test {
namespace {

using test::FillStyle;
using test::LineStyle;
using test::Shape;

struct Fixture {
    uint16_t tag;
    Bytes body;
};

test::ShapeRecord Move(int32_t x, int32_t y, std::optional<uint32_t> fill0, std::optional<uint32_t> fill1,
                       std::optional<uint32_t> line) {
    test::StyleChange c;
    c.moveTo = std::make_pair(x, y);
    c.fill0 = fill0;
    c.fill1 = fill1;
    c.line = line;
    return test::Change(c);
}

std::vector<Fixture> Fixtures() {
    FillStyle gradient;
    gradient.type = 0x12;
    gradient.matrix.scale = std::make_pair(0x30000, -0x8000);
    gradient.matrix.rotate = std::make_pair(0x7FFF, 1);
    gradient.matrix.translateX = -3000;
    gradient.stops = {{0, {1, 2, 3, 4}}, {99, {5, 6, 7, 8}}, {255, {9, 10, 11, 12}}};
    FillStyle bitmap;
    bitmap.type = 0x43;
    bitmap.bitmapId = 0xBEEF;
    bitmap.matrix.translateY = 77;

    Shape rich;
    rich.bounds = {-2000, 3000, -100, 9000, std::nullopt};
    rich.fills = {Solid(1, 2, 3, 4), gradient, bitmap};
    rich.lines = {LineStyle{20, {9, 9, 9, 9}}, LineStyle{300, {1, 1, 1, 1}}};
    test::StyleChange next;
    next.newStyles = std::make_pair(std::vector<FillStyle>{bitmap, Solid(5, 5, 5)}, std::vector<LineStyle>{LineStyle{}});
    next.moveTo = std::make_pair(-500, 700);
    next.fill0 = 2;
    next.line = 1;
    rich.records = {Move(0, 0, 1, 2, 1),    test::Line(100, 0),       test::Curve(50, 50, -50, 50), test::Line(0, 0),
                    test::Line(-100, -100), test::Change(next),       test::Line(20000, -20000),    test::Curve(-1, 2, 3, -4),
                    Move(-16000, 4, 1, 1, 0), test::Line(2, 0), test::Line(0, 2), test::Line(-2, 0), test::Line(0, -2)};

    Shape many;
    for (int i = 0; i < 300; ++i) many.fills.push_back(Solid(static_cast<uint8_t>(i), 0, 0));
    many.records = {Move(1, 1, 299, 300, std::nullopt), test::Line(5, 5)};

    // Pairs a solid fill with one of type 0x77, and sets no records.
    Shape unknown;
    FillStyle odd;
    odd.type = 0x77;
    unknown.fills = {Solid(1, 1, 1), odd};

    // Raw bytes used as they stand under tag 2, not built by the builder.
    const Bytes dummy = {0x50, 0x00, 0xC8, 0x00, 0x0C, 0x80, 0x01, 0x00, 0x00, 0xFF, 0x33, 0x00, 0x10, 0x15,
                         0x4C, 0x81, 0x91, 0x98, 0x01, 0x4F, 0x14, 0xEA, 0x6C, 0x53, 0xBA, 0xE0, 0x09, 0xAB,
                         0x40, 0x31, 0x71, 0x66, 0xC6, 0xC6, 0x00, 0xAD, 0x98, 0x02, 0xB4, 0xEB, 0x16, 0x63,
                         0xBC, 0x65, 0x30, 0x09, 0x94, 0x80, 0x0E, 0xCE, 0xA6, 0x3B, 0x3B, 0x00, 0x53, 0x00};
    return {{2, ShapeBody(1, rich)},    {22, ShapeBody(2, rich)}, {32, ShapeBody(3, rich)},
            {22, ShapeBody(2, many)},   {32, ShapeBody(3, unknown)}, {2, dummy}};
}

void ExpectSound(const Converted& out, const char* what) {
    EXPECT_TRUE(out.walked) << what << ": " << out.walkError;
    EXPECT_FALSE(out.result.writeFailed) << what;
    EXPECT_LE(out.result.messages.size(), 1u) << what;
    // Each layer the writer reports must appear as one walked shape, and the walker's page tail
    // value must be one more than the layer count.
    EXPECT_EQ(out.walk.shapes.size(), out.result.layers) << what;
    EXPECT_EQ(out.walk.pageTailValue, out.result.layers + 1) << what;
}

TEST(ShapeHostile, EveryPrefixOfEveryFixture) {
    for (const auto& f : Fixtures()) {
        const Converted whole = ConvertBody(f.tag, f.body);
        ExpectSound(whole, "whole body");
        for (size_t n = 0; n < f.body.size(); ++n) {
            const Converted cut = ConvertBody(f.tag, Bytes(f.body.begin(), f.body.begin() + static_cast<long>(n)));
            ExpectSound(cut, ("prefix " + std::to_string(n)).c_str());
            // Nothing is invented: a cut body never writes more edges than the whole one.
            EXPECT_LE(cut.result.edgesWritten, whole.result.edgesWritten);
        }
    }
}

TEST(ShapeHostile, MangledAndRandomBodies) {
    // A fixed seed makes every run produce the same bodies, so a failure repeats.
    std::mt19937 rng(20261214);
    const uint16_t tags[] = {2, 22, 32};
    for (const auto& f : Fixtures()) {
        for (int round = 0; round < 300; ++round) {
            Bytes body = f.body;
            // 1 to 4 bytes are overwritten; the empty check keeps the modulo off a zero size.
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < flips && !body.empty(); ++k) body[rng() % body.size()] = static_cast<uint8_t>(rng());
            // The tag is picked at random, so a body may be read under a tag it was not built for.
            ExpectSound(ConvertBody(tags[rng() % 3], body), "mangled");
        }
    }
    for (int round = 0; round < 2000; ++round) {
        // Random length from 0 to 159 bytes.
        Bytes body(rng() % 160);
        for (auto& b : body) b = static_cast<uint8_t>(rng());
        // Escaped counts of 65535 styles and edges of the widest fields in a short body.
        if (round % 4 == 0 && body.size() > 4) body[1] = body[2] = body[3] = 0xFF;
        ExpectSound(ConvertBody(tags[rng() % 3], body), "random");
    }
}

}  // namespace
}  // namespace tarq::shape_test
