/*
 * Tests the dialog's FLA writing from start to finish in a scratch work folder. Each test opens
 * the document with BeginFlaDocument and either stores a page stream or leaves it out. It then
 * fills a DocumentTables by hand and calls WriteFlaFile with a version number. It checks which
 * files stay in the work folder, what the log says, and, on success, the compound-file layout and
 * Contents records of the result. The fixture registers the grid and pixel-snap items unchecked,
 * so a test can check one later and see whether the written Contents reflects it.
 */
#include <gtest/gtest.h>

#include "app/ConverterDlg.h"
#include "app/resource_ids.h"
#include "cfb_checks.h"
#include "fla_test_util.h"
#include "support/contents_walker.h"
#include "support/scratch_folder.h"
#include "support/scripted_expect.h"

namespace tarq::test {
namespace {

class FlaDocument : public ::testing::Test {
protected:
    // Points the dialog at this test's own folder and registers both option items unchecked, so
    // any mark in the written Contents comes only from what the test checks afterwards.
    FlaDocument() {
        dlg.m_szWorkFolder = work.Path();
        dlg.m_menu.AddItem(ID_OPTIONS_SHOW_GRID, false);
        dlg.m_menu.AddItem(ID_OPTIONS_SNAP_PIXELS, false);
    }
    ScratchFolder work;
    ExpectingPlatform platform;
    // Declared after platform because members are built in declaration order, so the dialog
    // receives an already constructed platform.
    CConverterDlg dlg{platform};
};

TEST_F(FlaDocument, WritesTheDocumentWithTheMenusMarksAtWritingTime) {
    const std::string fla = work.File("doc.fla");
    ASSERT_TRUE(dlg.BeginFlaDocument(fla).ok);
    // 49 bytes of 0x01 stored as the page; the same bytes are expected back as the "Page 1"
    // stream.
    const std::vector<uint8_t> page(49, 0x01);
    ASSERT_TRUE(dlg.m_storage.StoreStream(StreamKind::Page, page).status.ok);
    // "b00007" was not made by this conversion (button blocks stay in memory): it is left alone.
    for (const char* name : {kClassLessSwf, "b00007"}) ASSERT_TRUE(WriteWholeFile(work.File(name), "x"));

    DocumentTables t;
    t.AddItem(7, 1, true);
    // The 300-character linkage name is longer than the written Contents keeps, which is why the
    // log is expected to mention a cut and the walk below finds 255 characters.
    t.linkages.push_back({7, 0x103, 7, std::string(300, 'L'), ""});
    // The mark set after the conversion began is the one written.
    dlg.m_menu.CheckMenuItem(ID_OPTIONS_SHOW_GRID, true);
    const StorageStatus s = dlg.WriteFlaFile(t.Sources(), 6);
    ASSERT_TRUE(s.ok) << s.reason;

    // A successful write removes the class-less file and the sector-stream file, while the
    // unrelated b00007 survives.
    EXPECT_FALSE(PathExists(work.File(kClassLessSwf)));
    EXPECT_TRUE(PathExists(work.File("b00007")));
    EXPECT_FALSE(PathExists(work.File(kSectorStreamFile)));
    EXPECT_NE(dlg.m_strLogText.find("\n**************\nwriting FLA...\n**************\n\n"), std::string::npos);
    EXPECT_NE(dlg.m_strLogText.find("cut"), std::string::npos) << dlg.m_strLogText;

    EXPECT_TRUE(CheckWith7zz(fla).ok);
    CfbFile f;
    ASSERT_TRUE(ReadCfb(fla, f));
    // Sector n of a 512-byte-sector compound file starts at (n + 1) * 512 because the header fills
    // the first 512 bytes; a start of 3 gives offset 2048.
    const uint64_t at = (uint64_t{f.entries[1].start} + 1) * 512;
    const std::vector<uint8_t> contents(f.bytes.begin() + at, f.bytes.begin() + at + f.entries[1].size);
    ScratchFolder scratch;
    // The Contents bytes come from the file itself, so this comparison checks the stream set and
    // the page bytes; the walk below checks what Contents holds.
    const OleCompare ole = OleStrictCompare(fla, {{"Page 1", page}, {"Contents", contents}}, scratch.Path());
    EXPECT_TRUE(ole.ok) << ole.output;
    const ContentsWalk w = WalkContents(contents);
    ASSERT_TRUE(w.ok) << w.error;
    // The grid value is nonzero because the mark checked after BeginFlaDocument is the one read;
    // pixel snapping stayed unchecked and reads 0.
    EXPECT_EQ(w.grid, 3u);
    EXPECT_EQ(w.snapPixels, 0u);
    EXPECT_EQ(w.symbols[0].linkage.name.size(), 255u);
}

TEST_F(FlaDocument, VersionFiveKeepsTheClassLessFileAndAFailureIsReported) {
    ASSERT_TRUE(dlg.BeginFlaDocument(work.File("doc.fla")).ok);
    // Without "Page 1" the document cannot be completed.
    ASSERT_TRUE(WriteWholeFile(work.File(kClassLessSwf), "x"));
    DocumentTables t;
    // No page was stored, so version 5 fails. The class-less file is kept, and neither the
    // mini-stream file nor doc.fla is left behind.
    const StorageStatus s = dlg.WriteFlaFile(t.Sources(), 5);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(PathExists(work.File(kClassLessSwf)));
    EXPECT_FALSE(PathExists(work.File(kMiniStreamFile)));
    EXPECT_FALSE(PathExists(work.File("doc.fla")));
}

}  // namespace
}  // namespace tarq::test
