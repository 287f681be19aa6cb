// The library as the FLA shows it: every stored definition is one symbol record of "Contents"
// with its kind and its own "Symbol N" stream, counted once; a button keeps its track-as-menu
// flag where it is placed.
#include <set>

#include "driver_fixture.h"
#include "support/contents_walker.h"
#include "support/element_page_walker.h"

namespace tarq::test {
namespace {

constexpr uint32_t kGraphicFlags = 0, kButtonFlags = 0x10000, kMovieClipFlags = 0x20000;

// The symbol streams of the file ("Symbol N"), by name.
std::set<std::string> SymbolStreams(const Streams& streams) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : streams)
        if (name.rfind("Symbol ", 0) == 0) names.insert(name);
    return names;
}

TEST_F(DriverTest, EachKindOfLibraryItemIsOneSymbolOfTheFla) {
    // Shape 1; buttons 2 (tracks as a menu) and 3 (does not) of the same record, which the
    // different flag keeps apart; sprite 4 of the shape; each placed once.
    ButtonRecordFields up;
    up.states = 15;
    up.characterId = 1;
    up.depth = 1;
    PlaceObject2 inSprite;
    inSprite.depth = 1;
    inSprite.characterId = 1;
    SwfBuilder b;
    b.Add(RedSquareTag(1))
        .Add(DefineButton2Tag(2, true, {up}, {}))
        .Add(DefineButton2Tag(3, false, {up}, {}))
        .Add(DefineSpriteTag(4, 1, {PlaceObject2Tag(inSprite), ShowFrameTag(), EndTag()}));
    for (uint16_t id = 1; id <= 4; ++id) {
        PlaceObject2 p;
        p.depth = id;
        p.characterId = id;
        b.Add(PlaceObject2Tag(p));
    }
    b.Add(ShowFrameTag()).Add(EndTag());
    const ConvertStatus st = Convert(b.Build());
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    ASSERT_EQ(CompoundFileProblems(Fla()), "");
    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Contents"), 1u);
    const ContentsWalk contents = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(contents.ok) << contents.error;

    const std::map<uint16_t, uint32_t> kinds = {
        {1, kGraphicFlags}, {2, kButtonFlags}, {3, kButtonFlags}, {4, kMovieClipFlags}};
    std::map<uint16_t, uint32_t> seen;
    std::set<std::string> names;
    std::set<uint32_t> libraryNumbers;
    for (const WalkedSymbol& s : contents.symbols) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(seen.emplace(s.id, s.typeFlags).second) << "id " << s.id << " listed twice";
        EXPECT_TRUE(names.insert(s.name).second) << "a name given twice";
        EXPECT_TRUE(libraryNumbers.insert(s.libraryNumber).second) << "library number " << s.libraryNumber << " given twice";
        ASSERT_EQ(streams.count(s.name), 1u) << "no stream of the symbol";
        EXPECT_FALSE(streams.at(s.name).empty());
    }
    EXPECT_EQ(seen, kinds);
    // Every symbol stream belongs to one record, and no record lacks its stream.
    EXPECT_EQ(SymbolStreams(streams), names);

    const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());
    ElementPageWalker walker(page);
    WalkedPage walked;
    ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    std::map<uint16_t, uint8_t> menus;
    for (const WalkedElement& e : walker.elements)
        if (e.className == "CPicButton") menus[e.id] = e.trackAsMenu;
    EXPECT_EQ(menus, (std::map<uint16_t, uint8_t>{{2, 1}, {3, 0}}));
}

}  // namespace
}  // namespace tarq::test
