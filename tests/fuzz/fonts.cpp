// Fuzz target: any bytes as the body of DefineFont, DefineFont2, DefineFontInfo or
// DefineFontInfo2 (the first byte picks the tag), read into the font table; and the same bytes
// as a glyph table scanned with narrow and wide offsets.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "shapes/glyph_outlines.h"

namespace {

void CheckGlyphs(const std::vector<tarq::GlyphItem>& glyphs) {
    for (const tarq::GlyphItem& g : glyphs) {
        if (g.nEdgeBytes != g.pEdges.size()) std::abort();
        if (g.nEdgeCount == 0 && !g.pEdges.empty()) std::abort();
        if (g.nEdgeCount != 0 && g.nXMin > g.nXMax) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tarq::ScriptedPlatform platform;
    static tarq::CConverterDlg dlg{platform};
    static const uint16_t kTags[] = {10, 48, 13, 62};
    if (size == 0) return 0;
    const uint16_t code = kTags[data[0] % 4];
    const std::vector<uint8_t> body(data + 1, data + size);

    dlg.m_pFonts.clear();
    dlg.m_nFontCount = 0;
    dlg.m_strMissingFonts.clear();
    dlg.m_nMissingFonts = 0;
    dlg.m_strMessages.clear();
    dlg.m_strLogText.clear();
    // A row for the information tags to complete, under the id the body names.
    tarq::FontEntry& seeded = dlg.NewFontRow();
    seeded.wFontId = static_cast<uint16_t>(body.size() >= 2 ? body[0] | body[1] << 8 : 0);
    seeded.pGlyphs.resize(3);
    ++dlg.m_nFontCount;

    tarq::TagContext tag;
    tag.code = code;
    tag.length = static_cast<uint32_t>(body.size());
    tag.body = tarq::BodyReader(body);
    const tarq::TagStatus status = code == 10   ? dlg.HandleFont(tag)
                                   : code == 48 ? dlg.HandleFont2(tag)
                                                : dlg.HandleFontInfo(tag);
    if (!status || dlg.m_nFontCount > 2) std::abort();
    for (uint32_t i = 0; i < dlg.m_nFontCount; ++i) {
        const tarq::FontEntry& f = dlg.m_pFonts[i];
        CheckGlyphs(f.pGlyphs);
        if (i == 1 && code == 48 && f.pCodes.size() != f.wGlyphCount) std::abort();
        if (f.pszFontName.find('\0') != std::string::npos) std::abort();
    }

    for (uint8_t width : {uint8_t{10}, uint8_t{48}}) {
        std::vector<uint8_t> table = body;
        const uint32_t count = table.size() >= 2 ? (table[0] | table[1] << 8) / 2u : 0;
        std::vector<tarq::GlyphItem> glyphs(count);
        // Only the glyph rows are checked: a hostile table may end the scan anywhere.
        (void)tarq::ScanGlyphBounds(width, table, table.size() * 2, count, glyphs);
        CheckGlyphs(glyphs);
    }
    return 0;
}
