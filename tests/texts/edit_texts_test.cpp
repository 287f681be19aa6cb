// The edit-text table from DefineEditText, through whole conversions.
#include "texts_fixture.h"

namespace tarq::test {
namespace {

// at() throws when the expected row was never made, instead of reading past the table.
const EditTextEntry& Row(const CConverterDlg& d, size_t i) { return d.m_pEditTexts.at(i); }

TEST_F(TextsTest, EditTextWithoutOptionalFields) {
    EditText e;
    e.id = 12;
    e.bounds = {-40, 3000, 20, 500, std::nullopt};
    e.variable = "score";
    ASSERT_EQ(Convert({DefineEditTextTag(e)}).outcome, ConvertOutcome::Converted);
    ASSERT_EQ(dlg.m_run.nEditTexts, 1u);
    const EditTextEntry& r = Row(dlg, 0);
    EXPECT_EQ(r.wEditId, 12);
    EXPECT_EQ(r.rcEditBounds.xMin, -40);
    EXPECT_EQ(r.rcEditBounds.yMax, 500);
    EXPECT_EQ(r.wEditFontId, 0);
    EXPECT_EQ(r.dwEditColor, 0u);
    EXPECT_EQ(r.wMaxLength, 0);
    // With no font, colour, max length or layout in the tag, those fields are expected at zero,
    // and the alignment at 1000.
    EXPECT_EQ(r.wEditAlign, 1000);
    EXPECT_EQ(r.pszVariable, "score");
    EXPECT_EQ(r.pszEditText, "");
    EXPECT_EQ(r.dwEditFlags, 0x4001u) << "ends after the variable name: empty text";
    EXPECT_EQ(dlg.m_anElementCounts[kCountTextFields], 1u);
}

TEST_F(TextsTest, EditTextEveryField) {
    EditText e;
    e.id = 3;
    e.wordWrap = e.multiline = e.password = e.readOnly = e.noSelect = e.border = e.html = true;
    e.font = std::make_pair(uint16_t{7}, uint16_t{240});
    e.color = Rgba{0x11, 0x22, 0x33, 0x44};
    e.maxLength = 99;
    e.layout = EditText::Layout{2, 10, 20, 30, -5};
    e.variable = "v";
    e.initialText = "<p align=\"left\"><a href=\"http://x.test/p\" target=\"_blank\">go <b>there</b></a> now</p>";
    ASSERT_EQ(Convert({DefineEditTextTag(e)}).outcome, ConvertOutcome::Converted);
    const EditTextEntry& r = Row(dlg, 0);
    EXPECT_EQ(r.dwEditFlags, 1u | 8 | 0x10 | 4 | 2 | 0x80 | 0x40 | 0x8000);
    EXPECT_EQ(r.wSwfEditFlags, 0xFF3A);
    EXPECT_EQ(r.wEditFontId, 7);
    EXPECT_EQ(r.wEditFontHeight, 240);
    // Colour bytes 11, 22, 33, 44 in tag order come out as the word 0x44332211, with the first
    // byte lowest.
    EXPECT_EQ(r.dwEditColor, 0x44332211u);
    EXPECT_EQ(r.wMaxLength, 99);
    EXPECT_EQ(r.wEditAlign, 2);
    EXPECT_EQ(r.wLeftMargin, 10);
    EXPECT_EQ(r.wRightMargin, 20);
    EXPECT_EQ(r.wIndent, 30);
    // A leading of -5 is kept as its 16-bit two's complement, 0xFFFB.
    EXPECT_EQ(r.wLeading, 0xFFFB);
    // The first link's href and target are taken out of the markup, and the visible text keeps
    // only what lies outside tags.
    EXPECT_EQ(r.pszLinkUrl, "http://x.test/p");
    EXPECT_EQ(r.pszLinkTarget, "_blank");
    EXPECT_EQ(r.pszEditText, "go there now");
}

TEST_F(TextsTest, EditTextMarkupCases) {
    struct Case {
        const char* name;
        bool html;
        std::string text;
        std::string plain;
        bool empty;
    };
    const Case cases[] = {
        {"plain text loses a bracketed part", false, "a <b> c", "a  c", false},
        {"only markup", true, "<p></p><br>", "", true},
        {"plain words", true, "<font face=\"x\">hello</font>", "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditText e;
        e.html = c.html;
        e.initialText = c.text;
        ASSERT_EQ(Convert({DefineEditTextTag(e)}).outcome, ConvertOutcome::Converted);
        EXPECT_EQ(Row(dlg, 0).pszEditText, c.plain);
        // Bit 0x4000 should be set exactly when nothing is left once the markup is gone.
        EXPECT_EQ((Row(dlg, 0).dwEditFlags & 0x4000) != 0, c.empty);
    }
}

TEST_F(TextsTest, EditTextLongNameAndLongLink) {
    EditText e;
    e.variable = std::string(300, 'v');
    e.html = true;
    e.initialText = "<a href=\"" + std::string(300, 'u') + "\" target=\"" + std::string(60, 't') + "\">x</a>";
    ASSERT_EQ(Convert({DefineEditTextTag(e)}).outcome, ConvertOutcome::Converted);
    const EditTextEntry& r = Row(dlg, 0);
    // Long strings are cut: a 300-character name to 254, a 300-character URL to 249, and a
    // 60-character target to 49.
    EXPECT_EQ(r.pszVariable, std::string(254, 'v'));
    EXPECT_EQ(r.pszLinkUrl, std::string(249, 'u'));
    EXPECT_EQ(r.pszLinkTarget, std::string(49, 't'));
    EXPECT_EQ(r.pszEditText, "x") << "the text starts after the name's zero";
}

TEST_F(TextsTest, EditTextOffMakesNoRow) {
    // With texts off, the tag still converts without error, but it adds neither a row nor a count.
    dlg.m_bOptionTexts = 0;
    ASSERT_EQ(Convert({DefineEditTextTag(EditText{})}).outcome, ConvertOutcome::Converted);
    EXPECT_EQ(dlg.m_run.nEditTexts, 0u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountTextFields], 0u);
}

TEST_F(TextsTest, EditTextCutAfterEachField) {
    EditText e;
    e.font = std::make_pair(uint16_t{7}, uint16_t{240});
    e.color = Rgba{1, 2, 3, 4};
    e.maxLength = 5;
    e.layout = EditText::Layout{1, 2, 3, 4, 5};
    e.variable = "name";
    e.initialText = "text";
    const Bytes body = DefineEditTextTag(e).body;
    // The body opens with the 2-byte character id, so the rectangle ends at 2 plus its encoded
    // size.
    const size_t rectEnd = 2 + RectBytes(e.bounds).size();
    // Everything up to the last layout byte is needed for a row.
    const size_t needed = rectEnd + 2 + 4 + 4 + 2 + 9;
    // The sum after rectEnd is 2 flag bytes, 4 of font, 4 of colour, 2 of max length and 9 of
    // layout. A cut inside the variable name or the text that follows still yields a row.
    for (size_t n = 0; n <= body.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Convert({RawTag(tag_code::kDefineEditText, Bytes(body.begin(), body.begin() + static_cast<long>(n)))}).outcome,
                  ConvertOutcome::Converted);
        if (n < needed) {
            EXPECT_EQ(dlg.m_run.nEditTexts, 0u);
            EXPECT_NE(dlg.m_strMessages.find("skipped edit text"), std::string::npos) << dlg.m_strMessages;
            // The first and last finds match, so each short cut reports its skip exactly once.
            EXPECT_EQ(dlg.m_strMessages.find("skipped edit text"), dlg.m_strMessages.rfind("skipped edit text"));
        } else {
            ASSERT_EQ(dlg.m_run.nEditTexts, 1u);
            // A leading of 5 shows the whole layout block was read, even when the name or text was
            // cut.
            EXPECT_EQ(Row(dlg, 0).wLeading, 5);
        }
        // Cleared so the next pass's message checks see only that conversion's lines.
        dlg.m_strMessages.clear();
    }
}

}  // namespace
}  // namespace tarq::test
