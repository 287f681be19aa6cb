// The timeline writer on tables built by hand, walked back by the element page walker.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/element_page_walker.h"
#include "timeline_rows.h"
#include "support/scratch_folder.h"
#include "support/timeline_page.h"

namespace tarq::test {
namespace {

// Fixture for the timeline writer tests. Each test gets a fresh scratch folder and dialog, with
// three library items in a fixed order: index 0 is id 10, index 1 is id 11, index 2 is id 12.
// Placement's fourth argument refers to these indices.
class TimelineWriterTest : public ::testing::Test {
protected:
    // The item indices depend on the order of these calls. Placement(12, 0, 2, 2) points at the
    // button only because id 12 is added third. The button's trailing 1 is the track-as-menu flag
    // that ButtonTailCarriesItsActionBlockOrZero finds at the end of its record.
    TimelineWriterTest() {
        dlg.m_szWorkFolder = work.Path();
        dlg.AddLibraryItem(10, LibraryItemKind::Graphic);
        dlg.AddLibraryItem(11, LibraryItemKind::MovieClip);
        dlg.AddLibraryItem(12, LibraryItemKind::Button, 1);
    }
    // Opening, the timeline, the page tail; the stream's bytes.
    std::string Write(TimelineTable& table, uint16_t frames, TagStatus* status = nullptr) {
        // Write takes the table by reference and reindexes it before writing. Tests can therefore
        // fill rows in any depth order.
        table.Reindex();
        test::WrittenTimelinePage page =
            test::WriteTimelinePage(dlg, table, frames, CConverterDlg::TimelinePart::Whole(0, creditLayer));
        // status is optional. Most tests pass nothing and rely on the walk failing if the bytes
        // are malformed.
        if (status) *status = page.status;
        return page.bytes;
    }
    // Write reads this on every call, so a test can flip it between two writes of the same table.
    bool creditLayer = false;

    // The walker already holds the bytes. An EXPECT failure here does not stop the test, so later
    // asserts run on whatever part of the page was walked.
    WalkedPage Walk(const std::string&, ElementPageWalker& walker) {
        WalkedPage page;
        EXPECT_TRUE(walker.WalkAndNumber(page)) << walker.Error();
        return page;
    }

    // Layer names in written order, used to check layer ordering in one comparison.
    static std::vector<std::string> Names(const WalkedPage& page) {
        std::vector<std::string> names;
        for (const auto& l : page.layers) names.push_back(l.name);
        return names;
    }

    // Members are constructed in declaration order, so dlg is built after platform, the object it
    // is constructed from.
    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

// With no rows, the writer still emits one default layer whose single frame spans the whole
// length, here 7.
TEST_F(TimelineWriterTest, EmptyTimelineIsOneLayerSpanningEveryFrame) {
    TimelineTable table;
    const std::string bytes = Write(table, 7);
    ElementPageWalker walker(bytes);
    const WalkedPage page = Walk(bytes, walker);
    ASSERT_EQ(page.layers.size(), 1u);
    EXPECT_EQ(page.layers[0].name, "Layer 1");
    ASSERT_EQ(page.layers[0].frames.size(), 1u);
    EXPECT_EQ(page.layers[0].frames[0].span, 7u);
}

// Rows are pushed at depths 5, 1, 3, but the layers come out in ascending depth order. Placement
// ends are exclusive, so the clip at frames 2..4 spans 4 - 2 = 2.
TEST_F(TimelineWriterTest, LayersInDepthOrderWithGapsAndDurations) {
    TimelineTable table;
    table.rows.push_back(Depth(5, {Placement(10, 0)}));
    FrameRow clip = Placement(11, 2, 4, 1);
    clip.byKind = kPlacedMovieClip;
    FrameRow button = Placement(12, 0, 2, 2);
    button.byKind = kPlacedButton;
    table.rows.push_back(Depth(1, {clip}));
    table.rows.push_back(Depth(3, {button, Placement(10, 3, kOpenEndFrame, 0)}));
    const std::string bytes = Write(table, 6);
    ElementPageWalker walker(bytes);
    const WalkedPage page = Walk(bytes, walker);
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Level 1", "Level 3", "Level 5"}));
    // depth 1: a span of 2, then the movie clip for 2 frames
    ASSERT_EQ(page.layers[0].frames.size(), 2u);
    EXPECT_EQ(page.layers[0].frames[0].span, 2u);
    EXPECT_EQ(page.layers[0].frames[1].span, 2u);
    // depth 3: button for 2, a gap of 1, symbol to the end
    ASSERT_EQ(page.layers[1].frames.size(), 3u);
    EXPECT_EQ(page.layers[1].frames[0].span, 2u);
    EXPECT_EQ(page.layers[1].frames[1].span, 1u);
    // The symbol starts at frame 3 and has an open end, so it spans 6 - 3 = 3.
    EXPECT_EQ(page.layers[1].frames[2].span, 3u);
    // depth 5: open from frame 0 lasts all 6 frames (16 06 00 00)
    ASSERT_EQ(page.layers[2].frames.size(), 1u);
    EXPECT_EQ(page.layers[2].frames[0].span, 6u);
    // Elements are numbered in layer order: the clip at depth 1, then the button and symbol at
    // depth 3, then the symbol at depth 5.
    ASSERT_EQ(walker.elements.size(), 4u);
    EXPECT_EQ(walker.elements[0].className, "CPicSprite");
    EXPECT_EQ(walker.elements[1].className, "CPicButton");
    EXPECT_EQ(walker.elements[2].className, "CPicSymbol");
    EXPECT_EQ(walker.elements[3].className, "CPicSymbol");
    EXPECT_EQ(walker.elements[3].id, 10);
    for (const auto& l : page.layers) EXPECT_EQ(l.tail, WalkedTail::Plain);
}

// The mask at depth 1 clips to 3, so it covers depths 2 and 3. The first masked layer is written
// before the mask, the remaining masked layer after it, and depth 4 lies past the clip depth and
// stays plain.
TEST_F(TimelineWriterTest, MaskSurroundedByItsMaskedLayers) {
    TimelineTable table;
    DepthRow mask = Depth(1, {Placement(10, 0)});
    mask.bIsMask = 1;
    mask.wClipDepth = 3;
    table.rows.push_back(mask);
    table.rows.push_back(Depth(2, {Placement(10, 0)}));
    table.rows.push_back(Depth(3, {Placement(10, 0)}));
    table.rows.push_back(Depth(4, {Placement(10, 0)}));
    const std::string bytes = Write(table, 2);
    ElementPageWalker walker(bytes);
    const WalkedPage page = Walk(bytes, walker);
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Level 2", "Level 1", "Level 3", "Level 4"}));
    EXPECT_EQ(page.layers[0].tail, WalkedTail::FirstMasked);
    EXPECT_EQ(page.layers[1].tail, WalkedTail::Mask);
    EXPECT_TRUE(page.layers[1].tailRefs.empty());
    EXPECT_EQ(page.layers[2].tail, WalkedTail::Masked);
    ASSERT_EQ(page.layers[2].tailRefs.size(), 2u);  // v, and v again as the last masked layer
    EXPECT_EQ(page.layers[3].tail, WalkedTail::Plain);
}

// The lower mask clips to an empty depth, so it ends with no masked layers. Depth 6 is left for
// the upper mask, which writes it first, as its first masked layer, before itself.
TEST_F(TimelineWriterTest, MaskOverEmptyDepthsTakesNoOtherMasksLayers) {
    TimelineTable table;
    DepthRow lower = Depth(1, {Placement(10, 0)});
    lower.bIsMask = 1;
    lower.wClipDepth = 2;  // nothing placed on depth 2
    DepthRow upper = Depth(5, {Placement(10, 0)});
    upper.bIsMask = 1;
    upper.wClipDepth = 6;
    table.rows = {lower, upper, Depth(6, {Placement(10, 0)})};
    const std::string bytes = Write(table, 1);
    ElementPageWalker walker(bytes);
    const WalkedPage page = Walk(bytes, walker);
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Level 1", "Level 6", "Level 5"}));
    EXPECT_EQ(page.layers[0].tail, WalkedTail::Mask);
    EXPECT_EQ(page.layers[1].tail, WalkedTail::FirstMasked);
    EXPECT_EQ(page.layers[2].tail, WalkedTail::Mask);
}

// Depths 0xFFFF and 0xFFFE are sorted and named in decimal like any other depth.
TEST_F(TimelineWriterTest, HighestDepthsAreWrittenLikeAnyOther) {
    TimelineTable table;
    table.rows = {Depth(0xFFFF, {Placement(10, 0)}), Depth(0xFFFE, {Placement(10, 0)}), Depth(7, {Placement(10, 0)})};
    const std::string bytes = Write(table, 1);
    ElementPageWalker walker(bytes);
    const WalkedPage page = Walk(bytes, walker);
    // A written row is marked by its own flag, so the two highest depths are ordinary layers.
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Level 7", "Level 65534", "Level 65535"}));
}

// The gap from frame 4 back to frame 2 is -2 and produces no empty span. The open-ended second
// placement still spans 6 - 2 = 4.
TEST_F(TimelineWriterTest, NegativeGapWritesNoSpan) {
    TimelineTable table;
    // The second placement starts before the first ended (a table the mask pass can leave).
    table.rows = {Depth(1, {Placement(10, 0, 4), Placement(10, 2)})};
    const std::string bytes = Write(table, 6);
    ElementPageWalker walker(bytes);
    const WalkedPage page = Walk(bytes, walker);
    ASSERT_EQ(page.layers[0].frames.size(), 2u);
    EXPECT_EQ(page.layers[0].frames[0].span, 4u);
    EXPECT_EQ(page.layers[0].frames[1].span, 4u);
}

// Item 9 does not exist (there are only three items), the edit text and video kinds get item 0 and
// -1, and each is written as a plain symbol that keeps its own id, 77 to 79.
TEST_F(TimelineWriterTest, MissingRowsBecomeGraphicSymbols) {
    TimelineTable table;
    FrameRow button = Placement(77, 0, kOpenEndFrame, 9);  // no item 9
    button.byKind = kPlacedButton;
    FrameRow text = Placement(78, 0, kOpenEndFrame, 0);
    text.byKind = kPlacedEditText;
    FrameRow video = Placement(79, 0, kOpenEndFrame, -1);
    video.byKind = kPlacedVideo;
    table.rows = {Depth(1, {button}), Depth(2, {text}), Depth(3, {video})};
    const std::string bytes = Write(table, 1);
    ElementPageWalker walker(bytes);
    Walk(bytes, walker);
    ASSERT_EQ(walker.elements.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(walker.elements[i].className, "CPicSymbol");
        EXPECT_EQ(walker.elements[i].id, 77 + i);
    }
}

// One empty layer comes first, then the labels layer. Labels at frames 2, 3 and 5 over 6 frames
// give: a span of 2 for frames 0 and 1, "two", "three", a span of 1 for frame 4, then "five".
TEST_F(TimelineWriterTest, LabelsLayer) {
    TimelineTable table;
    table.AddLabel("two", 2, false);
    table.AddLabel("three", 3, true);
    table.AddLabel("five", 5, false);
    const std::string bytes = Write(table, 6);
    ElementPageWalker walker(bytes);
    const WalkedPage page = Walk(bytes, walker);
    ASSERT_EQ(page.layers.size(), 2u);
    const WalkedLayer& labels = page.layers[1];
    EXPECT_EQ(labels.name, "Labels");
    ASSERT_EQ(labels.frames.size(), 5u);
    EXPECT_EQ(labels.frames[0].span, 2u);
    EXPECT_EQ(labels.frames[1].label, "two");
    EXPECT_EQ(labels.frames[2].label, "three");
    // The true passed for "three" shows up as anchor 1.
    EXPECT_EQ(labels.frames[2].anchor, 1);
    EXPECT_EQ(labels.frames[3].span, 1u);
    EXPECT_EQ(labels.frames[4].label, "five");
    // next is set on a label that another label follows and cleared on the last one.
    EXPECT_TRUE(labels.frames[1].next);
    EXPECT_FALSE(labels.frames[4].next);
}

// The same empty table is written twice, so the credit layer is the only difference between the
// two outputs.
TEST_F(TimelineWriterTest, CreditLayerOnlyWhenAsked) {
    TimelineTable table;
    const std::string without = Write(table, 1);
    creditLayer = true;
    const std::string with = Write(table, 1);
    EXPECT_EQ(without.find("TARQ"), std::string::npos);
    ASSERT_NE(with.find(std::string(kCreditName)), std::string::npos);
    EXPECT_NE(with.find(std::string(kCreditMadeBy)), std::string::npos);
    // The layer record "TARQ" in the alternative form, then the page tail.
    const std::string record = std::string("\x04TARQ\x01", 6);
    EXPECT_NE(with.find(record), std::string::npos);
    // Every credit text is checked to be shorter than 64 bytes.
    for (auto text : kCreditTexts) EXPECT_LT(text.size(), 64u);
}

// The whole instance record is compared byte for byte, so any change to field order or width
// breaks this test. aMatrix[4] and [5] are set to nonzero values so that their positions show in
// the expected bytes.
TEST_F(TimelineWriterTest, InstanceRecordBytes) {
    FrameRow row = Placement(0x1234, 0);
    row.aMatrix[4] = 200;
    row.aMatrix[5] = 300;
    const std::string got = dlg.BuildInstanceRecord(row, kPlacedSymbol);
    const uint8_t want[] = {0x01, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x0A,
                            0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x01, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                            0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x64,
                            0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x34, 0x12, 0x00, 0x00};
    EXPECT_EQ(got, std::string(reinterpret_cast<const char*>(want), sizeof want));
}

// The alpha multiplier sits in aColorTransform[6], and the percent is read little-endian from
// bytes 60 and 61. A multiplier of 256 gives 100 and 255 gives 99, so values just under 256 do not
// round up.
TEST_F(TimelineWriterTest, AlphaPercent) {
    struct Case {
        int16_t multiplier;
        uint16_t percent;
    } cases[] = {{128, 50}, {255, 99}, {256, 100}, {0, 0}};
    for (const auto& c : cases) {
        FrameRow row = Placement(1, 0);
        row.aColorTransform[6] = c.multiplier;
        const std::string got = dlg.BuildInstanceRecord(row, kPlacedSymbol);
        // This guards the reads of bytes 60 and 61 below.
        ASSERT_GE(got.size(), 62u);
        EXPECT_EQ(static_cast<uint8_t>(got[60]) | (static_cast<uint8_t>(got[61]) << 8), c.percent) << c.multiplier;
    }
}

// A block stored under id 13 must not leak into id 12's record. Without its own block the record
// ends in a 4-byte zero. Adding the 8-byte block in its place makes the record 8 - 4 = 4 bytes
// longer.
TEST_F(TimelineWriterTest, ButtonTailCarriesItsActionBlockOrZero) {
    FrameRow row = Placement(12, 0, kOpenEndFrame, 2);
    dlg.m_buttonActionBlocks[13] = "another button's";
    const std::string without = dlg.BuildInstanceRecord(row, kPlacedButton);
    dlg.m_buttonActionBlocks[12] = "ABCDEFGH";
    const std::string with = dlg.BuildInstanceRecord(row, kPlacedButton);
    EXPECT_EQ(with.size(), without.size() + 8 - 4);
    EXPECT_NE(with.find("ABCDEFGH"), std::string::npos);
    // track-as-menu flag of item 2, then an empty name and u32 0
    EXPECT_EQ(with.substr(with.size() - 6), std::string("\x01\x00\x00\x00\x00\x00", 6));
}

// The row carries alias 40, but the record's id field at bytes 67 and 68 holds the item id 12 that
// the alias points to.
TEST_F(TimelineWriterTest, AliasedButtonWritesTheItemId) {
    dlg.AddIdAlias(40, 12);
    FrameRow row = Placement(40, 0, kOpenEndFrame, 2);
    const std::string got = dlg.BuildInstanceRecord(row, kPlacedButton);
    EXPECT_EQ(static_cast<uint8_t>(got[67]) | (static_cast<uint8_t>(got[68]) << 8), 12);
}

// A 300-byte name is written as a 0xFF length byte followed by 255 bytes. The absence of any run
// of 256 shows nothing beyond the cut was written, and the log records the cut.
TEST_F(TimelineWriterTest, LongNameIsCutAndLogged) {
    FrameRow row = Placement(11, 0, kOpenEndFrame, 1);
    row.pszName = std::string(300, 'n');
    const std::string got = dlg.BuildInstanceRecord(row, kPlacedMovieClip);
    EXPECT_NE(got.find(std::string("\xFF") + std::string(255, 'n')), std::string::npos);
    EXPECT_EQ(got.find(std::string(256, 'n')), std::string::npos);
    EXPECT_NE(dlg.m_strLogText.find("cut"), std::string::npos);
}

}  // namespace
}  // namespace tarq::test
