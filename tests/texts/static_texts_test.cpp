// Static texts: kept as rows, rescued as movie clips of glyph instances, the dummy disc and the
// empty clip; the question boxes word for word.
#include <set>

#include "driver/driver_fixture.h"
#include "support/contents_walker.h"
#include "support/edge_stream_walker.h"
#include "support/element_page_walker.h"
#include "texts_fixture.h"

namespace tarq::test {
namespace {

// Id of the static text under test; the helpers below also look up its library item and its
// "Symbol N" stream by this id.
constexpr uint16_t kTextId = 20;

// The library item of an id, or -1.
int ItemOf(const CConverterDlg& d, uint16_t id) {
    // Linear scan that returns the first library item whose character id matches, so a duplicate
    // id would resolve to the earlier row.
    for (uint32_t i = 0; i < d.m_libraryItems.size(); ++i)
        if (d.m_libraryItems[i].wCharacterId == id) return static_cast<int>(i);
    return -1;
}

// The rescued page of a text, walked; every element in text order.
struct RescuedPage {
    // True only when the element walker read the whole symbol page; error carries the walker's
    // text even on success.
    bool ok = false;
    std::string error;
    Bytes bytes;
    std::vector<WalkedElement> elements;
    WalkedPage page;
};

// Finds the library item of the id, then its stream, named "Symbol " plus the item's symbol number
// rather than the character id. It walks that stream as text and returns early with "no item" or
// "no stream" when either lookup fails.
RescuedPage ReadRescued(const CConverterDlg& d, const std::string& fla, uint16_t id) {
    RescuedPage out;
    const int item = ItemOf(d, id);
    if (item < 0) {
        out.error = "no item";
        return out;
    }
    const Streams streams = ReadStreams(fla);
    const auto it = streams.find("Symbol " + std::to_string(d.m_libraryItems[static_cast<size_t>(item)].wSymbolNumber));
    if (it == streams.end()) {
        out.error = "no stream";
        return out;
    }
    out.bytes = it->second;
    // The walker takes the raw stream as a std::string, byte for byte, so no decoding happens
    // here.
    const std::string text(out.bytes.begin(), out.bytes.end());
    ElementPageWalker walker(text);
    out.ok = walker.WalkAndNumber(out.page);
    out.error = walker.Error();
    out.elements = walker.elements;
    return out;
}

// One row of the radio table: the menu mark, whether a face for "Foo" is listed, the box answer if
// a box is expected, and whether the text should end as a movie clip instead of a static-text row.
struct RadioCase {
    const char* name;
    Radio radio;
    bool installed;
    std::optional<BoxAnswer> answer;  // the ask box, when one comes
    bool rescued;
};

TEST_F(TextsTest, RadioInstalledAndAnswerDecideTheForm) {
    const RadioCase cases[] = {
        {"shapes, missing", Radio::Shapes, false, {}, true},
        {"shapes, installed", Radio::Shapes, true, {}, true},
        {"text, missing", Radio::Text, false, {}, false},
        {"text, installed", Radio::Text, true, {}, false},
        {"no mark", Radio::None, false, {}, true},
        {"ask, installed", Radio::Ask, true, {}, false},
        {"ask, yes", Radio::Ask, false, BoxAnswer::Yes, true},
        {"ask, no", Radio::Ask, false, BoxAnswer::No, false},
    };
    for (const RadioCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetRadio(c.radio);
        // With "Foo Sans" listed, the Ask case expects no box, so the font "Foo" counts as present
        // for this check.
        Installed(c.installed ? std::vector<std::string>{"Foo Sans"} : std::vector<std::string>{});
        // A box is expected only in the Ask cases where the font is missing; the platform fails on
        // any box that was not expected.
        if (c.answer) platform.ExpectBox(kBoxTitle, RescueQuestion("Foo", false, kTextId, "A"), *c.answer);
        ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 1)), DefineTextTag(1, SimpleText(kTextId, 1, {{0, 300}}))})
                      .outcome,
                  ConvertOutcome::Converted)
            << dlg.m_strMessages;
        // Checks that every expected box was actually shown, so a case that should ask cannot pass
        // silently.
        platform.VerifyAllUsed();
        // Whichever form the text takes, it is counted once as a text field.
        EXPECT_EQ(dlg.m_anElementCounts[kCountTextFields], 1u);
        // Rescued means no static-text row, and a MovieClip library item whose page holds one
        // element for the single glyph.
        if (c.rescued) {
            EXPECT_EQ(dlg.m_run.nStaticTexts, 0u);
            const int item = ItemOf(dlg, kTextId);
            ASSERT_GE(item, 0);
            EXPECT_EQ(dlg.m_libraryItems[static_cast<size_t>(item)].kind, LibraryItemKind::MovieClip);
            const RescuedPage page = ReadRescued(dlg, Fla(), kTextId);
            EXPECT_TRUE(page.ok) << page.error;
            EXPECT_EQ(page.elements.size(), 1u);
        } else {
            // Kept as text means one static-text row carrying the text id and no library item for
            // it.
            ASSERT_EQ(dlg.m_run.nStaticTexts, 1u);
            EXPECT_EQ(StaticRow(0).wStaticId, kTextId);
            EXPECT_EQ(ItemOf(dlg, kTextId), -1);
        }
    }
}

TEST_F(TextsTest, AskBoxWordForWord) {
    SetRadio(Radio::Ask);
    Installed({"DejaVu Sans"});
    // Glyph 0 of font 1, then a new style at height 200 and glyph 1, so the quoted text reads
    // "AB".
    Text foo = SimpleText(kTextId, 1, {{0, 100}});
    foo.records.push_back(StyleRecord(Style(1, 200)));
    foo.records.push_back(GlyphRecord({{1, 100}}));
    platform.ExpectBox(kBoxTitle, RescueQuestion("Foo", false, kTextId, "AB"), BoxAnswer::No);
    ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 2)), DefineTextTag(1, foo)}).outcome, ConvertOutcome::Converted);
    // Exactly one box: both glyphs use the same missing font, so the text is asked about once.
    ASSERT_EQ(platform.Boxes().size(), 1u);
    EXPECT_EQ(platform.Boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(platform.Boxes()[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(platform.Boxes()[0].text, "A static text uses the missing font Foo.\nThe text: \"AB\" (static text 20)\n"
                                        "Do you want to rescue the text as shapes?");

    // Two missing fonts, and a name that is the start of another, both listed.
    for (const auto& [first, second] : {std::pair<std::string, std::string>{"Foo", "Bar"}, {"Arial Black", "Arial"}}) {
        // Font 1 glyph 0, then font 2 glyph 0, then a switch to the installed font 3 with no
        // glyphs after it; each font has one glyph coded 'A', so the quote is "AA".
        Text two = SimpleText(kTextId, 1, {{0, 100}});
        two.records.push_back(StyleRecord(Style(2, 200)));
        two.records.push_back(GlyphRecord({{0, 100}}));
        two.records.push_back(StyleRecord(Style(3, 200)));  // installed: not named
        // Missing fonts are listed in the order the text first uses them and joined with ", ",
        // with the plural wording.
        platform.ExpectBox(kBoxTitle, RescueQuestion(first + ", " + second, true, kTextId, "AA"), BoxAnswer::No);
        ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, first, 1)), DefineFont2Tag(SquareFont(2, second, 1)),
                           DefineFont2Tag(SquareFont(3, "DejaVu Sans", 1)), DefineTextTag(1, two)})
                      .outcome,
                  ConvertOutcome::Converted);
        platform.VerifyAllUsed();
    }
}

// The ask box names every font and quotes the text it is for: a font without a name by its id,
// the characters a font names (Latin-1 as such), a new line as a blank, a long text cut.
TEST_F(TextsTest, AskBoxNamesTheFontAndTheText) {
    SetRadio(Radio::Ask);
    Installed({});
    struct Case {
        const char* name;
        std::vector<Tag> fonts;
        Text text;
        std::string names;
        bool plural;
        std::string quoted;
    };
    // Three glyphs with codes 'e', 0xE9 and a tab replace the default 'A', 'B', 'C'.
    Font2 latin = SquareFont(1, "Foo", 3);
    latin.codes = {'e', 0xE9, 0x09};  // e, e acute, a tab
    Text twoLines = SimpleText(kTextId, 1, {{0, 100}, {1, 100}});
    // A style that sets y to 400 starts a second line before glyphs 2 and 0.
    twoLines.records.push_back(StyleRecord(Style(1, 200, int16_t{0}, int16_t{400})));
    twoLines.records.push_back(GlyphRecord({{2, 100}, {0, 100}}));
    // Seventy 'A' glyphs with the last one made 'B'; the expected quote stops at 60 'A's plus
    // "...", so the 'B' never appears.
    std::vector<TextGlyph> many(70, TextGlyph{0, 10});
    many[69] = TextGlyph{1, 10};
    // A DefineFont tag carries no name and no codes. Its font is named by id, and a text that uses
    // only it is quoted as nothing, so RescueQuestion leaves out the quotes.
    const Case cases[] = {
        {"no name", {DefineFontTag(4, {SquareGlyph()})}, SimpleText(kTextId, 4, {{0, 100}}),
         "without a name (font 4)", false, ""},
        {"no name and a named one", {DefineFontTag(4, {SquareGlyph()}), DefineFont2Tag(SquareFont(1, "Foo", 1))},
         [] {
             Text t = SimpleText(kTextId, 4, {{0, 100}});
             t.records.push_back(StyleRecord(Style(1, 200)));
             t.records.push_back(GlyphRecord({{0, 100}}));
             return t;
         }(),
         "without a name (font 4), Foo", true, "A"},
        {"Latin-1, a tab and two lines", {DefineFont2Tag(latin)}, twoLines, "Foo", false, "e\xC3\xA9 e"},
        {"cut after 60 characters", {DefineFont2Tag(SquareFont(1, "Foo", 2))}, SimpleText(kTextId, 1, many), "Foo",
         false, std::string(60, 'A') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.ExpectBox(kBoxTitle, RescueQuestion(c.names, c.plural, kTextId, c.quoted), BoxAnswer::No);
        std::vector<Tag> tags = c.fonts;
        tags.push_back(DefineTextTag(1, c.text));
        ASSERT_EQ(Convert(tags).outcome, ConvertOutcome::Converted);
        platform.VerifyAllUsed();
    }
}

TEST_F(TextsTest, TwoThousandMissingFontsAreAllNamed) {
    SetRadio(Radio::Ask);
    std::vector<Tag> tags;
    Text text;
    text.id = kTextId;
    std::string names;
    for (uint16_t i = 1; i <= 2000; ++i) {
        // Each name is 255 copies of a letter picked by i % 26. Its first four characters are
        // replaced by 1000 + i (1001 to 3000, always four digits), so all 2000 names differ and
        // stay 255 long.
        std::string name(255, static_cast<char>('a' + i % 26));
        name.replace(0, 4, std::to_string(1000 + i));
        tags.push_back(DefineFont2Tag(SquareFont(i, name, 1)));
        // A style record per font, each switching font with no glyphs, so all 2000 fonts count as
        // used by the text.
        text.records.push_back(StyleRecord(Style(i, 100)));
        if (!names.empty()) names += ", ";
        names += name;
    }
    // The only glyph comes under font 2000, giving the quote "A".
    text.records.push_back(GlyphRecord({{0, 10}}));
    tags.push_back(DefineTextTag(1, text));
    // The expected box lists all 2000 names of 255 characters joined by ", ", so the message must
    // not be cut.
    platform.ExpectBox(kBoxTitle, RescueQuestion(names, true, kTextId, "A"), BoxAnswer::No);
    ASSERT_EQ(Convert(tags).outcome, ConvertOutcome::Converted);
    // Answering No keeps the text as a static-text row.
    EXPECT_EQ(dlg.m_run.nStaticTexts, 1u);
}

TEST_F(TextsTest, DummyDiscWhenTheMovieHasNoFont) {
    struct Case {
        const char* name;
        BoxAnswer answer;
        bool shapes;
        bool stored;
    };
    // Yes with the shapes option on is the only case that stores the dummy disc; Yes with shapes
    // off and No both leave no symbol.
    for (const Case& c : {Case{"yes, shapes on", BoxAnswer::Yes, true, true}, Case{"yes, shapes off", BoxAnswer::Yes, false, false},
                          Case{"no", BoxAnswer::No, true, false}}) {
        SCOPED_TRACE(c.name);
        // The dummy disc is stored only when this option is set, even after a Yes.
        dlg.m_bOptionShapes = c.shapes ? 1 : 0;
        platform.ExpectBox(kBoxTitle, DummyQuestion(kTextId, 1), c.answer);
        ASSERT_EQ(Convert({DefineTextTag(1, SimpleText(kTextId, 1, {{0, 100}}))}).outcome, ConvertOutcome::Converted);
        platform.VerifyAllUsed();
        EXPECT_EQ(platform.Boxes().back().icon, BoxIcon::Exclamation);
        EXPECT_EQ(platform.Boxes().back().buttons, BoxButtons::YesNo);
        EXPECT_EQ(dlg.m_anElementCounts[kCountTextFields], 1u);
        // The dummy is not counted as a shape, while the text still counts as a text field.
        EXPECT_EQ(dlg.m_anElementCounts[kCountShapes], 0u);
        const Streams streams = ReadStreams(Fla());
        // The FLA is written in every case, so a missing "Symbol 1" tells the cases apart rather
        // than a failed write.
        ASSERT_FALSE(streams.empty());
        EXPECT_EQ(streams.count("Symbol 1"), c.stored ? 1u : 0u);
        EXPECT_EQ(ItemOf(dlg, kTextId) >= 0, c.stored);
        if (c.stored) {
            // One layer: one fill of 00 FF 33 FF and the eight curves of the disc.
            WalkedShapeSymbol symbol;
            std::string error;
            ASSERT_TRUE(WalkEdgeStream(streams.at("Symbol 1"), symbol, error)) << error;
            ASSERT_EQ(symbol.shapes.size(), 1u);
            ASSERT_EQ(symbol.shapes[0].fills.size(), 1u);
            EXPECT_EQ(symbol.shapes[0].fills[0].color, (std::array<uint8_t, 4>{0x00, 0xFF, 0x33, 0xFF}));
            // Eight edges, each with a control point, so every edge of the disc is a curve.
            ASSERT_EQ(symbol.shapes[0].edges.size(), 8u);
            for (const WalkedEdge& e : symbol.shapes[0].edges) EXPECT_TRUE(e.control.has_value());
        }
    }
    // Two texts ask twice.
    dlg.m_bOptionShapes = 1;
    // The movie defines no font, so each text asks on its own, naming its own font id (1 and 7).
    platform.ExpectBox(kBoxTitle, DummyQuestion(1, 1), BoxAnswer::No);
    platform.ExpectBox(kBoxTitle, DummyQuestion(2, 7), BoxAnswer::No);
    ASSERT_EQ(Convert({DefineTextTag(1, SimpleText(1, 1, {{0, 100}})), DefineTextTag(2, SimpleText(2, 7, {{0, 100}}))})
                  .outcome,
              ConvertOutcome::Converted);
}

TEST_F(TextsTest, UndefinedFontGivesTheEmptyClipInEveryRadio) {
    // Every handler row except Sprite passes through to the real handlers; only the Sprite row is
    // recorded and replaced.
    std::vector<DispatchRow> passThrough;
    for (size_t r = 0; r < kDispatchRowCount; ++r)
        if (static_cast<DispatchRow>(r) != DispatchRow::Sprite) passThrough.push_back(static_cast<DispatchRow>(r));
    for (Radio radio : {Radio::Shapes, Radio::Text, Radio::Ask, Radio::None}) {
        SetRadio(radio);
        HandlerRecorder recorder(dlg, passThrough);
        Bytes seen;
        // Captures the Sprite body and returns a default status instead of running the real
        // handler.
        recorder.act[DispatchRow::Sprite] = [&](CConverterDlg&, TagContext& tag) {
            seen.assign(tag.body.Body().begin(), tag.body.Body().end());
            return TagStatus{};
        };
        Text t = SimpleText(kTextId, 7, {{0, 100}});
        // Font 1 is defined but the text uses font 7, so the dummy question does not come up. The
        // text becomes the empty clip in every radio, including Ask, where no box is expected.
        ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 1)), DefineTextTag(2, t)}).outcome, ConvertOutcome::Converted);
        size_t sprites = 0;
        for (const auto& call : recorder.calls)
            if (call.row == DispatchRow::Sprite) {
                ++sprites;
                EXPECT_EQ(call.code, 39);
                // One Sprite-row call with code 39 and an eight-byte body whose first byte is the
                // text id.
                EXPECT_EQ(call.length, 8u);
            }
        EXPECT_EQ(sprites, 1u);
        EXPECT_EQ(seen, (Bytes{kTextId, 0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00}));
        // The empty clip replaces the text completely: no static-text row and no library item
        // under its id.
        EXPECT_EQ(dlg.m_run.nStaticTexts, 0u);
        EXPECT_EQ(ItemOf(dlg, kTextId), -1);
    }
}

TEST_F(TextsTest, GlyphInstancesOfARescuedText) {
    SetRadio(Radio::Shapes);
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Text t;
        t.id = kTextId;
        // The first bound, 30, is the left edge that the placed glyphs are shifted onto.
        t.bounds = {30, 3000, 0, 400, std::nullopt};
        t.records = {StyleRecord(Style(1, 240, int16_t{0}, int16_t{200}, Rgba{1, 2, 3, 0x80})), GlyphRecord({{0, 300}}),
                     StyleRecord(Style({}, 0, int16_t{-100}, int16_t{400})), GlyphRecord({{1, 300}})};
        ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 2)), DefineTextTag(version, t)}).outcome,
                  ConvertOutcome::Converted);
        const RescuedPage page = ReadRescued(dlg, Fla(), kTextId);
        ASSERT_TRUE(page.ok) << page.error;
        ASSERT_EQ(page.elements.size(), 2u);
        // Rgba{1,2,3,0x80} packs as 0x80030201. DefineText (version 1) forces the alpha byte to
        // 0xFF, giving 0xFF030201.
        const uint32_t colour = version == 1 ? 0xFF030201u : 0x80030201u;
        const FontEntry& font = Font(0);
        for (size_t i = 0; i < 2; ++i) {
            const WalkedElement& e = page.elements[i];
            EXPECT_EQ(e.className, "CPicSymbol");
            // Only the first instance of the page is marked as declared.
            EXPECT_EQ(e.declared, i == 0);
            EXPECT_EQ(e.instanceMatrix[0], 0x3C00);
            EXPECT_EQ(e.instanceMatrix[3], 0x3C00);
            EXPECT_EQ(e.alphaTag, 2);
            EXPECT_EQ(e.alphaPercent, 100);
            EXPECT_EQ(e.colour, colour);
            EXPECT_EQ(e.cxform, (std::array<int16_t, 8>{0x100, 0, 0x100, 1, 0x100, 2, 0x100, 3}));
            // Glyph i of the text is glyph i of font 1, so each element points at that glyph's
            // outline symbol.
            EXPECT_EQ(e.id, font.pGlyphs[i].wSymbolId);
        }
        // The left edge is the second run's -100 plus its glyph's left side (10 units of 1024
        // at 240 twips: 2); the first glyph stands 100 twips right of the second.
        EXPECT_EQ(page.elements[0].tx, 0 + 30 - (-100 + 2));
        EXPECT_EQ(page.elements[1].tx, -100 + 30 - (-100 + 2));
        // Each element's ty is the y of its run, 200 and 400, with no vertical shift.
        EXPECT_EQ(page.elements[0].ty, 200);
        EXPECT_EQ(page.elements[1].ty, 400);
        ASSERT_EQ(page.page.layers.size(), 1u);
        // The rescued page is a single layer named "Missing Font".
        EXPECT_EQ(page.page.layers[0].name, "Missing Font");
        EXPECT_EQ(page.page.layers[0].afterName, 1);
        EXPECT_EQ(page.page.layers[0].colour, 0xFFFF804Fu);
        EXPECT_EQ(page.page.tailValue, 2u);
        EXPECT_TRUE(page.page.tailLead);
        // The walk ends exactly at the end of the stream, so no bytes trail the page.
        EXPECT_EQ(page.page.end, page.bytes.size());
    }
}

// The rescued text takes its library row before its glyph symbols are made and its symbol
// number after theirs: "Contents" lists it first, its stream has the highest number, and each
// row is one record with one stream.
TEST_F(TextsTest, ARescuedTextIsListedBeforeItsGlyphsAndNumberedAfterThem) {
    SetRadio(Radio::Shapes);
    ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 2)), DefineTextTag(1, SimpleText(kTextId, 1, {{0, 300}, {1, 300}}))})
                  .outcome,
              ConvertOutcome::Converted)
        << dlg.m_strMessages;
    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Contents"), 1u);
    const ContentsWalk contents = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(contents.ok) << contents.error;
    // One symbol for the text and one per glyph it uses; the font has exactly two glyphs.
    ASSERT_EQ(contents.symbols.size(), 3u);  // the text and its two glyphs
    EXPECT_EQ(contents.symbols[0].id, kTextId);
    // Takes the digits after the last space of "Symbol N" as its number.
    auto number = [](const WalkedSymbol& s) { return std::stoi(s.name.substr(s.name.rfind(' ') + 1)); };
    std::set<std::string> names;
    for (const WalkedSymbol& s : contents.symbols) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.name.rfind("Symbol ", 0), 0u);
        EXPECT_EQ(streams.count(s.name), 1u);
        EXPECT_TRUE(names.insert(s.name).second) << "a name given twice";
        if (s.id != kTextId) {
            // Every glyph symbol is numbered below the text's own symbol, although the text is
            // listed first.
            EXPECT_LT(number(s), number(contents.symbols[0]));
        }
    }
    size_t symbolStreams = 0;
    for (const auto& [name, bytes] : streams) symbolStreams += name.rfind("Symbol ", 0) == 0 ? 1 : 0;
    // Counts every "Symbol " stream in the file, so an extra stream with no row fails here.
    EXPECT_EQ(symbolStreams, 3u);
}

TEST_F(TextsTest, InvisibleGlyphsMoveThePenOnly) {
    SetRadio(Radio::Shapes);
    Font2 named = SquareFont(1, "Named", 3);
    named.codes = {'A', ' ', 'B'};
    // Glyph 2 keeps the code 'B' but loses its outline.
    named.glyphs[2] = EmptyGlyph();
    Text t;
    t.id = kTextId;
    t.bounds = {50, 3000, 0, 400, std::nullopt};
    // A space, an outline-less glyph of a nameless font, an index beyond the records, then A.
    t.records = {StyleRecord(Style(1, 1024, int16_t{0}, int16_t{0})), GlyphRecord({{1, 100}}),
                 StyleRecord(Style(2, 1024)), GlyphRecord({{0, 50}, {9, 25}}),
                 StyleRecord(Style(1, 1024)), GlyphRecord({{2, 5}, {0, 10}})};
    Text none;
    none.id = kTextId + 1;
    // Only a space and an empty glyph: nothing visible is drawn.
    none.records = {StyleRecord(Style(1, 1024, int16_t{0}, int16_t{0})), GlyphRecord({{1, 100}, {2, 7}})};
    ASSERT_EQ(Convert({DefineFont2Tag(named), DefineFontTag(2, {EmptyGlyph()}), DefineTextTag(1, t), DefineTextTag(1, none)})
                  .outcome,
              ConvertOutcome::Converted);
    const RescuedPage page = ReadRescued(dlg, Fla(), kTextId);
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.elements.size(), 1u);
    // No shift: the first visible glyph stands at the text's left edge.
    EXPECT_EQ(page.elements[0].tx, 50);
    EXPECT_EQ(page.elements[0].id, Font(0).pGlyphs[0].wSymbolId);
    const RescuedPage empty = ReadRescued(dlg, Fla(), kTextId + 1);
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_TRUE(empty.elements.empty());
    ASSERT_EQ(empty.page.layers.size(), 1u);
    // Even with no elements, the page keeps one layer with one frame.
    EXPECT_EQ(empty.page.layers[0].frames.size(), 1u);
}

TEST_F(TextsTest, RunsOfATextKeptAsText) {
    Font2 f = SquareFont(1, "Foo", 2);
    Text t;
    t.id = kTextId;
    // Runs 1 and 2 share x 40 but differ in y (100, 300, 500). Each change of y ends the previous
    // run with "\r", and the third run has x -100.
    t.records = {StyleRecord(Style(1, 240, int16_t{40}, int16_t{100}, Rgba{9, 8, 7, 255})), GlyphRecord({{0, 100}, {1, 100}}),
                 StyleRecord(Style({}, 0, int16_t{40}, int16_t{300})), GlyphRecord({{1, 100}}),
                 StyleRecord(Style({}, 0, int16_t{-100}, int16_t{500})), GlyphRecord({{0, 100}})};
    ASSERT_EQ(Convert({DefineFont2Tag(f), DefineTextTag(1, t)}).outcome, ConvertOutcome::Converted);
    ASSERT_EQ(dlg.m_run.nStaticTexts, 1u);
    const StaticTextEntry& r = StaticRow(0);
    // The line starts at the first run's x, 40.
    EXPECT_EQ(r.wLineStartX, 40);
    ASSERT_EQ(r.nLastRun, 2);
    EXPECT_EQ(r.pRuns[0].pszRunText, "AB\r");
    EXPECT_EQ(r.pRuns[1].pszRunText, "B\r") << "a later line break with another x still ends the line";
    EXPECT_EQ(r.pRuns[2].pszRunText, "A");
    EXPECT_EQ(r.pRuns[1].dwRunColor, 0xFF070809u) << "the colour carries over";
    EXPECT_EQ(r.pRuns[1].wRunHeight, 240);
    EXPECT_EQ(r.pRuns[2].nOffsetX, -100);
    // The glyph's left side: 10 units of 1024 at 240 twips, rounded: 2.
    EXPECT_EQ(r.pRuns[1].nGlyphX, 40 + 2);
    // Glyph 0 is drawn from its origin, so this run's glyph x equals its offset, -100.
    EXPECT_EQ(r.pRuns[2].nGlyphX, -100);
    EXPECT_EQ(r.nMinGlyphX, -100);
    EXPECT_EQ(r.nMinOffsetX, -100);
    // The widest run is the first: two advances of 100 give 200.
    EXPECT_EQ(r.nMaxAdvance, 200);
}

TEST_F(TextsTest, TwoThousandRunsAndLongRuns) {
    Text many;
    many.id = kTextId;
    for (int i = 0; i < 2001; ++i) {
        // 2001 style-and-glyph pairs, one run each; the expected last index, 1999, means 2000 runs
        // are kept.
        many.records.push_back(StyleRecord(Style(1, 100)));
        many.records.push_back(GlyphRecord({{0, 1}}));
    }
    Text longRun;
    longRun.id = kTextId + 1;
    longRun.records.push_back(StyleRecord(Style(1, 100)));
    // 40 glyph records of 127 'B' glyphs give 5080 characters in one run; the test expects only
    // the first 4999.
    for (int r = 0; r < 40; ++r) longRun.records.push_back(GlyphRecord(std::vector<TextGlyph>(127, TextGlyph{1, 3})));
    // Font 2 is "Bar", whose single glyph is coded 'Z', at height 333 and x 7.
    longRun.records.push_back(StyleRecord(Style(2, 333, int16_t{7}, {}, Rgba{4, 5, 6, 255})));
    longRun.records.push_back(GlyphRecord({{0, 9}}));
    ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 2)), DefineFont2Tag(SquareFont(2, "Bar", 1, 'Z')),
                       DefineTextTag(1, many), DefineTextTag(1, longRun)})
                  .outcome,
              ConvertOutcome::Converted);
    ASSERT_EQ(dlg.m_run.nStaticTexts, 2u);
    EXPECT_EQ(StaticRow(0).nLastRun, 1999);
    const StaticTextEntry& l = StaticRow(1);
    ASSERT_EQ(l.nLastRun, 1);
    EXPECT_EQ(l.pRuns[0].pszRunText, std::string(4999, 'B'));
    EXPECT_EQ(l.pRuns[1].pszRunText, "Z");
    EXPECT_EQ(l.pRuns[1].wRunHeight, 333);
    EXPECT_EQ(l.pRuns[1].nOffsetX, 7);
    // Rgba{4,5,6,255} packs as 0xFF060504.
    EXPECT_EQ(l.pRuns[1].dwRunColor, 0xFF060504u);
    // A single glyph with advance 9, so the run's advance is 9.
    EXPECT_EQ(l.pRuns[1].nAdvance, 9);
}

TEST_F(TextsTest, GlyphBitsAbove32EndTheWalks) {
    const Text t = SimpleText(kTextId, 1, {{0, 100}});
    Tag tag = DefineTextTag(1, t);
    // Overwrites the byte after the id, bounds and matrix, the glyph-bits field, with 33, one more
    // than the 32 the reader accepts.
    tag.body[2 + RectBytes(t.bounds).size() + MatrixBytes(t.matrix).size()] = 33;
    ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 1)), tag}).outcome, ConvertOutcome::Converted);
    ASSERT_EQ(dlg.m_run.nStaticTexts, 1u);
    // The record walk stops at once, leaving an empty run but still a static-text row.
    EXPECT_EQ(StaticRow(0).pRuns[0].pszRunText, "");
    EXPECT_NE(dlg.m_strMessages.find("wider than 32 bits"), std::string::npos) << dlg.m_strMessages;
}

TEST_F(TextsTest, OutlineSymbolsAreWrittenOncePerFont) {
    SetRadio(Radio::Shapes);
    ASSERT_EQ(Convert({DefineFont2Tag(SquareFont(1, "Foo", 3)), DefineTextTag(1, SimpleText(kTextId, 1, {{0, 10}, {2, 10}})),
                       DefineTextTag(1, SimpleText(kTextId + 1, 1, {{1, 10}, {2, 10}}))})
                  .outcome,
              ConvertOutcome::Converted);
    const FontEntry& f = Font(0);
    EXPECT_EQ(f.bOutlinesWritten, 1);
    // Glyph symbol ids are handed out in order, 0x9999 to 0x999B for the three glyphs. The second
    // text reuses them instead of writing new ones.
    EXPECT_EQ(f.wFirstGlyphSymbolId, 0x9999);
    EXPECT_EQ(f.wLastGlyphSymbolId, 0x999B);
    for (uint16_t g = 0; g < 3; ++g) EXPECT_EQ(f.pGlyphs[g].wSymbolId, 0x9999 + g);
    // Five items, so no glyph symbol was written twice across the two texts.
    EXPECT_EQ(dlg.m_libraryItems.size(), 5u) << "two texts and three glyph symbols";
    const RescuedPage second = ReadRescued(dlg, Fla(), kTextId + 1);
    ASSERT_TRUE(second.ok) << second.error;
    ASSERT_EQ(second.elements.size(), 2u);
    // The second text uses glyphs 1 and 2, hence the second and third ids.
    EXPECT_EQ(second.elements[0].id, 0x999A);
    EXPECT_EQ(second.elements[1].id, 0x999B);
}

}  // namespace
}  // namespace tarq::test

namespace tarq::test {
namespace {

TEST_F(TextsTest, GlyphIndexBeyondTheRecordsOnlyMovesThePen) {
    // One glyph record, fifty codes: index 30 has a code but no outline.
    FontInfo info;
    info.id = 1;
    info.name = "Codes";
    // Fifty codes '0' onward against one outline; index 30 has the code '0' + 30, 'N'.
    for (int i = 0; i < 50; ++i) info.codes.push_back(static_cast<uint16_t>('0' + i));
    Text t;
    t.id = kTextId;
    t.bounds = {0, 3000, 0, 400, std::nullopt};
    // Index 30 with advance 100, then glyph 0 with advance 10.
    t.records = {StyleRecord(Style(1, 1024, int16_t{0}, int16_t{0})), GlyphRecord({{30, 100}, {0, 10}})};
    SetRadio(Radio::Shapes);
    ASSERT_EQ(Convert({DefineFontTag(1, {SquareGlyph()}), DefineFontInfoTag(1, info), DefineTextTag(1, t)}).outcome,
              ConvertOutcome::Converted);
    // The glyph count follows the info codes (50), while only one outline symbol exists.
    EXPECT_EQ(Font(0).wGlyphCount, 50);
    EXPECT_EQ(Font(0).nGlyphItems, 1u) << "one outline symbol: one glyph record";
    const RescuedPage page = ReadRescued(dlg, Fla(), kTextId);
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.elements.size(), 1u);
    // The visible glyph sits at pen 100; that is also the left edge, so after the shift onto bound
    // 0 it lands at 0.
    EXPECT_EQ(page.elements[0].tx, 0) << "the pen moved by 100, the left edge with it";

    SetRadio(Radio::Text);
    ASSERT_EQ(Convert({DefineFontTag(1, {SquareGlyph()}), DefineFontInfoTag(1, info), DefineTextTag(1, t)}).outcome,
              ConvertOutcome::Converted);
    ASSERT_EQ(dlg.m_run.nStaticTexts, 1u);
    EXPECT_EQ(StaticRow(0).pRuns[0].pszRunText, std::string("N0")) << "its code still enters the run";
    // The run's glyph x is the pen after index 30's advance: 100.
    EXPECT_EQ(StaticRow(0).pRuns[0].nGlyphX, 100);
    // Advances sum: 100 + 10 = 110.
    EXPECT_EQ(StaticRow(0).pRuns[0].nAdvance, 110);
}

TEST_F(TextsTest, EveryPrefixOfATextBody) {
    Text t;
    t.id = kTextId;
    t.records = {StyleRecord(Style(1, 240, int16_t{0}, int16_t{200}, Rgba{1, 2, 3, 4})), GlyphRecord({{0, 300}, {1, 300}}),
                 StyleRecord(Style(2, 120, int16_t{-100}, int16_t{400})), GlyphRecord({{0, 100}, {9, 50}})};
    for (Radio radio : {Radio::Shapes, Radio::Text}) {
        SetRadio(radio);
        for (int version : {1, 2}) {
            // The full body of a well-formed tag; each prefix of it, from empty to whole, becomes
            // its own movie.
            const Bytes body = DefineTextTag(version, t).body;
            for (size_t n = 0; n <= body.size(); ++n) {
                SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(n));
                // The tag code must match the version so that the cut body is read with the right
                // layout.
                const Tag cut = RawTag(version == 2 ? tag_code::kDefineText2 : tag_code::kDefineText,
                                       Bytes(body.begin(), body.begin() + static_cast<long>(n)));
                const ConvertStatus status = Convert({DefineFont2Tag(SquareFont(1, "Foo", 2)), DefineFontTag(2, {SquareGlyph()}), cut});
                // Every cut body must still convert; status.cause shows why when one does not.
                ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
            }
        }
    }
}

}  // namespace
}  // namespace tarq::test
