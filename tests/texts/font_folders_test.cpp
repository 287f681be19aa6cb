// Library folders of fonts: only the glyph symbols a font wrote go into its folder.
#include "driver/driver_fixture.h"
#include "support/contents_walker.h"
#include "texts_fixture.h"

namespace tarq::test {
namespace {

TEST_F(TextsTest, AMovieItemAmongTheGlyphIdsStaysOutOfTheFontFolder) {
    SetRadio(Radio::Shapes);
    Shape s;
    s.bounds = {0, 200, 0, 200, std::nullopt};
    s.fills.push_back(FillStyle::Solid({255, 0, 0, 255}));
    StyleChange c;
    c.moveTo = std::make_pair(0, 0);
    c.fill1 = 1;
    s.records = {Change(c), Line(200, 0), Line(0, 200), Line(-200, 0), Line(0, -200)};
    ASSERT_EQ(Convert({DefineShapeTag(1, 0x999A, s), DefineFont2Tag(SquareFont(1, "Foo Sans", 3)),
                       DefineTextTag(1, SimpleText(20, 1, {{0, 10}}))})
                  .outcome,
              ConvertOutcome::Converted);
    EXPECT_EQ(Font(0).wFirstGlyphSymbolId, 0x9999);
    EXPECT_EQ(Font(0).wLastGlyphSymbolId, 0x999C);
    const Streams streams = ReadStreams(Fla());
    ASSERT_TRUE(streams.count("Contents"));
    const ContentsWalk w = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(w.ok) << w.error;
    uint32_t folder = 0;
    for (const auto& f : w.folders)
        if (f.name == "Foo Sans") folder = f.number;
    ASSERT_NE(folder, 0u);
    size_t glyphs = 0;
    for (const auto& sym : w.symbols) {
        SCOPED_TRACE(sym.id);
        if (sym.id == 0x999A || sym.id == 20) {
            EXPECT_EQ(sym.fontFolder, 0u);
        } else {
            EXPECT_EQ(sym.fontFolder, folder);
            ++glyphs;
        }
    }
    EXPECT_EQ(glyphs, 3u);
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
}

}  // namespace
}  // namespace tarq::test
