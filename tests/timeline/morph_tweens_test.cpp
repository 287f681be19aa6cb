// Placed morph shapes as shape tweens: the key frames' bytes from hand-built entries and rows,
// and the use counts the placement handlers keep, read back with the page reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"
#include "support/timeline_page.h"
#include "timeline_rows.h"

namespace tarq::test {
namespace {

// Builds an expected byte string by chained appends, so a test can set down a record layout value
// by value and compare it with the written page using plain string equality. Every value wider
// than a byte is stored low byte first.
class ByteString {
public:
    // Only the low eight bits are kept, so U8(0x1FF) appends 0xFF. The wider writers depend on
    // this to drop their high bits.
    ByteString& U8(uint32_t v) {
        s_.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    // The low byte goes first, then the next byte: U16(0x280) appends 0x80, 0x02. Bits above 16
    // are lost in U8's mask.
    ByteString& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    // Writes the low half, then the high half. A negative int converted to uint32_t comes out as
    // its two's-complement bytes; the bitmap matrix's U32(-40) relies on this.
    ByteString& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    ByteString& Zeros(size_t n) {
        s_.append(n, '\0');
        return *this;
    }
    ByteString& Raw(const std::vector<uint8_t>& b) {
        s_.append(b.begin(), b.end());
        return *this;
    }
    // Writes a class declaration in the form the page walker reads: the words 0xFFFF and 1, the
    // name's length as a 16-bit word, then the name bytes with no terminator.
    ByteString& Decl(const std::string& name) {
        U16(0xFFFF).U16(1).U16(static_cast<uint32_t>(name.size()));
        s_ += name;
        return *this;
    }
    const std::string& str() const { return s_; }

private:
    std::string s_;
};

// These colours are compared only by value. Block picks among them by side and by style, and the
// gradient test reuses kRed's value, so a change here must be made to the expected bytes as well.
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kBlack = 0xFF000000, kGrey = 0xFF0A0A0A;

// One solid fill, one line, one segment pair of two curves; both drawings of two edges.
MorphEntry TwoCurveMorph(uint16_t id) {
    // The count fields below are kept equal to the sizes of their vectors. The hostile-counts test
    // breaks that rule on purpose.
    MorphEntry m;
    m.wCharacterId = id;
    tarq::MorphFillStyle fill;
    fill.dwStartColour = kRed;
    fill.dwEndColour = kBlue;
    m.pFillStyles = {fill};
    m.wFillStyleCount = 1;
    // Start width 20, end width 40, start colour black, end colour grey. Block writes the widths
    // and colours of each side in that pairing.
    m.pLineStyles = {tarq::MorphLineStyle{20, 40, kBlack, kGrey}};
    m.wLineStyleCount = 1;
    MorphSegmentRecord start, end;
    start.nStartX = 0;
    start.nStartY = 0;
    start.wCurveCount = 2;
    // A curve lists control x, anchor x, control y, anchor y, then flags, and the writer reorders
    // these. The first start curve {5, 10, 0, 0, 0} comes out as 5, 0, 10, 0 in the byte-for-byte
    // test.
    start.pCurves = {{5, 10, 0, 0, 0}, {10, 10, 5, 10, 0}};
    end.nStartX = 100;
    end.nStartY = 200;
    end.wCurveCount = 2;
    end.pCurves = {{110, 120, 200, 200, 0}, {120, 120, 210, 220, 0}};
    // Start segments come first, then end segments. wStartSegmentCount of 1 is the split point,
    // and wSegmentCount counts both sides.
    m.pSegments = {start, end};
    m.wStartSegmentCount = 1;
    m.wSegmentCount = 2;
    // Block copies these 17 bytes unchanged into the start key frame, so the size and the edge
    // count below must match what is listed here.
    m.pStartEdgeData = {0xD1, 1, 1, 0, 0, 0, 0, 0, 0x00, 0x0A, 0, 0, 0x10, 0, 0, 0x00, 0x0A};
    m.wStartEdgeDataSize = 17;
    m.wStartEdgeCount = 2;
    // The end edge bytes, also 17, copied the same way into the end key frame.
    m.pEndEdgeData = {0xD1, 1, 1, 0, 0x00, 0x64, 0x00, 0xC8, 0x00, 0x14, 0, 0, 0x10, 0, 0, 0x00, 0x14};
    m.wEndEdgeDataSize = 17;
    m.wEndEdgeCount = 2;
    return m;
}

// The character id is 30 + item, so items 0 and 1 match the morph ids 30 and 31 that the fixture
// adds. Item 5 gives id 35, which has no morph.
FrameRow MorphRow(int32_t item, uint16_t first, uint16_t end, uint16_t useCount, bool move = false) {
    FrameRow r = Placement(static_cast<uint16_t>(30 + item), first, end, item);
    r.byKind = kPlacedMorph;
    r.wUseCount = useCount;
    // Only a row with move set continues the tween. A row placed without move starts a new one.
    r.bMove = move ? 1 : 0;
    return r;
}

// The morph key frame's record layout, written out independently of the writer.
ByteString& KeyHead(ByteString& b) {
    // Writes the opening of each morph key frame with fixed values. The expected bytes use this
    // twice, once for the start key and once for the end key.
    b.U32(0x101).Zeros(3).U32(0x80).U16(0x280);
    for (uint32_t v : {0x10000u, 0u, 0u, 0x10000u, 0u, 0u}) b.U32(v);
    return b.U8(5);
}
// Writes one key frame's drawing block for the start side of m (end false) or its end side (end
// true), with d as the frame count the walker later reports as block.duration. The fill and line
// colours are fixed, not read from m, so this fits only entries built like TwoCurveMorph.
ByteString& Block(ByteString& b, const MorphEntry& m, bool end, uint16_t d) {
    // The edge count comes from the count field, not from the edge vector's size.
    b.U16(end ? m.wEndEdgeCount : m.wStartEdgeCount).Zeros(2);
    // One fill style: a count of 1, then the colour for this side.
    b.U16(1).U32(end ? kBlue : kRed).Zeros(2);
    // One line style: a count of 1, the colour, then the width, which is 20 on the start side and
    // 40 on the end side.
    b.U16(1).U32(end ? kGrey : kBlack).U16(end ? 40 : 20).Zeros(4);
    // The entry's edge bytes go in unchanged, followed by ten zero bytes.
    b.Raw(end ? m.pEndEdgeData : m.pStartEdgeData).Zeros(10);
    b.U32(0x80).U32(0x280).U32(1).U32(0).U32(0).U16(1).U32(0).U32(0).U8(5).U32(0).Zeros(9);
    // The duration is a 16-bit word. The byte-for-byte test passes 4 for the start key and 2 for
    // the end key.
    b.U8(0x16).U16(d).U8(2);
    b.U32(6).U32(0).U32(0).U16(0).U32(0x3FFFFFFF).U16(0xFFFF).U8(0).U8(1).Zeros(3);
    return b.Zeros(32);
}

// Adds graphic 10, the item that plain Placement rows use, and two identical morphs.
// dlg.m_pMorphs[0] is therefore id 30 and m_pMorphs[1] is id 31, which later tests edit in place.
class MorphTweensTest : public DriverTest {
protected:
    MorphTweensTest() {
        dlg.AddLibraryItem(10, LibraryItemKind::Graphic);
        dlg.AddMorph(TwoCurveMorph(30));
        dlg.AddMorph(TwoCurveMorph(31));
    }
    // A timeline page of the rows, walked to its end.
    WalkedPage WriteAndWalk(TimelineTable& table, uint16_t frames) {
        // The bytes are kept in page_ so a test can compare raw bytes after the walk.
        const test::WrittenTimelinePage written = test::WriteTimelinePage(dlg, table, frames);
        EXPECT_TRUE(written.status);
        page_ = written.bytes;
        walker_ = std::make_unique<ElementPageWalker>(page_);
        WalkedPage page;
        // EXPECT rather than ASSERT: a failed walk still returns the partly filled page, with the
        // walker's error in the message.
        EXPECT_TRUE(walker_->WalkAndNumber(page)) << walker_->Error();
        return page;
    }
    // Replaces the fixture's rows and reindexes them before writing. Each call discards whatever
    // table the previous call wrote.
    WalkedPage WriteAndWalk(std::vector<DepthRow> rows, uint16_t frames) {
        table_.rows = std::move(rows);
        table_.Reindex();
        return WriteAndWalk(table_, frames);
    }
    // Counts only CPicShape elements in walk order and returns the n-th one, or nullptr. A null
    // Morph(1) therefore means that every morph on the page shares one run.
    const WalkedElement* Morph(size_t n) const {
        size_t seen = 0;
        for (const WalkedElement& e : walker_->elements)
            if (e.className == "CPicShape" && seen++ == n) return &e;
        return nullptr;
    }
    // The duration of each key frame, in page order.
    static std::vector<uint16_t> Durations(const WalkedElement& e) {
        std::vector<uint16_t> out;
        for (const auto& k : e.morphKeys) out.push_back(k.block.duration);
        return out;
    }
    static std::vector<int> Objects(const WalkedElement& e) {
        // 0 none, 1 a morph object, 2 the empty one
        std::vector<int> out;
        // A key frame with no object gives 0, an empty object gives 2, and any other object gives
        // 1.
        for (const auto& k : e.morphKeys) out.push_back(!k.object ? 0 : k.object->empty ? 2 : 1);
        return out;
    }

    std::string page_;
    TimelineTable table_;
    std::unique_ptr<ElementPageWalker> walker_;
};

TEST_F(MorphTweensTest, TheExampleByteForByte) {
    // Placed at frame 0 with three moves, in six frames.
    WriteAndWalk({Depth(1, {MorphRow(0, 0, 1, 4), MorphRow(0, 1, 2, 0, true), MorphRow(0, 2, 3, 0, true),
                            MorphRow(0, 3, kOpenEndFrame, 0, true)})},
                 6);
    // The entry for morph 30, whose fields the expected bytes repeat.
    const MorphEntry& m = dlg.m_pMorphs[0];
    // Expected layout: the CPicShape declaration, the start key frame and its morph object, then
    // the end key frame. The start key takes the use count of 4; the end key takes the 2 frames
    // left of 6.
    ByteString b;
    b.U16(1).Decl("CPicShape");
    KeyHead(b);
    Block(b, m, false, 4);
    // The morph object follows the start block only. The end key frame written below has none.
    b.Decl("CPicMorphShape").U8(2).U16(0);
    for (int i = 0; i < 4; ++i) b.U32(1).Zeros(8);
    // The start segment begins at 0,0 and the end segment at 100,200. Then come the curve count of
    // 2 and the CMorphCurve declaration.
    b.Zeros(6).U16(1).Decl("CMorphSegment").Zeros(16).U32(0).U32(0).U32(100).U32(200).U16(2).Decl("CMorphCurve");
    // control x, control y, anchor x, anchor y of start and end, then the flags
    for (uint32_t v : {5u, 0u, 10u, 0u, 110u, 200u, 120u, 200u, 0u}) b.U32(v);
    // The second curve gets no declaration of its own; this single word stands before it.
    b.U16(0x800D);
    for (uint32_t v : {10u, 5u, 10u, 10u, 120u, 210u, 120u, 220u, 0u}) b.U32(v);
    // The morph object holds the fill style's start colour and then its end colour, under a count
    // of 2.
    b.Zeros(2).U16(2).U32(kRed).Zeros(2).U32(kBlue).Zeros(2);
    // The line style is held the same way: black at width 20, then grey at width 40.
    b.U16(2).U32(kBlack).U16(20).Zeros(4).U32(kGrey).U16(40).Zeros(4);
    b.Zeros(7).U32(1).Zeros(8);
    b.U16(0x8005).U16(1).U16(0x8007);
    // The end key frame repeats the head and writes the end side, with duration 2, which is the 6
    // frames less the 4 the start took.
    KeyHead(b);
    Block(b, m, true, 2);
    b.Zeros(2).Zeros(7).U32(1).Zeros(8);
    // Guards the substr below, which throws if its start lies past the page's end. A short page
    // then fails here with a clear message.
    ASSERT_GE(page_.size(), kTimelinePageOpeningSize + b.str().size());
    // Only the bytes right after the page opening are compared. Anything after the expected length
    // is left unchecked.
    EXPECT_EQ(page_.substr(kTimelinePageOpeningSize, b.str().size()), b.str());

    const WalkedElement* e = Morph(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Durations(*e), (std::vector<uint16_t>{4, 2}));
    ASSERT_TRUE(e->morphKeys[0].object);
    ASSERT_EQ(e->morphKeys[0].object->segments.size(), 1u);
    // The object holds the one segment pair, not two segments, and that segment holds both curves.
    EXPECT_EQ(e->morphKeys[0].object->segments[0].curves.size(), 2u);
}

TEST_F(MorphTweensTest, GradientAndBitmapStylesInBothForms) {
    // Edits morph 30 in place. The fixture is rebuilt for each test, so no other test sees these
    // styles.
    MorphEntry& m = dlg.m_pMorphs[0];
    tarq::MorphFillStyle gradient;
    gradient.byType = 0x10;
    gradient.anStartMatrix = {1, 2, 3, 4, 5, 6};
    gradient.anEndMatrix = {7, 8, 9, 10, 11, 12};
    gradient.byGradientCount = 2;
    // A gradient record lists start ratio, end ratio, start colour, end colour. The start form
    // below takes ratios 0 and 255 with the first colours; the end form takes 10 and 200 with the
    // second colours.
    gradient.pGradient = {{0, 10, 0x04030201, 0x08070605}, {255, 200, 0x0C0B0A09, 0x100F0E0D}};
    tarq::MorphFillStyle bitmap;
    bitmap.byType = 0x42;
    bitmap.wBitmapId = 9;
    bitmap.anStartMatrix = {0x10000, 0x10000, 0, 0, -40, 0};
    bitmap.anEndMatrix = {0x10000, 0x10000, 0, 0, 0, 77};
    m.pFillStyles.push_back(gradient);
    m.pFillStyles.push_back(bitmap);
    // The count is raised to match the three styles now in the vector.
    m.wFillStyleCount = 3;
    // One morph row with a use count of 1 over 3 frames. That still gives a start key and an end
    // key.
    WriteAndWalk({Depth(1, {MorphRow(0, 0, kOpenEndFrame, 1)})}, 3);
    const WalkedElement* e = Morph(0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->morphKeys.size(), 2u);
    ByteString startGradient, endGradient, startBitmap, endBitmap;
    // Matrices in instance order: scale x, skew 0, skew 1, scale y, translate x, y.
    startGradient.U32(0xFF000000).U8(0x10).U8(0).U32(1).U32(3).U32(4).U32(2).U32(5).U32(6).U8(2);
    startGradient.U8(0).U32(0x04030201).U8(255).U32(0x0C0B0A09);
    endGradient.U32(0xFF000000).U8(0x10).U8(0).U32(7).U32(9).U32(10).U32(8).U32(11).U32(12).U8(2);
    endGradient.U8(10).U32(0x08070605).U8(200).U32(0x100F0E0D);
    // U32(-40) writes the two's-complement bytes of -40 as the translate x of the start bitmap.
    startBitmap.U32(0xFF0000FF).U8(0x42).U8(0).U32(0x10000).U32(0).U32(0).U32(0x10000).U32(-40).U32(0).U16(9);
    endBitmap.U32(0xFF0000FF).U8(0x42).U8(0).U32(0x10000).U32(0).U32(0).U32(0x10000).U32(0).U32(77).U16(9);
    // Turns a walked byte vector into a string so it compares directly with a ByteString.
    auto str = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    const auto& startFills = e->morphKeys[0].block.fills;
    const auto& endFills = e->morphKeys[1].block.fills;
    // Index 0 is TwoCurveMorph's solid fill, which this test does not check.
    ASSERT_EQ(startFills.size(), 3u);
    ASSERT_EQ(endFills.size(), 3u);
    EXPECT_EQ(str(startFills[1].bytes), startGradient.str());
    EXPECT_EQ(str(endFills[1].bytes), endGradient.str());
    EXPECT_EQ(str(startFills[2].bytes), startBitmap.str());
    EXPECT_EQ(str(endFills[2].bytes), endBitmap.str());
    // The morph object holds each style twice, start then end.
    ASSERT_TRUE(e->morphKeys[0].object);
    const WalkedMorphObject& object = *e->morphKeys[0].object;
    // Three styles, each held twice, give six. Style k sits at 2k for its start form and at 2k + 1
    // for its end form.
    ASSERT_EQ(object.fills.size(), 6u);
    EXPECT_EQ(str(object.fills[2].bytes), startGradient.str());
    EXPECT_EQ(str(object.fills[3].bytes), endGradient.str());
    EXPECT_EQ(str(object.fills[5].bytes), endBitmap.str());
    // The single line style, held as start and end.
    EXPECT_EQ(object.lines.size(), 2u);
}

// Morph 1 is placed at frame 2, the frame where morph 0's tween ends.
TEST_F(MorphTweensTest, ChainedTweensShareOneKeyFrameRun) {
    // Morph 0 in frames 0-1, morph 1 placed where it ends, in frames 2-3, in 6 frames.
    const WalkedPage page = WriteAndWalk({Depth(1, {MorphRow(0, 0, 1, 2), MorphRow(0, 1, 2, 0, true),
                                                    MorphRow(1, 2, 3, 2), MorphRow(1, 3, kOpenEndFrame, 0, true)})},
                                         6);
    // The whole chain counts as one frame of span 6 on the layer.
    ASSERT_EQ(page.layers[0].frames.size(), 1u);
    EXPECT_EQ(page.layers[0].frames[0].span, 6u);
    const WalkedElement* e = Morph(0);
    ASSERT_NE(e, nullptr);
    // Morph 0 starts with 2 frames, morph 1's key starts at frame 2 with 2 more, and the closing
    // key takes the last 2.
    EXPECT_EQ(Durations(*e), (std::vector<uint16_t>{2, 2, 2}));
    // The closing key has no object. Each of the two starting keys has one.
    EXPECT_EQ(Objects(*e), (std::vector<int>{1, 1, 0}));
    // Morph 1 opens no CPicShape of its own; it continues morph 0's run.
    EXPECT_EQ(Morph(1), nullptr);
}

TEST_F(MorphTweensTest, RowsMovedIntoAWrapperGetTheLastKeyFrame) {
    // This row's frames 4 to 6 are left to a wrapper, so the morph rows show only frames 0 to 3.
    FrameRow wrapped = MorphRow(0, 4, 6, 1);
    wrapped.nItemIndex = kMovedToWrapper;
    const WalkedPage page = WriteAndWalk(
        {Depth(1, {MorphRow(0, 0, 1, 2), MorphRow(0, 1, 4, 0, true), wrapped, Placement(10, 6, kOpenEndFrame, 0)})}, 8);
    const WalkedElement* e = Morph(0);
    ASSERT_NE(e, nullptr);
    // Start 2, then the end less 1, then one frame with the empty morph object.
    EXPECT_EQ(Durations(*e), (std::vector<uint16_t>{2, 1, 1}));
    // The last key frame carries the empty object rather than no object.
    EXPECT_EQ(Objects(*e), (std::vector<int>{1, 1, 2}));
    // On the layer: the morph run (frames 0 to 3), the wrapper (frames 4 to 5) and shape 10
    // (frames 6 to 7).
    ASSERT_EQ(page.layers[0].frames.size(), 3u);
    EXPECT_EQ(page.layers[0].frames[1].span, 2u);  // the wrapper's frames
    EXPECT_EQ(page.layers[0].frames[2].span, 2u);
}

// The key frames of a morph take exactly the frames its rows show, whatever its use count says.
TEST_F(MorphTweensTest, KeyFramesTakeTheFramesTheRowsShow) {
    // A move row over frames 2 to 4 that a wrapper took. The case it is used in shows only frames
    // 0 to 1 through morph rows.
    FrameRow wrapped = MorphRow(0, 2, 4, 0, true);
    wrapped.nItemIndex = kMovedToWrapper;
    struct Case {
        const char* name;
        std::vector<FrameRow> rows;
        uint16_t frames;
        std::vector<uint16_t> durations;
        std::vector<int> objects;
        std::vector<uint32_t> spans;  // the layer's frames: the morph's run counts as one
    };
    // In each case the durations add up to the frames the morph rows show. For example, a use
    // count of 3 whose rows show only frames 0 to 1 gives {1, 1}, and three move rows over 4
    // frames with a count of 0 give {3, 1}.
    const std::vector<Case> cases = {
        {"one frame, then a shape", {MorphRow(0, 0, 1, 1), Placement(10, 1, kOpenEndFrame, 0)}, 3, {1}, {0}, {1, 2}},
        {"the last frame", {Placement(10, 0, 2, 0), MorphRow(0, 2, kOpenEndFrame, 1)}, 3, {1}, {0}, {2, 1}},
        {"one frame chained into a morph of two", {MorphRow(0, 0, 1, 1), MorphRow(1, 1, kOpenEndFrame, 1)}, 3, {1, 1, 1},
         {1, 1, 0}, {3}},
        // Counted over three rows, shown in two before a wrapper took the third.
        {"a count past the rows a wrapper left",
         {MorphRow(0, 0, 1, 3), MorphRow(0, 1, 2, 0, true), wrapped, Placement(10, 4, kOpenEndFrame, 0)}, 6, {1, 1}, {1, 0},
         {2, 2, 2}},
        // The rest of a tween a wrapper cut begins with a move: its moves are one tween.
        {"a run of moves",
         {MorphRow(0, 0, 1, 0, true), MorphRow(0, 1, 2, 0, true), MorphRow(0, 2, kOpenEndFrame, 0, true)}, 4, {3, 1},
         {1, 0}, {4}},
    };
    // Each case replaces the fixture's table and walker, so Morph(0) reads that case's page only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WalkedPage page = WriteAndWalk({Depth(1, c.rows)}, c.frames);
        const WalkedElement* e = Morph(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Durations(*e), c.durations);
        EXPECT_EQ(Objects(*e), c.objects);
        ASSERT_EQ(page.layers.size(), 1u);
        std::vector<uint32_t> spans;
        // The span of every frame on the one layer, in order.
        for (const WalkedFrame& f : page.layers[0].frames) spans.push_back(f.span);
        EXPECT_EQ(spans, c.spans);
    }
}

// Both morphs run to the open end on their own depths, so the page holds two separate runs.
TEST_F(MorphTweensTest, SecondMorphUsesTheStoredWords) {
    WriteAndWalk({Depth(1, {MorphRow(0, 0, kOpenEndFrame, 1)}), Depth(2, {MorphRow(1, 0, kOpenEndFrame, 1)})}, 2);
    const WalkedElement* first = Morph(0);
    const WalkedElement* second = Morph(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first run declares CPicShape, CPicMorphShape, CMorphSegment, CMorphCurve in turn.
    std::vector<std::string> declared;
    // Only items that declared their class are collected, in order.
    for (const auto& item : first->items)
        if (item.declared) declared.push_back(item.className);
    EXPECT_EQ(declared, (std::vector<std::string>{"CPicShape", "CPicMorphShape", "CMorphSegment", "CMorphCurve"}));
    std::map<std::string, uint16_t> words;
    // The second run must declare nothing and name each class by its word.
    for (const auto& item : second->items) {
        EXPECT_FALSE(item.declared) << item.className;
        // Items with no class name carry no word and are skipped.
        if (!item.className.empty()) words[item.className] = item.classWord;
    }
    // The words follow declaration order, two apart: the segment's word is the morph shape's plus
    // 2, and the curve's is plus 4.
    EXPECT_EQ(words["CMorphSegment"], words["CPicMorphShape"] + 2);
    EXPECT_EQ(words["CMorphCurve"], words["CPicMorphShape"] + 4);
}

TEST_F(MorphTweensTest, HostileCountsAndIndicesStayInTheirArrays) {
    // Item 5 has no morph in the fixture. The page shows it as a CPicSymbol with id 35, which is
    // 30 + 5.
    FrameRow outside = MorphRow(5, 0, kOpenEndFrame, 1);
    MorphEntry& broken = dlg.m_pMorphs[1];
    broken.wStartSegmentCount = 9;     // past its segments
    broken.wFillStyleCount = 40000;    // past its styles
    broken.wStartEdgeDataSize = 1000;  // past its edge bytes
    // Claims seven curves where the segment holds two.
    broken.pSegments[0].wCurveCount = 7;
    // Depth 1 uses the sound morph 30 with a use count of 60000. Depth 3 places the broken morph
    // 31. All three depths must still write and walk.
    const WalkedPage page = WriteAndWalk({Depth(1, {MorphRow(0, 0, 1, 60000), MorphRow(0, 1, 2, 0, true),
                                                    MorphRow(0, 2, kOpenEndFrame, 0, true)}),
                                          Depth(2, {outside}), Depth(3, {MorphRow(1, 0, kOpenEndFrame, 3)})},
                                         10);
    ASSERT_EQ(page.layers.size(), 3u);
    const WalkedElement* e = Morph(0);
    ASSERT_NE(e, nullptr);
    // A use count far past the timeline's 10 frames: the tween still ends with the timeline.
    EXPECT_EQ(Durations(*e), (std::vector<uint16_t>{9, 1}));
    bool symbol = false;
    // Looks for any element with class CPicSymbol and id 35, from the row outside the morph array.
    for (const auto& el : walker_->elements) symbol = symbol || (el.className == "CPicSymbol" && el.id == 35);
    EXPECT_TRUE(symbol);
}

// The rulings on use counts and ends, through the placement handlers.
class MorphPlacementTest : public MorphTweensTest {
protected:
    // Placements from here go into dlg.m_mainTimeline, the table that Write hands to the page
    // writer.
    MorphPlacementTest() { dlg.BeginMainTimeline(); }

    // Sets the frame the handler sees, then runs one PlaceObject2. A nullopt id with move set
    // changes the depth's object without naming a character.
    void Place(uint16_t frame, uint16_t depth, std::optional<uint16_t> id, bool move) {
        dlg.m_run.nFrame = frame;
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.move = move;
        // The ratio is frame times 1000, so frame 3 gives 3000. It fits in 16 bits only up to
        // frame 65.
        p.ratio = static_cast<uint16_t>(frame * 1000);
        Run(PlaceObject2Tag(p));
    }
    void Remove(uint16_t frame, uint16_t depth) {
        dlg.m_run.nFrame = frame;
        Run(RemoveObject2Tag(depth));
    }
    void Run(const Tag& t) {
        TagContext tag;
        tag.code = t.code;
        tag.length = static_cast<uint32_t>(t.body.size());
        tag.body = BodyReader(std::span<const uint8_t>(t.body.data(), t.body.size()));
        // Any code other than PlaceObject2 goes to the RemoveObject2 handler.
        const TagStatus s = t.code == tag_code::kPlaceObject2 ? dlg.HandlePlaceObject2(tag) : dlg.HandleRemoveObject2(tag);
        EXPECT_TRUE(s);
    }
    WalkedPage Write(uint16_t frames) { return WriteAndWalk(dlg.m_mainTimeline, frames); }
};

TEST_F(MorphPlacementTest, TheCountBelongsToThePlacement) {
    Place(0, 1, 30, false);
    for (uint16_t f : {1, 2, 3}) Place(f, 1, std::nullopt, true);
    Place(5, 2, 30, false);
    Place(6, 2, std::nullopt, true);
    // A move inside its frame replaces the row and adds nothing.
    Place(6, 2, std::nullopt, true);
    // Depth 1: the placement and three moves in later frames make a count of 4. Depth 2: the
    // placement and one move make 2, because the second move in frame 6 adds nothing.
    ASSERT_EQ(dlg.m_mainTimeline.rows[0].pFrames[0].wUseCount, 4u);
    ASSERT_EQ(dlg.m_mainTimeline.rows[1].pFrames[0].wUseCount, 2u);
    Write(10);
    ASSERT_NE(Morph(1), nullptr);
    EXPECT_EQ(Morph(0)->morphKeys[0].block.duration, 4u);
    EXPECT_EQ(Morph(1)->morphKeys[0].block.duration, 2u);
    // 10 frames: depth 1 starts with 4 and the end key takes the 6 left. Depth 2 starts at frame 5
    // with 2, and its end key takes 3.
    EXPECT_EQ(Durations(*Morph(0)), (std::vector<uint16_t>{4, 6}));
    EXPECT_EQ(Durations(*Morph(1)), (std::vector<uint16_t>{2, 3}));
}

TEST_F(MorphPlacementTest, AReplacingShapeKeepsItsKeyFrame) {
    Place(0, 1, 30, false);
    for (uint16_t f : {1, 2, 3}) Place(f, 1, std::nullopt, true);
    // A move with a new character at frame 4 ends the morph's rows at frame 3.
    Place(4, 1, 10, true);  // the shape replaces the morph
    const WalkedPage page = Write(8);
    ASSERT_NE(Morph(0), nullptr);
    // The count is 4, but only frames 0 to 3 show the morph. The start key takes 3 and the end key
    // keeps 1.
    EXPECT_EQ(Durations(*Morph(0)), (std::vector<uint16_t>{3, 1}));
    ASSERT_EQ(page.layers[0].frames.size(), 2u);
    // Shape 10 holds frames 4 to 7.
    EXPECT_EQ(page.layers[0].frames[1].span, 4u);
    bool shape = false;
    for (const auto& el : walker_->elements) shape = shape || (el.className == "CPicSymbol" && el.id == 10);
    EXPECT_TRUE(shape);
}

TEST_F(MorphPlacementTest, ARemovedTweenEndsWhereItIsRemoved) {
    Place(0, 1, 30, false);
    for (uint16_t f : {1, 2, 3}) Place(f, 1, std::nullopt, true);
    // The removal at frame 6 ends the tween's rows there, so the morph shows frames 0 to 5: 4 for
    // the start key and 2 for the end key.
    Remove(6, 1);
    const WalkedPage page = Write(10);
    ASSERT_NE(Morph(0), nullptr);
    EXPECT_EQ(Durations(*Morph(0)), (std::vector<uint16_t>{4, 2}));
    // The timeline's last four frames follow as one empty span.
    ASSERT_EQ(page.layers[0].frames.size(), 2u);
    EXPECT_EQ(page.layers[0].frames[1].span, 4u);
}

}  // namespace
}  // namespace tarq::test
