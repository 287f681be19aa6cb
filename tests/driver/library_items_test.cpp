// A library item enters the item columns in one step: its row is filled in every column and
// the item, symbol-number and symbol-stream counters move together.
#include "driver_fixture.h"

namespace tarq::test {
namespace {

using Kind = CConverterDlg::LibraryItemKind;

TEST_F(DriverTest, EachKindOfLibraryItemFillsItsRowAndCountsOnce) {
    struct Case {
        const char* name;
        Kind kind;
        uint8_t trackAsMenuBefore;  // the flag the item began with
        uint8_t movieClip, button, trackAsMenu;
    };
    const Case cases[] = {
        {"graphic with its stored page", Kind::Graphic, 0, 0, 0, 0},
        {"button keeps its track-as-menu flag", Kind::Button, 1, 0, 1, 1},
        {"movie clip never tracks as a menu", Kind::MovieClip, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = static_cast<uint32_t>(dlg.m_libraryItems.size());
        const uint32_t streams = dlg.m_nSymbolStreams;
        const uint16_t symbol = dlg.m_storage.m_wNextSymbolNumber;
        const uint16_t id = static_cast<uint16_t>(100 + row);
        StoreResult stored;
        stored.size = 5000 + row;
        stored.start = 40 + row;
        EXPECT_EQ(dlg.AddLibraryItem(id, c.kind, c.trackAsMenuBefore), row);
        dlg.StoreLibraryItem(row, stored);

        EXPECT_EQ(dlg.m_libraryItems.size(), row + 1);
        EXPECT_EQ(dlg.m_nSymbolStreams, streams + 1);
        EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, symbol + 1);
        const LibraryItem& item = dlg.m_libraryItems[row];
        EXPECT_EQ(item.wCharacterId, id);
        EXPECT_EQ(item.wSymbolNumber, symbol);
        EXPECT_EQ(item.nStoredSize, stored.size);
        EXPECT_EQ(item.nStoredStart, stored.start);
        EXPECT_EQ(item.kind == Kind::MovieClip, c.movieClip == 1);
        EXPECT_EQ(item.kind == Kind::Button, c.button == 1);
        EXPECT_EQ(item.bTrackAsMenu, c.trackAsMenu);
    }
}

// A rescued static text takes its row before its glyph symbols and its symbol number after
// them: the row is counted once, when it is reserved.
TEST_F(DriverTest, AReservedLibraryRowIsCountedOnceAndCompletedLater) {
    const uint16_t first = dlg.m_storage.m_wNextSymbolNumber;
    const uint32_t text = dlg.AddLibraryItem(7, Kind::MovieClip);
    EXPECT_EQ(text, 0u);
    EXPECT_EQ(dlg.m_libraryItems.size(), 1u);
    EXPECT_EQ(dlg.m_nSymbolStreams, 0u);

    StoreResult glyph;
    glyph.size = 90;
    dlg.StoreLibraryItem(dlg.AddLibraryItem(8, Kind::Graphic), glyph);
    StoreResult page;
    page.size = 300;
    dlg.StoreLibraryItem(text, page);

    ASSERT_EQ(dlg.m_libraryItems.size(), 2u);
    EXPECT_EQ(dlg.m_nSymbolStreams, 2u);
    EXPECT_EQ(dlg.m_libraryItems[0].wCharacterId, 7);
    EXPECT_EQ(dlg.m_libraryItems[1].wCharacterId, 8);
    EXPECT_EQ(dlg.m_libraryItems[1].wSymbolNumber, first);
    EXPECT_EQ(dlg.m_libraryItems[0].wSymbolNumber, first + 1);
    EXPECT_EQ(dlg.m_libraryItems[0].nStoredSize, 300u);
    EXPECT_EQ(dlg.m_libraryItems[1].nStoredSize, 90u);
    EXPECT_EQ(dlg.m_libraryItems[0].kind, Kind::MovieClip);
    EXPECT_EQ(dlg.m_libraryItems[1].kind, Kind::Graphic);
}

}  // namespace
}  // namespace tarq::test
