// The page reader on what the button tail and the credit layer carry: a button's action file
// built by hand from its layout, copied into the instance, and the credit frame's entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"
#include "fla/le_bytes.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/element_page_walker.h"
#include "support/scratch_folder.h"
#include "support/timeline_page.h"

namespace tarq::test {
namespace {

std::string U32s(std::initializer_list<uint32_t> values) {
    std::string out;
    for (uint32_t v : values) AppendLe32(out, v);
    return out;
}

class PageReaderTest : public ::testing::Test {
protected:
    PageReaderTest() {
        dlg.m_szWorkFolder = work.Path();
        dlg.AddLibraryItem(12, LibraryItemKind::Button, 1);
    }

    // A one-layer page with a button on it (and the credit layer when asked), walked.
    bool WriteAndWalk(ElementPageWalker*& out, WalkedPage& page) {
        TimelineTable table;
        DepthRow d;
        d.wDepth = 1;
        FrameRow r;
        r.wCharacterId = 12;
        r.byKind = kPlacedButton;
        r.nItemIndex = 0;
        r.pszName = "go";
        d.pFrames = {r};
        d.nLastFrame = 0;
        table.rows = {d};
        table.Reindex();
        const test::WrittenTimelinePage written =
            test::WriteTimelinePage(dlg, table, 2, CConverterDlg::TimelinePart::Whole(0, creditLayer));
        EXPECT_TRUE(written.status);
        bytes = written.bytes;
        walker = std::make_unique<ElementPageWalker>(bytes);
        out = walker.get();
        return walker->WalkAndNumber(page);
    }

    ScratchFolder work;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
    std::string bytes;
    bool creditLayer = false;  // the page ends with the credit layer
    std::unique_ptr<ElementPageWalker> walker;
};

TEST_F(PageReaderTest, ButtonCarriesItsActionFile) {
    // Two conditions: release with a statement 15 (P1, T1) and a block code, then a key press
    // of key 13 with nothing in it.
    std::string file = U32s({6, 11, 0, 0x02, 0, 15, 0}) + "\x04stop" + U32s({1, 12, 11, 0, 0x80, 13, 12});
    dlg.m_buttonActionBlocks[12] = file;
    ElementPageWalker* w = nullptr;
    WalkedPage page;
    ASSERT_TRUE(WriteAndWalk(w, page)) << w->Error();
    ASSERT_EQ(w->elements.size(), 1u);
    const WalkedElement& e = w->elements[0];
    EXPECT_EQ(e.className, "CPicButton");
    EXPECT_EQ(e.name, "go");
    EXPECT_EQ(e.buttonEntryCount, 6u);
    ASSERT_EQ(e.buttonActions.size(), 6u);
    std::vector<uint32_t> codes;
    for (const auto& a : e.buttonActions) codes.push_back(a.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{11, 15, 1, 12, 11, 12}));
    EXPECT_EQ(e.buttonActions[0].F[0], 0x02u);
    EXPECT_EQ(e.buttonActions[1].T[0], "stop");
    EXPECT_EQ(e.buttonActions[4].F[0], 0x80u);
    EXPECT_EQ(e.buttonActions[4].F[1], 13u);
    // No stale bytes: the page ends where the reader ends.
    EXPECT_EQ(page.end, bytes.size());
}

TEST_F(PageReaderTest, ButtonWithoutActionFileHasNoConditions) {
    ElementPageWalker* w = nullptr;
    WalkedPage page;
    ASSERT_TRUE(WriteAndWalk(w, page)) << w->Error();
    ASSERT_EQ(w->elements.size(), 1u);
    EXPECT_EQ(w->elements[0].buttonEntryCount, 0u);
    EXPECT_TRUE(w->elements[0].buttonActions.empty());
}

TEST_F(PageReaderTest, MalformedActionFilesAreRefused) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"ends inside a condition", U32s({2, 11, 0, 2, 0, 1})},
        {"entry outside a condition", U32s({1, 1})},
        {"key code without the key bit", U32s({2, 11, 0, 2, 13, 12})},
        {"count past the file", U32s({3, 11, 0, 2, 0, 12})},
    };
    for (const auto& c : cases) {
        dlg.m_buttonActionBlocks[12] = c.file;
        ElementPageWalker* w = nullptr;
        WalkedPage page;
        EXPECT_FALSE(WriteAndWalk(w, page)) << c.what;
    }
}

TEST_F(PageReaderTest, CreditLayerReadsAsStatementEntries) {
    creditLayer = true;
    ElementPageWalker* w = nullptr;
    WalkedPage page;
    ASSERT_TRUE(WriteAndWalk(w, page)) << w->Error();
    ASSERT_EQ(page.layers.size(), 2u);
    const WalkedLayer& credit = page.layers[1];
    EXPECT_EQ(credit.name, "TARQ");
    EXPECT_EQ(credit.afterName, 1);
    ASSERT_EQ(credit.frames.size(), 1u);
    EXPECT_EQ(credit.frames[0].span, 1u);
    EXPECT_EQ(credit.frames[0].scriptWord, 0x29u);
    const auto& entries = credit.frames[0].entries;
    ASSERT_EQ(entries.size(), kCreditTexts.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].code, 28u);
        EXPECT_EQ(entries[i].P1, 0u);
        EXPECT_EQ(entries[i].T[0], std::string(kCreditTexts[i]));
    }
    EXPECT_TRUE(w->AtEnd());
}

}  // namespace
}  // namespace tarq::test
