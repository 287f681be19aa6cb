// A dialog with its own work and target folders, an expecting platform (every box must be
// expected), the installed faces set by the test and the "Static Text" radio, converting
// movies built tag by tag.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/installed_fonts.h"
#include "app/resource_ids.h"
#include "support/compound_file_checks.h"
#include "support/driver_fakes.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/scripted_expect.h"
#include "support/swf_builder.h"

namespace tarq::test {

enum class Radio { Shapes, Text, Ask, None };

inline constexpr char kBoxTitle[] = "VELDMARSH TARQ";
// The question of a text when the movie defines no font: it names the text and the font it
// asks for.
inline std::string DummyQuestion(uint16_t textId, uint16_t fontId) {
    return "missing Font... unable to recover textentry. \nStatic text " + std::to_string(textId) + " uses font " +
           std::to_string(fontId) + ", which the movie does not define.\nDo you want a dummy instead?";
}

// The ask box: the missing fonts, then the text it is for, quoted as far as its fonts name its
// characters.
inline std::string RescueQuestion(const std::string& names, bool plural, uint16_t textId, const std::string& quoted) {
    return std::string(plural ? "A static text uses the missing fonts " : "A static text uses the missing font ") + names +
           ".\nThe text: " + (quoted.empty() ? "" : "\"" + quoted + "\" ") + "(static text " +
           std::to_string(textId) + ")\nDo you want to rescue the text as shapes?";
}

// A square glyph of 1024 units drawn from its origin.
inline Bytes SquareGlyph(int32_t size = 1024, int32_t x = 0) {
    StyleChange c;
    c.moveTo = std::make_pair(x, 0);
    c.fill1 = 1;
    return GlyphShapeBytes({Change(c), Line(size, 0), Line(0, size), Line(-size, 0), Line(0, -size)});
}

// A glyph without edges.
inline Bytes EmptyGlyph() { return GlyphShapeBytes({}); }

// DefineFont2 of `glyphs` squares whose codes start at `firstCode`; code 0x20 where asked.
inline Font2 SquareFont(uint16_t id, const std::string& name, size_t glyphs, uint16_t firstCode = 'A') {
    Font2 f;
    f.id = id;
    f.name = name;
    for (size_t i = 0; i < glyphs; ++i) {
        f.glyphs.push_back(SquareGlyph(1024, static_cast<int32_t>(10 * i)));
        f.codes.push_back(static_cast<uint16_t>(firstCode + i));
    }
    return f;
}

inline TextStyle Style(std::optional<uint16_t> font, uint16_t height = 240, std::optional<int16_t> x = {},
                       std::optional<int16_t> y = {}, std::optional<Rgba> color = {}) {
    TextStyle s;
    s.fontId = font;
    s.height = height;
    s.x = x;
    s.y = y;
    s.color = color;
    return s;
}

inline Text SimpleText(uint16_t id, uint16_t font, std::vector<TextGlyph> glyphs, uint16_t height = 240) {
    Text t;
    t.id = id;
    t.records = {StyleRecord(Style(font, height, int16_t{0}, int16_t{200}, Rgba{1, 2, 3, 255})), GlyphRecord(glyphs)};
    return t;
}

class TextsTest : public ::testing::Test {
protected:
    TextsTest() {
        dlg.m_szWorkFolder = work.Path();
        for (uint8_t* option : {&dlg.m_bOptionButtons, &dlg.m_bOptionMorphShapes, &dlg.m_bOptionTimeline,
                                &dlg.m_bOptionSprites, &dlg.m_bOptionSounds, &dlg.m_bOptionShapes, &dlg.m_bOptionTexts,
                                &dlg.m_bOptionFrameActions, &dlg.m_bOptionObjectActions, &dlg.m_bOptionPictures,
                                &dlg.m_bOptionFrameLabels, &dlg.m_bOptionLinkages}) {
            *option = 1;
        }
        SetRadio(Radio::Text);
        Installed({});
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) startFolder = cwd;
    }
    ~TextsTest() override {
        ResetInstalledFontTable();
        if (!startFolder.empty() && ::chdir(startFolder.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
    }

    void SetRadio(Radio r) {
        dlg.m_menu.AddItem(ID_OPTIONS_STATIC_TO_SHAPES, r == Radio::Shapes);
        dlg.m_menu.AddItem(ID_OPTIONS_STATIC_TO_TEXT, r == Radio::Text);
        dlg.m_menu.AddItem(ID_OPTIONS_STATIC_ASK_FONTS, r == Radio::Ask);
    }
    // The faces the platform lists when the next conversion first checks a font.
    void Installed(const std::vector<std::string>& faces) {
        platform.SetFontFamilies(faces);
        dlg.m_bFontsListed = false;
    }

    // The tags, a ShowFrame and End.
    ConvertStatus Convert(const std::vector<Tag>& tags) {
        SwfBuilder b;
        for (const Tag& t : tags) b.Add(t);
        b.Add(ShowFrameTag()).Add(EndTag());
        return ConvertBytes(b.Build());
    }
    ConvertStatus ConvertBytes(const Bytes& movie) {
        const std::string path = target.File("in.swf");
        EXPECT_TRUE(WriteFileBytes(path, movie));
        return dlg.ConvertSwfToFla(path, Fla());
    }
    std::string Fla() const { return target.File("out.fla"); }

    const FontEntry& Font(size_t i) const { return dlg.m_pFonts.at(i); }
    const StaticTextEntry& StaticRow(size_t i) const { return dlg.m_pStaticTexts.at(i); }

    std::string startFolder;
    ScratchFolder work;
    ScratchFolder target;
    ExpectingPlatform platform;
    CConverterDlg dlg{platform};
};

}  // namespace tarq::test
