// Built movies through the whole conversion whose layers must keep exactly the frames their
// objects show: morphs shown for one frame (also where a wrapper takes the rest of their rows),
// placements onto depths that still show an object, and placements, videos and labels that
// would reach past the last frame of the movie or of a sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../masks/mask_movies.h"
#include "page_layers.h"
#include "support/video_media_reader.h"

namespace tarq::test {
namespace {

constexpr uint16_t kSpriteId = 30;
constexpr uint16_t kVideoId = 40;

// A square turning into a diamond with the same four edges.
Tag SquareToDiamond(uint16_t id) {
    auto moveTo = [](int32_t x, int32_t y, std::optional<uint32_t> styles) {
        StyleChange c;
        c.moveTo = std::make_pair(x, y);
        c.fill1 = styles;
        c.line = styles;
        return Change(c);
    };
    MorphShape m;
    m.startBounds = {0, 400, 0, 400, std::nullopt};
    m.endBounds = {0, 400, 0, 400, std::nullopt};
    m.fills = {MorphFillStyle::Solid({255, 0, 0, 255}, {0, 0, 255, 255})};
    m.lines = {MorphLineStyle{20, 40, {0, 0, 0, 255}, {0, 0, 0, 255}}};
    m.startRecords = {moveTo(0, 0, 1), Line(400, 0), Line(0, 400), Line(-400, 0), Line(0, -400)};
    m.endRecords = {moveTo(200, 0, std::nullopt), Line(200, 200), Line(-200, 200), Line(-200, -200), Line(200, -200)};
    return DefineMorphShapeTag(id, m);
}

// Squares 1, 2 and 4, the morph 3 (ids as the mask movies use them).
std::vector<Tag> Library() { return {RedSquareTag(1), RedSquareTag(2), RedSquareTag(4), SquareToDiamond(3)}; }

size_t ShowFrames(const std::vector<Tag>& tags) {
    return static_cast<size_t>(std::count_if(tags.begin(), tags.end(), [](const Tag& t) { return t.code == 1; }));
}

struct Case {
    const char* name;
    std::vector<Tag> tags;  // after the library, End included
    std::string page;       // Layout of "Page 1"
    std::string symbol = {};  // a further timeline: the wrapper or the sprite
    std::string symbolLayout = {};
};

class TimelineFramesEndToEnd : public PageLayersTest {
protected:
    void Check(const Case& c) {
        SCOPED_TRACE(c.name);
        std::vector<Tag> tags = Library();
        tags.insert(tags.end(), c.tags.begin(), c.tags.end());
        ConvertAndCheck(MovieOf(tags));
        Walked page;
        ASSERT_TRUE(Walk("Page 1", page));
        EXPECT_EQ(Layout(page), c.page);
        // However the rows lie, no layer runs past the movie's last frame.
        for (const WalkedLayer& l : page.page.layers) {
            EXPECT_LE(Length(l), ShowFrames(c.tags)) << l.name;
        }
        if (!c.symbol.empty()) {
            EXPECT_EQ(LayoutOf(SymbolOf(c.symbol)), c.symbolLayout);
        }
    }
    // The stream of the library item with this id ("wrapper": the first wrapper symbol's).
    std::string SymbolOf(const std::string& which) const {
        const uint16_t id = which == "wrapper" ? uint16_t{0x9999} : static_cast<uint16_t>(std::stoi(which));
        for (uint32_t i = 0; i < dlg.m_libraryItems.size(); ++i)
            if (dlg.m_libraryItems[i].wCharacterId == id) return "Symbol " + std::to_string(dlg.m_libraryItems[i].wSymbolNumber);
        return "no item " + which;
    }
};

TEST_F(TimelineFramesEndToEnd, AMorphShownForOneFrameTakesOneFrame) {
    const std::vector<Case> cases = {
        // The shape that follows the morph keeps its frames, as it does after a shape.
        {"morph, then a shape replacing it", {Put(1, 3), ShowFrameTag(), Moved(1, 2), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 1: m(1) 2x2\n"},
        {"shape, then a shape replacing it", {Put(1, 1), ShowFrameTag(), Moved(1, 2), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 1: 1x1 2x2\n"},
        {"morph removed, a shape placed",
         {Put(1, 3), ShowFrameTag(), RemoveObject2Tag(1), Put(1, 2), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 1: m(1) 2x2\n"},
        {"morph in the last frame", {Put(1, 1), ShowFrameTag(), ShowFrameTag(), Moved(1, 3), ShowFrameTag(), EndTag()},
         "Level 1: 1x2 m(1)\n"},
        // A tween with moves keeps its start and end key frames.
        {"morph with two moves, then a shape",
         {Put(1, 3), ShowFrameTag(), Moved(1), ShowFrameTag(), Moved(1), ShowFrameTag(), Moved(1, 2), ShowFrameTag(),
          ShowFrameTag(), EndTag()},
         "Level 1: m(2+1) 2x2\n"},
        // A mask at depth 1 over depths 2 to 5; the nested mask at depth 2 (over 3 and 4) shows in
        // frames 3 and 4, so its wrapper takes depth 3's rows of those frames.
        {"morph whose middle rows go into a wrapper",
         {Put(1, 1, 5), Put(3, 3), ShowFrameTag(), Moved(3), ShowFrameTag(), Put(2, 2, 4), Moved(3), Put(4, 4),
          ShowFrameTag(), Moved(3), ShowFrameTag(), RemoveObject2Tag(2), Moved(3), ShowFrameTag(), Moved(3), ShowFrameTag(),
          EndTag()},
         "Level 2 (first masked): 0x2 39321x2\nLevel 1 (mask): 1x6\nLevel 3 (masked): m(1+1) 0x2 m(1+1)\n"
         "Level 4 (masked): 0x4 4x2\n",
         "wrapper", "Level 3 (first masked): m(1+1)\nLevel 2 (mask): 2x2\nLevel 4 (masked): 4x2\n"},
        {"morph for one frame before a wrapper",
         {Put(1, 1, 5), Put(3, 3), Put(4, 4), ShowFrameTag(), Put(2, 2, 4), Moved(3, 4), ShowFrameTag(), ShowFrameTag(),
          RemoveObject2Tag(2), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 2 (first masked): 0x1 39321x2\nLevel 1 (mask): 1x5\nLevel 3 (masked): m(1) 0x2 4x2\n"
         "Level 4 (masked): 4x1 0x2 4x2\n",
         "wrapper", "Level 3 (first masked): 4x2\nLevel 2 (mask): 2x2\nLevel 4 (masked): 4x2\n"},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(TimelineFramesEndToEnd, NoLayerRunsPastItsTimeline) {
    const std::vector<Case> cases = {
        // Placed without the move flag, the new shape ends the old one where it begins.
        {"a placement onto a depth in use",
         {Put(1, 1), ShowFrameTag(), ShowFrameTag(), Put(1, 2), ShowFrameTag(), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 1: 1x2 2x3\n"},
        {"two placements onto one depth in one frame", {Put(1, 1), Put(1, 2), ShowFrameTag(), ShowFrameTag(), EndTag()},
         "Level 1: 2x2\n"},
        // Tags after the last ShowFrame belong to no frame.
        {"a placement after the last frame", {Put(1, 1), ShowFrameTag(), ShowFrameTag(), Put(2, 2), EndTag()},
         "Level 1: 1x2\nLevel 2: 0x2\n"},
        {"a sprite with a placement onto a depth in use and one after its last frame",
         {DefineSpriteTag(kSpriteId, 4,
                          {Put(1, 1), ShowFrameTag(), Put(1, 2), ShowFrameTag(), ShowFrameTag(), Put(2, 1), ShowFrameTag(),
                           Put(3, 2)}),
          Put(1, kSpriteId), ShowFrameTag(), EndTag()},
         "Level 1: 30x1\n", "30", "Level 1: 1x1 2x3\nLevel 2: 0x3 1x1\nLevel 3: 0x4\n"},
        // A video of 10 frames in a movie of 3, and one taken off after a frame.
        {"a video longer than the movie",
         {DefineVideoStreamTag(kVideoId, 10, 32, 16, 2), Put(1, kVideoId), ShowFrameTag(), ShowFrameTag(), ShowFrameTag(),
          EndTag()},
         "Level 1: 40x3\n"},
        {"a video removed before its end",
         {DefineVideoStreamTag(kVideoId, 10, 32, 16, 2), Put(1, kVideoId), ShowFrameTag(), RemoveObject2Tag(1),
          ShowFrameTag(), Put(1, 1), ShowFrameTag(), EndTag()},
         "Level 1: 40x1 0x1 1x1\n"},
    };
    for (const Case& c : cases) Check(c);
}

// A layer holds one label per frame: every further label of a frame goes on a further Labels
// layer at that frame, so a script that goes to it finds it. A label after the last frame has
// no frame and is said to be left out.
TEST_F(TimelineFramesEndToEnd, EveryLabelKeepsItsFrame) {
    const std::vector<Case> cases = {
        {"one label per frame: one layer",
         {Put(1, 1), FrameLabelTag("a"), ShowFrameTag(), ShowFrameTag(), FrameLabelTag("b"), ShowFrameTag(), EndTag()},
         "Level 1: 1x3\nLabels: \"a\"x1 0x1 \"b\"x1\n"},
        {"a second label in frame 2",
         {Put(1, 1), FrameLabelTag("a"), ShowFrameTag(), FrameLabelTag("b"), FrameLabelTag("c"), ShowFrameTag(),
          ShowFrameTag(), EndTag()},
         "Level 1: 1x3\nLabels: \"a\"x1 \"b\"x1\nLabels 2: 0x1 \"c\"x1\n"},
        // Each layer's gaps are its own: the third layer has only frame 3's third label.
        {"three labels in frame 1, two in frame 3, one in frame 4",
         {Put(1, 1), FrameLabelTag("a"), FrameLabelTag("b"), FrameLabelTag("c", true), ShowFrameTag(), ShowFrameTag(),
          FrameLabelTag("d"), FrameLabelTag("e"), ShowFrameTag(), FrameLabelTag("f"), ShowFrameTag(), EndTag()},
         "Level 1: 1x4\nLabels: \"a\"x1 0x1 \"d\"x1 \"f\"x1\nLabels 2: \"b\"x1 0x1 \"e\"x1\nLabels 3: \"c\"x1\n"},
        {"two labels in the first frame of a sprite",
         {DefineSpriteTag(kSpriteId, 2,
                          {Put(1, 1), FrameLabelTag("in"), FrameLabelTag("also"), ShowFrameTag(), FrameLabelTag("on"),
                           ShowFrameTag()}),
          Put(1, kSpriteId), FrameLabelTag("main"), ShowFrameTag(), EndTag()},
         "Level 1: 30x1\nLabels: \"main\"x1\n", "30",
         "Level 1: 1x2\nLabels: \"in\"x1 \"on\"x1\nLabels 2: \"also\"x1\n"},
        // The labels after the last frame have no frame, whatever layer they would go on.
        {"labels after the last frame",
         {Put(1, 1), FrameLabelTag("a"), ShowFrameTag(), FrameLabelTag("b"), FrameLabelTag("c"), ShowFrameTag(),
          FrameLabelTag("d"), FrameLabelTag("e"), EndTag()},
         "Level 1: 1x2\nLabels: \"a\"x1 \"b\"x1\nLabels 2: 0x1 \"c\"x1\n"},
    };
    for (const Case& c : cases) Check(c);
    // The last case's two labels after the last frame are said, each by name; every label is counted.
    EXPECT_EQ(dlg.m_strMessages, "frame label \"d\" left out: it follows the last frame\n"
                                 "frame label \"e\" left out: it follows the last frame\n");
    EXPECT_NE(dlg.m_strLogText.find("frame label \"e\" left out"), std::string::npos);
    EXPECT_EQ(dlg.m_anElementCounts[kCountFrameLabels], 5u);
}

// Every label's frame record, read from the page: the label a script goes to stands at the
// frame of its tag and carries its anchor flag, on whichever Labels layer it is.
TEST_F(TimelineFramesEndToEnd, ASecondLabelIsWhereAScriptLooksForIt) {
    ConvertAndCheck(MovieOf({RedSquareTag(1), Put(1, 1), ShowFrameTag(), FrameLabelTag("start"),
                             FrameLabelTag("b", true), ShowFrameTag(), ShowFrameTag(), EndTag()}));
    Walked page;
    ASSERT_TRUE(Walk("Page 1", page));
    struct Found {
        std::string layer;
        uint32_t frame = 0;
        bool anchor = false;
    };
    std::map<std::string, Found> labels;
    for (const WalkedLayer& l : page.page.layers) {
        uint32_t frame = 0;
        for (const WalkedFrame& f : l.frames) {
            if (!f.label.empty()) labels[f.label] = {l.name, frame, f.anchor != 0};
            frame += f.span;
        }
    }
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels["start"].layer, "Labels");
    EXPECT_EQ(labels["start"].frame, 1u);
    EXPECT_FALSE(labels["start"].anchor);
    EXPECT_EQ(labels["b"].layer, "Labels 2");
    EXPECT_EQ(labels["b"].frame, 1u);
    EXPECT_TRUE(labels["b"].anchor);
}

}  // namespace
}  // namespace tarq::test
