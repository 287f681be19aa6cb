// DefineFont, DefineFont2 and DefineFontInfo/DefineFontInfo2: the font table the static and
// edit texts read, and the names of the fonts that are not installed.
#include <algorithm>

#include "app/ConverterDlg.h"
#include "app/installed_fonts.h"
#include "shapes/glyph_outlines.h"

namespace tarq {
namespace {

constexpr uint8_t kFont2WideCodes = 0x04;
constexpr uint8_t kFont2WideOffsets = 0x08;
constexpr uint8_t kFont2Bold = 0x01;
constexpr uint8_t kFont2Italic = 0x02;
constexpr uint8_t kInfoWideCodes = 0x01;
constexpr uint8_t kInfoBold = 0x02;
constexpr uint8_t kInfoItalic = 0x04;
constexpr uint8_t kWideOffsetsSelector = 48;
constexpr size_t kMaxCodes = 0xFFFF;  // wGlyphCount is 16 bits wide

// Maps only 'A'..'Z' to lower case and returns every other byte unchanged, so the case-blind
// compare below folds ASCII letters alone.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name ends at its first zero byte, as the texts that print it read it.
std::string ReadName(BodyReader& body, size_t length) {
    std::string name;
    // Reads at most length bytes and stops at the first overrun; the byte from the call that
    // overruns is not kept, so a cut name holds only the bytes really present.
    for (size_t i = 0; i < length && !body.Overrun(); ++i) {
        const uint8_t c = body.U8();
        if (!body.Overrun()) name.push_back(static_cast<char>(c));
    }
    const size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    return name;
}

std::vector<uint8_t> ReadCodes(BodyReader& body, size_t count, bool wide) {
    std::vector<uint8_t> codes(count, 0);
    // Wide codes keep only their low byte, so a u16 of 0x0141 is stored as 0x41. The vector always
    // has count entries, whatever the reader has left.
    for (size_t i = 0; i < count; ++i) codes[i] = static_cast<uint8_t>(wide ? body.U16() & 0xFF : body.U8());
    return codes;
}

// The bounded prefix comparison over the installed faces, ASCII letters case-blind.
bool IsFontNameInstalled(std::string_view name) {
    const uint32_t n = InstalledFontCount();
    for (uint32_t i = 0; i < n; ++i) {
        const std::string_view face = InstalledFontName(i);
        // A face matches when the name is a prefix of it, so "Sans" counts as installed when only
        // "Sans Bold" is listed. A face shorter than the name is passed over before std::equal
        // could read past its end.
        if (face.size() < name.size()) continue;
        if (std::equal(name.begin(), name.end(), face.begin(),
                       [](char a, char b) { return AsciiLower(a) == AsciiLower(b); })) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CConverterDlg::CheckFontInstalled(FontEntry& font) {
    ListInstalledFonts();
    font.bInstalled = IsFontNameInstalled(font.pszFontName) ? 1 : 0;
    if (font.bInstalled) return;
    // Missing names build one comma-separated line, and the count decides the separator: missing
    // "A" then "B" gives "A, B".
    if (m_nMissingFonts != 0) m_strMissingFonts += ", ";
    m_strMissingFonts += font.pszFontName;
    ++m_nMissingFonts;
}

FontEntry& CConverterDlg::NewFontRow() {
    // Grows the vector only when no slot exists at m_nFontCount, then resets that slot. The count
    // is not raised here; each handler raises it after filling the row. The reference stays good
    // only until the vector grows again.
    if (m_pFonts.size() <= m_nFontCount) m_pFonts.resize(static_cast<size_t>(m_nFontCount) + 1);
    m_pFonts[m_nFontCount] = FontEntry{};
    return m_pFonts[m_nFontCount];
}

FontEntry* CConverterDlg::FindFontRow(uint16_t fontId) {
    // Searches from the newest row back, so when two fonts share an id the later one is found.
    // Rows past m_pFonts.size() are never read.
    for (size_t i = std::min<size_t>(m_nFontCount, m_pFonts.size()); i-- > 0;) {
        if (m_pFonts[i].wFontId == fontId) return &m_pFonts[i];
    }
    return nullptr;
}

void CConverterDlg::FontLine(const std::string& line) {
    m_strMessages += line;
    m_strMessages += '\n';
    AppendLogLine(line);
}

TagStatus CConverterDlg::HandleFont(TagContext& tag) {
    AppendLogLine("adding font...");
    BodyReader& b = tag.body;
    b.Seek(0);
    FontEntry& font = NewFontRow();
    font.wFontId = b.U16();
    // The first offset also gives the glyph count, because the u16 offset entries end where the
    // first glyph begins: an offset of 12 means 6 glyphs.
    const uint16_t firstOffset = b.U16();
    uint32_t n = firstOffset / 2u;
    // The offsets the body holds after the id bound the count.
    const uint32_t held = static_cast<uint32_t>(b.Size() > 2 ? (b.Size() - 2) / 2 : 0);
    // Example: a 10-byte body holds 4 offsets after the id, so a first offset of 12 (6 glyphs) is
    // flagged as cut and the font keeps 4 glyphs.
    bool cut = b.Overrun() || n > held;
    n = std::min(n, held);
    font.pGlyphs.resize(n);
    if (b.Size() > 2) {
        const std::span<uint8_t> table = b.Body().subspan(2);
        cut = ScanGlyphBounds(kNarrowGlyphOffsets, table, table.size(), n, font.pGlyphs).glyphsCut || cut;
    }
    font.wGlyphCount = static_cast<uint16_t>(n);
    if (cut) FontLine("font " + std::to_string(font.wFontId) + ": the glyph data is cut off; the font keeps " +
                      std::to_string(n) + " glyphs");
    ++m_nFontCount;
    return {};
}

TagStatus CConverterDlg::HandleFont2(TagContext& tag) {
    AppendLogLine("adding font...");
    BodyReader& b = tag.body;
    b.Seek(0);
    FontEntry& font = NewFontRow();
    // The fields are read in this order: id, flags, language, name length, name, glyph count,
    // offset table, then the code-table offset.
    font.wFontId = b.U16();
    const uint8_t flags = b.U8();
    b.U8();  // language
    const uint8_t nameLength = b.U8();
    font.bBold = (flags & kFont2Bold) ? 1 : 0;
    font.bItalic = (flags & kFont2Italic) ? 1 : 0;
    font.pszFontName = ReadName(b, nameLength);
    font.bHasName = 1;
    CheckFontInstalled(font);

    const uint16_t n = b.U16();
    const size_t table = b.Pos();
    const bool wideOffsets = (flags & kFont2WideOffsets) != 0;
    font.wGlyphCount = n;
    // With a glyph count of 0 nothing more is read, and the row keeps the empty glyph and code
    // lists that NewFontRow gave it.
    if (n != 0) {
        font.pGlyphs.resize(n);
        // The code-table offset sits right after the n offsets: with 3 narrow offsets and the
        // table at byte 10, it is read at byte 16.
        b.Seek(table + static_cast<size_t>(n) * (wideOffsets ? 4 : 2));
        const uint64_t codeOffset = wideOffsets ? b.U32() : b.U16();
        // The codes first: the glyph scan clears the bits it reads.
        b.Seek(static_cast<size_t>(std::min<uint64_t>(table + codeOffset, b.Size())));
        font.pCodes = ReadCodes(b, n, (flags & kFont2WideCodes) != 0);
        std::span<uint8_t> tableBytes = b.Body().subspan(std::min(table, b.Size()));
        const GlyphScanResult scan =
            ScanGlyphBounds(wideOffsets ? kWideOffsetsSelector : kNarrowGlyphOffsets, tableBytes, codeOffset, n, font.pGlyphs);
        if (scan.offsetsCut || scan.glyphsCut) b.MarkOverrun();
    }
    if (b.Overrun()) FontLine("font " + std::to_string(font.wFontId) + " (" + font.pszFontName +
                              "): the font's data is cut off; missing values are 0");
    ++m_nFontCount;
    return {};
}

TagStatus CConverterDlg::HandleFontInfo(TagContext& tag) {
    AppendLogLine("adding font...");
    BodyReader& b = tag.body;
    b.Seek(0);
    const uint16_t fontId = b.U16();
    // Every row is searched, so a font from the 256th on gets its name too.
    FontEntry* font = FindFontRow(fontId);
    // A font info for an id that no earlier font defined is dropped without a message.
    if (font == nullptr) return {};
    const uint8_t nameLength = b.U8();
    font->pszFontName = ReadName(b, nameLength);
    font->bHasName = 1;
    CheckFontInstalled(*font);
    const uint8_t flags = b.U8();
    if (tag.code == tag::kDefineFontInfo2) b.U8();  // language
    font->bBold = (flags & kInfoBold) ? 1 : 0;
    font->bItalic = (flags & kInfoItalic) ? 1 : 0;
    const bool wide = (flags & kInfoWideCodes) != 0;
    if (b.Overrun()) {
        FontLine("font " + std::to_string(fontId) + ": the font information is cut off; missing values are 0");
    }
    // The codes replace the old ones; the glyph records stay as the font defined them.
    const size_t count = std::min(b.Remaining() / (wide ? 2 : 1), kMaxCodes);
    font->pCodes = ReadCodes(b, count, wide);
    font->wGlyphCount = static_cast<uint16_t>(count);
    return {};
}

}  // namespace tarq
