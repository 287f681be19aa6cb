// A whole movie of shapes through the conversion driver with the real shape converter: every
// shape becomes a symbol stream of the FLA, byte for byte what the converter writes on its own.
#include <gtest/gtest.h>

#include "driver/driver_fixture.h"
#include "shape_fixture.h"

namespace tarq::shape_test {
namespace {

constexpr size_t kSectorThreshold = 4096;

// Enough short edges to push the symbol stream past the mini stream into the sectors.
test::Shape LongOutline() {
    test::Shape s;
    s.bounds = {0, 2000, 0, 2000, std::nullopt};
    s.fills = {Solid(0x20, 0x40, 0x60)};
    s.lines = {test::LineStyle{20, {1, 2, 3, 255}}};
    s.records = {StyleChangeTo(std::make_pair(0, 0), std::nullopt, 1u, 1u)};
    for (int i = 0; i < 500; ++i) s.records.push_back(test::Line(2, 0));
    for (int i = 0; i < 500; ++i) s.records.push_back(test::Line(-2, 2));
    s.records.push_back(test::Line(0, -1000));
    return s;
}

const test::Shape& Named(const std::vector<WellFormedShape>& shapes, const std::string& name) {
    for (const WellFormedShape& s : shapes)
        if (name == s.name) return s.shape;
    ADD_FAILURE() << "no fixture shape " << name;
    return shapes.front().shape;
}

class ShapeMovieTest : public test::DriverTest {};

TEST_F(ShapeMovieTest, EveryShapeKindBecomesItsSymbolStream) {
    const std::vector<WellFormedShape> fixtures = WellFormedShapes();
    struct Defined {
        int version;
        test::Shape shape;
    };
    // One of each tag; the DefineShape one is the long one.
    const Defined defined[] = {{1, LongOutline()},
                               {2, Named(fixtures, "rich DefineShape2")},
                               {3, Named(fixtures, "simple DefineShape3")}};

    test::SwfBuilder movie;
    movie.Add(test::SetBackgroundColorTag(255, 255, 255));
    for (size_t i = 0; i < std::size(defined); ++i)
        movie.Add(test::DefineShapeTag(defined[i].version, static_cast<uint16_t>(i + 1), defined[i].shape));
    movie.Add(test::ShowFrameTag()).Add(test::EndTag());

    ASSERT_EQ(Convert(movie.Build()).outcome, ConvertOutcome::Converted) << dlg.m_strMessages;
    EXPECT_EQ(dlg.m_anElementCounts[kCountShapes], 3u);
    EXPECT_EQ(test::CompoundFileProblems(Fla()), "");

    const test::Streams streams = test::ReadStreams(Fla());
    ASSERT_FALSE(streams.empty()) << "the FLA could not be read back";
    for (size_t i = 0; i < std::size(defined); ++i) {
        const std::string name = "Symbol " + std::to_string(i + 1);
        SCOPED_TRACE(name);
        ASSERT_EQ(streams.count(name), 1u);
        const Bytes& stored = streams.at(name);

        test::WalkedShapeSymbol walk;
        std::string error;
        EXPECT_TRUE(test::WalkEdgeStream(stored, walk, error)) << error;

        const Converted alone = ConvertShape(defined[i].version, defined[i].shape);
        ASSERT_TRUE(alone.walked) << alone.walkError;
        EXPECT_EQ(stored, alone.stream);
        if (i == 0) EXPECT_GT(stored.size(), kSectorThreshold);
        else EXPECT_LT(stored.size(), kSectorThreshold);
    }
    EXPECT_EQ(streams.count("Symbol 4"), 0u);
}

}  // namespace
}  // namespace tarq::shape_test
