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
        const uint32_t row = dlg.m_nItemCount;
        const uint32_t streams = dlg.m_nSymbolStreams;
        const uint16_t symbol = dlg.m_storage.m_wNextSymbolNumber;
        const uint16_t id = static_cast<uint16_t>(100 + row);
        dlg.BeginLibraryItem(id, c.trackAsMenuBefore);
        EXPECT_EQ(dlg.m_nItemCount, row);
        StoreResult stored;
        stored.size = 5000 + row;
        stored.start = 40 + row;
        dlg.AddLibraryItem(row, id, c.kind, stored);

        EXPECT_EQ(dlg.m_nItemCount, row + 1);
        EXPECT_EQ(dlg.m_nSymbolStreams, streams + 1);
        EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, symbol + 1);
        EXPECT_EQ(dlg.m_pItemIds[row], id);
        EXPECT_EQ(dlg.m_pItemSymbolNumbers[row], symbol);
        EXPECT_EQ(dlg.m_pItemSizes[row], stored.size);
        EXPECT_EQ(dlg.m_pItemStarts[row], stored.start);
        EXPECT_EQ(dlg.m_pItemIsMovieClip[row], c.movieClip);
        EXPECT_EQ(dlg.m_pItemIsButton[row], c.button);
        EXPECT_EQ(dlg.m_pItemTrackAsMenu[row], c.trackAsMenu);
    }
}

// A rescued static text takes its row before its glyph symbols and its symbol number after
// them: the row is counted once, when it is reserved.
TEST_F(DriverTest, AReservedLibraryRowIsCountedOnceAndCompletedLater) {
    const uint16_t first = dlg.m_storage.m_wNextSymbolNumber;
    const uint32_t text = dlg.ReserveLibraryItem(7);
    EXPECT_EQ(text, 0u);
    EXPECT_EQ(dlg.m_nItemCount, 1u);
    EXPECT_EQ(dlg.m_nSymbolStreams, 0u);

    StoreResult glyph;
    glyph.size = 90;
    dlg.AddLibraryItem(dlg.m_nItemCount, 8, Kind::Graphic, glyph);
    StoreResult page;
    page.size = 300;
    dlg.AddLibraryItem(text, 7, Kind::MovieClip, page);

    EXPECT_EQ(dlg.m_nItemCount, 2u);
    EXPECT_EQ(dlg.m_nSymbolStreams, 2u);
    EXPECT_EQ(dlg.m_pItemIds[0], 7);
    EXPECT_EQ(dlg.m_pItemIds[1], 8);
    EXPECT_EQ(dlg.m_pItemSymbolNumbers[1], first);
    EXPECT_EQ(dlg.m_pItemSymbolNumbers[0], first + 1);
    EXPECT_EQ(dlg.m_pItemSizes[0], 300u);
    EXPECT_EQ(dlg.m_pItemSizes[1], 90u);
    EXPECT_EQ(dlg.m_pItemIsMovieClip[0], 1);
    EXPECT_EQ(dlg.m_pItemIsMovieClip[1], 0);
}

}  // namespace
}  // namespace tarq::test
