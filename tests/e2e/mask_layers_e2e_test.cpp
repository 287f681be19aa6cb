// Movies with nested, narrowing and stray masks through the whole conversion, the mask pass
// included: the FLA passes the Compound File checks and its pages hold the layers and frames
// worked out by hand.
#include <gtest/gtest.h>

#include "swf/inner_ids.h"
#include "../masks/mask_movies.h"
#include "page_layers.h"

namespace tarq::test {
namespace {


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
    EXPECT_EQ(FramesOf(page, *Layer(page, "Level 3"), &className), (FrameSpans{{kFirstInnerId, 1}}));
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

// Masks whose reach changes: what a mask covered stays masked, what it never covered does not
// become masked, and a span begun in a gap between two placements of a mask is not covered.
TEST_F(MaskLayersEndToEnd, ReachOfMasksThatChange) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        std::string page;
    };
    // The mask at depth 1 reaches depth 5 for frames 1 to 3 and then depth 3 only; depth 4's
    // square leaves with the wider reach, so the pass finds nothing to fix.
    const std::string shrunk = "Level 2 (first masked): 2x5\nLevel 1 (mask): 1x3 1x2\nLevel 4 (masked): 4x3\n";
    const std::vector<Case> cases = {
        {"reach shrinks in a move",
         {Put(1, 1, 5), Put(2, 2), Put(4, 4), ShowFrameTag(), ShowFrameTag(), ShowFrameTag(), Moved(1, std::nullopt, 3),
          RemoveObject2Tag(4), ShowFrameTag(), ShowFrameTag(), EndTag()},
         shrunk},
        {"reach shrinks in a new placement",
         {Put(1, 1, 5), Put(2, 2), Put(4, 4), ShowFrameTag(), ShowFrameTag(), ShowFrameTag(), RemoveObject2Tag(1),
          Put(1, 1, 3), RemoveObject2Tag(4), ShowFrameTag(), ShowFrameTag(), EndTag()},
         shrunk},
        // Depth 4's second square begins in frame 3, when no mask is placed, or in frame 4,
        // under the narrower mask: either way it moves above the mask's range, to depth 9.
        {"a square begun in the gap between two placements of the mask",
         {Put(1, 1, 5), Put(2, 2), Put(4, 4), ShowFrameTag(), ShowFrameTag(), RemoveObject2Tag(1), RemoveObject2Tag(4),
          Put(4, 5), ShowFrameTag(), Put(1, 1, 3), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 2 (first masked): 2x5\nLevel 1 (mask): 1x2 0x1 1x2\nLevel 4 (masked): 4x2\nLevel 9: 0x2 5x3\n"},
        {"a square begun under the later placement of the mask",
         {Put(1, 1, 5), Put(2, 2), Put(4, 4), ShowFrameTag(), ShowFrameTag(), RemoveObject2Tag(1), RemoveObject2Tag(4),
          ShowFrameTag(), Put(1, 1, 3), Put(4, 5), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 2 (first masked): 2x5\nLevel 1 (mask): 1x2 0x1 1x2\nLevel 4 (masked): 4x2\nLevel 9: 0x3 5x2\n"},
        // Depth 3 masks up to 5 inside depth 1's mask (resolved into a wrapper), then, alone, up
        // to 4. Lifted above the outer range to depth 7, it reaches depth 8, never depth 9,
        // where depth 5's square went; depth 4's square, masked by it in frame 3, goes on at 8.
        {"a later, smaller mask on the depth of a resolved one",
         {Put(1, 1, 6), Put(2, 2), Put(3, 3, 5), Put(4, 4), ShowFrameTag(), RemoveObject2Tag(1), RemoveObject2Tag(3),
          ShowFrameTag(), Put(3, 3, 4), Put(5, 5), ShowFrameTag(), EndTag()},
         "Level 2 (first masked): 2x3\nLevel 1 (mask): 1x1\nLevel 3 (masked): 39321x1\nLevel 4 (masked): 0x1 4x1\n"
         "Level 8 (first masked): 0x2 4x1\nLevel 7 (mask): 0x2 3x1\nLevel 9: 0x2 5x1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.m_strMessages.clear();
        ConvertAndCheck(WithShapes(5, c.tags));
        EXPECT_EQ(LayoutOf("Page 1"), c.page);
        EXPECT_EQ(dlg.m_strMessages.find("mask layers left as read"), std::string::npos) << dlg.m_strMessages;
    }
}

TEST_F(MaskLayersEndToEnd, AMoveOntoAnEmptyDepthMakesNoLayer) {
    ConvertAndCheck(WithShapes(2, {Put(1, 1), Moved(2, 2, std::nullopt, Shifted(40)), ShowFrameTag(), EndTag()}));
    Walked page;
    ASSERT_TRUE(Walk("Page 1", page));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Level 1", "TARQ"}));
}

}  // namespace
}  // namespace tarq::test
