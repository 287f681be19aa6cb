/*
 * Runs whole conversions of small built movies to test the driver's tag handlers and its finishing
 * step. A HandlerRecorder or the shape and morph fakes replace handlers: they write into the
 * dialog's page and layer files, or record what they receive, and the resulting FLA's streams are
 * read back and compared byte for byte. Cases cover how the main page joins the used layers, pages
 * on either side of the 4,096-byte mini-stream cutoff, the linkage table built from export and
 * import tags, including bodies cut short, and shape and morph counting.
 */
#include "driver_fixture.h"

namespace tarq::test {
namespace {

using R = DispatchRow;

// Takes the current position as the stream's end, reads everything from the start up to it, then
// seeks back there so later writes still append; with 10 bytes written, ftell gives 10 and 10
// bytes are read.
Bytes ReadAll(std::FILE* f) {
    const long end = std::ftell(f);
    Bytes b(static_cast<size_t>(end));
    std::rewind(f);
    EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
    std::fseek(f, end, SEEK_SET);
    return b;
}

// Little-endian: 0x1234 gives {0x34, 0x12}.
Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// --- Finish ---

TEST_F(DriverTest, FinishJoinsTheUsedLayersInOrder) {
    // Which of the three extra layers are marked used, and whether the first joined layer drops
    // its first byte.
    struct Case {
        const char* name;
        uint8_t action, eventSound, streamSound, omit;
    };
    for (const Case& c : {Case{"scripts and event sound, lead byte omitted", 1, 1, 0, 1},
                          Case{"stream sound alone, lead byte omitted", 0, 0, 1, 1},
                          Case{"all three, lead byte kept", 1, 1, 1, 0}}) {
        SCOPED_TRACE(c.name);
        HandlerRecorder rec(dlg);
        Bytes g13, g14, g15;
        // Writes a marker into the page and each layer, snapshots the three layer files, then sets
        // the flags the finishing step reads.
        rec.act[R::EndOrShowFrame] = [&](CConverterDlg& d, TagContext&) {
            std::fputs("PLACEMENTS", d.m_fpMainPage);
            std::fputs("-script", d.m_fpMainActionLayer);
            std::fputs("-stream", d.m_fpMainStreamSoundLayer);
            std::fputs("-event", d.m_fpMainEventSoundLayer);
            g13 = ReadAll(d.m_fpMainActionLayer);
            g14 = ReadAll(d.m_fpMainStreamSoundLayer);
            g15 = ReadAll(d.m_fpMainEventSoundLayer);
            d.m_run.bMainActionLayerUsed = c.action;
            d.m_run.bMainEventSoundLayerUsed = c.eventSound;
            d.m_run.bMainStreamSoundLayerUsed = c.streamSound;
            d.m_run.bJoinWithoutLeadByte = c.omit;
            // Ends the walk after this tag, so the finishing step runs next.
            d.m_run.bWalkRunning = false;
            return TagStatus{};
        };
        ASSERT_EQ(Convert(SwfBuilder().Version(5).Add(EndTag()).Build()).outcome, ConvertOutcome::Converted);
        // The action layer's file already holds a leading 0x01 ahead of the test's text; that is
        // the byte the omit cases drop.
        ASSERT_EQ(g13.at(0), 0x01);
        Bytes expected = Cat({MainPageOpening(), Str("PLACEMENTS")});
        bool first = true;
        // Expected join order is action, event sound, then stream sound, with only the first used
        // layer losing its lead byte; for stream sound alone with omit set, the page is the
        // opening, "PLACEMENTS", then the stream layer minus its first byte.
        for (auto [used, bytes] : {std::pair{c.action, g13}, std::pair{c.eventSound, g15}, std::pair{c.streamSound, g14}}) {
            if (!used) continue;
            expected.insert(expected.end(), bytes.begin() + (first && c.omit ? 1 : 0), bytes.end());
            first = false;
        }
        const Streams streams = ReadStreams(Fla());
        ASSERT_TRUE(streams.count("Page 1"));
        EXPECT_EQ(streams.at("Page 1"), expected);
    }
}

TEST_F(DriverTest, MainPagesEitherSideOfTheMiniStreamCutoff) {
    // 4,096 bytes is the compound file's mini-stream cutoff, so one page goes to the mini stream
    // and the other to regular sectors.
    for (size_t size : {size_t{4095}, size_t{4096}}) {
        SCOPED_TRACE(size);
        HandlerRecorder rec(dlg);
        Bytes written;
        rec.act[R::EndOrShowFrame] = [&](CConverterDlg& d, TagContext&) {
            // Starts after the opening already in the page so the page totals exactly `size`
            // bytes; i * 7 truncated to a byte gives a varying pattern.
            for (size_t i = MainPageOpening().size(); i < size; ++i) std::fputc(static_cast<int>(i * 7), d.m_fpMainPage);
            written = ReadAll(d.m_fpMainPage);
            d.m_run.bWalkRunning = false;
            return TagStatus{};
        };
        ASSERT_EQ(Convert(SwfBuilder().Version(5).Add(EndTag()).Build()).outcome, ConvertOutcome::Converted);
        ASSERT_EQ(written.size(), size);
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        EXPECT_EQ(ReadStreams(Fla())["Page 1"], written);
    }
}

// --- Linkages ---

Tag Import(const std::string& url, uint16_t id, const std::string& name) {
    // An ImportAssets body: the URL, a count of one, then one id and its name.
    ByteWriter w;
    w.String(url);
    w.U16(1);
    w.U16(id);
    w.String(name);
    return RawTag(57, w.bytes());
}

TEST_F(DriverTest, LinkageTable) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        std::vector<LinkageEntry> rows;
        uint32_t counted;
    };
    // Rows are {id, flags, kind, name, URL}: exports give 0x103 and kind 7, imports 0x203 and kind
    // 0. `counted` counts tags met, so a repeated id counts 2 with one row, and bodies cut short
    // count 1 with no row.
    const std::vector<Case> cases = {
        {"two assets: the first is kept", {ExportAssetsTag({{5, "a"}, {6, "b"}})}, {{5, 0x103, 7, "a", ""}}, 1},
        {"a repeated id keeps its first name",
         {ExportAssetsTag({{5, "a"}}), ExportAssetsTag({{5, "c"}})},
         {{5, 0x103, 7, "a", ""}},
         2},
        {"import with its URL", {Import("lib.swf", 3, "x")}, {{3, 0x203, 0, "x", "lib.swf"}}, 1},
        {"count and id only: no name", {RawTag(56, Cat({Le16(1), Le16(9)}))}, {{9, 0x103, 7, "", ""}}, 1},
        {"id cut after one byte", {RawTag(56, Cat({Le16(1), Bytes{9}}))}, {}, 1},
        {"count only", {RawTag(56, Le16(1))}, {}, 1},
        {"empty body", {RawTag(56, {})}, {}, 1},
        {"import URL without its zero", {RawTag(57, Str("lib.swf"))}, {}, 1},
        {"name without a zero byte", {RawTag(56, Cat({Le16(1), Le16(4), Str("tail")}))}, {{4, 0x103, 7, "tail", ""}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBuilder movie;
        movie.Version(5);
        for (const Tag& t : c.tags) movie.Add(t);
        ASSERT_EQ(Convert(movie.Add(EndTag()).Build()).outcome, ConvertOutcome::Converted);
        // The element count grows for every linkage tag, even one that yields no row.
        EXPECT_EQ(dlg.m_anElementCounts[kCountLinkages], c.counted);
        ASSERT_EQ(dlg.m_nLinkageCount, c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const LinkageEntry& got = dlg.m_pLinkages[i];
            EXPECT_EQ(got.wCharacterId, c.rows[i].wCharacterId);
            EXPECT_EQ(got.dwLinkageFlags, c.rows[i].dwLinkageFlags);
            EXPECT_EQ(got.byLinkageKind, c.rows[i].byLinkageKind);
            EXPECT_EQ(got.pszLinkageName, c.rows[i].pszLinkageName);
            EXPECT_EQ(got.pszImportUrl, c.rows[i].pszImportUrl);
        }
    }
}

// --- Shapes and morph shapes ---

TEST_F(DriverTest, ShapesOptionOffStillCallsTheConverter) {
    // With shapes off, the converter is still called, but nothing enters the library, the log or
    // the FLA.
    dlg.m_bOptionShapes = 0;
    ConvertShapeFake shapes(dlg);
    const Bytes tag = SquareShapeTag(3);
    // Drops the encoded tag's two header bytes, leaving the body that starts with the character
    // id.
    const Bytes body(tag.begin() + 2, tag.end());
    ASSERT_EQ(Convert(SwfBuilder().Version(5).Add(RawTag(2, body)).Add(EndTag()).Build()).outcome,
              ConvertOutcome::Converted);
    ASSERT_EQ(shapes.calls.size(), 1u);
    EXPECT_EQ(shapes.calls[0].code, 2);
    // The converter receives the body without its two-byte character id.
    EXPECT_EQ(shapes.calls[0].data, Bytes(body.begin() + 2, body.end()));
    EXPECT_EQ(dlg.m_libraryItems.size(), 0u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountShapes], 0u);
    EXPECT_EQ(dlg.m_strLogText.find("adding shape..."), std::string::npos);
    EXPECT_EQ(ReadStreams(Fla()).count("Symbol 1"), 0u);
}

// A DefineShape3 body of one byte cannot hold its 16-bit id, so the converter is never called and
// a message is left.
TEST_F(DriverTest, AOneByteShapeIsSkippedWithAMessage) {
    ConvertShapeFake shapes(dlg);
    ASSERT_EQ(Convert(SwfBuilder().Version(5).Add(RawTag(22, {7})).Add(EndTag()).Build()).outcome,
              ConvertOutcome::Converted);
    EXPECT_TRUE(shapes.calls.empty());
    EXPECT_NE(dlg.m_strMessages.find("shorter than its id"), std::string::npos) << dlg.m_strMessages;
    EXPECT_EQ(dlg.m_libraryItems.size(), 0u);
}

TEST_F(DriverTest, AShapeAdvancesEachCounterOnce) {
    ConvertShapeFake shapes(dlg);
    HandlerRecorder rec(dlg, {R::Shapes});
    struct Seen {
        uint32_t items, streams;
        uint16_t next;
    } before{}, after{};
    // The SetBackgroundColor before the shape finds the library empty and fills `before`; the one
    // after it fills `after`.
    rec.act[R::BackgroundColor] = [&](CConverterDlg& d, TagContext&) {
        (d.m_libraryItems.empty() ? before : after) = {static_cast<uint32_t>(d.m_libraryItems.size()), d.m_nSymbolStreams, d.m_storage.m_wNextSymbolNumber};
        return TagStatus{};
    };
    const Bytes square = SquareShapeTag(4);
    // Code 32 carries the square's body, with character id 4.
    ASSERT_EQ(Convert(SwfBuilder()
                          .Version(5)
                          .Add(SetBackgroundColorTag(0, 0, 0))
                          .Add(RawTag(32, Bytes(square.begin() + 2, square.end())))
                          .Add(SetBackgroundColorTag(0, 0, 0))
                          .Add(EndTag())
                          .Build())
                  .outcome,
              ConvertOutcome::Converted);
    EXPECT_EQ(after.items, before.items + 1);
    EXPECT_EQ(after.streams, before.streams + 1);
    EXPECT_EQ(after.next, before.next + 1);
    EXPECT_EQ(dlg.m_libraryItems[0].wCharacterId, 4);
    EXPECT_EQ(dlg.m_libraryItems[0].wSymbolNumber, 1);
    EXPECT_TRUE(ReadStreams(Fla()).count("Symbol 1"));
}

TEST_F(DriverTest, AFailingMorphIsNotCounted) {
    ConvertMorphShapeFake morphs(dlg);
    // A zero result stands for a failed conversion: the morph still gets a table entry and is
    // counted as an element, but the morph count stays 0.
    morphs.result = 0;
    ASSERT_EQ(Convert(SwfBuilder().Version(5).Add(RawTag(46, {8, 0, 1, 2, 3})).Add(EndTag()).Build()).outcome,
              ConvertOutcome::Converted);
    EXPECT_EQ(dlg.m_nMorphCount, 0u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountMorphShapes], 1u);
    ASSERT_EQ(morphs.calls.size(), 1u);
    // The fake gets the body after its id bytes 8, 0.
    EXPECT_EQ(morphs.calls[0], (Bytes{1, 2, 3}));
    ASSERT_FALSE(dlg.m_pMorphs.empty());
    EXPECT_EQ(dlg.m_pMorphs[0].wCharacterId, 8);
}

// --- Large tables ---

// The morph, linkage and item tables have no fixed size: one entry more than 200, 2,000 and
// 10,000 still fits.
TEST_F(DriverTest, MorphLinkageAndItemTablesGrowWithTheMovie) {
    ConvertShapeFake shapes(dlg);
    ConvertMorphShapeFake morphs(dlg);
    SwfBuilder movie;
    movie.Version(5);
    // Morph ids run 20000 to 20200, each with one byte of body, one past 200 entries.
    for (uint16_t i = 0; i < 201; ++i) movie.Add(RawTag(46, Cat({Le16(static_cast<uint16_t>(20000 + i)), Bytes{0}})));
    for (uint16_t i = 0; i < 2001; ++i) movie.Add(ExportAssetsTag({{static_cast<uint16_t>(30000 + i), "e"}}));
    const Bytes square = SquareShapeTag(1);
    for (uint16_t i = 0; i < 10001; ++i) {
        Bytes body(square.begin() + 2, square.end());
        // Replaces the square's id with i + 1 in little-endian form, so the ids run 1 to 10001 and
        // no two shapes share one.
        body[0] = static_cast<uint8_t>(i + 1);
        body[1] = static_cast<uint8_t>((i + 1) >> 8);
        movie.Add(RawTag(2, body));
    }
    const ConvertStatus status = Convert(movie.Add(EndTag()).Build());
    ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
    EXPECT_EQ(dlg.m_nMorphCount, 201u);
    EXPECT_EQ(dlg.m_nLinkageCount, 2001u);
    EXPECT_EQ(dlg.m_libraryItems.size(), 10001u);
    // Symbol numbers start at 1, so the last of 10,001 items is number 10001.
    EXPECT_EQ(dlg.m_libraryItems[10000].wSymbolNumber, 10001);
    EXPECT_EQ(dlg.m_pMorphs[200].wCharacterId, 20200);
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
}

}  // namespace
}  // namespace tarq::test
