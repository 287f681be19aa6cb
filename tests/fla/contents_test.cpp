/*
 * Google Test cases for the writer of the "Contents" stream. Each case fills a DocumentTables,
 * serialises it with BuildContents, parses the bytes back with WalkContents and checks the fields
 * the walker reports or the raw bytes. The minimal document is also compared byte for byte with
 * the output of a separate Python generator. Other cases cover the page cursor of ContentsStream,
 * the palette and gradients, symbol, folder and media records, the next free number, the bytes
 * each option ID changes, over-long texts and class references above 0x7FFF. The last case stores
 * over sixteen thousand streams through CompoundStorage, writes the file and checks it with three
 * independent readers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cfb_checks.h"
#include "support/process_runner.h"
#include "support/contents_walker.h"
#include "fla/compound_file.h"
#include "app/resource_ids.h"
#include "fla_test_util.h"
#include "support/scratch_folder.h"

namespace tarq::test {
namespace {

// Walks the stream's current bytes, so a walk reflects everything written so far and nothing
// written later.
ContentsWalk Walk(const ContentsStream& c) { return WalkContents(c.Bytes()); }

// A page holds 512 bytes: two bytes written at cursor 510 complete page 1, so the page count steps
// to 2 and the cursor wraps to 0 instead of staying at 512. Multi-byte values are little-endian,
// as the byte checks show.
TEST(ContentsStream, PageFilledExactlyLeavesCursorZeroOnANewPage) {
    ContentsStream c;
    c.Begin();
    while (c.m_wContentsCursor != 510) c.PutU8(0xAB);
    EXPECT_EQ(c.m_nContentsPages, 1u);
    c.PutU16(0x1234);
    EXPECT_EQ(c.m_nContentsPages, 2u);
    EXPECT_EQ(c.m_wContentsCursor, 0);
    EXPECT_EQ(c.Size(), 512u);
    c.PutU32(0xA1B2C3D4);  // spans into the new page
    const auto bytes = c.Bytes();
    ASSERT_EQ(bytes.size(), 516u);
    EXPECT_EQ(bytes[510], 0x34);
    EXPECT_EQ(bytes[511], 0x12);
    EXPECT_EQ(bytes[512], 0xD4);
    EXPECT_EQ(bytes[515], 0xA1);
    c.PutContentsValue(9, 0xFFFFFFFF);  // unknown kinds append nothing
    EXPECT_EQ(c.Size(), 516u);
}

// Size, page count and cursor agree: nine full pages of 512 bytes are 4608, plus 12 bytes on the
// tenth page gives 4620.
TEST(ContentsDocument, MinimalDocumentMatchesIndependentGenerator) {
    ScratchFolder work;
    DocumentTables t;  // 11000 x 8000 twips, background FFFFFF, 12 fps
    const ContentsStream c = BuildContents(t);
    EXPECT_EQ(c.Size(), 4620u);
    EXPECT_EQ(c.m_nContentsPages, 10u);
    EXPECT_EQ(c.m_wContentsCursor, 12);
    const std::string expectedPath = work.File("expected.bin");
    // The generator takes width, height, background as hex text, fps and the output path; a
    // non-zero exit fails the case before any byte comparison.
    const ProcessResult r = RunProcess({"/usr/bin/python3", std::string(TARQ_SOURCE_DIR) + "/tests/fla/minimal_contents.py",
                                    "11000", "8000", "FFFFFF", "12", expectedPath});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(c.Bytes(), ReadFileBytes(expectedPath));
    const ContentsWalk w = Walk(c);
    EXPECT_TRUE(w.ok) << w.error;
    // The palette section spans 4242 bytes here and again with items and media added in the
    // palette test, so its length does not depend on the reference numbers inside it.
    EXPECT_EQ(w.paletteEnd - w.paletteOffset, 4242u);
}

// Width and height equal the defaults; only the background and fps differ, and the script is given
// the colour with its bytes swapped.
TEST(ContentsDocument, MinimalDocumentWithOtherHeaderValues) {
    ScratchFolder work;
    DocumentTables t;
    t.width = 550 * 20;
    t.height = 400 * 20;
    t.background = 0x336699;  // stored R | G << 8 | B << 16: colour 996633
    t.fps = 30;
    const ContentsStream c = BuildContents(t);
    const std::string expectedPath = work.File("expected.bin");
    const ProcessResult r = RunProcess({"/usr/bin/python3", std::string(TARQ_SOURCE_DIR) + "/tests/fla/minimal_contents.py",
                                    "11000", "8000", "996633", "30", expectedPath});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(c.Bytes(), ReadFileBytes(expectedPath));
}

TEST(Palette, ReferencesOverridesWebColoursAndGradients) {
    {
        DocumentTables t;
        const ContentsWalk w = Walk(BuildContents(t));
        ASSERT_TRUE(w.ok) << w.error;
        // Without items or media each of the 258 references points at object number 3, the
        // CColorDef class in this document.
        ASSERT_EQ(w.paletteRefs.size(), 258u);
        for (uint32_t ref : w.paletteRefs) EXPECT_EQ(ref, 3u);
    }
    DocumentTables t;
    // Numbering traced through the walk: 1 and 2 come first, the five items take 3 to 7,
    // CMediaBits 8, bitmaps 9 and 10, CMediaSound 11, sounds 12 to 14, CMediaVideoStream 15, the
    // video 16, so CColorDef becomes 17, which is 0x11.
    for (uint16_t i = 0; i < 5; ++i) t.AddItem(10 + i, i + 1);
    t.AddBitmap(20);
    t.AddBitmap(21);
    for (uint16_t i = 0; i < 3; ++i) t.AddSound(30 + i);
    t.AddVideo(40, 5);
    const ContentsStream c = BuildContents(t);
    const ContentsWalk w = Walk(c);
    ASSERT_TRUE(w.ok) << w.error;
    for (uint32_t ref : w.paletteRefs) EXPECT_EQ(ref, 0x11u);
    const auto bytes = c.Bytes();
    EXPECT_EQ(w.paletteEnd - w.paletteOffset, 4242u);
    // The reference bytes themselves: 11 80.
    const size_t firstRef = w.paletteOffset + 6 + 2 + 9 + 13;
    // The two bytes form 0x8011: class number 17 with its top bit set, which marks a class
    // reference.
    EXPECT_EQ(bytes[firstRef], 0x11);
    EXPECT_EQ(bytes[firstRef + 1], 0x80);

    // The solid colours form a grid of 12 rows by 21 columns, read back row by row.
    ASSERT_EQ(w.solids.size(), 252u);
    auto at = [&](int row, int column) { return w.solids[row * 21 + column]; };
    struct Solid {
        int row, column;
        uint32_t rgb;
        uint16_t hue, saturation;
        uint8_t luminance;
    };
    // Luminance runs up to 240 for white, and fully saturated colours carry saturation 239.
    const Solid expected[] = {
        // the nine stored overrides
        {0, 2, 0x000000, 80, 239, 0},
        {5, 14, 0x6600FF, 180, 239, 120},
        {5, 15, 0x6633FF, 173, 239, 144},
        {5, 17, 0x6699FF, 140, 239, 168},
        {5, 18, 0x66CCFF, 120, 239, 168},
        {5, 19, 0x66FFFF, 107, 239, 168},
        {7, 0, 0x00FF00, 0, 239, 120},
        {8, 0, 0x0000FF, 0, 239, 120},
        {10, 4, 0x9966CC, 228, 120, 144},
        // computed ones
        {6, 0, 0xFF0000, 0, 239, 120},
        {3, 10, 0x336699, 140, 120, 96},
        {5, 0, 0xFFFFFF, 0, 0, 240},
        {1, 0, 0x333333, 0, 0, 48},
        {0, 1, 0x000000, 0, 0, 0},
        {11, 20, 0x000000, 0, 0, 0},
        {9, 0, 0xFFFF00, 40, 239, 120},
        {11, 0, 0xFF00FF, 200, 239, 120},
    };
    for (const Solid& s : expected) {
        SCOPED_TRACE(std::to_string(s.row) + "," + std::to_string(s.column));
        EXPECT_EQ(at(s.row, s.column).rgb, s.rgb);
        EXPECT_EQ(at(s.row, s.column).hue, s.hue);
        EXPECT_EQ(at(s.row, s.column).saturation, s.saturation);
        EXPECT_EQ(at(s.row, s.column).luminance, s.luminance);
    }
    // Columns 2 to 19 of all 12 rows hold 216 colours, exactly the 6 × 6 × 6 combinations of the
    // steps 00, 33, 66, 99, CC and FF, each expected once.
    std::multiset<uint32_t> web;
    for (int row = 0; row < 12; ++row) {
        for (int column = 2; column <= 19; ++column) web.insert(at(row, column).rgb);
    }
    for (uint32_t r = 0; r < 6; ++r) {
        for (uint32_t g = 0; g < 6; ++g) {
            // The multiplication binds tighter than the shift, so each step value is computed
            // first and then moved into its byte.
            for (uint32_t b = 0; b < 6; ++b) EXPECT_EQ(web.count(0x33 * r << 16 | 0x33 * g << 8 | 0x33 * b), 1u);
        }
    }
    // Builds one expected gradient record: a seven-byte head carrying the kind, a fixed 24-byte
    // matrix, a one-byte stop count, five bytes per stop, starting with its position from 0 to
    // 255, and six trailing zero bytes.
    auto gradient = [](uint16_t kind, std::vector<std::vector<uint8_t>> stops) {
        std::vector<uint8_t> g = {3, 0, 0, 0, 0xFF, static_cast<uint8_t>(kind), 0};
        const uint8_t matrix[24] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        g.insert(g.end(), matrix, matrix + 24);
        g.push_back(static_cast<uint8_t>(stops.size()));
        for (const auto& s : stops) g.insert(g.end(), s.begin(), s.end());
        g.insert(g.end(), {0, 0, 0, 0, 0, 0});
        return g;
    };
    // The seven gradients must appear in exactly this order.
    const std::vector<std::vector<uint8_t>> expectedGradients = {
        gradient(0x10, {{0, 0xFF, 0xFF, 0xFF, 0xFF}, {255, 0, 0, 0, 0xFF}}),
        gradient(0x12, {{0, 0xFF, 0xFF, 0xFF, 0xFF}, {255, 0, 0, 0, 0xFF}}),
        gradient(0x12, {{0, 0xFF, 0, 0, 0xFF}, {255, 0, 0, 0, 0xFF}}),
        gradient(0x12, {{0, 0, 0xFF, 0, 0xFF}, {255, 0, 0, 0, 0xFF}}),
        gradient(0x12, {{0, 0, 0, 0xFF, 0xFF}, {255, 0, 0, 0, 0xFF}}),
        gradient(0x10, {{0, 0x00, 0x66, 0xFD, 0xFF},
                        {96, 0xFF, 0xFF, 0xFF, 0xFF},
                        {122, 0xFF, 0xFF, 0xFF, 0xFF},
                        {128, 0x99, 0x66, 0x00, 0xFF},
                        {170, 0xFF, 0xCC, 0x00, 0xFF},
                        {255, 0xFF, 0xFF, 0xFF, 0xFF}}),
        gradient(0x10, {{0, 0xFF, 0, 0, 0xFF},
                        {42, 0xFF, 0xFF, 0, 0xFF},
                        {93, 0, 0xFF, 0, 0xFF},
                        {127, 0, 0xFF, 0xFF, 0xFF},
                        {170, 0, 0, 0xFF, 0xFF},
                        {212, 0xFF, 0, 0xFF, 0xFF},
                        {255, 0xFF, 0, 0, 0xFF}}),
    };
    EXPECT_EQ(w.gradients, expectedGradients);
}

TEST(ContentsRecords, ItemFlagsLinkagesAndComponents) {
    DocumentTables t;
    // When both flags are passed, the first one wins: the walk reports 0x10000 rather than
    // 0x20000.
    t.AddItem(5, 1, true, true);  // both button and movie clip
    t.AddItem(6, 2, false, true);
    t.AddItem(7, 3);
    // Fields as the checks read them back: symbol id, flags, kind, name and URL.
    t.linkages.push_back({5, 0x103, 7, "first", ""});
    t.linkages.push_back({6, 0x203, 0, "imported", "lib.swf"});
    // Rows are not merged: the later row for the same id replaces the earlier one.
    t.linkages.push_back({5, 0x103, 7, "second", ""});  // the later row for id 5
    ComponentActionEntry older;
    older.wSpriteId = 6;
    older.nParams = 1;
    older.pParams.push_back({5, 0, {{"old", ""}}, "label"});
    ComponentActionEntry newer;
    newer.wSpriteId = 6;
    newer.nParams = 3;
    newer.pParams.push_back({5, 0, {{"Click", ""}}, "label"});
    newer.pParams.push_back({3, 1, {{"a", "1"}, {"b", "two"}}, "data"});
    newer.pParams.push_back({2, 0, {{"ignored", ""}}, "list"});
    ComponentActionEntry noParams;
    noParams.wSpriteId = 6;  // a later entry without parameters does not count
    // Of the three entries for sprite 6, only the last one that has parameters supplies the
    // symbol's parameters.
    t.components = {older, newer, noParams};
    const ContentsWalk w = Walk(BuildContents(t));
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.symbols.size(), 3u);
    EXPECT_EQ(w.symbols[0].typeFlags, 0x10000u);
    EXPECT_EQ(w.symbols[1].typeFlags, 0x20000u);
    EXPECT_EQ(w.symbols[2].typeFlags, 0u);
    EXPECT_EQ(w.symbols[0].name, "Symbol 1");
    EXPECT_EQ(w.symbols[0].linkage.name, "second");
    EXPECT_EQ(w.symbols[1].linkage.flags, 0x203u);
    EXPECT_EQ(w.symbols[1].linkage.url, "lib.swf");
    EXPECT_EQ(w.symbols[1].linkage.kind, 0);
    EXPECT_FALSE(w.symbols[2].linkage.present);
    ASSERT_EQ(w.symbols[1].params.size(), 3u);
    EXPECT_EQ(w.symbols[1].params[0].values[0].first, "Click");
    EXPECT_EQ(w.symbols[1].params[1].values[1].second, "two");
    // A parameter of kind 2 is written with a zero value count, whatever values it was given.
    EXPECT_EQ(w.symbols[1].params[2].count, 0u);  // kind 2: no values
    EXPECT_TRUE(w.symbols[0].params.empty());
    // With no folders, the library numbers follow the items in order: 1, 2, 3.
    EXPECT_EQ(w.symbols[0].libraryNumber, 1u);
    EXPECT_EQ(w.symbols[2].libraryNumber, 3u);
}

// Library numbers and folder numbers share one sequence: symbol 1, NoName folder 2, its glyphs 3
// and 4, Verdana folder 5, its glyph 6, Sounds folder 7, sound 8.
TEST(ContentsRecords, FontFoldersAndMediaFolders) {
    DocumentTables t;
    t.AddItem(3, 1);
    t.AddItem(0x9999, 2);  // first glyph symbol of an unnamed font
    t.AddItem(0x999A, 3);
    t.AddItem(0x999B, 4);  // glyph of a named font
    FontEntry unnamed;
    unnamed.bOutlinesWritten = 1;
    unnamed.wFirstGlyphSymbolId = 0x9999;
    unnamed.wLastGlyphSymbolId = 0x999A;
    // nFirstGlyphItem and nGlyphItems index into the item list, here items 1 and 2, which carry
    // ids 0x9999 and 0x999A.
    unnamed.nFirstGlyphItem = 1;
    unnamed.nGlyphItems = 2;
    FontEntry notWritten;  // outlines not written: never a folder
    notWritten.wFirstGlyphSymbolId = 0x9999;
    notWritten.wLastGlyphSymbolId = 0x999B;
    notWritten.nFirstGlyphItem = 1;
    notWritten.nGlyphItems = 3;
    FontEntry named;
    named.bOutlinesWritten = 1;
    named.bHasName = 1;
    named.pszFontName = "Verdana";
    named.wFirstGlyphSymbolId = 0x999B;
    named.wLastGlyphSymbolId = 0x999B;
    named.nFirstGlyphItem = 3;
    named.nGlyphItems = 1;
    // The unwritten font covers the same glyphs but is listed first, so it also checks that such a
    // font claims no glyphs from the written ones.
    t.fonts = {notWritten, unnamed, named};
    t.AddSound(50);
    const std::set<int> options = {ID_OPTIONS_FOLDERS_PICTURES, ID_OPTIONS_FOLDERS_SOUNDS, ID_OPTIONS_FOLDERS_CLOSED};
    const ContentsWalk w = Walk(BuildContents(t, options));
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.symbols[0].fontFolder, 0u);
    EXPECT_EQ(w.symbols[0].libraryNumber, 1u);
    EXPECT_EQ(w.symbols[1].fontFolder, 2u);  // created at its first glyph symbol
    EXPECT_EQ(w.symbols[1].libraryNumber, 3u);
    EXPECT_EQ(w.symbols[2].fontFolder, 2u);
    EXPECT_EQ(w.symbols[3].fontFolder, 5u);
    ASSERT_EQ(w.folders.size(), 3u) << "no Pictures folder without bitmaps";
    EXPECT_EQ(w.folders[0].name, "NoName");
    EXPECT_EQ(w.folders[0].number, 2u);
    EXPECT_EQ(w.folders[1].name, "Verdana");
    EXPECT_EQ(w.folders[2].name, "Sounds");
    EXPECT_EQ(w.folders[2].number, 7u);
    // The closed-folders option stores the open field as 0.
    EXPECT_EQ(w.folders[2].open, 0u);
    ASSERT_EQ(w.media.size(), 1u);
    EXPECT_EQ(w.media[0].folder, 7u);
    EXPECT_EQ(w.media[0].libraryNumber, 8u);
}

// Without a folder option, media numbers continue from the single item. Their class leads show
// where each media class is first defined and where later media refer back to it.
TEST(ContentsRecords, MediaRecords) {
    DocumentTables t;
    t.AddItem(1, 1);
    t.AddBitmap(10, true, true, 1234, true);
    t.AddBitmap(11, false, false, 999, false);
    t.AddSound(12, 176400);
    t.AddSound(13, 8);
    t.AddVideo(14, 0);
    t.AddVideo(15, 30);
    t.linkages.push_back({10, 0x103, 7, "pic", ""});
    t.linkages.push_back({12, 0x103, 7, "snd", ""});
    t.linkages.push_back({14, 0x103, 7, "vid", ""});
    const std::set<int> options = {ID_OPTIONS_EXTRACT_PICTURES, ID_OPTIONS_EXTRACT_SOUNDS, ID_OPTIONS_EXTRACT_VIDEOS};
    const ContentsStream c = BuildContents(t, options);
    const ContentsWalk w = Walk(c);
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.media.size(), 6u);
    // The first bitmap defines its class: a 0xFFFF tag, two bytes 1 and 0, the name length 10 and
    // the name.
    EXPECT_EQ(w.media[0].lead, (std::vector<uint8_t>{0xFF, 0xFF, 1, 0, 10, 0, 'C', 'M', 'e', 'd', 'i', 'a', 'B', 'i', 't', 's'}));
    EXPECT_EQ(w.media[1].lead, (std::vector<uint8_t>{0x04, 0x80}));  // class 3 + 1 item
    EXPECT_EQ(w.media[3].lead, (std::vector<uint8_t>{0x07, 0x80}));  // + 2 bitmaps + 1
    EXPECT_EQ(w.media[5].lead, (std::vector<uint8_t>{0x0A, 0x80}));  // + 2 sounds + 1
    // With the extraction options, each source path is built from the media number and a per-kind
    // folder, and the extension differs between the two bitmaps.
    EXPECT_EQ(w.media[0].source, "/out/Pictures_doc/Media 1.bmp");
    EXPECT_EQ(w.media[1].source, "/out/Pictures_doc/Media 2.jpg");
    EXPECT_EQ(w.media[2].source, "/out/Sounds_doc/Media 3.wav");
    EXPECT_EQ(w.media[4].source, "") << "a video without frames gets the single byte 00";
    EXPECT_EQ(w.media[5].source, "/out/Videos_doc/Media 6.flv");
    EXPECT_EQ(w.media[0].bitmapFormat, 0x01320103u);
    EXPECT_EQ(w.media[0].bitmapSize, 1234u);
    EXPECT_EQ(w.media[1].bitmapFormat, 0x01320003u);
    EXPECT_EQ(w.media[1].bitmapSize, 0u);
    // The 176400 passed to AddSound comes back as 44100 frames, a quarter of it.
    EXPECT_EQ(w.media[2].soundFrames, 44100u);
    EXPECT_EQ(w.media[0].linkage.name, "pic");
    EXPECT_EQ(w.media[2].linkage.name, "snd");
    EXPECT_FALSE(w.media[4].linkage.present) << "videos never carry a linkage";
    // Counting only items, bitmaps and sounds, the highest id is 13, so the next free number is
    // 14.
    EXPECT_EQ(w.nextFree, 14u) << "video ids do not count";

    // Without the extraction marks: 01 00, except the frameless video's 00.
    const ContentsWalk off = Walk(BuildContents(t));
    ASSERT_TRUE(off.ok) << off.error;
    // Without extraction each source is the single byte 00, read back as a one-character string,
    // while the frameless video still has an empty source.
    for (size_t i : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(off.media[i].source, std::string(1, '\0'));
    EXPECT_EQ(off.media[4].source, "");
}

TEST(ContentsRecords, NextFreeNumber) {
    struct Case {
        std::vector<uint16_t> items, bitmaps, sounds;
        uint16_t expected;
    };
    // Each case has its result written out. An empty document gives 1, and otherwise the result is
    // one above the highest id, whether that id belongs to an item, a bitmap or a sound. When an
    // item has id 65535, the result is 0xE000 instead.
    const Case cases[] = {
        {{}, {}, {}, 1},
        {{7, 65535}, {}, {}, 0xE000},
        {{7, 300}, {}, {}, 301},
        {{7}, {400}, {}, 401},
        {{7}, {}, {65534}, 65535},
    };
    for (const Case& c : cases) {
        DocumentTables t;
        for (uint16_t id : c.items) t.AddItem(id, 1);
        for (uint16_t id : c.bitmaps) t.AddBitmap(id);
        for (uint16_t id : c.sounds) t.AddSound(id);
        const ContentsWalk w = Walk(BuildContents(t));
        ASSERT_TRUE(w.ok) << w.error;
        // Both counts the walker reports must agree.
        EXPECT_EQ(w.nextFreeAfterSymbols, c.expected);
        EXPECT_EQ(w.nextFree, c.expected);
    }
}

// Each option is applied alone on an empty document. The expected output is the base with the
// listed bytes overwritten, so any other changed byte fails the comparison. Each option also keeps
// the size unchanged.
TEST(ContentsRecords, EachOptionChangesExactlyItsBytes) {
    DocumentTables t;
    const std::vector<uint8_t> base = BuildContents(t).Bytes();
    const ContentsWalk w = WalkContents(base);
    ASSERT_TRUE(w.ok) << w.error;
    const size_t s = w.settingsOffset;
    // Offsets of the later options are counted from the end of the palette plus four bytes.
    const size_t closing = w.paletteEnd + 4;  // after the folder count
    struct Case {
        int id;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {ID_OPTIONS_SHOW_GRID, s + 6, {3, 0}},
        {ID_OPTIONS_SHOW_RULERS, s + 27, {0x03, 0x01}},
        {ID_OPTIONS_SHOW_TIMELINE, s + 29, {0x00, 0x89}},
        {ID_OPTIONS_SHOW_WORK_AREA, s + 29, {0x00, 0x8C}},
        {ID_OPTIONS_SHOW_GUIDES, closing + 7, {0xFF, 0x01}},
        {ID_OPTIONS_LOCK_GUIDES, closing + 9, {1}},
        {ID_OPTIONS_SNAP_GUIDES, closing + 10, {1}},
        {ID_OPTIONS_SNAP_GRID, closing + 19, {0x00, 0x01}},
        {ID_OPTIONS_SNAP_OBJECTS, closing + 21, {0x01, 0x01, 0, 0}},
        {ID_OPTIONS_SNAP_PIXELS, closing + 44, {1, 0, 0, 0}},
        // without media or folders these change nothing
        {ID_OPTIONS_FOLDERS_CLOSED, 0, {}},
        {ID_OPTIONS_FOLDERS_PICTURES, 0, {}},
        {ID_OPTIONS_EXTRACT_PICTURES, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> expected = base;
        // An empty byte list copies nothing, which makes the expected output equal to the base.
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.offset);
        const std::vector<uint8_t> got = BuildContents(t, {c.id}).Bytes();
        ASSERT_EQ(got.size(), base.size());
        size_t changed = 0;
        for (size_t i = 0; i < base.size(); ++i) changed += got[i] != base[i];
        EXPECT_EQ(got, expected);
        // Guards against a case whose listed bytes equal the base and would therefore prove
        // nothing.
        if (!c.bytes.empty()) {
            EXPECT_GT(changed, 0u);
        }
    }
}

// A document with every kind of record, walked from start to end.
DocumentTables RichDocument() {
    DocumentTables t;
    // Items 100 to 105 take library numbers 1 to 6. Item 101 gets the first flag and item 102 the
    // second.
    for (uint16_t i = 0; i < 6; ++i) t.AddItem(100 + i, i + 1, i == 1, i == 2);
    t.AddItem(0x9999, 7);
    FontEntry font;
    font.bOutlinesWritten = 1;
    font.bHasName = 1;
    font.pszFontName = "Arial";
    font.wFirstGlyphSymbolId = 0x9999;
    font.wLastGlyphSymbolId = 0x9999;
    font.nFirstGlyphItem = 6;
    font.nGlyphItems = 1;
    t.fonts.push_back(font);
    t.linkages.push_back({100, 0x103, 7, "Exported", ""});
    t.linkages.push_back({101, 0x203, 0, "Imported", "shared.swf"});
    // Id 200 is the first bitmap, so this row tests a nameless linkage on a media record.
    t.linkages.push_back({200, 0x103, 7, "", ""});  // a row without a name
    ComponentActionEntry comp;
    comp.wSpriteId = 102;
    comp.nParams = 2;
    comp.pParams.push_back({6, 0, {{"12", ""}}, "size"});
    // A parameter with an empty value pair and an empty name.
    comp.pParams.push_back({3, 1, {{"k", "v"}, {"", ""}}, ""});
    t.components.push_back(comp);
    t.AddBitmap(200, true, true);
    t.AddBitmap(201);
    t.AddSound(202);
    t.AddVideo(203, 10);
    t.AddVideo(204, 0);
    return t;
}

TEST(ContentsWalker, RichDocumentEndsExactlyAtItsSize) {
    const std::set<int> all = {ID_OPTIONS_EXTRACT_PICTURES, ID_OPTIONS_EXTRACT_SOUNDS,  ID_OPTIONS_EXTRACT_VIDEOS,
                               ID_OPTIONS_FOLDERS_PICTURES, ID_OPTIONS_FOLDERS_SOUNDS,  ID_OPTIONS_FOLDERS_VIDEOS,
                               ID_OPTIONS_FOLDERS_CLOSED,   ID_OPTIONS_SHOW_RULERS,    ID_OPTIONS_SNAP_OBJECTS,
                               ID_OPTIONS_SNAP_PIXELS,      ID_OPTIONS_SHOW_TIMELINE,  ID_OPTIONS_SHOW_WORK_AREA,
                               ID_OPTIONS_SHOW_GRID,        ID_OPTIONS_SNAP_GRID,      ID_OPTIONS_SNAP_GUIDES,
                               ID_OPTIONS_SHOW_GUIDES,      ID_OPTIONS_LOCK_GUIDES};
    // Runs the same document twice, once with no options and once with every option, so each
    // option-dependent branch is walked in both states.
    for (const std::set<int>& options : {std::set<int>{}, all}) {
        DocumentTables t = RichDocument();  // the writer hands out the font folders in the table
        const ContentsStream c = BuildContents(t, options);
        const ContentsWalk w = Walk(c);
        ASSERT_TRUE(w.ok) << w.error;
        // The walker must consume every byte, no more and no less.
        EXPECT_EQ(w.end, c.Size());
        EXPECT_EQ(w.symbols.size(), 7u);
        EXPECT_EQ(w.media.size(), 5u);
        const std::map<uint32_t, std::string> classes = {
            {1, "CDocumentPage"}, {10, "CMediaBits"}, {13, "CMediaSound"}, {15, "CMediaVideoStream"}, {18, "CColorDef"}};
        EXPECT_EQ(w.classes, classes);
        // Only the Arial folder without options. With them, the Pictures, Sounds and Videos
        // folders are added.
        EXPECT_EQ(w.folders.size(), options.empty() ? 1u : 4u);
        EXPECT_EQ(w.symbols[6].fontFolder, w.folders[0].number);
        EXPECT_EQ(w.snapPixels, options.empty() ? 0u : 1u);
    }
}

TEST(ContentsHostile, LongTextsAreCutAtACharacterBoundaryAndLogged) {
    DocumentTables t;
    t.AddItem(5, 1);
    t.AddBitmap(6);
    const std::string euro = "\xE2\x82\xAC";
    // 254 ASCII bytes, a three-byte euro sign and 43 more bytes make 300. The cut drops the whole
    // euro sign rather than splitting it.
    t.linkages.push_back({5, 0x103, 7, std::string(254, 'n') + euro + std::string(43, 'z'), ""});
    t.pictures = "/" + std::string(290, 'p');
    std::vector<std::string> log;
    // Passing a log vector collects one message per shortened or rejected text, in the order they
    // occur.
    const ContentsStream c = BuildContents(t, {ID_OPTIONS_EXTRACT_PICTURES}, &log);
    const ContentsWalk w = Walk(c);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.symbols[0].linkage.name, std::string(254, 'n'));
    EXPECT_EQ(w.media[0].source, std::string(1, '\0')) << "an overlong source path gives 01 00";
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("cut"), std::string::npos);
    EXPECT_NE(log[1].find(std::string(290, 'p')), std::string::npos);
}

TEST(ContentsHostile, LongClassReferences) {
    DocumentTables t;
    // The items take numbers 3 to 32766, so CMediaBits lands on 32767, the first number too large
    // for the two-byte form.
    for (uint32_t i = 0; i < 32764; ++i) t.AddItem(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
    t.AddBitmap(40000);
    t.AddBitmap(40001);
    t.AddSound(40002);
    const ContentsStream c = BuildContents(t);
    const ContentsWalk w = Walk(c);
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.media.size(), 3u);
    // Second bitmap's lead: the escape value 0x7FFF, then the 32-bit value 0x80007FFF, which is
    // class 32767 with the top bit as the class mark.
    EXPECT_EQ(w.media[1].lead, (std::vector<uint8_t>{0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80}));
    EXPECT_EQ(w.classes.at(32767), "CMediaBits");
    EXPECT_EQ(w.classes.at(32770), "CMediaSound");
    // Numbering continues: bitmaps 32768 and 32769, CMediaSound 32770, the sound 32771, CColorDef
    // 32772.
    for (uint32_t ref : w.paletteRefs) EXPECT_EQ(ref, 32772u);
}

TEST(ContentsHostile, LargeDocumentPassesBothReaders) {
    ScratchFolder work;
    DocumentTables t;
    // 10,000 symbols, 5,000 bitmaps, 999 sounds and a video: 16,000 stored streams, more than 4,096
    // mini-FAT tables, over 2 MB of "Contents" and 2,003 library folders.
    CompoundStorage storage;
    ASSERT_TRUE(storage.Begin(work.Path(), work.File("big.fla")).ok);
    std::map<std::string, std::vector<uint8_t>> expected;
    // All streams share one 2100-byte buffer. The index written into its first two bytes makes
    // each stored stream's content unique.
    std::vector<uint8_t> stream(2100, 0x5A);
    for (uint32_t i = 0; i < 6000; ++i) {
        stream[0] = static_cast<uint8_t>(i);
        stream[1] = static_cast<uint8_t>(i >> 8);
        ASSERT_TRUE(storage.StoreStream(StreamKind::Media, stream).status.ok);
        // The name is taken from the counter before it is advanced below, so it matches the stream
        // just stored.
        expected[MakeMediaName(storage.m_wNextMediaNumber)] = stream;
        if (i < 5000) t.AddBitmap(static_cast<uint16_t>(20000 + i));
        else if (i < 5999) t.AddSound(static_cast<uint16_t>(20000 + i));
        else t.AddVideo(static_cast<uint16_t>(20000 + i), 10);
        ++storage.m_wNextMediaNumber;
    }
    for (uint32_t i = 0; i < 10000; ++i) {
        stream[0] = static_cast<uint8_t>(i);
        stream[1] = static_cast<uint8_t>(i >> 8);
        // The third byte keeps symbol streams distinct from media streams with the same index.
        stream[2] = 0xEE;
        ASSERT_TRUE(storage.StoreStream(StreamKind::Symbol, stream).status.ok);
        expected[MakeSymbolName(storage.m_wNextSymbolNumber)] = stream;
        t.AddItem(static_cast<uint16_t>(1 + i), storage.m_wNextSymbolNumber);
        ++storage.m_wNextSymbolNumber;
    }
    for (uint32_t f = 0; f < 2000; ++f) {
        FontEntry font;
        font.bOutlinesWritten = 1;
        font.bHasName = 1;
        font.pszFontName = "Font " + std::to_string(f);
        // Font f covers items 5f to 5f+4, whose ids are 1+5f to 5+5f, so all 10,000 symbols are
        // glyphs.
        font.wFirstGlyphSymbolId = static_cast<uint16_t>(1 + 5 * f);
        font.wLastGlyphSymbolId = static_cast<uint16_t>(5 + 5 * f);
        font.nFirstGlyphItem = 5 * f;
        font.nGlyphItems = 5;
        t.fonts.push_back(font);
    }
    // The page stream reuses the first 300 bytes of the buffer as the symbol loop left it.
    ASSERT_TRUE(storage.StoreStream(StreamKind::Page, std::span<const uint8_t>(stream.data(), 300)).status.ok);
    expected["Page 1"].assign(stream.begin(), stream.begin() + 300);
    EXPECT_GT(storage.m_apMiniFatTables.size(), 4096u);
    // 6000 media, 10000 symbols and one page. The Contents stream written later makes 16002, the
    // count the OLE comparison reports.
    EXPECT_EQ(storage.m_pStoredStreams.size(), 16001u);
    const ContentsStream c = BuildContents(t, {ID_OPTIONS_FOLDERS_PICTURES, ID_OPTIONS_FOLDERS_SOUNDS,
                                               ID_OPTIONS_FOLDERS_VIDEOS});
    EXPECT_GT(c.Size(), 2u * 1024 * 1024);
    const ContentsWalk w = Walk(c);
    ASSERT_TRUE(w.ok) << w.error;
    // 2000 font folders plus one folder each for pictures, sounds and videos.
    EXPECT_EQ(w.folders.size(), 2003u);
    const std::string fla = work.File("big.fla");
    const StorageStatus st = storage.WriteFlaFile(c);
    ASSERT_TRUE(st.ok) << st.reason;
    const SevenZipCheck sevenZip = CheckWith7zz(fla);
    EXPECT_TRUE(sevenZip.ok) << sevenZip.output;
    // Contents is added to the expected streams only now, after WriteFlaFile has stored it.
    expected["Contents"] = c.Bytes();
    const OleCompare ole = OleStrictCompare(fla, expected, work.Path());
    EXPECT_TRUE(ole.ok) << ole.output.substr(0, 2000);
    EXPECT_EQ(ole.output, "OK 16002\n");
    CfbFile f;
    ASSERT_TRUE(ReadCfb(fla, f));
    EXPECT_EQ(DirectoryOrderProblems(f), "");
}

}  // namespace
}  // namespace tarq::test
