// Library folders of fonts: only the glyph symbols a font wrote go into its folder.
#include "driver/driver_fixture.h"
#include "support/contents_walker.h"
#include "texts_fixture.h"

namespace tarq::test {
namespace {

TEST_F(TextsTest, AMovieItemAmongTheGlyphIdsStaysOutOfTheFontFolder) {
    SetRadio(Radio::Shapes);
    ASSERT_EQ(Convert({RedSquareTag(0x999A), DefineFont2Tag(SquareFont(1, "Foo Sans", 3)),
                       DefineTextTag(1, SimpleText(20, 1, {{0, 10}}))})
                  .outcome,
              ConvertOutcome::Converted);
    // Glyph ids start at 0x9999. The red square already holds 0x999A, so the three glyphs take
    // 0x9999, 0x999B and 0x999C.
    EXPECT_EQ(Font(0).wFirstGlyphSymbolId, 0x9999);
    EXPECT_EQ(Font(0).wLastGlyphSymbolId, 0x999C);
    const Streams streams = ReadStreams(Fla());
    ASSERT_TRUE(streams.count("Contents"));
    const ContentsWalk w = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(w.ok) << w.error;
    uint32_t folder = 0;
    // The font's folder is found by name in the walked Contents stream; 0 here means it wasn't
    // found.
    for (const auto& f : w.folders)
        if (f.name == "Foo Sans") folder = f.number;
    ASSERT_NE(folder, 0u);
    size_t glyphs = 0;
    for (const auto& sym : w.symbols) {
        SCOPED_TRACE(sym.id);
        // Only the movie's own square and its text symbol stay outside; every other symbol must
        // sit in the font's folder.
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
