// A movie with a shape tween through the whole conversion: the morph converted, placed with
// its moves and written into "Page 1" as a tween; a morph that cannot be paired is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver_fixture.h"
#include "support/element_page_walker.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

// A style-change record that moves the pen to (x, y); a nullopt fill1 or line leaves that style
// unset in the record.
ShapeRecord MoveTo(int32_t x, int32_t y, std::optional<uint32_t> fill1, std::optional<uint32_t> line) {
    StyleChange c;
    c.moveTo = std::make_pair(x, y);
    c.fill1 = fill1;
    c.line = line;
    return Change(c);
}

// A 400-twip square turning into a diamond with the same four edges, red to blue.
MorphShape SquareToDiamond(bool endMovesElsewhere) {
    MorphShape m;
    m.startBounds = {0, 400, 0, 400, std::nullopt};
    m.endBounds = {0, 400, 0, 400, std::nullopt};
    m.fills = {MorphFillStyle::Solid({255, 0, 0, 255}, {0, 0, 255, 255})};
    m.lines = {MorphLineStyle{20, 40, {0, 0, 0, 255}, {0, 0, 0, 255}}};
    m.startRecords = {MoveTo(0, 0, 1, 1), Line(400, 0), Line(0, 400), Line(-400, 0), Line(0, -400)};
    // With endMovesElsewhere the end records carry a second move partway through, so the end
    // shape's records no longer line up one for one with the start's.
    if (endMovesElsewhere) {
        m.endRecords = {MoveTo(200, 0, std::nullopt, std::nullopt), Line(200, 200), Line(-200, 200),
                        MoveTo(0, 200, std::nullopt, std::nullopt), Line(200, -200), Line(-200, -200)};
    } else {
        // The diamond starts at (200, 0) and has four ±200 edges, one for each start edge.
        m.endRecords = {MoveTo(200, 0, std::nullopt, std::nullopt), Line(200, 200), Line(-200, 200), Line(-200, -200),
                        Line(200, -200)};
    }
    return m;
}

// Frame 1 places the morph at ratio 0, and frames 2–4 move it through ratios 21845, 43690 and
// 65535, a third of 65535 each. Two more frames follow with no tags, giving six frames in all.
Bytes TweenMovie(bool endMovesElsewhere) {
    SwfBuilder b;
    b.FrameCount(6);
    b.Add(DefineMorphShapeTag(1, SquareToDiamond(endMovesElsewhere)));
    PlaceObject2 place;
    place.depth = 1;
    place.characterId = 1;
    place.ratio = 0;
    b.Add(PlaceObject2Tag(place)).Add(ShowFrameTag());
    for (uint16_t ratio : {21845, 43690, 65535}) {
        PlaceObject2 move;
        move.depth = 1;
        move.move = true;
        move.ratio = ratio;
        b.Add(PlaceObject2Tag(move)).Add(ShowFrameTag());
    }
    b.Add(ShowFrameTag()).Add(ShowFrameTag()).Add(EndTag());
    return b.Build();
}

class MorphMovieTest : public DriverTest {
protected:
    MorphMovieTest() { AllOptions(1); }

    // "Page 1" of the converted FLA, walked to its end.
    WalkedPage WalkPage1(std::unique_ptr<ElementPageWalker>& walker) {
        // The page bytes are kept in the fixture member page_ rather than a local, so they outlast
        // this call and stay available for the rest of the test.
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        const Streams streams = ReadStreams(Fla());
        WalkedPage walked;
        if (streams.count("Page 1") != 1) {
            ADD_FAILURE() << "no \"Page 1\"";
            return walked;
        }
        page_.assign(streams.at("Page 1").begin(), streams.at("Page 1").end());
        walker = std::make_unique<ElementPageWalker>(page_);
        // WalkAndNumber reports failure by returning false, with the reason in Error().
        EXPECT_TRUE(walker->WalkAndNumber(walked)) << walker->Error();
        return walked;
    }
    std::string page_;
};

TEST_F(MorphMovieTest, ATweenReachesPage1) {
    const Bytes movie = TweenMovie(false);
    {
        // The built movie is first read back by the oracle, so a failure further down points at
        // the conversion and not at the test's own movie.
        const OracleReading r = ReadWithOracle(movie);
        ASSERT_TRUE(r.ok) << r.error;
        const JsonValue& tags = r.movie["tags"];
        std::vector<std::string> seen;
        for (size_t i = 0; i < tags.size(); ++i) {
            const JsonValue& t = tags[i];
            const std::string& type = t["type"].AsString();
            if (type == "ShowFrame") continue;
            std::string line = type;
            if (type == "PlaceObject") line += " " + std::to_string(t["ratio"].AsInt());
            if (type == "DefineMorphShape") {
                // Both shapes, read as pairs of start and end records.
                const JsonValue& shape = t["shape"];
                const JsonValue& fill = shape["initialStyles"]["fill"][0];
                const JsonValue& stroke = shape["initialStyles"]["line"][0];
                line += " fill " + std::to_string(fill["color"]["r"].AsInt()) + ">" +
                        std::to_string(fill["morphColor"]["b"].AsInt()) + " line " +
                        std::to_string(stroke["width"].AsInt()) + ">" + std::to_string(stroke["morphWidth"].AsInt());
                const JsonValue& records = shape["records"];
                for (size_t k = 0; k < records.size(); ++k) {
                    const JsonValue& rec = records[k];
                    const bool edge = rec["type"].AsString() == "Edge";
                    // A style change is shown by its two moves and an edge by its two deltas, each
                    // as start>end.
                    const JsonValue& a = edge ? rec["delta"] : rec["moveTo"];
                    const JsonValue& b = edge ? rec["morphDelta"] : rec["morphMoveTo"];
                    line += (edge ? "; " : "; move ") + std::to_string(a["x"].AsInt()) + "," + std::to_string(a["y"].AsInt()) +
                            ">" + std::to_string(b["x"].AsInt()) + "," + std::to_string(b["y"].AsInt());
                }
            }
            seen.push_back(line);
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"DefineMorphShape fill 255>255 line 20>40; move 0,0>200,0; 400,0>200,200; 0,400>-200,200; "
                                                  "-400,0>-200,-200; 0,-400>200,-200", "PlaceObject 0", "PlaceObject 21845",
                                                  "PlaceObject 43690", "PlaceObject 65535"}))
            << r.json;
    }

    // From here on the conversion itself is checked: exactly one morph counted and stored, a log
    // line for it, and no message naming it.
    const ConvertStatus st = Convert(movie);
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(dlg.m_anElementCounts[kCountMorphShapes], 1u);
    EXPECT_EQ(dlg.m_nMorphCount, 1u);
    EXPECT_NE(dlg.m_strLogText.find("adding morph shape..."), std::string::npos);
    EXPECT_EQ(dlg.m_strMessages.find("morph shape"), std::string::npos) << dlg.m_strMessages;

    std::unique_ptr<ElementPageWalker> walker;
    const WalkedPage page = WalkPage1(walker);
    ASSERT_FALSE(page.layers.empty());
    EXPECT_EQ(page.layers[0].name, "Level 1");
    // The whole six-frame tween lies in a single frame entry of the layer.
    ASSERT_EQ(page.layers[0].frames.size(), 1u);
    ASSERT_FALSE(walker->elements.empty());
    const WalkedElement& e = walker->elements[0];
    ASSERT_EQ(e.className, "CPicShape");
    ASSERT_EQ(e.morphKeys.size(), 2u);
    // The first key spans the four frames from ratio 0 to 65535; the second covers the two frames
    // left over, in which the shape holds its end state.
    EXPECT_EQ(e.morphKeys[0].block.duration, 4u);
    EXPECT_EQ(e.morphKeys[1].block.duration, 2u);
    for (const WalkedMorphKey& key : e.morphKeys) {
        EXPECT_EQ(key.block.edgeCount, 4u);
        EXPECT_EQ(key.block.edges.size(), 4u);
        EXPECT_EQ(key.block.fills.size(), 1u);
        EXPECT_EQ(key.block.lines.size(), 1u);
    }
    // The start key carries the start colour and line width (red, 20), and the end key the end
    // values (blue, 40).
    EXPECT_EQ(e.morphKeys[0].block.fills[0].color, (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(e.morphKeys[1].block.fills[0].color, (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(e.morphKeys[0].block.lines[0].width, 20u);
    EXPECT_EQ(e.morphKeys[1].block.lines[0].width, 40u);
    // Only the first key carries the morph object; the end key has none.
    ASSERT_TRUE(e.morphKeys[0].object);
    EXPECT_FALSE(e.morphKeys[1].object);
    const WalkedMorphObject& object = *e.morphKeys[0].object;
    EXPECT_EQ(object.fills.size(), 2u);
    EXPECT_EQ(object.lines.size(), 2u);
    ASSERT_EQ(object.segments.size(), 1u);
    const WalkedMorphSegment& s = object.segments[0];
    // One segment runs from the start move (0, 0) to the end move (200, 0).
    EXPECT_EQ((std::array<int32_t, 4>{s.startX, s.startY, s.endX, s.endY}), (std::array<int32_t, 4>{0, 0, 200, 0}));
    // Start control and anchor, end control and anchor, flags; controls at the midpoints.
    const std::vector<std::array<int32_t, 9>> curves = {
        {200, 0, 400, 0, 300, 100, 400, 200, 0},
        {400, 200, 400, 400, 300, 300, 200, 400, 0},
        {200, 400, 0, 400, 100, 300, 0, 200, 0},
        {0, 200, 0, 0, 100, 100, 200, 0, 0},
    };
    // Each straight edge becomes a curve with its control at the midpoint of its absolute ends.
    // For example, start (0,0)→(400,0) gives control (200,0), and end (200,0)+(200,200) =
    // (400,200) gives control (300,100).
    EXPECT_EQ(s.curves, curves);
}

TEST_F(MorphMovieTest, AnUnpairedMorphIsDroppedAndItsPlacementStays) {
    // Run with the morph option on and then off; the messages are cleared each time because dlg
    // carries them across runs.
    for (uint8_t option : {1, 0}) {
        SCOPED_TRACE(int(option));
        dlg.m_bOptionMorphShapes = option;
        dlg.m_strMessages.clear();
        const ConvertStatus st = Convert(TweenMovie(true));
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        EXPECT_EQ(dlg.m_nMorphCount, 0u);
        const size_t lines = static_cast<size_t>(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'));
        // A message naming the morph appears only when the option is on, and then as the one and
        // only message line.
        EXPECT_EQ(dlg.m_strMessages.find("morph shape 1: ") != std::string::npos, option == 1) << dlg.m_strMessages;
        if (option == 1) {
            EXPECT_EQ(lines, 1u) << dlg.m_strMessages;
        }
        std::unique_ptr<ElementPageWalker> walker;
        WalkPage1(walker);
        ASSERT_TRUE(walker);
        ASSERT_FALSE(walker->elements.empty());
        // With no morph stored, the placement at depth 1 stays as a plain symbol reference to
        // character 1.
        EXPECT_EQ(walker->elements[0].className, "CPicSymbol");
        EXPECT_EQ(walker->elements[0].id, 1u);
    }
}

// A second morph replacing the first where its tween ends goes on in the same key frames.
TEST_F(MorphMovieTest, ATweenChainedIntoAnother) {
    // Frame 1 places character 1, and frames 2–4 move it. Frame 5 replaces it with character 2 at
    // the same depth, and frame 6 moves that. Frame 7 removes it, and frame 8 is empty.
    SwfBuilder b;
    b.FrameCount(8);
    b.Add(DefineMorphShapeTag(1, SquareToDiamond(false))).Add(DefineMorphShapeTag(2, SquareToDiamond(false)));
    PlaceObject2 place;
    place.depth = 1;
    place.characterId = 1;
    b.Add(PlaceObject2Tag(place)).Add(ShowFrameTag());
    PlaceObject2 move;
    move.depth = 1;
    move.move = true;
    for (int i = 0; i < 3; ++i) b.Add(PlaceObject2Tag(move)).Add(ShowFrameTag());
    PlaceObject2 replace = move;
    replace.characterId = 2;
    b.Add(PlaceObject2Tag(replace)).Add(ShowFrameTag());
    b.Add(PlaceObject2Tag(move)).Add(ShowFrameTag());
    b.Add(RemoveObject2Tag(1)).Add(ShowFrameTag()).Add(ShowFrameTag()).Add(EndTag());
    ASSERT_EQ(Convert(b.Build()).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(dlg.m_nMorphCount, 2u);
    std::unique_ptr<ElementPageWalker> walker;
    const WalkedPage page = WalkPage1(walker);
    ASSERT_TRUE(walker);
    ASSERT_EQ(walker->elements.size(), 1u);
    std::vector<uint16_t> durations;
    for (const auto& key : walker->elements[0].morphKeys) durations.push_back(key.block.duration);
    // The first morph's four frames, then two one-frame keys for the second morph, all inside the
    // same element.
    EXPECT_EQ(durations, (std::vector<uint16_t>{4, 1, 1}));
    ASSERT_FALSE(page.layers.empty());
    // The tween's six frames, then the two empty frames the movie still plays.
    ASSERT_EQ(page.layers[0].frames.size(), 2u);
    EXPECT_EQ(page.layers[0].frames[1].span, 2u);
}

// A morph that fails leaves its table entry to the next one.
TEST_F(MorphMovieTest, AFailedMorphLeavesItsEntryToTheNext) {
    SwfBuilder b;
    MorphShape bad = SquareToDiamond(false);
    StyleChange c;
    c.moveTo = std::make_pair(0, 0);
    c.newStyles = std::make_pair(std::vector<FillStyle>{}, std::vector<LineStyle>{});
    // A new-styles change is inserted just after the first start record, making this morph fail to
    // convert.
    bad.startRecords.insert(bad.startRecords.begin() + 1, Change(c));
    b.Add(DefineMorphShapeTag(1, bad)).Add(DefineMorphShapeTag(2, SquareToDiamond(false))).Add(ShowFrameTag()).Add(EndTag());
    ASSERT_EQ(Convert(b.Build()).outcome, ConvertOutcome::Converted);
    // Both morph tags are counted, but only the second is stored, and it lands in slot 0 because
    // the failed one kept no entry.
    EXPECT_EQ(dlg.m_anElementCounts[kCountMorphShapes], 2u);
    ASSERT_EQ(dlg.m_nMorphCount, 1u);
    EXPECT_EQ(dlg.m_pMorphs[0].wCharacterId, 2u);
    EXPECT_EQ(dlg.m_pMorphs[0].wSegmentCount, 2u);
}

}  // namespace
}  // namespace tarq::test
