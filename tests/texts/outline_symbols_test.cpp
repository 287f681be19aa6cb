// Outline symbols: one shape symbol per glyph record, stored by size, the lead-byte flag kept.
#include <fstream>
#include <iterator>

#include "shapes/glyph_outlines.h"
#include "support/edge_stream_walker.h"
#include "texts_fixture.h"

namespace tarq::test {
namespace {

class OutlineSymbolsTest : public ::testing::Test {
protected:
    OutlineSymbolsTest() {
        // The storage writes into the scratch folder, and the destructor discards whatever it
        // holds.
        dlg.m_szWorkFolder = work.Path();
        EXPECT_TRUE(dlg.m_storage.Begin(work.Path(), work.File("out.fla")));
    }
    ~OutlineSymbolsTest() override { dlg.m_storage.Discard(); }

    static FontEntry FontOf(const std::vector<Bytes>& glyphs) {
        FontEntry f;
        f.wFontId = 1;
        test::ByteWriter w;
        // The offset table holds one 16-bit offset per glyph, so the first glyph starts at 2 ×
        // count. With 3 glyphs the first offset is 6, and each later offset adds the sizes of the
        // glyphs before it.
        uint32_t offset = static_cast<uint32_t>(2 * glyphs.size());
        for (const Bytes& g : glyphs) {
            w.U16(static_cast<uint16_t>(offset));
            offset += static_cast<uint32_t>(g.size());
        }
        for (const Bytes& g : glyphs) w.Append(g);
        Bytes table = w.bytes();
        f.pGlyphs.resize(glyphs.size());
        // A fixture of whole glyphs: the rows it fills are what the tests below read.
        (void)ScanGlyphBounds(kNarrowGlyphOffsets, table, table.size(), static_cast<uint32_t>(glyphs.size()), f.pGlyphs);
        f.wGlyphCount = static_cast<uint16_t>(glyphs.size());
        return f;
    }

    // The bytes of a stored stream, read back from where the storage put them.
    Bytes Stored(const StoredStream& s) {
        // Reads back exactly s.size bytes from s.start, which is where the storage's record says
        // the stream went.
        std::vector<uint8_t> back;
        EXPECT_TRUE(dlg.m_storage.ReadStoredStream(s.start, s.size, back).ok);
        return Bytes(back.begin(), back.end());
    }

    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

// A glyph whose outline is exactly `bytes` long: straight edges of 5 bytes and curves of 9,
// without a style change.
Bytes GlyphOfOutline(size_t bytes) {
    // Tries 0 to 4 curves and takes the first count whose remainder splits into 5-byte lines. For
    // 14 bytes that is one curve and one line. Since 0, 9, 18, 27 and 36 cover every remainder mod
    // 5, any length from 36 up is found.
    for (size_t curves = 0; curves < 5; ++curves) {
        if (bytes < 9 * curves || (bytes - 9 * curves) % 5 != 0) continue;
        std::vector<ShapeRecord> records(( bytes - 9 * curves) / 5, Line(300, 0));
        for (size_t c = 0; c < curves; ++c) records.push_back(Curve(300, 0, 0, 300));
        return GlyphShapeBytes(records);
    }
    ADD_FAILURE() << "no glyph of " << bytes << " outline bytes";
    return {};
}

TEST_F(OutlineSymbolsTest, StreamLayoutIdsAndItems) {
    FontEntry font = FontOf({SquareGlyph(), EmptyGlyph(), SquareGlyph(512)});
    ASSERT_TRUE(dlg.WriteOutlineSymbols(font));
    // Glyph symbol ids begin at 0x9999 and rise by one per glyph; symbol numbers begin at 1, so
    // the next is 4.
    EXPECT_EQ(font.wFirstGlyphSymbolId, 0x9999);
    EXPECT_EQ(font.wLastGlyphSymbolId, 0x999B);
    EXPECT_EQ(font.nFirstGlyphItem, 0u);
    EXPECT_EQ(font.nGlyphItems, 3u);
    ASSERT_EQ(dlg.m_libraryItems.size(), 3u);
    EXPECT_EQ(dlg.m_nSymbolStreams, 3u);
    EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, 4);
    ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), 3u);
    for (uint16_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(dlg.m_libraryItems[g].wCharacterId, 0x9999 + g);
        EXPECT_EQ(font.pGlyphs[g].wSymbolId, 0x9999 + g);
        EXPECT_EQ(dlg.m_libraryItems[g].wSymbolNumber, g + 1);
        EXPECT_NE(dlg.m_libraryItems[g].kind, LibraryItemKind::MovieClip);
        const StoredStream& s = dlg.m_storage.m_pStoredStreams[g];
        EXPECT_EQ(dlg.m_libraryItems[g].nStoredSize, s.size);
        EXPECT_EQ(dlg.m_libraryItems[g].nStoredStart, s.start);
        const Bytes bytes = Stored(s);
        ASSERT_GT(bytes.size(), 101u);
        const GlyphItem& glyph = font.pGlyphs[g];
        // Bytes 87 to 90 hold the edge count, lowest byte first. Ten fixed bytes follow, and the
        // glyph's edges start at 101.
        EXPECT_EQ(bytes[87] | bytes[88] << 8 | bytes[89] << 16 | bytes[90] << 24, static_cast<int>(glyph.nEdgeCount));
        EXPECT_EQ(Bytes(bytes.begin() + 91, bytes.begin() + 101), (Bytes{1, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0}));
        EXPECT_EQ(Bytes(bytes.begin() + 101, bytes.begin() + 101 + static_cast<long>(glyph.pEdges.size())), glyph.pEdges);
        WalkedShapeSymbol symbol;
        std::string error;
        ASSERT_TRUE(WalkEdgeStream(bytes, symbol, error)) << error;
        ASSERT_EQ(symbol.shapes.size(), 1u);
        EXPECT_EQ(symbol.shapes[0].edges.size(), glyph.nEdgeCount);
        EXPECT_EQ(symbol.shapes[0].layerName, "Layer 1");
        EXPECT_TRUE(symbol.tailLead) << "the tail starts with 01";
        EXPECT_EQ(symbol.pageTailValue, 2u);
    }
    EXPECT_EQ(font.pGlyphs[1].nEdgeCount, 0u) << "a glyph without edges still gets its symbol";
}

TEST_F(OutlineSymbolsTest, PlacedBySize) {
    FontEntry probe = FontOf({EmptyGlyph()});
    ASSERT_TRUE(dlg.WriteOutlineSymbols(probe));
    // The empty glyph has no outline, so this size is everything else in a stream. That lets the
    // next two streams come out at exactly 4095 and 4096 bytes.
    const size_t frame = dlg.m_storage.m_pStoredStreams[0].size;  // everything but the outline
    FontEntry font = FontOf({GlyphOfOutline(4095 - frame), GlyphOfOutline(4096 - frame)});
    ASSERT_TRUE(dlg.WriteOutlineSymbols(font));
    ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), 3u);
    const StoredStream& small = dlg.m_storage.m_pStoredStreams[1];
    const StoredStream& large = dlg.m_storage.m_pStoredStreams[2];
    // 4095 bytes stay outside sectors and 4096 go into sectors, so the size limit lies between
    // them.
    EXPECT_EQ(small.size, 4095u);
    EXPECT_FALSE(small.inSectors);
    EXPECT_EQ(large.size, 4096u);
    EXPECT_TRUE(large.inSectors);
    for (const StoredStream* s : {&small, &large}) {
        WalkedShapeSymbol symbol;
        std::string error;
        EXPECT_TRUE(WalkEdgeStream(Stored(*s), symbol, error)) << error;
    }
    // The probe's item comes first, so this font's items begin at index 1.
    EXPECT_EQ(font.nFirstGlyphItem, 1u);
    EXPECT_EQ(font.nGlyphItems, 2u);
}

TEST_F(OutlineSymbolsTest, IdsSkipTheTablesAndRunOut) {
    // An item already on 0x999A makes the second glyph skip to 0x999B.
    dlg.AddLibraryItem(0x999A, LibraryItemKind::Graphic);
    FontEntry font = FontOf({EmptyGlyph(), EmptyGlyph()});
    ASSERT_TRUE(dlg.WriteOutlineSymbols(font));
    EXPECT_EQ(font.pGlyphs[0].wSymbolId, 0x9999);
    EXPECT_EQ(font.pGlyphs[1].wSymbolId, 0x999B);
    EXPECT_EQ(font.nFirstGlyphItem, 1u);

    // 0x999C to 0xFFFF is 25,700 ids: a font of one more takes none of them.
    FontEntry big;
    big.wFontId = 9;
    big.pGlyphs.resize(0x10000 - 0x999C + 1);
    const StorageStatus status = dlg.WriteOutlineSymbols(big);
    // The font fails as a whole: the three items stay as they were and the next inner id is
    // unchanged.
    EXPECT_FALSE(status);
    EXPECT_NE(status.reason.find("no inner id left"), std::string::npos);
    EXPECT_EQ(dlg.m_libraryItems.size(), 3u);
    EXPECT_EQ(dlg.m_wNextInnerId, 0x999C);
}

TEST_F(TextsTest, FontOfTooManyGlyphsFailsAndKeepsTheOldFla) {
    SetRadio(Radio::Shapes);
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFileBytes(Fla(), old));
    Font2 f;
    f.id = 1;
    f.name = "Huge";
    // Ids 0x9999 through 0xFFFF number 26215, one short of these 26216 glyphs.
    f.glyphs.assign(26216, EmptyGlyph());
    f.codes.assign(26216, 'a');
    f.wideOffsets = true;
    const ConvertStatus status = Convert({DefineFont2Tag(f), DefineTextTag(1, SimpleText(20, 1, {{0, 1}}))});
    EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
    EXPECT_NE(status.cause.find("inner id"), std::string::npos) << status.cause;
    std::ifstream in(Fla(), std::ios::binary);
    // The failed conversion leaves the earlier FLA's bytes untouched.
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old);
}

}  // namespace
}  // namespace tarq::test
