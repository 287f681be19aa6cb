// The builder's font and text tags read back by the independent npm parser.
#include <gtest/gtest.h>

#include "support/swf_builder.h"
#include "support/swf_oracle.h"

namespace tarq::test {
namespace {

// Builds the glyph's opening style change, a move to (10, -20) that selects fill style 1; the
// oracle reports that fill as rightFill, which ExpectGlyph checks.
ShapeRecord MoveFill1() {
    StyleChange c;
    c.moveTo = std::make_pair(10, -20);
    c.fill1 = 1;
    return Change(c);
}

// The edge deltas sum to zero on both axes (x: 1024 + 0 - 200 - 824, y: 0 + 300 + 300 - 600), so
// the outline closes back at the move point.
const std::vector<ShapeRecord> kGlyph = {MoveFill1(), Line(1024, 0), Curve(0, 300, -200, 300), Line(-824, -600)};

// Checks one distinctive value per record of a kGlyph outline; the size assertion guards the
// indexing, but on failure it returns only from this helper, not from the calling test.
void ExpectGlyph(const JsonValue& g) {
    const JsonValue& r = g["records"];
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0]["moveTo"]["x"].AsInt(), 10);
    EXPECT_EQ(r[0]["moveTo"]["y"].AsInt(), -20);
    EXPECT_EQ(r[0]["rightFill"].AsInt(), 1);
    EXPECT_EQ(r[1]["delta"]["x"].AsInt(), 1024);
    EXPECT_EQ(r[2]["controlDelta"]["y"].AsInt(), 300);
    EXPECT_EQ(r[2]["delta"]["x"].AsInt(), -200);
    EXPECT_EQ(r[3]["delta"]["y"].AsInt(), -600);
}

TEST(TextTagsOracle, FontsEveryForm) {
    Font2 narrow;
    narrow.id = 3;
    narrow.name = "Foo Sans";
    narrow.bold = true;
    narrow.glyphs = {GlyphShapeBytes(kGlyph), GlyphShapeBytes(kGlyph)};
    narrow.codes = {65, 66};
    // The wide font starts as a copy of narrow, so it keeps the name and glyphs and flips only the
    // style flags, wide forms and codes; both codes exceed 255, so they exercise the wide code
    // path.
    Font2 wide = narrow;
    wide.id = 4;
    wide.italic = true;
    wide.bold = false;
    wide.wideOffsets = true;
    wide.wideCodes = true;
    wide.codes = {321, 0x20AC};
    wide.layout = true;
    // Has no glyphs or codes; the oracle must still list it with zero glyphs.
    Font2 empty;
    empty.id = 5;
    empty.name = "Empty";
    FontInfo info;
    info.id = 1;
    info.name = "Info";
    info.codes = {97, 98};
    info.bold = true;
    // Copies info's id and bold flag, so both info tags report fontId 1, and adds a language and a
    // single code 0x141.
    FontInfo info2 = info;
    info2.language = 2;
    info2.codes = {0x141};
    // The builder's first tag is read back as type DefineGlyphFont, while every Font2 is read back
    // as type DefineFont.
    const Bytes movie = SwfBuilder()
                            .Version(10)
                            .Add(DefineFontTag(1, {GlyphShapeBytes(kGlyph)}))
                            .Add(DefineFont2Tag(narrow))
                            .Add(DefineFont2Tag(wide))
                            .Add(DefineFont2Tag(empty))
                            .Add(DefineFontInfoTag(1, info))
                            .Add(DefineFontInfoTag(2, info2))
                            .Add(EndTag())
                            .Build();
    const OracleReading r = ReadWithOracle(movie);
    ASSERT_TRUE(r.ok) << r.error;
    const JsonValue& tags = r.movie["tags"];
    ASSERT_EQ(tags.size(), 6u) << r.json;  // End is not listed
    EXPECT_EQ(tags[0]["type"].AsString(), "DefineGlyphFont");
    EXPECT_EQ(tags[0]["id"].AsInt(), 1);
    ASSERT_EQ(tags[0]["glyphs"].size(), 1u);
    ExpectGlyph(tags[0]["glyphs"][0]);
    // Narrow and wide share the loop because the copy makes them differ only in id, style flags,
    // codes and layout; a layout key appears only when the font was built with layout.
    for (size_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        const JsonValue& t = tags[k];
        const Font2& f = k == 1 ? narrow : wide;
        EXPECT_EQ(t["type"].AsString(), "DefineFont");
        EXPECT_EQ(t["id"].AsInt(), f.id);
        EXPECT_EQ(t["fontName"].AsString(), "Foo Sans");
        EXPECT_EQ(t["isBold"].AsBool(), f.bold);
        EXPECT_EQ(t["isItalic"].AsBool(), f.italic);
        ASSERT_EQ(t["glyphs"].size(), 2u);
        // Both glyphs are kGlyph, so checking the second one is enough.
        ExpectGlyph(t["glyphs"][1]);
        ASSERT_EQ(t["codeUnits"].size(), 2u);
        EXPECT_EQ(t["codeUnits"][0].AsInt(), f.codes[0]);
        EXPECT_EQ(t["codeUnits"][1].AsInt(), f.codes[1]);
        EXPECT_EQ(t.Has("layout"), f.layout);
    }
    EXPECT_EQ(tags[3]["fontName"].AsString(), "Empty");
    EXPECT_EQ(tags[3]["glyphs"].size(), 0u);
    // Both font info tags share id, name and bold from info; tag-specific values are checked after
    // the loop.
    for (size_t k : {4u, 5u}) {
        const JsonValue& t = tags[k];
        EXPECT_EQ(t["type"].AsString(), "DefineFontInfo");
        EXPECT_EQ(t["fontId"].AsInt(), 1);
        EXPECT_EQ(t["fontName"].AsString(), "Info");
        EXPECT_TRUE(t["isBold"].AsBool());
    }
    EXPECT_EQ(tags[4]["codeUnits"][1].AsInt(), 98);
    // Only the second font info tag carries the language set on info2.
    EXPECT_EQ(tags[5]["language"].AsInt(), 2);
    EXPECT_EQ(tags[5]["codeUnits"][0].AsInt(), 0x141);
}

TEST(TextTagsOracle, StaticTexts) {
    Text t;
    t.id = 9;
    // Bounds are given as xMin first; only xMin is checked against the oracle.
    t.bounds = {-10, 3000, 20, 400, std::nullopt};
    t.matrix.translateX = 55;
    TextStyle first;
    first.fontId = 3;
    first.height = 240;
    first.color = Rgba{1, 2, 3, 4};
    first.x = -100;
    first.y = 200;
    TextStyle second;
    second.y = 500;
    // A style record followed by its glyph record reads back as one merged record, so these four
    // records yield two.
    t.records = {StyleRecord(first), GlyphRecord({{0, 300}, {5, -5}}), StyleRecord(second), GlyphRecord({{2, 7}})};
    // Version 1 of the text tag yields alpha 255 instead of the 4 that was set, while version 2
    // keeps it.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const OracleReading r = ReadWithOracle(SwfBuilder().Version(10).Add(DefineTextTag(version, t)).Add(EndTag()).Build());
        ASSERT_TRUE(r.ok) << r.error;
        const JsonValue& tag = r.movie["tags"][0];
        EXPECT_EQ(tag["type"].AsString(), "DefineText");
        EXPECT_EQ(tag["id"].AsInt(), 9);
        EXPECT_EQ(tag["bounds"]["xMin"].AsInt(), -10);
        EXPECT_EQ(tag["matrix"]["translateX"].AsInt(), 55);
        const JsonValue& records = tag["records"];
        ASSERT_EQ(records.size(), 2u) << r.json;
        EXPECT_EQ(records[0]["fontId"].AsInt(), 3);
        EXPECT_EQ(records[0]["fontSize"].AsInt(), 240);
        EXPECT_EQ(records[0]["offsetX"].AsInt(), -100);
        EXPECT_EQ(records[0]["offsetY"].AsInt(), 200);
        EXPECT_EQ(records[0]["color"]["a"].AsInt(), version == 2 ? 4 : 255);
        ASSERT_EQ(records[0]["entries"].size(), 2u);
        EXPECT_EQ(records[0]["entries"][1]["index"].AsInt(), 5);
        EXPECT_EQ(records[0]["entries"][1]["advance"].AsInt(), -5);
        // The second style sets only y, so no font appears on the merged record and offsetY is
        // 500.
        EXPECT_FALSE(records[1].Has("fontId"));
        EXPECT_EQ(records[1]["offsetY"].AsInt(), 500);
        EXPECT_EQ(records[1]["entries"][0]["advance"].AsInt(), 7);
    }
}

TEST(TextTagsOracle, EditTextEveryField) {
    EditText e;
    e.id = 11;
    // Sets every flag except autoSize, which must then read back false.
    e.wordWrap = e.multiline = e.password = e.readOnly = e.noSelect = e.border = e.html = true;
    e.font = std::make_pair(uint16_t{3}, uint16_t{240});
    e.color = Rgba{1, 2, 3, 4};
    e.maxLength = 9;
    // The fields map, in order, to align, marginLeft, marginRight, indent and leading, as the
    // checks below show.
    e.layout = EditText::Layout{2, 10, 20, 30, -5};
    e.variable = "score";
    e.initialText = "<b>hi</b>";
    // Has only an id: the oracle omits fontId and text but still reports a variableName.
    EditText bare;
    bare.id = 12;
    const OracleReading r =
        ReadWithOracle(SwfBuilder().Version(10).Add(DefineEditTextTag(e)).Add(DefineEditTextTag(bare)).Add(EndTag()).Build());
    ASSERT_TRUE(r.ok) << r.error;
    const JsonValue& t = r.movie["tags"][0];
    EXPECT_EQ(t["type"].AsString(), "DefineDynamicText");
    // These are the oracle's key names; readOnly is read back as "readonly".
    for (const char* flag : {"wordWrap", "multiline", "password", "readonly", "noSelect", "border", "html"}) {
        EXPECT_TRUE(t[flag].AsBool()) << flag;
    }
    EXPECT_FALSE(t["autoSize"].AsBool());
    EXPECT_EQ(t["fontId"].AsInt(), 3);
    EXPECT_EQ(t["fontSize"].AsInt(), 240);
    EXPECT_EQ(t["color"]["a"].AsInt(), 4);
    EXPECT_EQ(t["maxLength"].AsInt(), 9);
    EXPECT_EQ(t["align"].AsInt(), 2);
    EXPECT_EQ(t["marginLeft"].AsInt(), 10);
    EXPECT_EQ(t["marginRight"].AsInt(), 20);
    EXPECT_EQ(t["indent"].AsInt(), 30);
    EXPECT_EQ(t["leading"].AsInt(), -5);
    EXPECT_EQ(t["variableName"].AsString(), "score");
    EXPECT_EQ(t["text"].AsString(), "<b>hi</b>");
    const JsonValue& b = r.movie["tags"][1];
    EXPECT_FALSE(b.Has("fontId"));
    EXPECT_FALSE(b.Has("text"));
    EXPECT_EQ(b["variableName"].AsString(), "");
}

}  // namespace
}  // namespace tarq::test
