/*
 * Exercises CConverterDlg's skin window against a scripted platform: painting into a 512 × 512
 * frame buffer, the scroll model and wrapped log text, the progress tube, mouse, wheel and timer
 * handling, and teardown. The SkinWindow fixture writes numbered one-colour bitmaps into a scratch
 * Skin folder and points the dialog's folders and registry there. It then loads the skin, installs
 * a fixed-advance face and sets the ready marker, so each SkinWindow test starts from a paintable
 * window. Tests set the dialog's public state directly, call a handler or PaintSkinRect, and read
 * results back through Px, the rectangles the platform records as presented, or Stored. Stored
 * reads the settings value from the scratch registry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include "app/ConverterDlg.h"
#include "platform/bitmap/bmp_file.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

// Mark writes this over the whole frame buffer, so any pixel a paint touches differs from it. No
// SkinColour can equal it, because their blue byte is 0x40.
constexpr uint32_t kSentinel = 0xFF00FF;

// Each test skin file is one colour, told apart by its number.
uint32_t SkinColour(int number) {
    // Red byte 10·n, green 250 − 10·n, blue 0x40, so numbers 1 to 25 give distinct colours. For
    // example, SkinColour(2) is (20 << 16) | (230 << 8) | 0x40.
    return (static_cast<uint32_t>(number * 10) << 16) | (static_cast<uint32_t>(250 - number * 10) << 8) | 0x40;
}

struct SkinSize {
    int width;
    int height;
};
// Size of the bitmap written for skin file n, chosen by number range: 1 is the 512 × 512
// background, 2–11 the 162 × 44 command rows and 12–16 the 11 × 11 boxes. 17 is the 130 × 18 menu
// button, 18–21 the 14 × 18 arrows, and everything above that the 16 × 25 thumb images. The
// painting tests probe the first and last pixel of these sizes, so a wrong size shows up there.
SkinSize CopiedSize(int number) {
    if (number == 1) return {512, 512};
    if (number <= 11) return {162, 44};
    if (number <= 16) return {11, 11};
    if (number == 17) return {130, 18};
    if (number <= 21) return {14, 18};
    return {16, 25};
}

class SkinWindow : public ::testing::Test {
protected:
    // All skin files are written before LoadSkin, and the scratch folder is given as program
    // folder for it to find them. The ready marker is set last, since PaintSkinRect draws nothing
    // without it (see NothingIsPaintedBeforeTheReadyMarker).
    SkinWindow() {
        ::mkdir(scratch.File("Skin").c_str(), 0755);
        for (int n = 1; n <= kSkinFileCount; ++n) {
            SkinImage image;
            image.width = CopiedSize(n).width;
            image.height = CopiedSize(n).height;
            // Each file is one flat colour, so any pixel inside an image's placement tells which
            // file was drawn there.
            image.pixels.assign(static_cast<size_t>(image.width) * image.height, SkinColour(n));
            char name[32];
            // Two-digit names: number 1 becomes Skin/01.bmp.
            std::snprintf(name, sizeof name, "Skin/%02d.bmp", n);
            // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a
            // constructor.
            EXPECT_TRUE(WriteBmpFile(scratch.File(name), image));
        }
        dlg.m_strProgramFolder = scratch.Path();
        dlg.m_szWorkFolder = scratch.Path();
        dlg.m_registry = RegistryStore(scratch.File("registry"));
        dlg.LoadSkin();
        // Six pixels a character, a 10-pixel box under an ascent of 9.
        dlg.m_pLogFace = std::make_unique<FixedAdvanceFace>(6, 9, 10);
        dlg.m_bLogFaceLoaded = true;
        dlg.m_dwReady = kReadyMarker;
    }

    // The frame buffer is row-major with a stride of 512. There is no bounds check, so x and y
    // must lie in 0–511.
    uint32_t Px(int x, int y) const { return dlg.m_frameBuffer.pixels[y * 512 + x]; }
    // Refills all 512 × 512 pixels with the sentinel before a paint, so ChangedOutside can count
    // the pixels the paint wrote.
    void Mark() { dlg.m_frameBuffer.pixels.assign(512 * 512, kSentinel); }
    // Pixels outside r that no longer hold the sentinel.
    int ChangedOutside(const Rect& r) const {
        // An empty rectangle such as {0, 0, 0, 0} contains nothing, so then every pixel of the
        // buffer is counted.
        int changed = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && Px(x, y) != kSentinel) ++changed;
        return changed;
    }
    // LongLog(100) gives 100 lines, far taller than the log view, which the scrolling tests need
    // to have a range to move in.
    std::string LongLog(int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += "line\n";
        return text;
    }
    std::string Stored() {
        RegKey key;
        if (dlg.m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) != RegStatus::Ok) return "<none>";
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (dlg.m_registry.QueryValue(key, "", type, data) != RegStatus::Ok) return "<none>";
        return std::string(data.begin(), data.end());
    }
    // A point inside option row i: rows are 20 pixels apart from y 59, and 5 more lands inside the
    // row. For example, OptionRow(3) is (60, 124).
    static Point OptionRow(int i) { return {60, 59 + 20 * i + 5}; }

    ScratchFolder scratch;
    ScriptedPlatform platform;
    // Declared after platform, so platform is built before dlg's constructor receives it.
    CConverterDlg dlg{platform};
};

// --- the painter ---

TEST_F(SkinWindow, NothingIsPaintedBeforeTheReadyMarker) {
    // With the marker cleared, nothing may be presented, and ChangedOutside of an empty rectangle
    // checks all 262,144 pixels for writes.
    dlg.m_dwReady = 0;
    Mark();
    dlg.PaintSkinRect(kWholeSkinRect);
    EXPECT_TRUE(platform.Presented().empty());
    EXPECT_EQ(ChangedOutside({0, 0, 0, 0}), 0);
}

TEST_F(SkinWindow, OnlyTheRequestedRectangleChangesAndIsPresented) {
    for (int i = 0; i < kOptionRowCount; ++i) {
        dlg.CheckDlgButton(CConverterDlg::OptionRowBox(i), true);
        dlg.m_abHoverOption[i] = 1;
    }
    dlg.m_abHoverCommand[0] = 1;
    // 329 is the tube's full width, from x 172 to 500 (see ProgressTubeByPixels).
    dlg.m_nProgressDrawn = 329;
    dlg.m_strLogText = "some text\n";

    Mark();
    dlg.PaintSkinRect(kLeftLowerPanelRect);
    EXPECT_EQ(platform.Presented().back(), kLeftLowerPanelRect);
    EXPECT_EQ(ChangedOutside(kLeftLowerPanelRect), 0);
    // (83, 325) lies 80 and 20 pixels inside command row 0, whose image starts at (3, 305).
    EXPECT_EQ(Px(3 + 80, 305 + 20), SkinColour(2)) << "command row 0 hovered";
    EXPECT_EQ(Px(0, 302), SkinColour(1));

    Mark();
    dlg.PaintSkinRect(kRightPanelRect);
    EXPECT_EQ(platform.Presented().back(), kRightPanelRect);
    EXPECT_EQ(ChangedOutside(kRightPanelRect), 0);
    // With the tube full, the caption colour fills its core; the log's first line draws text at x
    // 191 and its shadow one pixel left and one down.
    EXPECT_EQ(Px(300, 17), platform.CaptionColour()) << "the bar's core";
    EXPECT_EQ(Px(495, 60 + 12), SkinColour(22)) << "the thumb";
    EXPECT_EQ(Px(191, 48 + 5), 0xFFFFFFu) << "the log text";
    EXPECT_EQ(Px(190, 49 + 5), 0x333333u) << "its shadow";
}

// For every option row and every mix of checked, hovered and pressed, the box must show the image
// the table names.
TEST_F(SkinWindow, BoxImagesFollowCheckedHoveredAndPressedOnEveryRow) {
    struct Case {
        bool checked, hovered, pressed;
        int image;  // 0: the background's empty box
    };
    // Unchecked and unhovered shows the background's own empty box whatever pressed is; checked
    // but unhovered shows 14 pressed or not.
    const Case cases[] = {{false, false, false, 0}, {false, false, true, 0}, {false, true, false, 12},
                          {false, true, true, 13},  {true, false, false, 14}, {true, false, true, 14},
                          {true, true, false, 15},  {true, true, true, 16}};
    for (int row = 0; row < kOptionRowCount; ++row) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "row " << row << " image " << c.image);
            dlg.CheckDlgButton(CConverterDlg::OptionRowBox(row), c.checked);
            dlg.m_abHoverOption.fill(0);
            dlg.m_abHoverOption[row] = c.hovered;
            dlg.m_bPressed = c.pressed;
            dlg.PaintSkinRect(kLeftUpperPanelRect);
            // Row r's box covers x 37–47 and y 64+20r to 74+20r. The first two probes take its
            // corners, and the pixel past the far corner must stay background.
            EXPECT_EQ(Px(37, 64 + 20 * row), SkinColour(c.image ? c.image : 1));
            EXPECT_EQ(Px(47, 74 + 20 * row), SkinColour(c.image ? c.image : 1));
            EXPECT_EQ(Px(48, 75 + 20 * row), SkinColour(1)) << "11 x 11 only";
        }
    }
}

TEST_F(SkinWindow, CommandRowsMenuButtonArrowsAndThumbTakeTheirImages) {
    for (int j = 0; j < kCommandRowCount; ++j) {
        dlg.m_abHoverCommand.fill(0);
        dlg.m_abHoverCommand[j] = 1;
        for (int pressed = 0; pressed < 2; ++pressed) {
            dlg.m_bPressed = pressed;
            dlg.PaintSkinRect(kLeftLowerPanelRect);
            // Row j's 162 × 44 image spans (3, 305+40j) to (164, 348+40j); pressing swaps image
            // 2+j for 7+j.
            EXPECT_EQ(Px(3, 305 + 40 * j), SkinColour((pressed ? 7 : 2) + j)) << j;
            EXPECT_EQ(Px(164, 348 + 40 * j), SkinColour((pressed ? 7 : 2) + j)) << j;
        }
    }
    dlg.m_bPressed = 0;
    dlg.m_bHoverMenuButton = 1;
    dlg.PaintSkinRect(kLeftUpperPanelRect);
    // The hovered menu button shows image 17 from (17, 8) to (146, 25).
    EXPECT_EQ(Px(17, 8), SkinColour(17));
    EXPECT_EQ(Px(146, 25), SkinColour(17));

    struct Case {
        int arrow;
        bool pressed;
        int image;
    };
    // Arrow 0 is the up arrow at y 42–59, and arrow 1 the down arrow 428 pixels lower; pressing
    // turns images 18 and 19 into 20 and 21.
    for (const Case& c : {Case{0, false, 18}, Case{1, false, 19}, Case{0, true, 20}, Case{1, true, 21}}) {
        dlg.m_abHoverScroll = {};
        dlg.m_abHoverScroll[c.arrow] = 1;
        dlg.m_bPressed = c.pressed;
        dlg.PaintSkinRect(kRightPanelRect);
        EXPECT_EQ(Px(488, 42 + 428 * c.arrow), SkinColour(c.image));
        EXPECT_EQ(Px(501, 59 + 428 * c.arrow), SkinColour(c.image));
    }

    struct ThumbCase {
        bool hovered, pressed;
        int index, image;
    };
    // The thumb at (487, 60)–(502, 84) takes 22 unhovered and 23 hovered. It takes 24 only when
    // hovered, pressed and the pressed index is 2, so a press that began on index 0 leaves it at
    // 23.
    for (const ThumbCase& c : {ThumbCase{false, false, 0, 22}, ThumbCase{false, true, 2, 22},
                               ThumbCase{true, false, 2, 23}, ThumbCase{true, true, 0, 23},
                               ThumbCase{true, true, 2, 24}}) {
        dlg.m_abHoverScroll = {0, 0, static_cast<uint8_t>(c.hovered)};
        dlg.m_bPressed = c.pressed;
        dlg.m_nPressedIndex = static_cast<uint8_t>(c.index);
        dlg.PaintSkinRect(kRightPanelRect);
        EXPECT_EQ(Px(487, 60), SkinColour(c.image)) << c.image;
        EXPECT_EQ(Px(502, 84), SkinColour(c.image)) << c.image;
    }
}

// 01.bmp is removed and 14.bmp shortened by 40 bytes, then LoadSkin runs again. The background
// becomes flat 0x808080, the checked image of row 0's box is not drawn over it, and the thumb's
// image still loads.
TEST_F(SkinWindow, AMissingBackgroundIsAFlatPanelAndAMissingOverlayIsSkipped) {
    std::remove(scratch.File("Skin/01.bmp").c_str());
    // A file whose header promises more rows than it has counts as missing.
    std::string cut = ReadWholeFile(scratch.File("Skin/14.bmp"));
    ASSERT_TRUE(WriteWholeFile(scratch.File("Skin/14.bmp"), cut.substr(0, cut.size() - 40)));
    dlg.LoadSkin();
    dlg.CheckDlgButton(IDC_BUTTONS, true);
    Mark();
    dlg.PaintSkinRect(kWholeSkinRect);
    EXPECT_EQ(Px(0, 0), 0x808080u);
    EXPECT_EQ(Px(40, 67), 0x808080u) << "no checked image";
    EXPECT_EQ(Px(495, 70), SkinColour(22));
}

// --- scroll model and text ---

TEST_F(SkinWindow, ScrollModelEdgeCases) {
    // Two short lines fit the view: the range comes out 0 and a stale offset of 50 is pulled back
    // to 0, while the painter leaves the thumb top where it was.
    dlg.m_strLogText = "one\ntwo\n";
    dlg.m_nScrollOffset = 50;
    dlg.m_nThumbTop = 100;
    dlg.PaintSkinRect(kRightPanelRect);
    EXPECT_EQ(dlg.m_nScrollRange, 0);
    EXPECT_EQ(dlg.m_nScrollOffset, 0);
    EXPECT_EQ(dlg.m_nThumbTop, 100) << "the thumb stays";

    dlg.m_strLogText = "a\nb\nc";
    dlg.PaintSkinRect(kRightPanelRect);
    EXPECT_EQ(dlg.m_nScrollRange, 12);

    // UpdateScrollThumb places the thumb from range and offset: an offset of 500 in a range of
    // 1000 puts its top at 253.
    dlg.m_nScrollRange = 1000;
    dlg.m_nScrollOffset = 500;
    dlg.UpdateScrollThumb();
    EXPECT_EQ(dlg.m_nThumbTop, 253);

    // While converting, UpdateScrollThumb changes the offset itself, here to 592, rather than only
    // following it.
    dlg.m_bConverting = 1;
    dlg.UpdateScrollThumb();
    EXPECT_EQ(dlg.m_nScrollOffset, 592);
}

TEST_F(SkinWindow, TextAndShadowStayInsideTheirRectanglesAndBelowY48) {
    dlg.m_strLogText = LongLog(100);
    // The offset of 30 lies within the range of 100 lines, and the paint must keep it.
    dlg.m_nScrollOffset = 30;  // a line cut by the view's top
    dlg.PaintSkinRect(kWholeSkinRect);
    EXPECT_EQ(dlg.m_nScrollOffset, 30);
    // Scans the log column from x 172 to 486. White text must stay in x 191–481, y 48–481, and its
    // shadow, one pixel left and one down, in x 190–480, y 48–482.
    for (int y = 0; y < 512; ++y) {
        for (int x = 172; x < 487; ++x) {
            const uint32_t p = Px(x, y);
            const bool text = p == 0xFFFFFFu;
            const bool shadow = p == 0x333333u;
            if (text) {
                EXPECT_TRUE(x >= 191 && x < 482 && y >= 48 && y < 482) << x << "," << y;
            }
            if (shadow) {
                EXPECT_TRUE(x >= 190 && x < 481 && y >= 48 && y < 483) << x << "," << y;
            }
        }
    }
    // Line 2's shadow starts at 49 - 30 + 24 = 43: cut at y 48, column 190 included.
    EXPECT_EQ(Px(190, 48), 0x333333u);
    // Above y 48 the background shows, even where the cut shadow would reach.
    EXPECT_EQ(Px(190, 47), SkinColour(1));
    EXPECT_EQ(Px(191, 48), 0xFFFFFFu);
}

// With the down arrow hovered, one line tick scrolls 12 pixels and presents only the log column
// {191, 48, 504, 482}. Every other pixel keeps the sentinel, and the re-entry flag is down again
// after the tick.
TEST_F(SkinWindow, AScrollTickComposesOnlyTheLogColumn) {
    dlg.m_strLogText = LongLog(100);
    dlg.PaintSkinRect(kWholeSkinRect);
    dlg.m_abHoverScroll[1] = 1;
    platform.SetTimer(IDT_SCROLL_LINE, 100);
    Mark();
    dlg.OnTimer(IDT_SCROLL_LINE);
    EXPECT_EQ(dlg.m_nScrollOffset, 12);
    EXPECT_EQ(platform.Presented().back(), (Rect{191, 48, 504, 482}));
    EXPECT_EQ(ChangedOutside({191, 48, 504, 482}), 0);
    EXPECT_FALSE(dlg.m_bInScrollTimer);
}

TEST(WrappedTextLayout, BlanksAndLineFeedsBreakAndALongWordStaysWhole) {
    FixedAdvanceFace face(6, 9, 10);
    WrappedText text;
    // Words of 54 pixels and blanks of 6: four words take 234 of 291 pixels, five 294.
    std::string words;
    for (int i = 0; i < 10; ++i) words += "abcdefghi ";
    const auto& lines = text.Layout(face, words + "\nshort\n\n" + std::string(60, 'x'), 291);
    // Lines hold first and last indices into the text: four words, four words, two words, "short",
    // the empty line between the two line feeds, and the 60-character word.
    ASSERT_EQ(lines.size(), 6u);
    // 39 is four 9-letter words and the three blanks between them.
    EXPECT_EQ(lines[0].last - lines[0].first, 39u);
    EXPECT_EQ(lines[1].first, 40u) << "the blank at the break is dropped";
    // The last two words are 19 characters, without the blank that stood before the line feed.
    EXPECT_EQ(lines[2].last - lines[2].first, 19u);
    EXPECT_EQ(lines[3].last - lines[3].first, 5u);
    EXPECT_EQ(lines[4].last, lines[4].first) << "an empty line";
    EXPECT_EQ(lines[5].last - lines[5].first, 60u) << "a word wider than the view stays on one line";
    // Height is lines times line height: 6 × 12 = 72.
    EXPECT_EQ(text.Height(12), 72);
}

// Reusing one WrappedText as the log grows must give the same lines as a fresh layout at every
// step. Line feeds at every seventh step, and no blank after the word when i is a multiple of 3,
// make appended text join the last word or break the last line.
TEST(WrappedTextLayout, GrowingTextGivesWhatAFullLayoutGives) {
    FixedAdvanceFace face(6, 9, 10);
    WrappedText grown;
    std::string log;
    for (int i = 0; i < 60; ++i) {
        log += (i % 7 == 0) ? "\n" : "word" + std::to_string(i) + (i % 3 ? " " : "");
        grown.Layout(face, log, 100);
        WrappedText fresh;
        const auto& expected = fresh.Layout(face, log, 100);
        const auto& actual = grown.Lines();
        ASSERT_EQ(actual.size(), expected.size()) << i;
        for (size_t k = 0; k < actual.size(); ++k) {
            EXPECT_EQ(actual[k].first, expected[k].first);
            EXPECT_EQ(actual[k].last, expected[k].last);
        }
    }
}

TEST(WrappedTextLayout, ValidUtf8IsOneCodePointAndOtherBytesAreLatin1) {
    // C3 A9 is one valid two-byte sequence, decoded as 0xE9.
    EXPECT_EQ(DecodeText("a\xC3\xA9z"), (std::vector<uint32_t>{'a', 0xE9, 'z'}));
    // A lone E9 byte and a C3 byte at the end of the text each stay as one Latin-1 code point.
    EXPECT_EQ(DecodeText("\xE9t\xC3"), (std::vector<uint32_t>{0xE9, 't', 0xC3}));
    EXPECT_EQ(DecodeText("\xC0\xAF"), (std::vector<uint32_t>{0xC0, 0xAF})) << "overlong";
    // CR LF becomes a single line feed.
    EXPECT_EQ(DecodeText("a\r\nb"), (std::vector<uint32_t>{'a', '\n', 'b'}));
}

// --- progress tube ---

TEST_F(SkinWindow, ProgressTubeByPixels) {
    platform.SetCaptionColour(0xFFFFFF);
    const uint32_t L1 = 0x535353;  // floor(25.5 + 57.6) = 83
    const uint32_t L2 = 0x666666;  // floor(51 + 51.2) = 102
    const uint32_t bg = SkinColour(1);

    // One drawn pixel paints nothing across the tube's rows 10–23 and columns 172–500.
    dlg.m_nProgressDrawn = 1;
    dlg.PaintSkinRect(kRightPanelRect);
    for (int y = 10; y < 24; ++y)
        for (int x = 172; x < 501; ++x) ASSERT_EQ(Px(x, y), bg) << x << "," << y;

    // At two, column 172 takes L2, while column 173 and bottom row 23 take L1, corners included;
    // column 174 stays background.
    dlg.m_nProgressDrawn = 2;
    dlg.PaintSkinRect(kRightPanelRect);
    EXPECT_EQ(Px(172, 10), L2);
    EXPECT_EQ(Px(172, 16), L2);
    EXPECT_EQ(Px(173, 10), L1) << "right column, corner included";
    EXPECT_EQ(Px(172, 23), L1) << "bottom row, corner included";
    EXPECT_EQ(Px(173, 16), L1);
    EXPECT_EQ(Px(174, 16), bg);

    // At 12, the caption colour fills the core, which takes in columns 177 and 178 and rows 15 to
    // 18 but neither column 176 nor 179.
    platform.SetCaptionColour(0x0054E3);
    dlg.m_nProgressDrawn = 12;
    dlg.PaintSkinRect(kRightPanelRect);
    EXPECT_EQ(Px(177, 15), 0x0054E3u);
    EXPECT_EQ(Px(178, 18), 0x0054E3u);
    EXPECT_NE(Px(176, 15), 0x0054E3u);
    EXPECT_NE(Px(179, 15), 0x0054E3u);

    // The full 329 reaches column 500 and stops before 501.
    dlg.m_nProgressDrawn = 329;
    dlg.PaintSkinRect(kRightPanelRect);
    EXPECT_NE(Px(500, 10), bg);
    EXPECT_EQ(Px(501, 10), bg);
    EXPECT_EQ(Px(495, 17), 0x0054E3u);
}

// --- mouse ---

TEST_F(SkinWindow, HoveringARowRepaintsTheLeftUpperPanelOnly) {
    // Hovering row 3 sets its hover flag and presents the left-upper panel once.
    dlg.OnMouseMove(0, OptionRow(3));
    EXPECT_EQ(dlg.m_abHoverOption[3], 1);
    ASSERT_EQ(platform.Presented().size(), 1u);
    EXPECT_EQ(platform.Presented()[0], kLeftUpperPanelRect);
    // A move that changes no hover presents nothing more.
    dlg.OnMouseMove(0, OptionRow(3));
    EXPECT_EQ(platform.Presented().size(), 1u) << "nothing changed";
}

// Settings are stored on release only, not on the press. Byte 12 of the stored string then follows
// IDC_LINKAGES's box, and the whole skin is presented.
TEST_F(SkinWindow, PressAndReleaseOnARowToggleItsBoxAndStoreTheSettings) {
    dlg.CheckDlgButton(IDC_LINKAGES, true);
    dlg.OnMouseMove(0, OptionRow(3));
    dlg.OnLButtonDown(OptionRow(3));
    EXPECT_EQ(Stored(), "<none>");
    dlg.OnLButtonUp(OptionRow(3));
    EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_LINKAGES));
    ASSERT_NE(Stored(), "<none>");
    EXPECT_EQ(Stored()[12], '0');
    EXPECT_EQ(platform.Presented().back(), kWholeSkinRect);
}

// Pressing on row 3, dragging to row 5 and releasing there toggles neither box and stores nothing.
TEST_F(SkinWindow, ReleasingElsewhereChangesNothing) {
    dlg.CheckDlgButton(IDC_LINKAGES, true);
    dlg.CheckDlgButton(IDC_MORPH_SHAPES, true);
    dlg.OnMouseMove(0, OptionRow(3));
    dlg.OnLButtonDown(OptionRow(3));
    dlg.OnMouseMove(MK_LBUTTON, OptionRow(5));
    dlg.OnLButtonUp(OptionRow(5));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_LINKAGES));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_MORPH_SHAPES));
    EXPECT_EQ(Stored(), "<none>");

    // The up arrow pressed (index 0) and released over option row 0 is no press of row 0.
    dlg.CheckDlgButton(IDC_BUTTONS, true);
    // The up arrow sits at (495, 50); hovering it first makes the press count as a press of the
    // arrow.
    dlg.OnMouseMove(0, {495, 50});
    dlg.OnLButtonDown({495, 50});
    dlg.OnMouseMove(MK_LBUTTON, OptionRow(0));
    dlg.OnLButtonUp(OptionRow(0));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_BUTTONS));
    EXPECT_EQ(Stored(), "<none>");
}

// A double-click counts as a new press, so its release toggles the box back and stores '1'.
TEST_F(SkinWindow, ADoubleClickTogglesTwice) {
    dlg.CheckDlgButton(IDC_LINKAGES, true);
    dlg.OnMouseMove(0, OptionRow(3));
    dlg.OnLButtonDown(OptionRow(3));
    dlg.OnLButtonUp(OptionRow(3));
    EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_LINKAGES));
    dlg.OnLButtonDblClk(OptionRow(3));
    dlg.OnLButtonUp(OptionRow(3));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_LINKAGES));
    EXPECT_EQ(Stored()[12], '1');
}

TEST_F(SkinWindow, WheelAndArrowsScrollByLines) {
    dlg.m_strLogText = LongLog(100);
    dlg.PaintSkinRect(kWholeSkinRect);
    // A wheel up at offset 0 stays at 0, and one notch down scrolls one 12-pixel line.
    dlg.OnMouseWheel(120, {300, 200});
    EXPECT_EQ(dlg.m_nScrollOffset, 0);
    dlg.OnMouseWheel(-120, {300, 200});
    EXPECT_EQ(dlg.m_nScrollOffset, 12);
    // Any negative delta scrolls exactly one line down, so -1 and -1000 add 24 in all, and only
    // the right panel is presented.
    dlg.OnMouseWheel(-1, {300, 200});
    dlg.OnMouseWheel(-1000, {300, 200});
    EXPECT_EQ(dlg.m_nScrollOffset, 36) << "one line whatever the delta";
    EXPECT_EQ(platform.Presented().back(), kRightPanelRect);

    // Pressing the up arrow scrolls one line at once and starts the line timer. Each tick scrolls
    // one more line, stopping at 0, and the release stops the timer.
    dlg.m_nScrollOffset = 24;
    dlg.OnMouseMove(0, {495, 50});
    dlg.OnLButtonDown({495, 50});
    EXPECT_EQ(dlg.m_nScrollOffset, 12);
    EXPECT_EQ(platform.ActiveTimers().count(IDT_SCROLL_LINE), 1u);
    platform.FireTimer(IDT_SCROLL_LINE);
    EXPECT_EQ(dlg.m_nScrollOffset, 0);
    platform.FireTimer(IDT_SCROLL_LINE);
    EXPECT_EQ(dlg.m_nScrollOffset, 0);
    dlg.OnLButtonUp({495, 50});
    EXPECT_EQ(platform.ActiveTimers().count(IDT_SCROLL_LINE), 0u);
}

TEST_F(SkinWindow, TheTrackPagesAndTheThumbDragsByWholeLines) {
    dlg.m_strLogText = LongLog(100);
    dlg.PaintSkinRect(kRightPanelRect);
    // From offset 100, a click on the track above the thumb pages up to 0 and leaves neither page
    // timer running.
    dlg.m_nScrollOffset = 100;
    dlg.UpdateScrollThumb();
    ASSERT_GT(dlg.m_nThumbTop, 80);
    dlg.OnLButtonDown({495, 80});
    EXPECT_EQ(dlg.m_nScrollOffset, 0);
    EXPECT_EQ(platform.ActiveTimers().count(IDT_PAGE_UP), 0u);
    EXPECT_EQ(platform.ActiveTimers().count(IDT_PAGE_DOWN), 0u);

    // The drag's arithmetic with a range the painter would not recompute.
    dlg.m_dwReady = 0;
    dlg.m_nScrollRange = 770;
    dlg.m_nScrollOffset = 0;
    dlg.m_nThumbTop = 60;
    // y 65 lies inside the thumb, which starts at 60.
    dlg.OnMouseMove(0, {495, 65});
    ASSERT_EQ(dlg.m_abHoverScroll[2], 1);
    dlg.OnLButtonDown({495, 65});
    // A 10-pixel drag moves the thumb 10 pixels and the offset to 24, a whole number of 12-pixel
    // lines; UpdateScrollThumb then places the thumb from that offset, at 72.
    dlg.OnMouseMove(MK_LBUTTON, {495, 75});
    EXPECT_EQ(dlg.m_nThumbTop, 70);
    EXPECT_EQ(dlg.m_nScrollOffset, 24);
    dlg.UpdateScrollThumb();
    EXPECT_EQ(dlg.m_nThumbTop, 72);
}

TEST_F(SkinWindow, RepaintRegionsWhenSeveralPanelsChange) {
    // A leftover up-arrow hover makes each move also clear a hover in the right panel, so two
    // panels change at once.
    dlg.m_abHoverScroll[0] = 1;
    dlg.OnMouseMove(0, OptionRow(3));
    ASSERT_EQ(platform.Presented().size(), 1u);
    EXPECT_EQ(platform.Presented()[0], kLeftUpperPanelRect) << "left-upper and right: left-upper only";

    dlg.m_abHoverScroll[0] = 1;
    dlg.OnMouseMove(0, {50, 320});
    EXPECT_EQ(platform.Presented().back(), kWholeSkinRect) << "left-lower and right: all";
}

TEST_F(SkinWindow, ACaptureChangeClearsEveryHover) {
    dlg.m_abHoverOption.fill(1);
    dlg.m_abHoverCommand.fill(1);
    dlg.m_abHoverScroll.fill(1);
    dlg.m_bHoverMenuButton = 1;
    // Losing the capture must clear every hover flag in the option, command and scroll arrays, and
    // the menu button's as well.
    dlg.OnCaptureChanged();
    for (auto f : dlg.m_abHoverOption) EXPECT_EQ(f, 0);
    for (auto f : dlg.m_abHoverCommand) EXPECT_EQ(f, 0);
    for (auto f : dlg.m_abHoverScroll) EXPECT_EQ(f, 0);
    EXPECT_EQ(dlg.m_bHoverMenuButton, 0);
}

TEST_F(SkinWindow, TheMenuButtonOpensThePopupAndItsChoiceRunsAfterTheHandler) {
    dlg.OnMouseMove(0, {50, 15});
    ASSERT_EQ(dlg.m_bHoverMenuButton, 1);
    // The queued answer is what the scripted pop-up returns. The chosen command runs only in
    // RunPopupCommand, after OnLButtonDown has returned.
    platform.QueuePopupAnswer(ID_OPTIONS_LOG_APPEND);
    dlg.OnLButtonDown({50, 15});
    ASSERT_EQ(platform.Popups().size(), 1u);
    EXPECT_EQ(platform.Popups()[0].at, (Point{17, 27}));
    EXPECT_EQ(Stored(), "<none>") << "not while the handler runs";
    dlg.RunPopupCommand();
    ASSERT_NE(Stored(), "<none>");
    // Byte 16 of the stored string follows the log-append choice, and the menu item shows the
    // check.
    EXPECT_EQ(Stored()[16], '1');
    EXPECT_TRUE(dlg.m_menu.IsChecked(ID_OPTIONS_LOG_APPEND));

    // Through the window: the sub-menus carry the marks.
    dlg.OnMouseMove(0, {50, 15});
    // Answer 0 chooses nothing. This time the press goes through OnPlatformButtonDown, after which
    // the menu button's hover is cleared.
    platform.QueuePopupAnswer(0);
    dlg.OnPlatformButtonDown({50, 15});
    ASSERT_EQ(platform.Popups().size(), 2u);
    bool appendMarked = false;
    // Only the sub-menus carry the log-append item, so its check mark is looked for there.
    for (const auto& item : platform.Popups()[1].items)
        for (const auto& sub : item.submenu)
            if (sub.commandId == ID_OPTIONS_LOG_APPEND) appendMarked = sub.checked;
    EXPECT_TRUE(appendMarked);
    EXPECT_EQ(dlg.m_bHoverMenuButton, 0);
}

// The pop-up's item images: each of the ten items shows the file named by its own number.
TEST_F(SkinWindow, EachImagedItemOfThePopupShowsItsOwnPicture) {
    // A distinct colour per bitmap number: the red byte is 11 × (n − 170), so 178 gives 88 there.
    auto menuColour = [](int bitmap) { return (static_cast<uint32_t>(bitmap - 170) * 11u << 16) | 0x0A0B0Cu; };
    for (int bitmap : {178, 179, 180, 181, 182, 183, 185, 186, 189, 190}) {
        SkinImage image;
        // 183's file is 32 x 32: a picture of another size counts as missing.
        image.width = image.height = bitmap == 183 ? 32 : 16;
        image.pixels.assign(static_cast<size_t>(image.width) * image.height, menuColour(bitmap));
        // 186's file is cut short: it counts as missing too.
        const std::string path = scratch.File("Skin/menu" + std::to_string(bitmap) + ".bmp");
        ASSERT_TRUE(WriteBmpFile(path, image));
        if (bitmap == 186) {
            ASSERT_EQ(::truncate(path.c_str(), 300), 0);
        }
    }
    // Menu images are read before the pop-up is shown, so the pop-up carries them.
    dlg.LoadMenuImages();
    dlg.OnMouseMove(0, {50, 15});
    platform.QueuePopupAnswer(0);
    dlg.OnLButtonDown({50, 15});
    ASSERT_EQ(platform.Popups().size(), 1u);

    // By caption: the bitmap the item shows, 0 for none (the sub-menus' items carry none).
    const std::map<std::string, int> expected = {
        {"Library Folders", 178}, {"Lock Guides", 0},     {"Media-Extraction", 180}, {"Static Text", 179},
        {"Show", 0},              {"Snap Modes", 185},    {"Logfile", 181},          {"Process Priority", 190},
        {"Stay on Top", 0},       {"Compress SWF...", 189}, {"Protect SWF...", 182}, {"VELDMARSH Home...", 0},
    };
    // Separators have empty captions and are skipped. Every captioned item must appear in the
    // table, and seen must reach the table's size, so none is missing either.
    size_t seen = 0;
    for (const PopupMenuItem& item : platform.Popups()[0].items) {
        if (item.caption.empty()) continue;
        SCOPED_TRACE(item.caption);
        const auto want = expected.find(item.caption);
        ASSERT_NE(want, expected.end());
        ++seen;
        if (want->second == 0) {
            EXPECT_EQ(item.image, nullptr);
        } else {
            ASSERT_NE(item.image, nullptr);
            EXPECT_EQ(item.image->width, 16);
            // An item's image must be 16 wide with all 256 pixels in its own colour, so a picture
            // placed on the wrong item fails.
            EXPECT_EQ(item.image->pixels, std::vector<uint32_t>(256, menuColour(want->second)));
        }
        for (const PopupMenuItem& sub : item.submenu) EXPECT_EQ(sub.image, nullptr) << sub.caption;
    }
    EXPECT_EQ(seen, expected.size());

    // The menu's objects go with the window.
    dlg.OnDestroy();
    EXPECT_TRUE(dlg.m_menuImages.empty());
}

TEST_F(SkinWindow, ADisabledWindowTakesNoMouseOrWheel) {
    // A disabled window must ignore the platform's moves and wheel: no hover is set and nothing is
    // presented.
    platform.EnableWindow(false);
    dlg.OnPlatformMouseMove(OptionRow(3));
    dlg.OnPlatformWheel(-120, {300, 200});
    EXPECT_EQ(dlg.m_abHoverOption[3], 0);
    EXPECT_TRUE(platform.Presented().empty());
}

// --- timers and close ---

TEST_F(SkinWindow, TimerDispatchOrder) {
    dlg.m_strLogText = LongLog(100);
    dlg.PaintSkinRect(kWholeSkinRect);
    platform.ClearPresented();
    // With the re-entry flag up, line and page ticks do nothing and present nothing.
    dlg.m_bInScrollTimer = true;
    dlg.OnTimer(IDT_SCROLL_LINE);
    dlg.OnTimer(IDT_PAGE_DOWN);
    EXPECT_EQ(dlg.m_nScrollOffset, 0) << "no tick inside a tick";
    EXPECT_TRUE(platform.Presented().empty());
    dlg.m_bInScrollTimer = false;
    // A page down moves 432 pixels, 36 lines of 12; the page up then returns to 0.
    dlg.OnTimer(IDT_PAGE_DOWN);
    EXPECT_EQ(dlg.m_nScrollOffset, 432);
    dlg.OnTimer(IDT_PAGE_UP);
    EXPECT_EQ(dlg.m_nScrollOffset, 0);

    const size_t before = platform.Presented().size();
    // The redraw tick presents the whole skin once; while the window is disabled it presents
    // nothing.
    dlg.OnTimer(IDT_REDRAW);
    ASSERT_EQ(platform.Presented().size(), before + 1);
    EXPECT_EQ(platform.Presented().back(), kWholeSkinRect);
    platform.EnableWindow(false);
    dlg.OnTimer(IDT_REDRAW);
    EXPECT_EQ(platform.Presented().size(), before + 1);
}

// The sweep deletes names b00000 to b65534 in the work folder, a hundred a tick: the first tick
// removes b00000–b00099 and leaves b00100. 65,535 names in hundreds take 656 ticks, after which
// the timer is gone; b65535, the short b1 and other are left alone.
TEST_F(SkinWindow, TheSweepDeletesLeftoverNamesInStepsOfAHundred) {
    const char* names[] = {"b00000", "b00099", "b00100", "b65500", "b65534", "b65535", "b1", "other"};
    for (const char* name : names) ASSERT_TRUE(WriteWholeFile(scratch.File(name), "x"));
    platform.SetTimer(IDT_DELETE_LEFTOVERS, 100);
    dlg.m_nLeftoverTimer = IDT_DELETE_LEFTOVERS;
    dlg.m_nNextLeftoverName = 0;
    platform.FireTimer(IDT_DELETE_LEFTOVERS);
    EXPECT_FALSE(PathExists(scratch.File("b00000")));
    EXPECT_FALSE(PathExists(scratch.File("b00099")));
    EXPECT_TRUE(PathExists(scratch.File("b00100")));
    int ticks = 1;
    // The cap of 1000 ends the loop should the timer never stop, and b65500 must survive until the
    // last tick.
    while (platform.ActiveTimers().count(IDT_DELETE_LEFTOVERS) && ticks < 1000) {
        EXPECT_TRUE(PathExists(scratch.File("b65500")));
        platform.FireTimer(IDT_DELETE_LEFTOVERS);
        ++ticks;
    }
    EXPECT_EQ(ticks, 656);
    for (const char* gone : {"b00100", "b65500", "b65534"}) EXPECT_FALSE(PathExists(scratch.File(gone))) << gone;
    for (const char* kept : {"b65535", "b1", "other"}) EXPECT_TRUE(PathExists(scratch.File(kept))) << kept;
}

TEST_F(SkinWindow, ASweepStoppedByAConversionDeletesNothingMore) {
    ASSERT_TRUE(WriteWholeFile(scratch.File("b00100"), "x"));
    platform.SetTimer(IDT_DELETE_LEFTOVERS, 100);
    dlg.m_nLeftoverTimer = IDT_DELETE_LEFTOVERS;
    // This first tick removes b00000–b00099 only.
    platform.FireTimer(IDT_DELETE_LEFTOVERS);
    // What the driver does at the start of every conversion.
    dlg.m_nNextLeftoverName = 65536;
    // 65536 is past the last name, so the tick deletes nothing more.
    dlg.OnTimer(IDT_DELETE_LEFTOVERS);
    EXPECT_TRUE(PathExists(scratch.File("b00100")));
}

TEST_F(SkinWindow, OnDestroyAfterReadyReleasesTheSkinAndTheLock) {
    const std::string lock = scratch.File("qob");
    // The lock is the file qob in the scratch folder, which is also the work folder.
    ASSERT_EQ(dlg.m_fpLock.Acquire(lock), LockResult::Acquired);
    ASSERT_TRUE(dlg.m_abmpSkin[1].has_value());
    // After the ready marker, OnDestroy drops the background image and deletes the lock file.
    dlg.OnDestroy();
    EXPECT_FALSE(dlg.m_abmpSkin[1].has_value());
    EXPECT_FALSE(PathExists(lock));
}

TEST_F(SkinWindow, OnDestroyBeforeReadyKeepsTheLockFile) {
    const std::string lock = scratch.File("qob");
    ASSERT_EQ(dlg.m_fpLock.Acquire(lock), LockResult::Acquired);
    // Without the ready marker, OnDestroy leaves the lock file on disk.
    dlg.m_dwReady = 0;
    dlg.OnDestroy();
    EXPECT_TRUE(PathExists(lock));
}

}  // namespace
}  // namespace tarq
