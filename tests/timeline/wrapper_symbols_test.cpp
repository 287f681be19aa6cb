// Wrapper symbols of nested masks, on tables built by hand: the group under a nested mask goes
// into a stored "Symbol N" and the outer masked layer holds its instance. Each output is
// compared byte for byte with the same layers written as a plain timeline, and walked.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/element_page_walker.h"
#include "timeline_rows.h"
#include "support/scratch_folder.h"
#include "support/timeline_page.h"

namespace tarq::test {
namespace {

constexpr uint16_t kFirstWrapperId = 0x9999;

DepthRow Mask(uint16_t depth, uint16_t clipDepth, std::vector<FrameRow> frames) {
    DepthRow d = Depth(depth, std::move(frames));
    d.bIsMask = 1;
    d.wClipDepth = clipDepth;
    return d;
}

// A mask placement the mask pass resolved: it masks `layers` depths from its own on.
DepthRow NestedMask(uint16_t depth, std::vector<FrameRow> frames, uint16_t layers) {
    DepthRow d = Depth(depth, std::move(frames));
    d.bResolvedMask = 1;
    for (FrameRow& f : d.pFrames) f.wMaskLayers = layers;
    return d;
}

FrameRow WrapperInstance(uint16_t id, uint16_t first, uint16_t end, int32_t item) {
    FrameRow r = Placement(id, first, end, item);
    r.byKind = kPlacedMovieClip;
    return r;
}

// The outer mask at depth 1 clips to 6; a nested mask at depth 3 masks depths 3 and 4; depths 2
// and 5 are plain masked layers. `innerFrames` gives depth 4's placements.
TimelineTable NestedTable(std::vector<FrameRow> innerFrames) {
    TimelineTable t;
    t.rows = {Mask(1, 6, {Placement(10, 0)}), Depth(2, {Placement(10, 0)}), NestedMask(3, {Placement(12, 0)}, 2),
              Depth(4, std::move(innerFrames)), Depth(5, {Placement(10, 0)})};
    return t;
}

// Items 10, 11 and 12 and nothing else.
void ThreeItems(CConverterDlg& d) {
    d.m_libraryItems.clear();
    d.m_characterOfId.clear();
    for (uint16_t id : {10, 11, 12}) d.AddLibraryItem(id, LibraryItemKind::Graphic);
}

class WrapperSymbolTest : public ::testing::Test {
protected:
    WrapperSymbolTest() {
        dlg.m_szWorkFolder = work.Path();
        ThreeItems(dlg);
        EXPECT_TRUE(dlg.m_storage.Begin(work.Path(), work.File("out.fla")));
    }
    ~WrapperSymbolTest() override {
        dlg.m_storage.Discard();
    }

    // Writes the table into the page file "m.g12" (the main page) or "sp.tmp" (a movie clip's
    // page) as its caller would: opening, timeline, page tail. Returns the file's bytes.
    std::string WritePageFile(TimelineTable& table, uint16_t frames, TagStatus& status, bool spritePage = false) {
        const std::string path = work.File(spritePage ? "sp.tmp" : "m.g12");
        std::FILE* fp = std::fopen(path.c_str(), "wb+");
        EXPECT_NE(fp, nullptr);
        if (fp == nullptr) return {};
        PageRecordWriter page = dlg.PageWriter(fp);
        page.WriteTimelinePageOpening(fp);
        table.Reindex();
        ElementClassRefs refs;
        std::array<uint16_t, 2> range{};
        status = dlg.WriteTimeline(page, table, table.LastRow(), 0, frames, refs, CConverterDlg::TimelinePart::Whole(), range);
        if (status) page.WritePageTail(fp, 3);
        std::fclose(fp);
        return ReadWholeFile(path);
    }

    // The same layers written as a plain timeline by a dialog of their own.
    static std::string WritePlain(TimelineTable table, uint16_t frames) {
        ScriptedPlatform platform;
        CConverterDlg other{platform};
        table.Reindex();
        const test::WrittenTimelinePage written = test::WriteTimelinePage(other, table, frames);
        EXPECT_TRUE(written.status);
        return written.bytes;
    }

    // The bytes of a stored stream, read from the part file it went to.
    std::string StoredBytes(const StoredStream& s) {
        std::FILE* part = s.inSectors ? dlg.m_storage.m_fpSectorStreams : dlg.m_storage.m_fpMiniStream;
        const uint32_t unit = s.inSectors ? kSectorSize : kMiniSectorSize;
        EXPECT_TRUE(dlg.m_storage.WriteGatheredBytes().ok);
        std::fflush(part);
        std::string bytes(s.size, '\0');
        fseeko(part, static_cast<off_t>(s.start) * unit, SEEK_SET);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), part), bytes.size());
        fseeko(part, 0, SEEK_END);
        return bytes;
    }

    // The name and start of the n-th symbol directory entry.
    std::pair<std::string, uint32_t> SymbolEntry(size_t n) {
        std::FILE* dir = dlg.m_storage.m_fpSymbolDir;
        EXPECT_TRUE(dlg.m_storage.WriteGatheredBytes().ok);
        std::fflush(dir);
        uint8_t e[128] = {};
        fseeko(dir, static_cast<off_t>(n * sizeof e), SEEK_SET);
        EXPECT_EQ(std::fread(e, 1, sizeof e, dir), sizeof e);
        fseeko(dir, 0, SEEK_END);
        std::string name;
        const size_t nameBytes = e[64] | (e[65] << 8);
        for (size_t i = 0; i + 2 < nameBytes && i < 64; i += 2) name.push_back(static_cast<char>(e[i]));
        return {name, static_cast<uint32_t>(e[116] | (e[117] << 8) | (e[118] << 16) | (e[119] << 24))};
    }

    static WalkedPage WalkOrFail(const std::string& bytes, std::vector<WalkedElement>* elements = nullptr) {
        ElementPageWalker walker(bytes);
        WalkedPage page;
        EXPECT_TRUE(walker.WalkAndNumber(page)) << walker.Error();
        if (elements) *elements = walker.elements;
        return page;
    }

    static std::vector<std::string> Names(const WalkedPage& page) {
        std::vector<std::string> names;
        for (const auto& l : page.layers) names.push_back(l.name);
        return names;
    }

    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

TEST_F(WrapperSymbolTest, NestedMaskGroupGoesIntoAStoredSymbolInMiniStreamOrSectors) {
    struct Case {
        const char* what;
        uint16_t innerPlacements;  // one-frame placements on depth 4
        bool inSectors;
    } cases[] = {{"small wrapper", 1, false}, {"wrapper of 4096 bytes or more", 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dlg.m_storage.Begin(work.Path(), work.File("out.fla")));
        ThreeItems(dlg);
        dlg.m_wNextInnerId = kFirstInnerId;
        dlg.m_nSymbolStreams = 0;
        std::vector<FrameRow> inner;
        for (uint16_t k = 0; k < c.innerPlacements; ++k) {
            inner.push_back(Placement(11, k, c.innerPlacements == 1 ? kOpenEndFrame : static_cast<uint16_t>(k + 1), 1));
        }
        const uint16_t frames = std::max<uint16_t>(4, c.innerPlacements);
        TimelineTable table = NestedTable(inner);
        TagStatus status;
        const std::string page = WritePageFile(table, frames, status);
        ASSERT_TRUE(status) << status.cause;

        // The slot: the first inner id, a movie clip numbered by the symbol counter.
        EXPECT_EQ(dlg.m_libraryItems.size(), 4u);
        EXPECT_EQ(dlg.m_libraryItems[3].wCharacterId, kFirstWrapperId);
        EXPECT_EQ(dlg.m_libraryItems[3].kind, LibraryItemKind::MovieClip);
        EXPECT_NE(dlg.m_libraryItems[3].kind, LibraryItemKind::Button);
        EXPECT_EQ(dlg.m_libraryItems[3].wSymbolNumber, 1);
        EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, 2);
        EXPECT_EQ(dlg.m_nSymbolStreams, 1u);
        EXPECT_EQ(dlg.m_wNextInnerId, kFirstWrapperId + 1);
        EXPECT_FALSE(PathExists(work.File("spInner.tmp")));

        // Its stream: where the size puts it, one list entry, the chain, the directory entry.
        ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), 1u);
        const StoredStream stored = dlg.m_storage.m_pStoredStreams[0];
        EXPECT_EQ(stored.kind, StreamKind::Symbol);
        EXPECT_EQ(stored.inSectors, c.inSectors);
        EXPECT_EQ(stored.size >= kMiniStreamCutoff, c.inSectors);
        EXPECT_EQ(stored.start, 0u);
        EXPECT_EQ(dlg.m_libraryItems[3].nStoredStart, stored.start);
        EXPECT_EQ(dlg.m_libraryItems[3].nStoredSize, stored.size);
        if (!c.inSectors) {
            const auto& fat = dlg.m_storage.m_apMiniFatTables[0];
            for (uint32_t k = 0; k < stored.units; ++k) {
                EXPECT_EQ(fat[k], k + 1 == stored.units ? kEndOfChain : k + 1) << k;
            }
            EXPECT_EQ(fat[stored.units], kFreeSector);
        } else {
            EXPECT_EQ(dlg.m_storage.m_nMiniFatIndex, 0u);  // nothing went to the mini stream
        }
        const auto [name, start] = SymbolEntry(0);
        EXPECT_EQ(name, "Symbol 1");
        EXPECT_EQ(start, stored.start);

        // The wrapper holds the inner group as its own timeline, exactly as a plain mask over
        // depth 4 would be written.
        const std::string wrapper = StoredBytes(stored);
        TimelineTable group;
        group.rows = {Mask(3, 4, {Placement(12, 0)}), Depth(4, inner)};
        EXPECT_TRUE(wrapper == WritePlain(group, frames)) << "wrapper differs from the plain group";
        std::vector<WalkedElement> innerElements;
        const WalkedPage walkedWrapper = WalkOrFail(wrapper, &innerElements);
        EXPECT_EQ(Names(walkedWrapper), (std::vector<std::string>{"Level 4", "Level 3"}));
        EXPECT_EQ(walkedWrapper.layers[0].tail, WalkedTail::FirstMasked);
        EXPECT_EQ(walkedWrapper.layers[1].tail, WalkedTail::Mask);
        EXPECT_EQ(walkedWrapper.layers[1].tailRefs.size(), 1u);  // the group's last layer
        EXPECT_EQ(walkedWrapper.tailValue, 3u);
        ASSERT_EQ(innerElements.size(), c.innerPlacements + 1u);
        EXPECT_EQ(innerElements.back().id, 12);

        // The page: depth 3 holds the wrapper's instance for the range, depth 4 is gone.
        TimelineTable outer;
        outer.rows = {Mask(1, 6, {Placement(10, 0)}), Depth(2, {Placement(10, 0)}),
                      Depth(3, {WrapperInstance(kFirstWrapperId, 0, frames, 3)}), Depth(5, {Placement(10, 0)})};
        EXPECT_TRUE(page == WritePlain(outer, frames)) << "page differs from the plain page";
        std::vector<WalkedElement> elements;
        const WalkedPage walked = WalkOrFail(page, &elements);
        EXPECT_EQ(Names(walked), (std::vector<std::string>{"Level 2", "Level 1", "Level 3", "Level 5"}));
        ASSERT_EQ(elements.size(), 4u);
        EXPECT_EQ(elements[2].className, "CPicSprite");
        EXPECT_EQ(elements[2].id, kFirstWrapperId);
        EXPECT_EQ(walked.layers[2].frames.size(), 1u);
        EXPECT_EQ(walked.layers[2].frames[0].span, frames);
    }
}

TEST_F(WrapperSymbolTest, TakenInnerIdsAreSkipped) {
    struct Case {
        const char* table;
        std::function<void(CConverterDlg&)> take;
    } cases[] = {
        {"item", [](CConverterDlg& d) { d.AddLibraryItem(0x9999, LibraryItemKind::Graphic); }},
        {"item being built", [](CConverterDlg& d) { d.BeginLibraryItem(0x9999); }},
        {"bitmap", [](CConverterDlg& d) { d.m_pBitmapIds = {0x9999}; d.m_nBitmapCount = 1; }},
        {"sound", [](CConverterDlg& d) { d.m_pSoundIds = {0x9999}; d.m_nSoundCount = 1; }},
        {"morph", [](CConverterDlg& d) { MorphEntry row; row.wCharacterId = 0x9999; d.AddMorph(row); }},
        {"video", [](CConverterDlg& d) { VideoStreamEntry row; row.wVideoId = 0x9999; d.AddVideoStream(row); }},
        {"alias", [](CConverterDlg& d) { d.AddIdAlias(0x9999, 12); }},
        {"edit text", [](CConverterDlg& d) { EditTextEntry row; row.wEditId = 0x9999; d.AddEditText(row); }},
        {"static text", [](CConverterDlg& d) { StaticTextEntry row; row.wStaticId = 0x9999; d.AddStaticText(row); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ScriptedPlatform p;
        CConverterDlg d{p};
        ThreeItems(d);
        c.take(d);
        EXPECT_EQ(d.TakeInnerId(), std::optional<uint16_t>(0x999A));
        EXPECT_EQ(d.TakeInnerId(), std::optional<uint16_t>(0x999B));
    }
    // Entries past a table's count are not held.
    ScriptedPlatform p;
    CConverterDlg d{p};
    d.m_pBitmapIds = {0x9999};
    d.m_nBitmapCount = 0;
    EXPECT_EQ(d.TakeInnerId(), std::optional<uint16_t>(0x9999));

    // Through the writer: the instance on the page names the id the wrapper got.
    dlg.AddLibraryItem(0x9999, LibraryItemKind::Graphic);
    TimelineTable table = NestedTable({Placement(11, 0)});
    TagStatus status;
    const std::string page = WritePageFile(table, 3, status);
    ASSERT_TRUE(status) << status.cause;
    EXPECT_EQ(dlg.m_libraryItems.back().wCharacterId, 0x999A);
    std::vector<WalkedElement> elements;
    WalkOrFail(page, &elements);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[2].id, 0x999A);
}

TEST_F(WrapperSymbolTest, InnerIdsNeverWrapPastTheLast) {
    InnerIdCursor cursor;
    cursor.next = 0xFFFE;
    auto none = [](uint16_t) { return false; };
    EXPECT_EQ(TakeInnerId(cursor, none), std::optional<uint16_t>(0xFFFE));
    EXPECT_EQ(TakeInnerId(cursor, none), std::optional<uint16_t>(0xFFFF));
    EXPECT_TRUE(cursor.exhausted);
    EXPECT_EQ(TakeInnerId(cursor, none), std::nullopt);

    InnerIdCursor full;
    EXPECT_EQ(TakeInnerId(full, [](uint16_t id) { return id >= 0x9999; }), std::nullopt);
    EXPECT_TRUE(full.exhausted);
    EXPECT_EQ(TakeInnerId(full, none), std::nullopt);  // nothing starts again from 0
}

TEST_F(WrapperSymbolTest, FailuresEndTheTimelineWithTheirCause) {
    struct Case {
        const char* what;
        std::function<void(CConverterDlg&, TimelineTable&)> arrange;
        const char* cause;
    } cases[] = {
        {"inner ids exhausted",
         [](CConverterDlg& d, TimelineTable&) {
             d.m_wNextInnerId = 0xFFFF;
             d.AddIdAlias(0xFFFF, 10);
         },
         "no id is left"},
        {"store refused", [](CConverterDlg& d, TimelineTable&) { d.m_storage.Discard(); }, "storage is not open"},
        {"page write failed",
         [](CConverterDlg&, TimelineTable& t) {
             // A layer below the mask is written before the wrapper is made.
             t.rows.push_back(Depth(0, {Placement(10, 0)}));
         },
         "the page before the wrapper symbol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPlatform p;
        CConverterDlg d{p};
        d.m_szWorkFolder = work.Path();
        ThreeItems(d);
        ASSERT_TRUE(d.m_storage.Begin(work.Path(), work.File("out.fla")));
        TimelineTable table = NestedTable({Placement(11, 0)});
        c.arrange(d, table);
        table.Reindex();
        const std::string path = work.File("m.g12");
        ASSERT_TRUE(WriteWholeFile(path, ""));
        // Read-only when the page write is to fail.
        std::FILE* fp = std::fopen(path.c_str(), std::string(c.what) == "page write failed" ? "rb" : "wb+");
        ASSERT_NE(fp, nullptr);
        PageRecordWriter page = d.PageWriter(fp);
        ElementClassRefs refs;
        std::array<uint16_t, 2> range{};
        const TagStatus status = d.WriteTimeline(page, table, table.LastRow(), 0, 3, refs, CConverterDlg::TimelinePart::Whole(), range);
        EXPECT_FALSE(status);
        EXPECT_NE(status.cause.find(c.cause), std::string::npos) << status.cause;
        EXPECT_FALSE(PathExists(work.File("spInner.tmp")));
        EXPECT_EQ(d.m_storage.m_pStoredStreams.size(), 0u);
        std::fclose(fp);
        d.m_storage.Discard();
    }
}

TEST_F(WrapperSymbolTest, OpenWrapperEndIsTheFrameCount) {
    // The nested mask is placed at frame 1, moved at 2 and stays: its range runs to the end.
    FrameRow placed = Placement(12, 1, 2);
    FrameRow moved = Placement(12, 2);
    moved.bMove = 1;
    moved.aMatrix[4] = 100;
    TimelineTable table;
    table.rows = {Mask(1, 6, {Placement(10, 0)}), Depth(2, {Placement(10, 0)}), NestedMask(3, {placed, moved}, 2),
                  Depth(4, {Placement(11, 1)})};
    TagStatus status;
    const std::string page = WritePageFile(table, 5, status);
    ASSERT_TRUE(status) << status.cause;
    const FrameRow& b = table.rows[2].pFrames[0];
    EXPECT_EQ(b.wEndFrame, 5);
    EXPECT_EQ(b.wCharacterId, kFirstWrapperId);
    EXPECT_EQ(table.rows[2].pFrames[1].nItemIndex, kMovedToWrapper);

    std::vector<WalkedElement> elements;
    const WalkedPage walked = WalkOrFail(page, &elements);
    EXPECT_EQ(Names(walked), (std::vector<std::string>{"Level 2", "Level 1", "Level 3"}));
    // Depth 3: a span of 1, then the wrapper's instance for frames 1 to 5.
    ASSERT_EQ(walked.layers[2].frames.size(), 2u);
    EXPECT_EQ(walked.layers[2].frames[0].span, 1u);
    EXPECT_EQ(walked.layers[2].frames[1].span, 4u);

    // Inside, frames count from the range start; the mask keeps its move.
    const std::string wrapper = StoredBytes(dlg.m_storage.m_pStoredStreams.at(0));
    std::vector<WalkedElement> inner;
    const WalkedPage walkedWrapper = WalkOrFail(wrapper, &inner);
    ASSERT_EQ(Names(walkedWrapper), (std::vector<std::string>{"Level 4", "Level 3"}));
    ASSERT_EQ(walkedWrapper.layers[1].frames.size(), 2u);
    EXPECT_EQ(walkedWrapper.layers[1].frames[0].span, 1u);
    EXPECT_EQ(walkedWrapper.layers[1].frames[1].span, 3u);
    EXPECT_EQ(inner.back().tx, 100);
}

TEST_F(WrapperSymbolTest, RowWithNoFrameInTheRangeGetsOneSpanOfIt) {
    // The nested mask at depth 3 covers frames 2 to 5 over depths 3 to 5; depth 5 shows only in
    // frames 0 and 1, so inside the wrapper it is a layer of one span, and outside it keeps its
    // own placement.
    TimelineTable table;
    table.rows = {Mask(1, 6, {Placement(10, 0)}), NestedMask(3, {Placement(12, 2)}, 3), Depth(4, {Placement(11, 2)}),
                  Depth(5, {Placement(10, 0, 2)})};
    TagStatus status;
    const std::string page = WritePageFile(table, 5, status);
    ASSERT_TRUE(status) << status.cause;

    const std::string wrapper = StoredBytes(dlg.m_storage.m_pStoredStreams.at(0));
    const WalkedPage walkedWrapper = WalkOrFail(wrapper);
    ASSERT_EQ(Names(walkedWrapper), (std::vector<std::string>{"Level 4", "Level 3", "Level 5"}));
    EXPECT_EQ(walkedWrapper.layers[2].tail, WalkedTail::Masked);
    ASSERT_EQ(walkedWrapper.layers[2].frames.size(), 1u);
    EXPECT_EQ(walkedWrapper.layers[2].frames[0].span, 3u);

    std::vector<WalkedElement> elements;
    const WalkedPage walked = WalkOrFail(page, &elements);
    EXPECT_EQ(Names(walked), (std::vector<std::string>{"Level 3", "Level 1", "Level 5"}));
    ASSERT_EQ(walked.layers[2].frames.size(), 1u);
    EXPECT_EQ(walked.layers[2].frames[0].span, 2u);
}

TEST_F(WrapperSymbolTest, WrapperWhileAMovieClipPageIsWritten) {
    // The movie clip's own item follows once its page is stored; the wrapper's comes first and
    // takes another id.
    dlg.BeginLibraryItem(0x4242);
    TimelineTable table = NestedTable({Placement(11, 0)});
    TagStatus status;
    const std::string page = WritePageFile(table, 3, status, true);
    ASSERT_TRUE(status) << status.cause;
    EXPECT_EQ(dlg.m_libraryItems.size(), 4u);
    EXPECT_EQ(dlg.m_libraryItems[3].wCharacterId, kFirstWrapperId);
    EXPECT_EQ(dlg.m_wItemBeingBuilt, std::optional<uint16_t>(0x4242));
    EXPECT_FALSE(PathExists(work.File("m.g12")));
    // "sp.tmp" is written on at its end, right after the layers before the wrapper.
    TimelineTable outer;
    outer.rows = {Mask(1, 6, {Placement(10, 0)}), Depth(2, {Placement(10, 0)}),
                  Depth(3, {WrapperInstance(kFirstWrapperId, 0, 3, 3)}), Depth(5, {Placement(10, 0)})};
    EXPECT_TRUE(page == WritePlain(outer, 3)) << "page differs from the plain page";
    WalkOrFail(page);
}

TEST_F(WrapperSymbolTest, OuterPageKeepsItsLeadByteStateAcrossAWrapper) {
    // A mask group ends with a masked layer, which leaves the next layer head's lead byte out;
    // the next group's nested mask makes a wrapper, whose own layers end plain. The outer page
    // goes on as if no wrapper had been written.
    dlg.BeginLibraryItem(0x4242);
    TimelineTable table;
    table.rows = {Mask(1, 2, {Placement(10, 0)}), Depth(2, {Placement(10, 0)}), Mask(3, 8, {Placement(10, 0)}),
                  Depth(4, {Placement(10, 0)}), NestedMask(5, {Placement(12, 0)}, 2), Depth(6, {Placement(11, 0)}),
                  Depth(7, {Placement(10, 0)})};
    TagStatus status;
    const std::string page = WritePageFile(table, 3, status, true);
    ASSERT_TRUE(status) << status.cause;
    ASSERT_EQ(dlg.m_libraryItems.size(), 4u);
    ASSERT_EQ(dlg.m_libraryItems[3].wCharacterId, kFirstWrapperId);
    TimelineTable outer;
    outer.rows = {Mask(1, 2, {Placement(10, 0)}), Depth(2, {Placement(10, 0)}), Mask(3, 8, {Placement(10, 0)}),
                  Depth(4, {Placement(10, 0)}), Depth(5, {WrapperInstance(kFirstWrapperId, 0, 3, 3)}),
                  Depth(7, {Placement(10, 0)})};
    const std::string plain = WritePlain(outer, 3);
    EXPECT_TRUE(page == plain) << "page differs from the plain page";
    EXPECT_EQ(Names(WalkOrFail(page)), Names(WalkOrFail(plain)));
}

TEST_F(WrapperSymbolTest, EachMaskPlacementOfTheRowGetsItsOwnWrapper) {
    // Depth 3 masks twice, in frames 0-1 and 3-4: two wrappers, both still a mask group.
    TimelineTable table;
    table.rows = {Mask(1, 6, {Placement(10, 0)}), NestedMask(3, {Placement(12, 0, 2), Placement(12, 3)}, 2),
                  Depth(4, {Placement(11, 0, 2), Placement(11, 3)})};
    TagStatus status;
    const std::string page = WritePageFile(table, 5, status);
    ASSERT_TRUE(status) << status.cause;
    ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), 2u);
    EXPECT_EQ(dlg.m_libraryItems[3].wCharacterId, kFirstWrapperId);
    EXPECT_EQ(dlg.m_libraryItems[4].wCharacterId, kFirstWrapperId + 1);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const WalkedPage w = WalkOrFail(StoredBytes(dlg.m_storage.m_pStoredStreams[i]));
        ASSERT_EQ(w.layers.size(), 2u);
        EXPECT_EQ(w.layers[1].name, "Level 3");
        EXPECT_EQ(w.layers[1].tail, WalkedTail::Mask);
    }
    std::vector<WalkedElement> elements;
    const WalkedPage walked = WalkOrFail(page, &elements);
    ASSERT_EQ(Names(walked), (std::vector<std::string>{"Level 3", "Level 1"}));
    ASSERT_EQ(walked.layers[0].frames.size(), 3u);  // wrapper, span of 1, wrapper
    EXPECT_EQ(elements[0].id, kFirstWrapperId);
    EXPECT_EQ(elements[1].id, kFirstWrapperId + 1);
}

TEST_F(WrapperSymbolTest, ADeeperNestedMaskGetsAWrapperInsideTheWrapper) {
    // Depth 4 is a nested mask inside depth 3's group: it gets a wrapper of its own, stored
    // first, and depth 3's wrapper holds its instance.
    TimelineTable table;
    table.rows = {Mask(1, 8, {Placement(10, 0)}), NestedMask(3, {Placement(12, 0)}, 3), NestedMask(4, {Placement(11, 0)}, 2),
                  Depth(5, {Placement(10, 0)})};
    TagStatus status;
    const std::string page = WritePageFile(table, 2, status);
    ASSERT_TRUE(status) << status.cause;
    ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), 2u);
    EXPECT_EQ(dlg.m_libraryItems.size(), 5u);
    const std::string deepestBytes = StoredBytes(dlg.m_storage.m_pStoredStreams[0]);
    const std::string middleBytes = StoredBytes(dlg.m_storage.m_pStoredStreams[1]);
    ElementPageWalker innermost(deepestBytes);
    WalkedPage deepest;
    ASSERT_TRUE(innermost.WalkAndNumber(deepest)) << innermost.Error();
    EXPECT_EQ(Names(deepest), (std::vector<std::string>{"Level 5", "Level 4"}));
    EXPECT_EQ(deepest.layers[1].tail, WalkedTail::Mask);
    ElementPageWalker outerWrapper(middleBytes);
    WalkedPage middle;
    ASSERT_TRUE(outerWrapper.WalkAndNumber(middle)) << outerWrapper.Error();
    EXPECT_EQ(Names(middle), (std::vector<std::string>{"Level 4", "Level 3"}));
    EXPECT_EQ(middle.layers[0].tail, WalkedTail::FirstMasked);
    EXPECT_EQ(middle.layers[1].tail, WalkedTail::Mask);
    ASSERT_EQ(outerWrapper.elements.size(), 2u);
    EXPECT_EQ(outerWrapper.elements[0].className, "CPicSprite");
    EXPECT_EQ(outerWrapper.elements[0].id, kFirstWrapperId + 1);
    // The inner wrapper took its slot before the outer one.
    EXPECT_EQ(dlg.m_libraryItems[3].wCharacterId, kFirstWrapperId + 1);
    EXPECT_EQ(dlg.m_libraryItems[4].wCharacterId, kFirstWrapperId);
    const WalkedPage walked = WalkOrFail(page);
    EXPECT_EQ(Names(walked), (std::vector<std::string>{"Level 3", "Level 1"}));
}

}  // namespace
}  // namespace tarq::test
