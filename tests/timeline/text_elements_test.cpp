// Text fields, morph placements and rows whose table entry is missing: the placement lookup
// finds texts, and the writer turns hand-built text tables into their element records.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"
#include "support/timeline_page.h"
#include "timeline_rows.h"

namespace tarq::test {
namespace {

// S prefixes text with one length byte, so S("v") is the bytes 0x01 'v'.
std::string B(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string S(std::string_view text) { return std::string(1, static_cast<char>(text.size())) + std::string(text); }

// Row of the given kind and item index, first frame 0 and open end unless given.
FrameRow TextPlacement(uint16_t id, uint8_t kind, int32_t item, uint16_t first = 0, uint16_t end = kOpenEndFrame) {
    FrameRow r;
    r.wCharacterId = id;
    r.byKind = kind;
    r.nItemIndex = item;
    r.wFirstFrame = first;
    r.wEndFrame = end;
    return r;
}

// Arguments run y, x, advance; height 200, colour 0xFF000080 and font 5, the fixture's only font.
TextRun TextRunAt(int32_t y, int32_t x, int32_t advance, std::string text, uint16_t font = 5) {
    TextRun r;
    r.wRunFontId = font;
    r.wRunHeight = 200;
    r.dwRunColor = 0xFF000080;
    r.nOffsetY = y;
    r.nOffsetX = x;
    r.nAdvance = advance;
    r.pszRunText = std::move(text);
    return r;
}

class TextElementsTest : public DriverTest {
protected:
    // Library items 10 (graphic, index 0) and 11 (movie clip, index 1), and a single bold font 5
    // named Arial.
    TextElementsTest() {
        dlg.AddLibraryItem(10, LibraryItemKind::Graphic);
        dlg.AddLibraryItem(11, LibraryItemKind::MovieClip);
        FontEntry font;
        font.wFontId = 5;
        font.pszFontName = "Arial";
        font.bBold = 1;
        dlg.m_pFonts = {font};
        dlg.m_nFontCount = 1;
    }
    // The reference points at the entry AddEditText stored, so a test can change fields after
    // adding it.
    EditTextEntry& AddEdit(uint16_t id) {
        EditTextEntry e;
        e.wEditId = id;
        e.rcEditBounds = {100, 1100, 200, 600};
        e.wEditFontId = 5;
        e.wEditFontHeight = 240;
        return dlg.m_pEditTexts[dlg.AddEditText(e)];
    }
    StaticTextEntry& AddStatic(uint16_t id, std::vector<TextRun> runs) {
        StaticTextEntry t;
        t.wStaticId = id;
        t.rcStaticBounds = {1000, 5000, -100, 400};
        t.nMinGlyphX = 30;
        t.pRuns = std::move(runs);
        // An empty run list gives nLastRun = -1.
        t.nLastRun = static_cast<int32_t>(t.pRuns.size()) - 1;
        return dlg.m_pStaticTexts[dlg.AddStaticText(std::move(t))];
    }

    // The page of a one-frame timeline holding the rows, walked to its end.
    WalkedPage WriteAndWalk(std::vector<DepthRow> rows, uint16_t frames, ElementPageWalker*& walkerOut) {
        TimelineTable table;
        table.rows = std::move(rows);
        // Rows built by hand are found by depth only after Reindex.
        table.Reindex();
        const test::WrittenTimelinePage written = test::WriteTimelinePage(dlg, table, frames);
        EXPECT_TRUE(written.status);
        page_ = written.bytes;
        // page_ and walker_ outlive this call because walkerOut points at walker_; the next call
        // replaces both.
        walker_ = std::make_unique<ElementPageWalker>(page_);
        WalkedPage page;
        EXPECT_TRUE(walker_->WalkAndNumber(page)) << walker_->Error();
        walkerOut = walker_.get();
        return page;
    }

    // Encodes a PlaceObject2 and passes its body straight to HandlePlaceObject2, without
    // converting a whole movie; the tests call BeginMainTimeline first.
    TagStatus Place(const PlaceObject2& p) {
        const Tag t = PlaceObject2Tag(p);
        TagContext tag;
        tag.code = t.code;
        tag.length = static_cast<uint32_t>(t.body.size());
        tag.body = BodyReader(std::span<const uint8_t>(t.body.data(), t.body.size()));
        return dlg.HandlePlaceObject2(tag);
    }

    std::string page_;
    std::unique_ptr<ElementPageWalker> walker_;
};

TEST_F(TextElementsTest, EditTextRecordBytes) {
    EditTextEntry& e = AddEdit(50);
    e.dwEditFlags = 0x19;
    e.wSwfEditFlags = 0x6020;  // layout given
    e.dwEditColor = 0xFF0000FF;
    e.wMaxLength = 30;
    e.wEditAlign = 2;
    e.wLeftMargin = 10;
    e.wRightMargin = 20;
    e.wIndent = 30;
    e.wLeading = 40;
    e.pszVariable = "v";
    e.pszEditText = "Hi";
    e.pszLinkUrl = "u";
    e.pszLinkTarget = "t";
    FrameRow row = TextPlacement(50, kPlacedEditText, 0);
    // The matrix is written as six little-endian 32-bit values, here 0x10000, 0, 0, 0x10000, 7, 8.
    row.aMatrix[4] = 7;
    row.aMatrix[5] = 8;
    row.pszName = "field";
    // Box traced from bounds {100, 1100, 200, 600}: 140 (0x8C), 1060 (0x0424), 240 (0xF0), 560
    // (0x0230); max length 30 is 0x1E; the edit text "Hi" ends the run bytes with no length
    // prefix.
    const std::string want =
        B({0x01, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0x09}) +
        B({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 7, 0, 0, 0, 8, 0, 0, 0}) +  // matrix
        B({0x8C, 0, 0, 0, 0x24, 0x04, 0, 0, 0xF0, 0, 0, 0, 0x30, 0x02, 0, 0}) +       // box inset by 40
        B({0, 0, 0x19, 0, 0, 0, 0x1E, 0}) + S("v") +                                   // flags, max length
        B({2, 0, 7, 0xF0, 0}) + S("Arial") + B({0xFF, 0, 0, 0xFF, 0x22, 0, 1, 0, 0, 0, 0}) +
        B({2, 40, 0, 30, 0, 10, 0, 20, 0}) +  // alignment, leading, indent, margins
        B({0, 0}) + S("u") + B({0, 0, 0}) + S("t") + "Hi" +  //
        B({0, 0}) + S("field") + B({0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(dlg.BuildTextRecord(row, kPlacedEditText), want);
}

TEST_F(TextElementsTest, EditTextRunsRepeatTheirFieldsAndCutAtCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<size_t> runs;
    } cases[] = {
        {"600 characters", std::string(600, 'x'), {512, 88}},
        {"exactly 512", std::string(512, 'x'), {512}},
        // "é" would straddle byte 512: the first record stops before it.
        {"cut UTF-8", std::string(511, 'a') + "\xC3\xA9" + std::string(10, 'b'), {511, 12}},
        // Not UTF-8: a plain cut at 512 bytes.
        {"not UTF-8", std::string(511, 'a') + "\xC3\xA9\xFF", {512, 2}},
    };
    for (const auto& c : cases) {
        // Each case adds another edit text of id 50 and places the newest, index nEditTexts - 1;
        // earlier cases' entries stay unplaced.
        AddEdit(50).pszEditText = c.text;
        const auto index = static_cast<int32_t>(dlg.m_run.nEditTexts - 1);
        ElementPageWalker* walker = nullptr;
        WriteAndWalk({Depth(1, {TextPlacement(50, kPlacedEditText, index)})}, 1, walker);
        ASSERT_EQ(walker->elements.size(), 1u) << c.what;
        const WalkedElement& el = walker->elements[0];
        EXPECT_EQ(el.className, "CPicText");
        // In the UTF-8 case 511 + 2 + 10 bytes split as 511 and 12; in the other, 514 bytes split
        // as 512 and 2.
        ASSERT_EQ(el.runs.size(), c.runs.size()) << c.what;
        std::string joined;
        for (size_t i = 0; i < el.runs.size(); ++i) {
            // Each run repeats font, height and a nine-zero-byte layout, and the runs joined give
            // the text back unchanged.
            EXPECT_EQ(el.runs[i].text.size(), c.runs[i]) << c.what;
            EXPECT_EQ(el.runs[i].font, "Arial");
            EXPECT_EQ(el.runs[i].height, 240);
            EXPECT_EQ(el.runs[i].layout, std::string(9, '\0'));
            joined += el.runs[i].text;
        }
        EXPECT_EQ(joined, c.text) << c.what;
    }
}

TEST_F(TextElementsTest, EditTextWithUnknownFontAndNoText) {
    EditTextEntry& e = AddEdit(50);
    // Font 99 is not in the table, so the run names no font and has bold 0 even though the fixture
    // font is bold.
    e.wEditFontId = 99;
    e.pszEditText.clear();
    ElementPageWalker* walker = nullptr;
    WriteAndWalk({Depth(1, {TextPlacement(50, kPlacedEditText, 0)})}, 1, walker);
    ASSERT_EQ(walker->elements.size(), 1u);
    const WalkedElement& el = walker->elements[0];
    ASSERT_EQ(el.runs.size(), 1u);
    EXPECT_FALSE(el.runs[0].counted);  // an empty text leaves its count out
    EXPECT_EQ(el.runs[0].font, "");
    EXPECT_EQ(el.runs[0].bold, 0);
    EXPECT_EQ(el.runs[0].italic, 0);
    // The same 40-twip inset as the full record, with no leading set here.
    EXPECT_EQ(el.box, (std::array<int32_t, 4>{140, 1060, 240, 560}));
}

TEST_F(TextElementsTest, LongTextsGoThroughTheOneByteLength) {
    EditTextEntry& e = AddEdit(50);
    // 127 two-byte characters and one more: 256 bytes, cut back to 254 at a character boundary.
    std::string variable;
    for (int i = 0; i < 128; ++i) variable += "\xC3\xA9";
    e.pszVariable = variable;
    e.pszLinkUrl = std::string(300, 'u');
    FrameRow row = TextPlacement(50, kPlacedEditText, 0);
    row.pszName = std::string(300, 'n');
    ElementPageWalker* walker = nullptr;
    WriteAndWalk({Depth(1, {row})}, 1, walker);
    ASSERT_EQ(walker->elements.size(), 1u);
    const WalkedElement& el = walker->elements[0];
    // 254 bytes are 127 whole characters; 255 would end inside the 128th.
    EXPECT_EQ(el.variable, variable.substr(0, 254));
    // Name and link URL are single-byte characters, so both are cut to 255 bytes.
    EXPECT_EQ(el.name, std::string(255, 'n'));
    ASSERT_EQ(el.runs.size(), 1u);
    EXPECT_EQ(el.runs[0].linkUrl, std::string(255, 'u'));
    EXPECT_NE(dlg.m_strLogText.find("variable name longer than 255 bytes"), std::string::npos);
}

TEST_F(TextElementsTest, StaticTextBoxAndAlignments) {
    // b = left of the bounds - smallest glyph x = 1000 - 30 = 970.
    struct Case {
        const char* what;
        std::vector<TextRun> runs;
        int32_t minOffsetX, maxAdvance;
        int32_t left, right;
        std::vector<uint8_t> aligns;
    } cases[] = {
        {"one run at 0", {TextRunAt(100, 0, 300, "a")}, 0, 300, 970, 5000, {0}},
        {"one run inset", {TextRunAt(100, 40, 700, "a")}, 40, 700, 1010, 1710, {2}},
        // Only the first run of a single line gets an alignment.
        {"one line at 0", {TextRunAt(100, 0, 100, "a"), TextRunAt(100, 150, 50, "b")}, 0, 100, 970, 5000, {0, 1}},
        {"one line inset", {TextRunAt(100, 20, 100, "a"), TextRunAt(100, 150, 50, "b")}, 20, 100, 990, 1170, {2, 1}},
        // Lines: the first ends at the widest end, the second does not, the third starts at 0.
        {"three lines",
         {TextRunAt(100, 50, 300, "a"), TextRunAt(100, 400, 100, "b"), TextRunAt(300, 60, 200, "c"), TextRunAt(500, 0, 10, "d")},
         0, 300, 970, 1470, {1, 1, 2, 0}},
        // A y offset met again after another line starts a new line of its own.
        {"line again", {TextRunAt(100, 50, 100, "a"), TextRunAt(300, 60, 50, "b"), TextRunAt(100, 70, 20, "c")}, 50, 100, 1020, 1120,
         {1, 2, 2}},
    };
    for (const auto& c : cases) {
        std::vector<TextRun> runs = c.runs;
        if (runs.size() > 1) runs[1].bRunAlign = 1;  // untouched unless the rules say so
        // Run 1 is preset to 1, so a value the rules set shows up as overwritten.
        StaticTextEntry& t = AddStatic(60, runs);
        t.nMinOffsetX = c.minOffsetX;
        t.nMaxAdvance = c.maxAdvance;
        // 0x1234 shows up in every run's layout as bytes 0x34 0x12 after the alignment byte and
        // two zeros.
        t.wLineStartX = 0x1234;
        const uint32_t index = dlg.m_run.nStaticTexts - 1;
        ElementPageWalker* walker = nullptr;
        WriteAndWalk({Depth(1, {TextPlacement(60, kPlacedStaticText, static_cast<int32_t>(index))})}, 1, walker);
        ASSERT_EQ(walker->elements.size(), 1u) << c.what;
        const WalkedElement& el = walker->elements[0];
        // Left is 970 plus minOffsetX (970 + 40 = 1010); right is the bounds' 5000 when minOffsetX
        // is 0 in these cases, else 970 plus the furthest run end x + advance (40 + 700 gives
        // 1710).
        EXPECT_EQ(el.box, (std::array<int32_t, 4>{c.left, c.right, 0, 400})) << c.what;
        EXPECT_EQ(el.editFlags, 0u);
        EXPECT_EQ(el.variable, "");
        ASSERT_EQ(el.runs.size(), c.aligns.size()) << c.what;
        for (size_t i = 0; i < el.runs.size(); ++i) {
            EXPECT_EQ(el.runs[i].layout, std::string(1, static_cast<char>(c.aligns[i])) + B({0, 0, 0x34, 0x12, 0, 0, 0, 0}))
                << c.what << " run " << i;
            // The computed alignment is also written back into the stored runs.
            EXPECT_EQ(dlg.m_pStaticTexts[index].pRuns[i].bRunAlign, c.aligns[i]) << c.what << " run " << i;
            EXPECT_EQ(el.runs[i].text, c.runs[i].pszRunText);
            EXPECT_TRUE(el.runs[i].counted);
        }
    }
}

TEST_F(TextElementsTest, StaticTextCutsOnlyItsFirstRun) {
    // The 600-byte first run is cut as 512 and 88; the empty run and the 700-byte run stay whole.
    AddStatic(60, {TextRunAt(0, 0, 10, std::string(600, 'a')), TextRunAt(0, 20, 10, ""), TextRunAt(0, 40, 10, std::string(700, 'c'))});
    ElementPageWalker* walker = nullptr;
    WriteAndWalk({Depth(1, {TextPlacement(60, kPlacedStaticText, 0)})}, 1, walker);
    ASSERT_EQ(walker->elements.size(), 1u);
    const auto& runs = walker->elements[0].runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text.size(), 512u);
    EXPECT_EQ(runs[1].text.size(), 88u);
    EXPECT_TRUE(runs[2].counted);  // an empty run keeps its count of 0
    EXPECT_EQ(runs[2].text.size(), 0u);
    EXPECT_EQ(runs[3].text.size(), 700u);
    // Both pieces of the cut run keep its colour; bold comes from font 5.
    EXPECT_EQ(runs[0].color, 0xFF000080u);
    EXPECT_EQ(runs[1].color, 0xFF000080u);
    EXPECT_EQ(runs[0].bold, 1);
}

TEST_F(TextElementsTest, MissingAndMorphRowsBecomeGraphicSymbols) {
    AddEdit(50);
    AddStatic(60, {TextRunAt(0, 0, 10, "a")});
    MorphEntry morph;
    morph.wCharacterId = 70;
    morph.pFillStyles.resize(1);
    morph.wFillStyleCount = 1;
    dlg.AddMorph(morph);
    // A failed conversion leaves a row past the count: it is no morph.
    dlg.m_pMorphs.resize(2);
    VideoStreamEntry video;
    video.wVideoId = 80;
    // One video stream, so video index 1 has no entry.
    dlg.AddVideoStream(video);
    struct Case {
        FrameRow row;
        const char* className;
    } cases[] = {
        {TextPlacement(50, kPlacedEditText, 0), "CPicText"},
        {TextPlacement(51, kPlacedEditText, 1), "CPicSymbol"},
        {TextPlacement(60, kPlacedStaticText, 0), "CPicText"},
        {TextPlacement(61, kPlacedStaticText, -1), "CPicSymbol"},
        {TextPlacement(62, kPlacedButton, 2), "CPicSymbol"},
        {TextPlacement(81, kPlacedVideo, 1), "CPicSymbol"},
        {TextPlacement(70, kPlacedMorph, 0), "CPicShape"},  // a tween
        {TextPlacement(71, kPlacedMorph, 1), "CPicSymbol"},
        {TextPlacement(11, kPlacedMovieClip, 1), "CPicSprite"},
    };
    std::vector<DepthRow> rows;
    // Each case sits on depth i + 1, and the elements are checked in that order.
    for (size_t i = 0; i < std::size(cases); ++i) rows.push_back(Depth(static_cast<uint16_t>(i + 1), {cases[i].row}));
    ElementPageWalker* walker = nullptr;
    WriteAndWalk(rows, 1, walker);
    ASSERT_EQ(walker->elements.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(walker->elements[i].className, cases[i].className) << i;
        if (walker->elements[i].className == "CPicSymbol") {
            // A row without its entry becomes a symbol instance of the row's own character id.
            EXPECT_EQ(walker->elements[i].id, cases[i].row.wCharacterId);
        }
    }
}

TEST_F(TextElementsTest, OnlyMorphRowsWithAnEntryBecomeTweens) {
    MorphEntry morph;
    morph.wCharacterId = 70;
    dlg.AddMorph(morph);
    TimelineTable table;
    table.rows = {Depth(1, {TextPlacement(70, kPlacedMorph, 0)}), Depth(2, {TextPlacement(70, kPlacedMorph, 3)})};
    table.Reindex();
    // Written over two frames; refs counts the element classes the page refers to.
    const test::WrittenTimelinePage written = test::WriteTimelinePage(dlg, table, 2);
    ASSERT_TRUE(written.status);
    const ElementClassRefs& refs = written.refs;
    // The row with no morph entry is an instance; the real one is a start and an end key frame.
    EXPECT_EQ(refs.Count(ElementClass::Symbol), 1u);
    EXPECT_EQ(refs.Count(ElementClass::Shape), 2u);
    EXPECT_EQ(refs.Count(ElementClass::MorphShape), 1u);
}

TEST_F(TextElementsTest, PlacementFindsTextsWithTheirIndex) {
    // Needed before Place, which records into the main timeline.
    dlg.BeginMainTimeline();
    AddEdit(50);
    AddEdit(51);
    // Edit texts now sit at indices 0, 1 and 2; id 50 resolves to 2.
    AddEdit(50);  // the last matching entry wins
    AddStatic(60, {});
    AddStatic(61, {});
    dlg.AddIdAlias(50, 10);  // the edit text outranks it
    struct Case {
        uint16_t id;
        uint8_t kind;
        int32_t item;
    } cases[] = {{50, kPlacedEditText, 2}, {51, kPlacedEditText, 1}, {61, kPlacedStaticText, 1},
                 {52, kPlacedSymbol, -1},  // not defined
                 {10, kPlacedSymbol, 0}};
    // Depth rises per case, so depth 3 holds static text 61.
    uint16_t depth = 1;
    for (const auto& c : cases) {
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = c.id;
        ASSERT_TRUE(Place(p));
        const DepthRow* row = dlg.m_mainTimeline.FindDepth(depth++);
        ASSERT_NE(row, nullptr);
        // An undefined id 52 still gets a symbol row, with item index -1.
        EXPECT_EQ(row->Current().byKind, c.kind) << c.id;
        EXPECT_EQ(row->Current().nItemIndex, c.item) << c.id;
    }
    // A move without a character finds the text at its depth again.
    PlaceObject2 move;
    move.depth = 3;
    move.move = true;
    // The move carries no character, yet the row keeps static text kind and index 1.
    ASSERT_TRUE(Place(move));
    EXPECT_EQ(dlg.m_mainTimeline.FindDepth(3)->Current().byKind, kPlacedStaticText);
    EXPECT_EQ(dlg.m_mainTimeline.FindDepth(3)->Current().nItemIndex, 1);
}

TEST_F(TextElementsTest, ItemLookupKeepsTheLastRowAsTheTableGrows) {
    dlg.BeginMainTimeline();  // the fixture's items: 10 and 11
    uint16_t depth = 1;
    auto placed = [&](uint16_t id) {
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        EXPECT_TRUE(Place(p));
        // Returns a copy of the new row's current placement, then moves to the next depth.
        return dlg.m_mainTimeline.FindDepth(depth++)->Current();
    };
    EXPECT_EQ(placed(10).nItemIndex, 0);
    EXPECT_EQ(placed(12).nItemIndex, -1);
    // The later item of id 10 wins from now on.
    dlg.AddLibraryItem(10, LibraryItemKind::MovieClip);
    dlg.AddLibraryItem(12, LibraryItemKind::Graphic);
    const FrameRow later = placed(10);
    EXPECT_EQ(later.nItemIndex, 2);
    EXPECT_EQ(later.byKind, kPlacedMovieClip);
    EXPECT_EQ(placed(12).nItemIndex, 3);
    // A new conversion's library is looked up afresh.
    dlg.ResetSwfConversionMembers();
    dlg.BeginMainTimeline();
    dlg.AddLibraryItem(12, LibraryItemKind::Graphic);
    EXPECT_EQ(placed(12).nItemIndex, 0);
    EXPECT_EQ(placed(10).nItemIndex, -1);
}

}  // namespace
}  // namespace tarq::test
