// The font table: rows from DefineFont, DefineFont2 and DefineFontInfo, the installed check and
// the missing-font list, through whole conversions.
#include "texts_fixture.h"

namespace tarq::test {
namespace {

// A DefineFont2 tag of `glyphs` square glyphs, with the given id and name.
Tag Font2Tag(uint16_t id, const std::string& name, size_t glyphs = 1) { return DefineFont2Tag(SquareFont(id, name, glyphs)); }

TEST_F(TextsTest, DefineFontGlyphCountFromTheFirstOffset) {
    // First offset 20: 10 glyphs, no name, no codes until a DefineFontInfo comes.
    std::vector<Bytes> glyphs(10, SquareGlyph());
    ASSERT_EQ(Convert({DefineFontTag(4, glyphs)}).outcome, ConvertOutcome::Converted);
    ASSERT_EQ(dlg.m_nFontCount, 1u);
    const FontEntry& f = Font(0);
    EXPECT_EQ(f.wFontId, 4);
    EXPECT_EQ(f.wGlyphCount, 10);
    EXPECT_EQ(f.pGlyphs.size(), 10u);
    EXPECT_EQ(f.bHasName, 0);
    EXPECT_EQ(f.bInstalled, 0);
    EXPECT_TRUE(f.pCodes.empty());
    // The last glyph's bounds are scanned from its outline too, giving an x maximum of 1024.
    EXPECT_EQ(f.pGlyphs[9].nXMax, 1024);
    EXPECT_EQ(dlg.m_nMissingFonts, 0u) << "a nameless font is never listed";
}

TEST_F(TextsTest, InstalledCheckIsAnAsciiCaseBlindPrefix) {
    struct Case {
        std::vector<std::string> faces;
        std::string name;
        bool installed;
    };
    const Case cases[] = {
        {{"Arial Black"}, "Arial", true},
        {{"Arial"}, "arial", true},
        {{"Arial"}, "Arial Narrow", false},
        {{"DejaVu Sans"}, "", true},  // an empty name matches any face
        {{}, "", false},              // but not an empty face list
        {{"ÄRIAL BLACK"}, "Ärial", true},
        {{"ÄRIAL"}, "ärial", false},  // only ASCII letters are folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the installed face list before it converts one named font.
        Installed(c.faces);
        ASSERT_EQ(Convert({Font2Tag(1, c.name)}).outcome, ConvertOutcome::Converted);
        EXPECT_EQ(Font(0).bInstalled, c.installed ? 1 : 0);
        EXPECT_EQ(Font(0).bHasName, 1);
        // A font that isn't installed adds its name to the missing list and adds one to the count.
        EXPECT_EQ(dlg.m_nMissingFonts, c.installed ? 0u : 1u);
        EXPECT_EQ(dlg.m_strMissingFonts, c.installed ? "" : c.name);
    }
}

TEST_F(TextsTest, MissingListKeepsOrderAndRepeats) {
    Installed({"DejaVu Sans"});
    ASSERT_EQ(Convert({Font2Tag(1, "Foo"), Font2Tag(2, "DejaVu Sans"), Font2Tag(3, "Bar")}).outcome,
              ConvertOutcome::Converted);
    // Names are joined with ", " in tag order, and installed ones are left out.
    EXPECT_EQ(dlg.m_strMissingFonts, "Foo, Bar");
    EXPECT_EQ(dlg.m_nMissingFonts, 2u);

    FontInfo info;
    info.id = 1;
    info.name = "Foo";
    // A DefineFontInfo for the same id adds the name again, so "Foo" appears twice. The count of 2
    // also shows that each conversion starts its list afresh.
    ASSERT_EQ(Convert({Font2Tag(1, "Foo"), DefineFontInfoTag(1, info)}).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(dlg.m_strMissingFonts, "Foo, Foo");
    EXPECT_EQ(dlg.m_nMissingFonts, 2u);
}

TEST_F(TextsTest, InstalledFontsAreListedOnceWhenAFontIsFirstChecked) {
    Installed({"Arial"});
    const int before = platform.FontListings();
    // A conversion with no tags at all.
    ASSERT_EQ(Convert({}).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(platform.FontListings(), before) << "a movie without fonts never lists them";

    ASSERT_EQ(Convert({Font2Tag(1, "Arial")}).outcome, ConvertOutcome::Converted);
    // The first font check reads the installed families, once.
    EXPECT_EQ(platform.FontListings(), before + 1);
    EXPECT_EQ(Font(0).bInstalled, 1);

    // The list read first serves every later check of the run.
    platform.SetFontFamilies({});
    // After the platform's list is emptied, Arial still counts as installed: the run reuses the
    // list it read first.
    ASSERT_EQ(Convert({Font2Tag(1, "Arial"), Font2Tag(2, "Impact")}).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(platform.FontListings(), before + 1);
    EXPECT_EQ(Font(0).bInstalled, 1);
    EXPECT_EQ(dlg.m_strMissingFonts, "Impact");
}

TEST_F(TextsTest, DefineFont2FieldsAndCodes) {
    Font2 f = SquareFont(9, "Wide", 2);
    f.wideCodes = true;
    f.codes = {65, 321};
    f.bold = true;
    f.italic = true;
    f.layout = true;
    Font2 empty;
    empty.id = 10;
    empty.name = "None";
    ASSERT_EQ(Convert({DefineFont2Tag(f), DefineFont2Tag(empty)}).outcome, ConvertOutcome::Converted);
    ASSERT_EQ(dlg.m_nFontCount, 2u);
    // Each wide code keeps only its low byte: 65 stays 65, and 321 (0x141) becomes 0x41, which is
    // 65.
    EXPECT_EQ(Font(0).pCodes, (std::vector<uint8_t>{65, 65}));
    EXPECT_EQ(Font(0).bBold, 1);
    EXPECT_EQ(Font(0).bItalic, 1);
    EXPECT_EQ(Font(0).pszFontName, "Wide");
    EXPECT_EQ(Font(0).pGlyphs[1].nXMin, 10);
    EXPECT_EQ(Font(1).wGlyphCount, 0) << "0 glyphs: a row without glyph records, still counted";
    EXPECT_TRUE(Font(1).pGlyphs.empty());
}

TEST_F(TextsTest, WideAndNarrowOffsetsGiveEqualFonts) {
    Font2 narrow = SquareFont(1, "N", 3);
    Font2 wide = narrow;
    wide.id = 2;
    wide.wideOffsets = true;
    ASSERT_EQ(Convert({DefineFont2Tag(narrow), DefineFont2Tag(wide)}).outcome, ConvertOutcome::Converted);
    for (size_t g = 0; g < 3; ++g) {
        // 16-bit and 32-bit offset tables must give the same edges, bounds and codes.
        EXPECT_EQ(Font(0).pGlyphs[g].pEdges, Font(1).pGlyphs[g].pEdges);
        EXPECT_EQ(Font(0).pGlyphs[g].nXMin, Font(1).pGlyphs[g].nXMin);
    }
    EXPECT_EQ(Font(0).pCodes, Font(1).pCodes);
}

TEST_F(TextsTest, DamagedLastGlyphKeepsTheCodes) {
    // The last glyph lacks its end record and its edges run on: the code table after it stays.
    Font2 f = SquareFont(1, "Cut", 2);
    Bytes& last = f.glyphs.back();
    last.resize(last.size() - 1);  // the end record's byte gone: its edges run into the codes
    f.codes = {'x', 'y'};
    ASSERT_EQ(Convert({DefineFont2Tag(f)}).outcome, ConvertOutcome::Converted);
    // The code table comes out whole, even though the glyph's edge scan runs into it.
    EXPECT_EQ(Font(0).pCodes, (std::vector<uint8_t>{'x', 'y'}));
}

TEST_F(TextsTest, FontInfoCompletesTheLastRowWithItsId) {
    FontInfo one;
    one.id = 3;
    one.name = "First";
    one.codes = {'a', 'b', 'c'};
    one.bold = true;
    FontInfo nobody;
    nobody.id = 77;
    nobody.name = "Nobody";
    FontInfo two;
    two.id = 3;
    two.name = "Second";
    two.language = 7;
    two.codes = {0x141, 'q'};  // DefineFontInfo2: wide codes after the language byte
    two.italic = true;
    // Two DefineFont rows share id 3. Then come a DefineFontInfo and a DefineFontInfo2 for id 3,
    // and a DefineFontInfo for id 77, which no font has.
    ASSERT_EQ(Convert({DefineFontTag(3, {SquareGlyph()}), DefineFontTag(3, {SquareGlyph(), SquareGlyph()}),
                       DefineFontInfoTag(1, one), DefineFontInfoTag(2, two), DefineFontInfoTag(1, nobody)})
                  .outcome,
              ConvertOutcome::Converted);
    // Only the last row with id 3 is filled in; the earlier one keeps no name.
    EXPECT_EQ(Font(0).bHasName, 0) << "the first row with the id stays as it was";
    const FontEntry& f = Font(1);
    EXPECT_EQ(f.pszFontName, "Second");
    // The same low-byte rule applies: 0x141 becomes 0x41.
    EXPECT_EQ(f.pCodes, (std::vector<uint8_t>{0x41, 'q'}));
    EXPECT_EQ(f.wGlyphCount, 2);
    // The later info sets the style flags anew: bold from "First" is gone and italic is set.
    EXPECT_EQ(f.bBold, 0);
    EXPECT_EQ(f.bItalic, 1);
    EXPECT_EQ(f.pGlyphs.size(), 2u) << "glyph records are kept";
    EXPECT_EQ(dlg.m_strMissingFonts, "First, Second") << "an info for an undefined font is ignored";
}

TEST_F(TextsTest, The256thFontGetsItsName) {
    std::vector<Tag> tags;
    // Ids 1 to 300 fill rows 0 to 299, so id 256 sits in row 255. The info must reach a row whose
    // index doesn't fit in one byte.
    for (uint16_t i = 1; i <= 300; ++i) tags.push_back(DefineFontTag(i, {SquareGlyph()}));
    FontInfo info;
    info.id = 256;
    info.name = "Late";
    info.codes = {'L'};
    tags.push_back(DefineFontInfoTag(1, info));
    ASSERT_EQ(Convert(tags).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(Font(255).pszFontName, "Late");
    EXPECT_EQ(Font(255).wGlyphCount, 1);
}

TEST_F(TextsTest, FiftyCodesForOneGlyphKeepTheRecordsApart) {
    FontInfo info;
    info.id = 1;
    info.name = "Codes";
    for (int i = 0; i < 50; ++i) info.codes.push_back(static_cast<uint16_t>('0' + i));
    ASSERT_EQ(Convert({DefineFontTag(1, {SquareGlyph()}), DefineFontInfoTag(1, info)}).outcome, ConvertOutcome::Converted);
    // The info's 50 codes set the glyph count to 50, while the single glyph record stays on its
    // own.
    EXPECT_EQ(Font(0).wGlyphCount, 50);
    EXPECT_EQ(Font(0).pCodes.size(), 50u);
    EXPECT_EQ(Font(0).pGlyphs.size(), 1u);
}

TEST_F(TextsTest, TextFieldsOffMakesNoRow) {
    dlg.m_bOptionTexts = 0;
    // With texts off, neither DefineFont2 nor DefineFont makes a row or a missing-font entry.
    ASSERT_EQ(Convert({Font2Tag(1, "Foo"), DefineFontTag(2, {SquareGlyph()})}).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(dlg.m_nFontCount, 0u);
    EXPECT_EQ(dlg.m_strMissingFonts, "");
    EXPECT_EQ(dlg.m_nMissingFonts, 0u);
}

TEST_F(TextsTest, EveryPrefixOfAFontBodyIsRead) {
    // Cut bodies: a row each time (values past the body are 0), one line, no crash.
    Font2 f = SquareFont(5, "Prefix", 3);
    f.wideOffsets = true;
    FontInfo info;
    info.id = 5;
    info.name = "Info";
    info.language = 3;
    info.codes = {1, 2, 3};
    // The bodies are DefineFont2 with wide offsets, DefineFont with two glyphs, and
    // DefineFontInfo2; codes 48, 10 and 62 match them in order.
    const std::vector<Bytes> bodies = {DefineFont2Tag(f).body, DefineFontTag(6, {SquareGlyph(), SquareGlyph()}).body,
                                       DefineFontInfoTag(2, info).body};
    const uint16_t codes[] = {48, 10, 62};
    for (size_t k = 0; k < bodies.size(); ++k) {
        for (size_t n = 0; n < bodies[k].size(); ++n) {
            SCOPED_TRACE(std::to_string(codes[k]) + " cut at " + std::to_string(n));
            std::vector<Tag> tags;
            // A DefineFontInfo2 needs a font with its id, so a base font with id 5 goes first.
            if (codes[k] == 62) tags.push_back(Font2Tag(5, "Base"));
            tags.push_back(RawTag(codes[k], Bytes(bodies[k].begin(), bodies[k].begin() + static_cast<long>(n))));
            ASSERT_EQ(Convert(tags).outcome, ConvertOutcome::Converted);
            // Each prefix of a font body, from empty on, must still make one row and report "cut
            // off". For the info body, only a clean conversion is checked.
            if (codes[k] != 62) {
                EXPECT_EQ(dlg.m_nFontCount, 1u);
                EXPECT_NE(dlg.m_strMessages.find("cut off"), std::string::npos) << dlg.m_strMessages;
            }
            // Cleared so each prefix's "cut off" check sees only its own conversion.
            dlg.m_strMessages.clear();
        }
    }
}

}  // namespace
}  // namespace tarq::test
