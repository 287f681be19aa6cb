// Hostile main timelines through the whole conversion: cut placement tags, more frames than a
// header can declare, thousands of depths, overlong labels and names. Each ends with a clear
// status; a converted FLA passes the Compound File checks and its page reads to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

class HostileTimelineTest : public DriverTest {
protected:
    // Converts, checks the file and walks "Page 1".
    void ConvertAndWalk(const Bytes& movie, WalkedPage& page) {
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        const Streams streams = ReadStreams(Fla());
        ASSERT_EQ(streams.count("Page 1"), 1u);
        const Bytes& bytes = streams.at("Page 1");
        pageBytes.assign(bytes.begin(), bytes.end());
        walker = std::make_unique<ElementPageWalker>(pageBytes);
        ASSERT_TRUE(walker->WalkAndNumber(page)) << walker->Error();
    }

    static PlaceObject2 Place(uint16_t depth, uint16_t id) {
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        return p;
    }

    size_t LogLines(const std::string& text) const {
        size_t n = 0;
        for (size_t at = dlg.m_strLogText.find(text); at != std::string::npos; at = dlg.m_strLogText.find(text, at + 1)) ++n;
        return n;
    }

    std::string pageBytes;
    std::unique_ptr<ElementPageWalker> walker;
};

TEST_F(HostileTimelineTest, CutPlacementTagsAreSkipped) {
    ConvertShapeFake shapes(dlg);
    const std::vector<Bytes> cut = {
        {0x06},                    // flags only
        {0x06, 0x05},              // half a depth
        {0x06, 0x05, 0x00},        // no character id
        {0x06, 0x05, 0x00, 0x01},  // half a character id
        {0x06, 0x05, 0x00, 0x01, 0x00},                    // no matrix
        {0x06, 0x05, 0x00, 0x01, 0x00, 0xC8},              // matrix cut in its scale bits
        {0x12, 0x05, 0x00, 0x01, 0x00, 0x07},              // half a ratio
        {0x42, 0x05, 0x00, 0x01, 0x00},                    // no clip depth
    };
    SwfBuilder b;
    b.Add(DefineShapeTag(1, 1, Shape{}));
    for (const Bytes& body : cut) b.Add(RawTag(tag_code::kPlaceObject2, body));
    b.Add(PlaceObject2Tag(Place(2, 1))).Add(ShowFrameTag()).Add(EndTag());
    WalkedPage page;
    ConvertAndWalk(b.Build(), page);
    EXPECT_EQ(LogLines("PlaceObject2 at offset"), cut.size()) << dlg.m_strLogText;
    std::vector<std::string> names;
    for (const auto& l : page.layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Level 2", "TARQ"}));
}

TEST_F(HostileTimelineTest, MoreFramesThanAHeaderCanDeclare) {
    ConvertShapeFake shapes(dlg);
    SwfBuilder b;
    b.FrameCount(0xFFFF).Add(DefineShapeTag(1, 1, Shape{})).Add(PlaceObject2Tag(Place(1, 1)));
    for (int i = 0; i < 70000; ++i) b.Add(ShowFrameTag());
    b.Add(EndTag());
    WalkedPage page;
    ConvertAndWalk(b.Build(), page);
    EXPECT_EQ(LogLines("further frames are not counted"), 1u);
    ASSERT_GE(page.layers.size(), 1u);
    ASSERT_EQ(page.layers[0].frames.size(), 1u);
    EXPECT_EQ(page.layers[0].frames[0].span, 65535u);
}

TEST_F(HostileTimelineTest, ThousandsOfDepths) {
    ConvertShapeFake shapes(dlg);
    constexpr uint16_t kDepths = 3000;
    SwfBuilder b;
    b.Add(DefineShapeTag(1, 1, Shape{}));
    for (uint16_t d = kDepths; d >= 1; --d) b.Add(PlaceObject2Tag(Place(d, 1)));
    b.Add(ShowFrameTag()).Add(RemoveObject2Tag(1500)).Add(ShowFrameTag()).Add(EndTag());
    WalkedPage page;
    ConvertAndWalk(b.Build(), page);
    ASSERT_EQ(page.layers.size(), kDepths + 1u);
    EXPECT_EQ(page.layers[0].name, "Level 1");
    EXPECT_EQ(page.layers[kDepths - 1].name, "Level 3000");
    // Depth 1500 ends after its first frame.
    ASSERT_EQ(page.layers[1499].frames.size(), 1u);
    EXPECT_EQ(page.layers[1499].frames[0].span, 1u);
    EXPECT_EQ(page.layers[1500].frames[0].span, 2u);
    EXPECT_EQ(walker->elements.size(), kDepths);
}

TEST_F(HostileTimelineTest, OverlongLabelsAndNames) {
    ConvertShapeFake shapes(dlg);
    std::string accented;
    for (int i = 0; i < 500; ++i) accented += "\xC3\xA9";
    PlaceObject2 named = Place(1, 1);
    named.name = std::string(1000, 'n');
    SwfBuilder b;
    b.Add(DefineShapeTag(1, 1, Shape{}))
        .Add(PlaceObject2Tag(named))
        .Add(FrameLabelTag(std::string(1000, 'L')))
        .Add(ShowFrameTag())
        .Add(FrameLabelTag(accented, true))
        .Add(ShowFrameTag())
        .Add(EndTag());
    WalkedPage page;
    ConvertAndWalk(b.Build(), page);
    ASSERT_EQ(page.layers.size(), 3u);
    ASSERT_EQ(walker->elements.size(), 1u);
    // The 1000-byte name was read past whole: the shape is placed (a graphic-symbol instance
    // carries no name) and the label tag after it is read as a label.
    const WalkedLayer& labels = page.layers[1];
    ASSERT_EQ(labels.frames.size(), 2u);
    EXPECT_EQ(labels.frames[0].label, std::string(255, 'L'));
    EXPECT_EQ(labels.frames[1].label, accented.substr(0, 254));
    EXPECT_EQ(labels.frames[1].anchor, 1);
}

}  // namespace
}  // namespace tarq::test
