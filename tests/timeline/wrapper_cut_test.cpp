// A placement that shows across a wrapper's range is cut at its edges: the part inside goes
// into the wrapper, the parts before and after stay on the outer layer.
#include <gtest/gtest.h>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

Tag PutTag(uint16_t depth, uint16_t id, std::optional<uint16_t> clip = std::nullopt) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.clipDepth = clip;
    return PlaceObject2Tag(p);
}

const WalkedLayer* LayerNamed(const WalkedPage& page, const std::string& name) {
    for (const WalkedLayer& l : page.layers)
        if (l.name == name) return &l;
    return nullptr;
}

// The element ids of each frame of the layer, 0 for an empty frame, with each frame's span.
std::vector<std::pair<uint16_t, uint32_t>> FramesOf(const WalkedLayer& layer, const ElementPageWalker& walker) {
    std::vector<std::pair<uint16_t, uint32_t>> out;
    for (const WalkedFrame& f : layer.frames) {
        uint16_t id = 0;
        for (const WalkedElement& e : walker.elements)
            if (e.frameOffset == f.offset) id = e.id;
        out.emplace_back(id, f.span);
    }
    return out;
}

class WrapperCutTest : public DriverTest {};

TEST_F(WrapperCutTest, AShapeAcrossTheNestedMasksFramesKeepsItsOuterParts) {
    // Outer mask at depth 1 clipping 6, a nested mask at depth 3 clipping 5 in frames 2-3, a
    // shape at depth 4 in frames 0-5.
    SwfBuilder b;
    b.FrameCount(6);
    for (uint16_t id : {1, 2, 3}) b.Add(RedSquareTag(id));
    b.Add(PutTag(1, 1, 6)).Add(PutTag(4, 3)).Add(ShowFrameTag()).Add(ShowFrameTag());
    b.Add(PutTag(3, 2, 5)).Add(ShowFrameTag()).Add(ShowFrameTag());
    b.Add(RemoveObject2Tag(3)).Add(ShowFrameTag()).Add(ShowFrameTag()).Add(EndTag());
    const ConvertStatus st = Convert(b.Build());
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");

    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Page 1"), 1u);
    const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());
    ElementPageWalker outer(page);
    WalkedPage walked;
    ASSERT_TRUE(outer.WalkAndNumber(walked)) << outer.Error();
    const WalkedLayer* level4 = LayerNamed(walked, "Level 4");
    ASSERT_NE(level4, nullptr);
    using F = std::vector<std::pair<uint16_t, uint32_t>>;
    EXPECT_EQ(FramesOf(*level4, outer), (F{{3, 2}, {0, 2}, {3, 2}}));

    // The wrapper is the symbol after the three shapes.
    ASSERT_EQ(streams.count("Symbol 4"), 1u);
    const std::string symbol(streams.at("Symbol 4").begin(), streams.at("Symbol 4").end());
    ElementPageWalker inner(symbol);
    WalkedPage wrapper;
    ASSERT_TRUE(inner.WalkAndNumber(wrapper)) << inner.Error();
    const WalkedLayer* innerLevel4 = LayerNamed(wrapper, "Level 4");
    ASSERT_NE(innerLevel4, nullptr);
    EXPECT_EQ(FramesOf(*innerLevel4, inner), (F{{3, 2}}));
    const WalkedLayer* innerLevel3 = LayerNamed(wrapper, "Level 3");
    ASSERT_NE(innerLevel3, nullptr);
    EXPECT_EQ(innerLevel3->tail, WalkedTail::Mask);
}

}  // namespace
}  // namespace tarq::test
