/*
 * Tests CompoundStorage, which stores media, symbol and page streams into part files and then
 * writes an FLA Compound File around a Contents stream. Helpers store patterned streams and
 * advance the media and symbol counters themselves. The result is then checked with two outside
 * readers, the 7zz check and a strict olefile comparison, and with CfbFile from cfb_checks.
 * Further cases cover the directory red-black tree, moving bytes forward in a file, replacing the
 * target only when the file is complete, refusals and write failures, temp-file cleanup and name
 * building. The tests call Begin, then StoreStream for each stream, optionally WriteGatheredBytes,
 * then WriteFlaFile or Discard.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "cfb_checks.h"
#include "fla/compound_file.h"
#include "fla/compound_file_io.h"
#include "fla/directory_tree.h"
#include "fla/patch_window_file.h"
#include "fla_test_util.h"
#include "platform/atomic_output.h"
#include "support/scratch_folder.h"

namespace tarq::test {
namespace {

// Stores `sizes` media streams and `symbolSizes` symbol streams, then "Page 1", advancing the
// counters as the stream writers do; keeps every stream's bytes by name.
struct StoredDocument {
    // These are the expected bytes of each stored stream, keyed by directory name.
    // ExpectReadersAgree adds "Contents" only to a copy.
    std::map<std::string, std::vector<uint8_t>> streams;
};

void StoreAll(CompoundStorage& storage, const std::vector<size_t>& mediaSizes, const std::vector<size_t>& symbolSizes,
              size_t pageSize, StoredDocument& doc) {
    // Seeds count up from 1 over the media streams and then the symbol streams, so each stream
    // gets its own seed.
    uint32_t seed = 1;
    for (size_t size : mediaSizes) {
        const auto bytes = Pattern(size, seed++);
        // The number is read before the store, and the counter must still hold it afterwards. The
        // name comes from the counter's current value, and only the caller advances it, after the
        // expected bytes are recorded.
        const uint16_t n = storage.m_wNextMediaNumber;
        const StoreResult r = storage.StoreStream(StreamKind::Media, bytes);
        ASSERT_TRUE(r.status.ok) << r.status.reason;
        ASSERT_EQ(storage.m_wNextMediaNumber, n) << "StoreStream advanced the media counter";
        // The reported size must equal the input length, 0 included.
        ASSERT_EQ(r.size, size);
        doc.streams[MakeMediaName(n)] = bytes;
        ++storage.m_wNextMediaNumber;
    }
    for (size_t size : symbolSizes) {
        const auto bytes = Pattern(size, seed++);
        const uint16_t n = storage.m_wNextSymbolNumber;
        const StoreResult r = storage.StoreStream(StreamKind::Symbol, bytes);
        ASSERT_TRUE(r.status.ok) << r.status.reason;
        ASSERT_EQ(storage.m_wNextSymbolNumber, n) << "StoreStream advanced the symbol counter";
        doc.streams[MakeSymbolName(n)] = bytes;
        ++storage.m_wNextSymbolNumber;
    }
    // The page goes in after every media and symbol stream, with the fixed seed 999.
    const auto page = Pattern(pageSize, 999);
    const StoreResult r = storage.StoreStream(StreamKind::Page, page);
    ASSERT_TRUE(r.status.ok) << r.status.reason;
    doc.streams["Page 1"] = page;
}

// Default DocumentTables are used wherever the bytes of Contents do not matter.
ContentsStream MinimalContents() {
    DocumentTables t;
    return BuildContents(t);
}

// Both independent readers accept the file and give back exactly the stored streams.
void ExpectReadersAgree(const std::string& fla, const StoredDocument& doc, const ContentsStream& contents,
                        const std::string& scratchDir) {
    // Both checks report failures with the tool's output but do not stop the test.
    const SevenZipCheck sevenZip = CheckWith7zz(fla);
    EXPECT_TRUE(sevenZip.ok) << sevenZip.output;
    // The strict comparison is given scratchDir as its working folder, so the folder is created
    // first.
    std::filesystem::create_directories(scratchDir);
    std::map<std::string, std::vector<uint8_t>> expected = doc.streams;
    // WriteFlaFile writes "Contents" itself, so its expected bytes come from the stream object.
    expected["Contents"] = contents.Bytes();
    const OleCompare ole = OleStrictCompare(fla, expected, scratchDir);
    EXPECT_TRUE(ole.ok) << ole.output;
}

// Each entry's in-order predecessor in the directory tree and the greatest entry, worked out by
// hand from the directory's name order (shorter first) for up to 999 media streams.
std::string TablePredecessor(const std::string& name, uint32_t m, uint32_t s) {
    // Names sort first by length and then by upper-case text. "Page 1" (6) comes before "Media
    // 1".."Media 9" (7). At 8 characters come "Contents", "Media 10".."Media 99" and "Symbol
    // 1".."Symbol 9". At 9 come "Media 100".. and "Symbol 10"...
    auto media = [](uint32_t n) { return "Media " + std::to_string(n); };
    auto symbol = [](uint32_t n) { return "Symbol " + std::to_string(n); };
    if (name == "Page 1") return "";
    // With fewer than 9 media, Contents follows the last one-digit media name, for example "Media
    // 4" when m = 4, or "Page 1" when there are none.
    if (name == "Contents") return m >= 9 ? media(9) : m >= 1 ? media(m) : "Page 1";
    if (name.rfind("Media ", 0) == 0) {
        const uint32_t n = std::stoul(name.substr(6));
        if (n == 1) return "Page 1";
        if (n == 10) return "Contents";
        // "Media 100" opens the nine-character names, so it follows the greatest eight-character
        // name: the last symbol up to "Symbol 9", or "Media 99" when there are no symbols.
        if (n == 100) return s >= 1 ? symbol(std::min<uint32_t>(s, 9)) : media(99);
        return media(n - 1);
    }
    const uint32_t n = std::stoul(name.substr(7));
    // "Symbol 1" follows the greatest eight-character name before S. That is Contents with at most
    // 9 media, the last media with 10 to 99, and "Media 99" from 100 media on.
    if (n == 1) return m <= 9 ? "Contents" : m <= 99 ? media(m) : media(99);
    // "Symbol 10" has nine characters, so with at least 100 media it follows the last three-digit
    // media name.
    if (n == 10 && m >= 100) return media(std::min<uint32_t>(m, 999));
    return symbol(n - 1);
}

std::string TableGreatest(uint32_t m, uint32_t s) {
    auto digits = [](uint32_t v) { return std::to_string(v).size(); };
    // "Media m" has 6 + digits(m) characters and "Symbol s" has 7 + digits(s). At equal length S
    // sorts after M, so media wins only when its name is longer. For example, m = 100 with s = 1
    // gives 9 > 8 and "Media 100", while s = 10 gives 9 = 9 and "Symbol 10".
    if (s >= 1) return digits(m) >= digits(s) + 2 ? "Media " + std::to_string(m) : "Symbol " + std::to_string(s);
    // Without symbols, "Media 10" and above outrank "Contents" among the eight-character names.
    // One-digit media names are shorter, which leaves "Contents" greatest.
    return m >= 10 ? "Media " + std::to_string(m) : "Contents";
}

TEST(CompoundFileLayout, MatrixOfMediaAndSymbolCounts) {
    // The counts sit where the number of digits changes, which is where the tree order changes
    // shape.
    const uint32_t mediaCounts[] = {0, 1, 9, 10, 99, 100, 999, 1000};
    const uint32_t symbolCounts[] = {0, 1, 9, 10, 11, 100};
    // The sizes straddle the 64-byte mini sector and the 4096-byte line between mini stream and
    // full sectors, plus 0 and a multi-sector 5000.
    const size_t sizes[] = {0, 1, 63, 64, 4095, 4096, 5000};
    size_t draw = 0;
    for (uint32_t m : mediaCounts) {
        for (uint32_t s : symbolCounts) {
            SCOPED_TRACE("M=" + std::to_string(m) + " S=" + std::to_string(s));
            ScratchFolder work;
            CompoundStorage storage;
            ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
            std::vector<size_t> mediaSizes, symbolSizes;
            // draw keeps counting across all cells, so each cell gets another mix of sizes.
            // Symbols step by 3 so their picks differ from the media picks.
            for (uint32_t i = 0; i < m; ++i) mediaSizes.push_back(sizes[draw++ % 7]);
            for (uint32_t i = 0; i < s; ++i) symbolSizes.push_back(sizes[(draw += 3) % 7]);
            StoredDocument doc;
            StoreAll(storage, mediaSizes, symbolSizes, sizes[draw++ % 7], doc);
            const ContentsStream contents = MinimalContents();
            const std::string fla = work.File("out.fla");
            const StorageStatus st = storage.WriteFlaFile(contents);
            ASSERT_TRUE(st.ok) << st.reason;
            ExpectReadersAgree(fla, doc, contents, work.File("dump"));

            CfbFile f;
            std::string why;
            ASSERT_TRUE(ReadCfb(fla, f, &why)) << why;
            // Directory indices run root, Contents, "Page 1", then Media 1..m, then Symbol 1..s.
            // So Media n sits at n + 2 and Symbol n at m + 2 + n.
            for (uint32_t n = 1; n <= m; ++n) ASSERT_EQ(f.names[n + 2], MakeMediaName(static_cast<uint16_t>(n)));
            for (uint32_t n = 1; n <= s; ++n) ASSERT_EQ(f.names[m + 2 + n], MakeSymbolName(static_cast<uint16_t>(n)));
            EXPECT_EQ(DirectoryOrderProblems(f), "");
            // With 1000 media, "Media 1000" brings ten-character names that the hand table does
            // not cover, so only the shared order check runs.
            if (m <= 999) {
                const std::vector<uint32_t> order = InOrder(f);
                // The root's tree must hold Contents, "Page 1" and every media and symbol stream,
                // each once.
                ASSERT_EQ(order.size(), 2 + m + s);
                for (size_t i = 0; i < order.size(); ++i) {
                    const std::string& name = f.names[order[i]];
                    // The first entry in order has no predecessor, shown as the empty string the
                    // table gives for "Page 1".
                    const std::string before = i ? f.names[order[i - 1]] : "";
                    EXPECT_EQ(before, TablePredecessor(name, m, s)) << name;
                }
                EXPECT_EQ(f.names[order.back()], TableGreatest(m, s));
            }
        }
    }
}

TEST(CompoundFileLayout, Boundaries) {
    struct Case {
        const char* what;
        std::vector<size_t> media;
        size_t page;
        bool miniUsed;
        uint32_t miniFatTables;
    };
    // Only the first media stream decides between the mini stream and full sectors. The pages of
    // 4096 and 8192 bytes are at or above the sector line.
    const Case cases[] = {
        {"4095 bytes go to the mini stream", {4095}, 4096, true, 1},
        {"4096 bytes go to sectors", {4096}, 4096, false, 0},
        // 63 + 63 + 2 mini sectors fill the first table exactly: a second, empty one follows.
        {"a mini-FAT table filled to 128 entries", {4032, 4032, 128}, 4096, true, 2},
        {"no small stream", {5000, 4096}, 8192, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder work;
        CompoundStorage storage;
        ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
        StoredDocument doc;
        StoreAll(storage, c.media, {}, c.page, doc);
        // m_pStoredStreams[0] is Media 1, the first stream stored.
        EXPECT_EQ(storage.m_pStoredStreams[0].inSectors, c.media[0] >= 4096);
        if (c.miniFatTables == 2) {
            EXPECT_EQ(storage.m_apMiniFatTables.size(), 2u);
            // The fill index restarts at 0 in the new, still empty table.
            EXPECT_EQ(storage.m_nMiniFatIndex, 0u);
        }
        const ContentsStream contents = MinimalContents();
        const std::string fla = work.File("out.fla");
        ASSERT_TRUE(storage.WriteFlaFile(contents).ok);
        ExpectReadersAgree(fla, doc, contents, work.File("dump"));
        CfbFile f;
        ASSERT_TRUE(ReadCfb(fla, f));
        // Header field 0x40 counts mini-FAT sectors, one per table of 128 entries.
        EXPECT_EQ(f.U32At(0x40), c.miniFatTables);
        // The first two FAT entries must be free sectors (0xFFFFFFFF).
        EXPECT_EQ(f.fat[0], 0xFFFFFFFFu);
        EXPECT_EQ(f.fat[1], 0xFFFFFFFFu);
        const uint8_t clsid[16] = {0x70, 0xAA, 0x7C, 0x59, 0xAA, 0x72, 0xCF, 0x11, 0x83, 0x1E, 0x52, 0x41, 0x53, 0x48, 0, 0};
        // The root entry's class id sits at byte 80 of its directory entry and must equal this
        // fixed value.
        EXPECT_TRUE(std::equal(clsid, clsid + 16, f.EntryBytes(0) + 80));
        EXPECT_EQ(f.entries[0].color, 0);
        if (!c.miniUsed) {
            // With no mini stream, the header's mini-FAT start (0x3C) and the root's stream start
            // are end-of-chain, and the root's size is zero.
            EXPECT_EQ(f.U32At(0x3C), 0xFFFFFFFEu);
            EXPECT_EQ(f.entries[0].start, 0xFFFFFFFEu);
            EXPECT_EQ(f.entries[0].size, 0u);
        } else {
            // Each mini-FAT sector reads back whole, 128 entries each, including the empty second
            // table.
            EXPECT_EQ(f.miniFat.size(), 128u * c.miniFatTables);
        }
        // Sector 0 is unused but keeps its head.
        const uint8_t head[8] = {0xFD, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
        // Sector 0 begins at byte 512, right after the header.
        EXPECT_TRUE(std::equal(head, head + 8, f.bytes.begin() + 512));
    }
}

TEST(CompoundFileLayout, FatAndDifatSectorCounts) {
    struct Case {
        uint64_t sectorsBesideFat;  // N: every sector that is neither FAT nor DIFAT
        uint32_t fatSectors;
        uint32_t difatSectors;
    };
    // One FAT sector maps 128 sectors, its own included. 127 + 1 fits in one FAT sector. 13843 +
    // 109 = 13952 = 109 * 128 fills the 109 FAT locations the header holds, so one more sector
    // needs a 110th FAT sector and a DIFAT sector to list it.
    const Case cases[] = {
        {127, 1, 0},
        {128, 2, 0},  // the FAT's own entry spills into a second sector
        {13843, 109, 0},
        {13844, 110, 1},
    };
    const ContentsStream contents = MinimalContents();
    // Contents is rounded up to whole 512-byte sectors; MinimalDocumentDirectory shows the minimal
    // one takes 10.
    const uint64_t contentsSectors = (contents.Size() + 511) / 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectorsBesideFat);
        ScratchFolder work;
        CompoundStorage storage;
        ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
        // Directory sectors 0..2 (one media entry), "Page 1" 8 sectors, the rest one media stream.
        const uint64_t mediaSectors = c.sectorsBesideFat - 3 - 8 - contentsSectors;
        StoredDocument doc;
        // A media size that is a multiple of 512 fills its sectors with no slack. For 127 other
        // sectors that gives 127 - 3 - 8 - 10 = 106 sectors, or 54272 bytes.
        StoreAll(storage, {mediaSectors * 512}, {}, 4096, doc);
        const std::string fla = work.File("out.fla");
        ASSERT_TRUE(storage.WriteFlaFile(contents).ok);
        CfbFile f;
        ASSERT_TRUE(ReadCfb(fla, f));
        EXPECT_EQ(f.fatSectors, c.fatSectors);
        EXPECT_EQ(f.difatSectors, c.difatSectors);
        // In the last case the expected first DIFAT sector is 3 + 110 = 113. Without DIFAT sectors
        // the header field is end-of-chain.
        EXPECT_EQ(f.firstDifat, c.difatSectors ? 3 + c.fatSectors : 0xFFFFFFFEu);
        // For the first case this gives (127 + 1 + 0 + 1) * 512 = 66048 bytes: every sector plus
        // the 512-byte header.
        EXPECT_EQ(f.bytes.size(), (c.sectorsBesideFat + c.fatSectors + c.difatSectors + 1) * 512);
        ExpectReadersAgree(fla, doc, contents, work.File("dump"));
    }
}

TEST(CompoundFileLayout, ContentsOfExactlyTenSectors) {
    ScratchFolder work;
    CompoundStorage storage;
    ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
    StoredDocument doc;
    StoreAll(storage, {}, {}, 100, doc);
    ContentsStream contents = MinimalContents();
    // Padding the minimal Contents to 5120 bytes makes it exactly ten 512-byte sectors.
    ASSERT_LT(contents.Size(), 5120u);
    const std::string filler(5120 - contents.Size(), 'x');
    contents.PutBytes(filler);
    ASSERT_EQ(contents.Size(), 5120u);
    EXPECT_EQ(contents.m_nContentsPages, 11u);  // the appending rule leaves an empty page
    const std::string fla = work.File("out.fla");
    ASSERT_TRUE(storage.WriteFlaFile(contents).ok);
    ExpectReadersAgree(fla, doc, contents, work.File("dump"));
    CfbFile f;
    ASSERT_TRUE(ReadCfb(fla, f));
    // The empty eleventh page takes no sector. The chain is ten long and ends at the file's last
    // sector.
    EXPECT_EQ(FatChain(f, f.entries[1].start).size(), 10u);
    EXPECT_EQ(f.bytes.size() / 512 - 1, f.entries[1].start + 10) << "Contents is not the last 10 sectors";
}

TEST(CompoundFileLayout, EmptyStreamShiftsNothing) {
    ScratchFolder work;
    CompoundStorage storage;
    ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
    StoredDocument doc;
    // Media 2, Media 5 and Symbol 1 are empty. Media 1, Media 3 and the page fit the mini stream,
    // while Media 4 and Media 6 take full sectors.
    StoreAll(storage, {100, 0, 100, 5000, 0, 5000}, {0}, 200, doc);
    // An empty stream takes no units and points at end-of-chain. So the next stream of its kind
    // starts where the last non-empty one ended.
    EXPECT_EQ(storage.m_pStoredStreams[1].start, 0xFFFFFFFEu);
    EXPECT_EQ(storage.m_pStoredStreams[1].units, 0u);
    EXPECT_EQ(storage.m_pStoredStreams[2].start, 2u);  // right after Media 1's two mini sectors
    EXPECT_EQ(storage.m_pStoredStreams[5].start, 10u);  // right after Media 4's ten sectors
    const uint32_t miniTableEntriesUsed = storage.m_nMiniFatIndex;
    // Media 1 and Media 3 take 2 mini sectors each for 100 bytes, and the 200-byte page takes 4.
    // The empty streams add none, and the 5000-byte streams live in full sectors.
    EXPECT_EQ(miniTableEntriesUsed, 2u + 2u + 4u);
    const ContentsStream contents = MinimalContents();
    const std::string fla = work.File("out.fla");
    ASSERT_TRUE(storage.WriteFlaFile(contents).ok);
    ExpectReadersAgree(fla, doc, contents, work.File("dump"));
    CfbFile f;
    ASSERT_TRUE(ReadCfb(fla, f));
    // With six media, Media n sits at index n + 2 and Symbol 1 at 6 + 3.
    for (uint32_t i : {4u, 7u, 9u}) {  // Media 2, Media 5, Symbol 1
        EXPECT_EQ(f.entries[i].start, 0xFFFFFFFEu) << f.names[i];
        EXPECT_EQ(f.entries[i].size, 0u);
    }
}

TEST(CompoundFileLayout, MinimalDocumentDirectory) {
    ScratchFolder work;
    CompoundStorage storage;
    ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
    StoredDocument doc;
    StoreAll(storage, {}, {}, 49, doc);
    const ContentsStream contents = MinimalContents();
    const std::string fla = work.File("out.fla");
    ASSERT_TRUE(storage.WriteFlaFile(contents).ok);
    ExpectReadersAgree(fla, doc, contents, work.File("dump"));
    CfbFile f;
    ASSERT_TRUE(ReadCfb(fla, f));
    // One 512-byte directory sector holds four 128-byte entries: root, Contents, "Page 1" and one
    // unused entry.
    EXPECT_EQ(f.layout.directoryEntryOffsets.size(), 4u);
    EXPECT_EQ(f.fatSectors, 1u);
    // Type 0 marks the fourth entry as unused.
    EXPECT_EQ(f.entries[3].type, 0);
    // The root's tree is Contents, which is black, with "Page 1" as its left child because the
    // shorter name sorts first.
    EXPECT_EQ(f.entries[0].child, 1u);
    EXPECT_EQ(f.entries[1].left, 2u);
    EXPECT_EQ(f.entries[1].color, 1);
    EXPECT_EQ(f.entries[2].color, 0) << "\"Page 1\" is the red deepest level";
    EXPECT_EQ(FatChain(f, f.entries[1].start).size(), 10u);
    // Contents ends 12 bytes into its tenth sector.
    EXPECT_EQ(f.entries[1].size % 512, 12u);

    // The comparison itself notices a changed byte and a missing stream.
    std::map<std::string, std::vector<uint8_t>> wrong = doc.streams;
    wrong["Contents"] = contents.Bytes();
    wrong["Page 1"][7] ^= 1;
    EXPECT_FALSE(OleStrictCompare(fla, wrong, work.Path()).ok);
    wrong = doc.streams;
    // Without "Contents" among the expected streams, the comparison must fail as well.
    EXPECT_FALSE(OleStrictCompare(fla, wrong, work.Path()).ok);
}

TEST(DirectoryTree, BalancedRedBlackForEveryCount) {
    // Counts from 1 to 70 give trees that are full, one short of full and one over, for several
    // heights.
    for (size_t n = 1; n <= 70; ++n) {
        std::vector<std::string> names{"Root Entry"};
        // Mixed case: the order is that of the names in upper case, not of their bytes.
        for (size_t i = 0; i < n; ++i)
            names.push_back(std::string(i % 2 ? "a" : "B").append(std::to_string((i * 37) % 1000)));
        // Sorting by bytes only brings duplicates together for unique. The tree must arrange the
        // indices in directory order itself, and the in-order check tests that with
        // DirectoryNameLess.
        std::sort(names.begin() + 1, names.end());
        names.erase(std::unique(names.begin() + 1, names.end()), names.end());
        const DirectoryTree t = BuildDirectoryTree(names, 1);
        // Black height equal on every path, no red child of red, in-order ascending.
        std::vector<std::string> order;
        // walk returns the black height below a node and counts the empty leaf as one black node.
        std::function<int(uint32_t, bool)> walk = [&](uint32_t i, bool parentRed) -> int {
            if (i == kNoSibling) return 1;
            const bool red = t.colour[i] == kDirRed;
            EXPECT_FALSE(red && parentRed);
            const int l = walk(t.left[i], red);
            order.push_back(names[i]);
            const int r = walk(t.right[i], red);
            EXPECT_EQ(l, r) << "n=" << n;
            return l + (red ? 0 : 1);
        };
        EXPECT_EQ(t.colour[t.root], kDirBlack);
        walk(t.root, false);
        ASSERT_EQ(order.size(), names.size() - 1);
        for (size_t i = 1; i < order.size(); ++i) EXPECT_TRUE(DirectoryNameLess(order[i - 1], order[i]));
    }
}

// ---- failures ----

off_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Pages are staged through a window in memory whose older bytes are already in the file, and
// a reader may have moved a part file's stream meanwhile: every stream still lands whole and
// in order, and the finished file holds exactly the stored bytes.
TEST(CompoundFileStore, WindowedStagesAndMovedPartFilesStoreExactly) {
    ScratchFolder work;
    ScratchFolder staging;
    CompoundStorage storage;
    ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
    StoredDocument doc;

    // 700 KB through the window, with a patch near the start that lands in the file itself.
    std::vector<uint8_t> big = Pattern(700 * 1024, 5);
    std::FILE* window = OpenPatchWindowFile(staging.File("sp.tmp"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(std::fwrite(big.data(), 1, big.size(), window), big.size());
    // The patch is written through the window at offset 10, and the expected bytes get the same
    // patch.
    ASSERT_EQ(fseeko(window, 10, SEEK_SET), 0);
    ASSERT_GE(std::fputs("PATCH", window), 0);
    std::copy_n("PATCH", 5, big.begin() + 10);
    // The stream is left at its end before storing, like the second window, which is not moved
    // after its write.
    ASSERT_EQ(fseeko(window, 0, SEEK_END), 0);
    StoreResult r = storage.StoreStream(StreamKind::Symbol, window);
    ASSERT_TRUE(r.status.ok) << r.status.reason;
    EXPECT_EQ(r.size, big.size());
    EXPECT_EQ(std::fclose(window), 0);
    // The name uses the counter's current value, which the caller then advances.
    doc.streams[MakeSymbolName(storage.m_wNextSymbolNumber++)] = big;

    // A small windowed page, then readers that leave the part files' streams mid-file.
    const std::vector<uint8_t> small = Pattern(300, 6);
    window = OpenPatchWindowFile(staging.File("butt"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(std::fwrite(small.data(), 1, small.size(), window), small.size());
    r = storage.StoreStream(StreamKind::Symbol, window);
    ASSERT_TRUE(r.status.ok) << r.status.reason;
    EXPECT_EQ(std::fclose(window), 0);
    doc.streams[MakeSymbolName(storage.m_wNextSymbolNumber++)] = small;
    // After gathering, reading 16 bytes from the start of each part file leaves its position
    // mid-file. The stores that follow must still place every stream whole and in order.
    ASSERT_TRUE(storage.WriteGatheredBytes().ok);
    for (std::FILE* part : {storage.m_fpSectorStreams, storage.m_fpMiniStream, storage.m_fpSymbolDir}) {
        char head[16];
        ASSERT_EQ(fseeko(part, 0, SEEK_SET), 0);
        ASSERT_EQ(std::fread(head, 1, sizeof head, part), sizeof head);
    }
    // One mini-stream-sized stream and one full-sector stream are stored after the positions were
    // moved.
    for (size_t size : {100u, 5000u}) {
        const auto bytes = Pattern(size, static_cast<uint32_t>(size));
        r = storage.StoreStream(StreamKind::Symbol, bytes);
        ASSERT_TRUE(r.status.ok) << r.status.reason;
        doc.streams[MakeSymbolName(storage.m_wNextSymbolNumber++)] = bytes;
    }
    std::vector<uint8_t> back;
    // Stream 0 is the 700 KB symbol. Reading it back shows that the patch and the later stores
    // left it intact.
    ASSERT_TRUE(storage.ReadStoredStream(0, static_cast<uint32_t>(big.size()), back).ok);
    EXPECT_TRUE(back == big);

    const auto page = Pattern(1234, 999);
    ASSERT_TRUE(storage.StoreStream(StreamKind::Page, page).status.ok);
    doc.streams["Page 1"] = page;
    const ContentsStream contents = MinimalContents();
    const std::string fla = work.File("out.fla");
    const StorageStatus written = storage.WriteFlaFile(contents);
    ASSERT_TRUE(written.ok) << written.reason;
    ExpectReadersAgree(fla, doc, contents, work.File("ole"));
}

// The large streams go into the new FLA as they are stored, and nothing bears a name beside
// the target before the rename (on a file system without unnamed files, only the recorded
// temporary does): a dropped document leaves the older file as it was, a finished one replaces
// it whole.
TEST(CompoundFileStore, TheNewFileTakesTheTargetsPlaceOnlyWhenComplete) {
    // true lets the output be an unnamed file, and false refuses that and forces the named
    // temporary.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
        RefuseUnnamedOutputs(!unnamed);
        ScratchFolder work;
        ScratchFolder target;
        const std::string fla = target.File("doc.fla");
        const std::vector<uint8_t> older = Pattern(3000, 41);
        ASSERT_TRUE(WriteWholeFile(fla, std::string(older.begin(), older.end())));
        // Lists the names of everything in the target folder except doc.fla.
        auto others = [&] {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(target.Path())) {
                if (e.path().filename() != "doc.fla") names.push_back(e.path().filename().string());
            }
            return names;
        };
        const std::vector<uint8_t> large = Pattern(70000, 42);
        // The first pass is dropped with Discard and the second is finished, each with a fresh
        // storage.
        for (const bool finish : {false, true}) {
            CompoundStorage storage;
            ASSERT_TRUE(storage.Begin(work.Path(), fla).ok);
            ASSERT_TRUE(storage.StoreStream(StreamKind::Media, large).status.ok);
            ++storage.m_wNextMediaNumber;
            ASSERT_TRUE(storage.StoreStream(StreamKind::Page, Pattern(5000, 43)).status.ok);
            ASSERT_TRUE(storage.WriteGatheredBytes().ok);
            struct stat st {};
            ASSERT_EQ(::fstat(::fileno(storage.m_fpSectorStreams), &st), 0);
            // 70000 bytes round up to 137 sectors, 70144 bytes, and the 5000-byte page to 10
            // sectors, 5120 bytes. Both are in the new file before WriteFlaFile.
            EXPECT_EQ(st.st_size, 70144 + 5120) << "the streams are not in the new file";
            for (const std::string& name : others()) {
                // Only the named-temporary run may show a name, and it must start with ".tarq-".
                EXPECT_TRUE(!unnamed && name.rfind(".tarq-", 0) == 0) << "beside the target: " << name;
            }
            // Until WriteFlaFile succeeds, the target keeps the older bytes.
            EXPECT_EQ(ReadFileBytes(fla), older);
            if (!finish) {
                storage.Discard();
                EXPECT_EQ(ReadFileBytes(fla), older);
            } else {
                const StorageStatus written = storage.WriteFlaFile(MinimalContents());
                ASSERT_TRUE(written.ok) << written.reason;
                CfbFile f;
                ASSERT_TRUE(ReadCfb(fla, f));
                // Directory index 3 is Media 1, the 70000-byte stream.
                EXPECT_EQ(f.entries[3].size, large.size());
            }
            EXPECT_TRUE(others().empty());
        }
        // Resets the setting so later tests run with unnamed outputs allowed.
        RefuseUnnamedOutputs(false);
    }
}

// The large streams move up within the file by the size of the front: any distance, shorter or
// longer than what moves, lands every byte, whether the kernel copies or a buffer does.
TEST(CompoundFileStore, MovingForwardWithinTheFile) {
    struct Case {
        uint64_t length;
        uint64_t distance;
    };
    // The distances are shorter than the length, including an odd length above 1 MiB, and longer
    // than the length. The last case moves nothing.
    const Case cases[] = {{5000, 512}, {(1u << 20) + 17, 2560}, {700 * 1024, 300 * 1024}, {100, 100000}, {0, 512}};
    for (const bool inKernel : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.length) + " bytes by " + std::to_string(c.distance) +
                         (inKernel ? " in the kernel" : " through a buffer"));
            ScratchFolder work;
            const std::string path = work.File("move");
            std::FILE* f = std::fopen(path.c_str(), "wb+");
            ASSERT_NE(f, nullptr);
            constexpr uint64_t kFrom = 1000;
            const std::vector<uint8_t> before = Pattern(kFrom, 7);
            const std::vector<uint8_t> moving = Pattern(c.length, 8);
            ASSERT_EQ(std::fwrite(before.data(), 1, before.size(), f), before.size());
            // stdio wants a real pointer, which an empty vector does not have.
            if (!moving.empty()) {
                ASSERT_EQ(std::fwrite(moving.data(), 1, moving.size(), f), moving.size());
            }
            // Moves c.length bytes from offset 1000 to 1000 + distance within the same file,
            // either in the kernel or through a buffer.
            const StorageStatus s = cfb_io::MoveForward(f, kFrom, kFrom + c.distance, c.length, "test bytes", inKernel);
            ASSERT_TRUE(s.ok) << s.reason;
            ASSERT_EQ(std::fclose(f), 0);
            const std::vector<uint8_t> after = ReadFileBytes(path);
            // Moving zero bytes leaves the file at its 1000 bytes. Otherwise the file reaches the
            // moved end, for example 1000 + 512 + 5000 = 6512.
            ASSERT_EQ(after.size(), c.length ? kFrom + c.distance + c.length : kFrom);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "bytes before the move changed";
            EXPECT_TRUE(std::equal(moving.begin(), moving.end(), after.begin() + static_cast<std::ptrdiff_t>(kFrom + c.distance)));
        }
    }
}

TEST(CompoundFileFailures, TargetFolderMissing) {
    ScratchFolder work;
    CompoundStorage storage;
    // The folder missing/ does not exist, so Begin fails and its reason names the target path.
    const StorageStatus s = storage.Begin(work.Path(), work.File("missing/out.fla"));
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.reason.find("missing/out.fla"), std::string::npos) << s.reason;
    // A storage whose Begin failed also refuses later stores.
    EXPECT_FALSE(storage.StoreStream(StreamKind::Page, Pattern(10, 1)).status.ok);
    EXPECT_FALSE(std::filesystem::exists(work.File("missing")));
    // Nothing may be left in the work folder either.
    for (const auto& e : std::filesystem::directory_iterator(work.Path())) ADD_FAILURE() << "left behind: " << e.path();
}

TEST(CompoundFileFailures, IncompleteInputsAreRefused) {
    struct Case {
        const char* what;
        bool begin;
        bool storePage;
        bool beginContents;
    };
    // Each case leaves out one step WriteFlaFile needs: Begin, storing "Page 1", or
    // Contents.Begin.
    const Case cases[] = {
        {"storage not begun", false, false, true},
        {"\"Page 1\" not stored", true, false, true},
        {"\"Contents\" not begun", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder work;
        CompoundStorage storage;
        if (c.begin) {
            ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
        }
        if (c.storePage) {
            ASSERT_TRUE(storage.StoreStream(StreamKind::Page, Pattern(10, 1)).status.ok);
        }
        ContentsStream contents;
        if (c.beginContents) contents.Begin();
        const StorageStatus s = storage.WriteFlaFile(contents);
        EXPECT_FALSE(s.ok);
        // A refused write creates no output file.
        EXPECT_FALSE(std::filesystem::exists(work.File("out.fla")));
    }
}

TEST(CompoundFileFailures, WriteFailureKeepsThePreviousFile) {
    ScratchFolder work;
    const std::string fla = work.File("out.fla");
    const std::vector<uint8_t> previous = Pattern(3000, 77);
    {
        std::FILE* f = std::fopen(fla.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(previous.data(), 1, previous.size(), f);
        std::fclose(f);
    }
    // The file-size limit and the ignored SIGXFSZ apply only in the child. Its exit code tells the
    // parent which step failed: 10 to 12 during setup, 13 for a write failure with a reason, 14
    // for one without, and 0 for success.
    const pid_t pid = ::fork();
    if (pid == 0) {
        CompoundStorage storage;
        // _exit ends the child without running the destructors and atexit handlers it inherited
        // from the test process.
        if (!storage.Begin(work.Path(), work.File("out.fla")).ok) ::_exit(10);
        const auto big = Pattern(600 * 1024, 3);
        if (!storage.StoreStream(StreamKind::Media, big).status.ok) ::_exit(11);
        ++storage.m_wNextMediaNumber;
        if (!storage.StoreStream(StreamKind::Page, std::span<const uint8_t>(big.data(), 100)).status.ok) ::_exit(12);
        ::signal(SIGXFSZ, SIG_IGN);
        // The part files are written; the new FLA cannot grow past 300 KB.
        rlimit limit{300 * 1024, 300 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the
        // process, so WriteFlaFile has to report it.
        const StorageStatus s = storage.WriteFlaFile(MinimalContents());
        ::_exit(s.ok ? 0 : (s.reason.empty() ? 14 : 13));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 13) << "the write failure was not reported";
    // The previous file must be unchanged byte for byte, and no other file may remain in the
    // folder.
    EXPECT_EQ(ReadFileBytes(fla), previous);
    for (const auto& e : std::filesystem::directory_iterator(work.Path())) {
        EXPECT_EQ(e.path().filename(), "out.fla") << "left behind: " << e.path();
    }
}

TEST(CompoundFileFailures, RefusedBeforeAnyByteIsCopied) {
    ScratchFolder work;
    ScratchFolder staging;
    CompoundStorage storage;
    ASSERT_TRUE(storage.Begin(work.Path(), work.File("out.fla")).ok);
    // Flushes the part streams so fstat sees every buffered byte, then sizes the sector-stream
    // file, c.g12 and b.g12. A refused store must leave all three as they were.
    auto partSizes = [&] {
        std::fflush(storage.m_fpSectorStreams);
        std::fflush(storage.m_fpMiniStream);
        std::fflush(storage.m_fpMediaDir);
        struct stat sectors {};
        ::fstat(::fileno(storage.m_fpSectorStreams), &sectors);
        return std::vector<off_t>{sectors.st_size, FileSize(work.File("c.g12")), FileSize(work.File("b.g12"))};
    };
    const auto small = Pattern(100, 1);

    // The 65,536th media number.
    storage.m_wNextMediaNumber = 65535;
    ASSERT_TRUE(storage.StoreStream(StreamKind::Media, small).status.ok);
    ++storage.m_wNextMediaNumber;
    const auto before = partSizes();
    StoreResult r = storage.StoreStream(StreamKind::Media, small);
    EXPECT_FALSE(r.status.ok);
    EXPECT_EQ(partSizes(), before);
    // The counter is set back to a low number, so the refusals that follow come from their inputs
    // alone.
    storage.m_wNextMediaNumber = 2;

    // A sparse staged file of 2 GiB + 1 byte.
    {
        const std::string path = staging.File("huge");
        std::FILE* f = std::fopen(path.c_str(), "wb+");
        ASSERT_NE(f, nullptr);
        // ftruncate makes a sparse file of 2 GiB + 1 byte without writing the bytes. The refusal's
        // reason must name the 2 GiB limit.
        ASSERT_EQ(::ftruncate(::fileno(f), (off_t{1} << 31) + 1), 0);
        r = storage.StoreStream(StreamKind::Media, f);
        EXPECT_FALSE(r.status.ok);
        EXPECT_NE(r.status.reason.find("2 GiB"), std::string::npos) << r.status.reason;
        std::fclose(f);
        EXPECT_EQ(partSizes(), before);
    }
    // A staged stream whose error indicator is set.
    {
        const std::string path = staging.File("ro");
        std::FILE* w = std::fopen(path.c_str(), "wb");
        std::fputs("data", w);
        std::fclose(w);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::fputc('x', f);  // writing to a read-only stream sets its error indicator
        ASSERT_TRUE(std::ferror(f));
        r = storage.StoreStream(StreamKind::Media, f);
        EXPECT_FALSE(r.status.ok);
        std::fclose(f);
        EXPECT_EQ(partSizes(), before);
    }
    // A staged stream whose flush fails.
    {
        // Writes to /dev/full sit in the stdio buffer and fail only when flushed, so StoreStream
        // meets the failure on its flush.
        std::FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(small.data(), 1, small.size(), f);
        r = storage.StoreStream(StreamKind::Media, f);
        EXPECT_FALSE(r.status.ok);
        std::fclose(f);
        EXPECT_EQ(partSizes(), before);
    }
    // The storage is still usable: a good stream goes through.
    {
        const std::string path = staging.File("good");
        std::FILE* f = std::fopen(path.c_str(), "wb+");
        const auto bytes = Pattern(5000, 9);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        r = storage.StoreStream(StreamKind::Media, f);
        // The refusals before this leave the storage able to store a good stream.
        EXPECT_TRUE(r.status.ok) << r.status.reason;
        EXPECT_EQ(r.size, 5000u);
        std::fclose(f);
    }
}

TEST(RemoveTempFiles, OnlyInTheWorkFolder) {
    ScratchFolder work;
    ScratchFolder elsewhere;
    const char* names[] = {"a.g12", "b.g12",   "b.g13",   "c.g12",        "ClassLess.tmp", "sp.tmp",     "butt",
                           "spA.tmp", "EvS.tmp", "m.g77", "bmp.tmp.gz", "tmp.tmp",   "chimp.g__.gz", "JpgA.tmp",
                           "tmp.bmp", "m.g12",   "m.g13",   "m.g14",        "m.g15",         "tmp.swf",    "tmp.wav",
                           "chimp_.jpg", "chimp.jpg", "spInner.tmp", "lines.tmp", "shp.shp", "line"};
    // Creates each temporary name in the work folder, plus keep.fla there and sp.tmp in another
    // folder.
    for (const char* n : names) std::fclose(std::fopen((work.File(n)).c_str(), "wb"));
    std::fclose(std::fopen((work.File("keep.fla")).c_str(), "wb"));
    std::fclose(std::fopen((elsewhere.File("sp.tmp")).c_str(), "wb"));
    const auto cwd = std::filesystem::current_path();
    // Running from the other folder shows that files are removed under the given path, not
    // relative to the current folder.
    std::filesystem::current_path(elsewhere.Path());
    RemoveTempFiles(work.Path());
    std::filesystem::current_path(cwd);
    for (const char* n : names) EXPECT_FALSE(std::filesystem::exists(work.File(n))) << n;
    EXPECT_TRUE(std::filesystem::exists(work.File("keep.fla")));
    // The same name outside the work folder must survive.
    EXPECT_TRUE(std::filesystem::exists(elsewhere.File("sp.tmp")));
}

TEST(NameBuilders, DecimalWithoutLeadingZeros) {
    EXPECT_EQ(MakeLevelName(1), "Level 1");
    EXPECT_EQ(MakeMediaName(10), "Media 10");
    EXPECT_EQ(MakeSymbolName(65535), "Symbol 65535");
    // Zero and the largest 16-bit number are both written as plain decimals.
    EXPECT_EQ(MakeSymbolName(0), "Symbol 0");
}

}  // namespace
}  // namespace tarq::test
