// The symbol streams carry the style and edge counts that the independent SWF parser reads in
// the same shapes: per style set, the fill and line styles and the edges that have length.
#include <gtest/gtest.h>

#include "shapes/shape_fixture.h"
#include "support/swf_oracle.h"

namespace tarq::shape_test {
namespace {

// Checks the shape converter against the independent parser. Each well-formed fixture shape is
// built into its own movie, and all the movies are read in one run. SetsOf reduces each reading to
// style sets: the initial styles, then one set for each StyleChange that carries new styles. Each
// set counts its fills, its lines and its edges that have length. ConvertShape must walk the same
// number of shapes with matching counts and report no messages.
struct OracleSet {
    size_t fills = 0;
    size_t lines = 0;
    size_t edges = 0;  // with length: a straight or curved delta, or a curve's control, not zero
};

bool IsZero(const test::JsonValue& point) { return point["x"].AsInt() == 0 && point["y"].AsInt() == 0; }

std::vector<OracleSet> SetsOf(const test::JsonValue& shape) {
    // Set 0 holds the initial styles. Edges are counted into the newest set, so new styles begin a
    // fresh count.
    std::vector<OracleSet> sets(1);
    sets[0].fills = shape["initialStyles"]["fill"].size();
    sets[0].lines = shape["initialStyles"]["line"].size();
    const test::JsonValue& records = shape["records"];
    for (size_t i = 0; i < records.size(); ++i) {
        const test::JsonValue& r = records[i];
        if (r["type"].AsString() == "StyleChange") {
            if (r.Has("newStyles") && !r["newStyles"].IsNull()) {
                sets.push_back({r["newStyles"]["fill"].size(), r["newStyles"]["line"].size(), 0});
            }
            continue;
        }
        const bool curve = r.Has("controlDelta") && !r["controlDelta"].IsNull();
        // An edge counts when its delta is nonzero or, for a curve, when its control delta is. An
        // edge with both zero adds nothing.
        if (!IsZero(r["delta"]) || (curve && !IsZero(r["controlDelta"]))) ++sets.back().edges;
    }
    return sets;
}

TEST(ShapeSymbolOracle, CountsMatchTheIndependentParser) {
    const std::vector<WellFormedShape> shapes = WellFormedShapes();
    std::vector<Bytes> movies;
    for (const auto& s : shapes) {
        movies.push_back(test::SwfBuilder().Version(8).Add(test::DefineShapeTag(s.version, 1, s.shape)).Add(test::EndTag()).Build());
    }
    const std::vector<test::OracleReading> readings = test::ReadWithOracle(movies);
    ASSERT_EQ(readings.size(), shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k) {
        SCOPED_TRACE(shapes[k].name);
        const test::OracleReading& r = readings[k];
        ASSERT_TRUE(r.ok) << r.error;
        const test::JsonValue& tag = r.movie["tags"][0];
        ASSERT_EQ(tag["type"].AsString(), "DefineShape") << r.json;
        const std::vector<OracleSet> expected = SetsOf(tag["shape"]);

        const Converted out = ConvertShape(shapes[k].version, shapes[k].shape);
        ASSERT_TRUE(out.walked) << out.walkError;
        EXPECT_TRUE(out.result.messages.empty());
        // The converter must yield one walked shape per style set.
        ASSERT_EQ(out.walk.shapes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(out.walk.shapes[i].fills.size(), expected[i].fills);
            EXPECT_EQ(out.walk.shapes[i].lines.size(), expected[i].lines);
            EXPECT_EQ(out.walk.shapes[i].edgeCount, expected[i].edges);
        }
    }
}

}  // namespace
}  // namespace tarq::shape_test
