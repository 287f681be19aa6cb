// Movies with nested, narrowing and stray masks through the whole conversion, the mask pass
// included: the FLA passes the Compound File checks and its pages hold the layers and frames
// worked out by hand.
#include <gtest/gtest.h>

#include "../masks/mask_movies.h"
#include "page_layers.h"

namespace tarq::test {
namespace {

constexpr uint16_t kWrapperId = 0x9999;

std::vector<Tag> WithShapes(uint16_t count, const std::vector<Tag>& tags) {
    std::vector<Tag> out;
    for (uint16_t id = 1; id <= count; ++id) out.push_back(RedSquareTag(id));
    out.insert(out.end(), tags.begin(), tags.end());
    return out;
}

class MaskLayersEndToEnd : public PageLayersTest {
protected:
    void ConvertAndCheck(const std::vector<Tag>& tags) { PageLayersTest::ConvertAndCheck(MovieOf(tags)); }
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
    EXPECT_EQ(FramesOf(wrapper, *Layer(wrapper, "Level 4")), (FrameSpans{{4, 1}}));
    EXPECT_EQ(FramesOf(wrapper, *Layer(wrapper, "Level 5")), (FrameSpans{{5, 1}}));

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
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 3"), &className), (FrameSpans{{kWrapperId, 1}}));
    EXPECT_EQ(className, "CPicSprite");
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 2")), (FrameSpans{{2, 1}}));
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 6")), (FrameSpans{{6, 1}}));
}

TEST_F(MaskLayersEndToEnd, NarrowedMaskLeavesTheMovedObjectOnAPlainLayer) {
    ConvertAndCheck(WithShapes(3, mask_movies::Narrowing(false)));
    Walked page;
    ASSERT_TRUE(Walk("Page 1", page));
    ASSERT_NE(Layer(page, "Level 1"), nullptr);
    EXPECT_EQ(Layer(page, "Level 1")->tail, WalkedTail::Mask);
    ASSERT_NE(Layer(page, "Level 4"), nullptr);
    EXPECT_NE(Layer(page, "Level 4")->tail, WalkedTail::Plain);
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 4")), (FrameSpans{{2, 9}}));
    ASSERT_NE(Layer(page, "Level 9"), nullptr);
    EXPECT_EQ(Layer(page, "Level 9")->tail, WalkedTail::Plain);
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 9")), (FrameSpans{{0, 9}, {2, 1}}));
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
