// Movies with nested, narrowing and stray masks through the whole conversion, the mask pass
// included: the FLA passes the Compound File checks and its pages hold the layers and frames
// worked out by hand.
#include <gtest/gtest.h>

#include "../driver/driver_fixture.h"
#include "../masks/mask_movies.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

constexpr uint16_t kWrapperId = 0x9999;

Tag SquareShape(uint16_t id) {
    Shape s;
    s.bounds = {0, 200, 0, 200, std::nullopt};
    s.fills.push_back(FillStyle::Solid({255, 0, 0, 255}));
    StyleChange c;
    c.moveTo = std::make_pair(0, 0);
    c.fill1 = 1;
    s.records = {Change(c), Line(200, 0), Line(0, 200), Line(-200, 0), Line(0, -200)};
    return DefineShapeTag(1, id, s);
}

std::vector<Tag> WithShapes(uint16_t count, const std::vector<Tag>& tags) {
    std::vector<Tag> out;
    for (uint16_t id = 1; id <= count; ++id) out.push_back(SquareShape(id));
    out.insert(out.end(), tags.begin(), tags.end());
    return out;
}

struct Walked {
    WalkedPage page;
    std::vector<WalkedElement> elements;
};

using Frames = std::vector<std::pair<uint16_t, uint32_t>>;  // element id (0: empty) and span

class MaskLayersEndToEnd : public DriverTest {
protected:
    void ConvertAndCheck(const std::vector<Tag>& tags) {
        const ConvertStatus st = Convert(MovieOf(tags));
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        streams = ReadStreams(Fla());
    }
    bool Walk(const std::string& stream, Walked& out) {
        if (!streams.count(stream)) return false;
        const std::string bytes(streams.at(stream).begin(), streams.at(stream).end());
        ElementPageWalker walker(bytes);
        const bool ok = walker.WalkAndNumber(out.page);
        EXPECT_TRUE(ok) << stream << ": " << walker.Error();
        out.elements = walker.elements;
        return ok;
    }
    static std::vector<std::string> Names(const Walked& w) {
        std::vector<std::string> names;
        for (const WalkedLayer& l : w.page.layers) names.push_back(l.name);
        return names;
    }
    static const WalkedLayer* Layer(const Walked& w, const std::string& name) {
        for (const WalkedLayer& l : w.page.layers)
            if (l.name == name) return &l;
        return nullptr;
    }
    static Frames FramesOf(const Walked& w, const WalkedLayer& layer, std::string* className = nullptr) {
        Frames out;
        for (const WalkedFrame& f : layer.frames) {
            uint16_t id = 0;
            for (const WalkedElement& e : w.elements) {
                if (e.frameOffset != f.offset) continue;
                id = e.id;
                if (className) *className = e.className;
            }
            out.emplace_back(id, f.span);
        }
        return out;
    }
    Streams streams;
};

TEST_F(MaskLayersEndToEnd, NestedMaskBecomesAWrapperOnItsOwnLayer) {
    ConvertAndCheck(WithShapes(6, mask_movies::Nested()));
    // Six shapes, then the wrapper.
    Walked wrapper;
    ASSERT_TRUE(Walk("Symbol 7", wrapper));
    std::vector<std::string> inner = Names(wrapper);
    std::sort(inner.begin(), inner.end());
    EXPECT_EQ(inner, (std::vector<std::string>{"Level 3", "Level 4", "Level 5"}));
    EXPECT_EQ(Layer(wrapper, "Level 3")->tail, WalkedTail::Mask);
    EXPECT_EQ(FramesOf(wrapper, *Layer(wrapper, "Level 4")), (Frames{{4, 1}}));
    EXPECT_EQ(FramesOf(wrapper, *Layer(wrapper, "Level 5")), (Frames{{5, 1}}));

    Walked page;
    ASSERT_TRUE(Walk("Page 1", page));
    const std::vector<std::string> names = Names(page);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Level 4"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Level 5"), 0);
    ASSERT_NE(Layer(page, "Level 1"), nullptr);
    EXPECT_EQ(Layer(page, "Level 1")->tail, WalkedTail::Mask);
    for (const char* masked : {"Level 2", "Level 3", "Level 6"}) {
        ASSERT_NE(Layer(page, masked), nullptr) << masked;
        EXPECT_NE(Layer(page, masked)->tail, WalkedTail::Plain) << masked;
    }
    std::string className;
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 3"), &className), (Frames{{kWrapperId, 1}}));
    EXPECT_EQ(className, "CPicSprite");
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 2")), (Frames{{2, 1}}));
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 6")), (Frames{{6, 1}}));
}

TEST_F(MaskLayersEndToEnd, NarrowedMaskLeavesTheMovedObjectOnAPlainLayer) {
    ConvertAndCheck(WithShapes(3, mask_movies::Narrowing(false)));
    Walked page;
    ASSERT_TRUE(Walk("Page 1", page));
    ASSERT_NE(Layer(page, "Level 1"), nullptr);
    EXPECT_EQ(Layer(page, "Level 1")->tail, WalkedTail::Mask);
    ASSERT_NE(Layer(page, "Level 4"), nullptr);
    EXPECT_NE(Layer(page, "Level 4")->tail, WalkedTail::Plain);
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 4")), (Frames{{2, 9}}));
    ASSERT_NE(Layer(page, "Level 9"), nullptr);
    EXPECT_EQ(Layer(page, "Level 9")->tail, WalkedTail::Plain);
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 9")), (Frames{{0, 9}, {2, 1}}));
    ASSERT_NE(Layer(page, "Level 11"), nullptr);
    EXPECT_EQ(Layer(page, "Level 11")->tail, WalkedTail::Plain);
    EXPECT_EQ(Layer(page, "Level 6"), nullptr);
}

TEST_F(MaskLayersEndToEnd, AMoveOntoAnEmptyDepthMakesNoLayer) {
    ConvertAndCheck(WithShapes(2, {Put(1, 1), Moved(2, 2, std::nullopt, Shifted(40)), ShowFrameTag(), EndTag()}));
    Walked page;
    ASSERT_TRUE(Walk("Page 1", page));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Level 1", "TARQ"}));
}

}  // namespace
}  // namespace tarq::test
