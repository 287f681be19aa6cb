// Fonts and texts end to end: a builder movie with two fonts (one installed), texts in each, a
// two-line DefineText2 and a linked edit text, all placed; converted as text and as shapes.
#include "driver/driver_fixture.h"
#include "support/contents_walker.h"
#include "support/element_page_walker.h"
#include "texts_movie.h"

namespace tarq::test {
namespace {

// Result of walking "Page 1": ok, the walker's error text and the elements it read.
struct PageOne {
    bool ok = false;
    std::string error;
    std::vector<WalkedElement> elements;
};

PageOne WalkPageOne(const Streams& streams) {
    PageOne out;
    const auto it = streams.find("Page 1");
    // Without a "Page 1" stream, ok stays false and error stays empty.
    if (it == streams.end()) return out;
    const std::string bytes(it->second.begin(), it->second.end());
    ElementPageWalker walker(bytes);
    WalkedPage page;
    // ok also requires the walker to end exactly at the last byte of the stream.
    out.ok = walker.WalkAndNumber(page) && page.end == bytes.size();
    out.error = walker.Error();
    out.elements = walker.elements;
    return out;
}

TEST_F(TextsTest, EndToEndKeptAsText) {
    Installed({"DejaVu Sans"});
    SetRadio(Radio::Text);
    ASSERT_EQ(ConvertBytes(TextsMovie()).outcome, ConvertOutcome::Converted) << dlg.m_strMessages;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    // Only DejaVu Sans is installed, so VeldFoo Sans is reported as missing.
    EXPECT_EQ(dlg.m_strMissingFonts, "VeldFoo Sans");
    const PageOne page = WalkPageOne(ReadStreams(Fla()));
    ASSERT_TRUE(page.ok) << page.error;
    std::vector<WalkedElement> found;
    for (const WalkedElement& e : page.elements)
        if (e.className == "CPicText") found.push_back(e);
    // Four texts, listed in the depth order set by TextsMovie.
    ASSERT_EQ(found.size(), 4u);
    // Placed in depth order: the two one-run texts, the two lines, the edit text.
    ASSERT_EQ(found[0].runs.size(), 1u);
    EXPECT_EQ(found[0].runs[0].font, "DejaVu Sans");
    EXPECT_EQ(found[0].runs[0].text, "Hi");
    EXPECT_EQ(found[0].runs[0].color, 0xFF030201u);
    EXPECT_EQ(found[0].runs[0].layout[0], 0) << "a run at x 0 is aligned left";
    ASSERT_EQ(found[1].runs.size(), 1u);
    EXPECT_EQ(found[1].runs[0].font, "VeldFoo Sans");
    EXPECT_EQ(found[1].runs[0].text, "Ok");
    ASSERT_EQ(found[2].runs.size(), 2u);
    // The first line's glyphs 0, 2, 1 map through the codes H, i, space to "H i", ending with \r;
    // the second line's glyphs 1, 0 give "iH".
    EXPECT_EQ(found[2].runs[0].text, "H i\r");
    EXPECT_EQ(found[2].runs[1].text, "iH");
    // The alpha of 128 from the style's Rgba is the top byte 0x80.
    EXPECT_EQ(found[2].runs[0].color, 0x80FF0000u) << "DefineText2 keeps its alpha";
    ASSERT_FALSE(found[3].runs.empty());
    EXPECT_EQ(found[3].variable, "link");
    // The HTML tags are dropped from the text, and the anchor's href and target become the run's
    // link.
    EXPECT_EQ(found[3].runs[0].text, "read the page now");
    EXPECT_EQ(found[3].runs[0].linkUrl, "http://x.test/p");
    EXPECT_EQ(found[3].runs[0].linkTarget, "_blank");
    EXPECT_EQ(found[3].runs[0].font, "DejaVu Sans");
}

TEST_F(TextsTest, EndToEndRescuedAsShapes) {
    Installed({"DejaVu Sans"});
    SetRadio(Radio::Shapes);
    ASSERT_EQ(ConvertBytes(TextsMovie()).outcome, ConvertOutcome::Converted) << dlg.m_strMessages;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    const Streams streams = ReadStreams(Fla());
    const PageOne page = WalkPageOne(streams);
    ASSERT_TRUE(page.ok) << page.error;
    std::vector<uint16_t> clips;
    size_t editTexts = 0;
    for (const WalkedElement& e : page.elements) {
        if (e.className == "CPicSprite") clips.push_back(e.id);
        if (e.className == "CPicText") ++editTexts;
    }
    // The three static texts are expected as movie-clip sprites, while the edit text stays a
    // CPicText.
    EXPECT_EQ(clips, (std::vector<uint16_t>{kTextDejaVu, kTextVeldFoo, kTwoLines}));
    EXPECT_EQ(editTexts, 1u) << "the edit text stays a text";

    const ContentsWalk contents = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(contents.ok) << contents.error;
    std::map<std::string, uint32_t> folders;
    for (const WalkedFolder& f : contents.folders) folders[f.name] = f.number;
    ASSERT_TRUE(folders.count("DejaVu Sans"));
    ASSERT_TRUE(folders.count("VeldFoo Sans"));
    std::map<uint32_t, size_t> inFolder;
    for (const auto& s : contents.symbols) {
        // Inner symbols with id kFirstInnerId or higher are counted per font folder.
        if (s.id >= kFirstInnerId) ++inFolder[s.fontFolder];
        if (s.id == kTextDejaVu || s.id == kTextVeldFoo || s.id == kTwoLines) {
            EXPECT_EQ(s.typeFlags, 0x20000u);
        }
    }
    EXPECT_EQ(inFolder[folders["DejaVu Sans"]], 3u);
    EXPECT_EQ(inFolder[folders["VeldFoo Sans"]], 2u);
}

}  // namespace
}  // namespace tarq::test
