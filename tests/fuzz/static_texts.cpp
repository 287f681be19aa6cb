// Fuzz target: any bytes as the body of a DefineText or DefineText2 against a seeded font table
// (named and nameless fonts, installed and missing, outlines and empty glyphs). The first byte
// picks the tag, the "Static Text" radio and the answer to the question.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/installed_fonts.h"
#include "app/resource_ids.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "shapes/glyph_outlines.h"

namespace {

// Glyph shapes packed bit by bit, most significant first.
class Bits {
public:
    // Shifts the low `bits` bits of value into cur_ from the highest down and pushes a byte each
    // time eight are held, so Put(0b101, 3) followed by Put(0b11111, 5) yields the single byte
    // 0xBF.
    void Put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            cur_ = static_cast<uint8_t>(cur_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    // Left-aligns an unfinished byte and pads it with zero bits before pushing it, so three
    // pending bits 101 become 0xA0; bytes_ is not cleared, so the returned vector is everything
    // put so far.
    std::vector<uint8_t> Done() {
        if (used_ != 0) {
            cur_ = static_cast<uint8_t>(cur_ << (8 - used_));
            Flush();
        }
        return bytes_;
    }

private:
    void Flush() {
        bytes_.push_back(cur_);
        cur_ = 0;
        used_ = 0;
    }
    std::vector<uint8_t> bytes_;
    uint8_t cur_ = 0;
    unsigned used_ = 0;
};

// A square of 1024 units: fill bits 1, line bits 0, a move-to (0, 0) with fill 1, four edges.
std::vector<uint8_t> SquareGlyph() {
    // Follows the SWF shape record layout: a byte with the fill bit count in the high nibble and
    // the line bit count in the low one, then a style change record whose flags select a move-to
    // and fill style 1.
    Bits b;
    b.Put(0x10, 8);
    b.Put(0b000101, 6);
    // A 5-bit move size of 1, then one-bit x and y of 0 and a one-bit fill style index of 1.
    b.Put(1, 5);
    b.Put(0, 1);
    b.Put(0, 1);
    b.Put(1, 1);
    const int32_t d[4][2] = {{1024, 0}, {0, 1024}, {-1024, 0}, {0, -1024}};
    for (const auto& e : d) {
        // Each edge is a straight edge record: its stored width 10 gives 12-bit deltas, no general
        // line, and the vertical flag is set when the x delta is 0.
        b.Put(0b11, 2);
        b.Put(10, 4);  // 12-bit deltas
        b.Put(0, 1);
        b.Put(e[0] == 0 ? 1 : 0, 1);
        // Masking to 12 bits stores the two's complement, so -1024 is written as 0xC00.
        b.Put(static_cast<uint32_t>(e[0] == 0 ? e[1] : e[0]) & 0xFFF, 12);
    }
    // Six zero bits end the shape; the whole glyph is 108 bits, padded to 14 bytes.
    b.Put(0, 6);
    return b.Done();
}

// Builds a glyph table of little-endian u16 offsets measured from the table start, then that many
// copies of the square; with 4 glyphs the offsets are 8, 22, 36 and 50.
std::vector<uint8_t> SquareTable(uint32_t glyphs) {
    const std::vector<uint8_t> square = SquareGlyph();
    std::vector<uint8_t> t;
    for (uint32_t i = 0; i < glyphs; ++i) {
        const uint32_t offset = 2 * glyphs + i * static_cast<uint32_t>(square.size());
        t.push_back(static_cast<uint8_t>(offset));
        t.push_back(static_cast<uint8_t>(offset >> 8));
    }
    for (uint32_t i = 0; i < glyphs; ++i) t.insert(t.end(), square.begin(), square.end());
    return t;
}

// Made once for all inputs: a unique work folder under TMPDIR or /tmp, and a platform whose only
// installed family matches the first seeded font.
struct StaticFuzzRun {
    StaticFuzzRun() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarq-fuzz-text-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dlg.m_szWorkFolder = pattern;
        dlg.m_bOptionShapes = 1;
        dlg.m_bOptionTexts = 1;
        platform.SetFontFamilies({"Installed Sans"});
    }
    ~StaticFuzzRun() {
        // The stored streams are discarded first, because rmdir removes only an empty folder.
        dlg.m_storage.Discard();
        ::rmdir(dlg.m_szWorkFolder.c_str());
    }
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

// Rebuilds the font table on every input, so nothing a previous input changed survives; font id 1
// is seeded twice and the third row has no name.
void SeedFonts(tarq::CConverterDlg& dlg) {
    dlg.m_pFonts.clear();
    dlg.m_nFontCount = 0;
    const struct {
        uint16_t id;
        const char* name;
        uint32_t glyphs;
        uint8_t installed;
    } kFonts[] = {{1, "Installed Sans", 4, 1}, {2, "Missing Sans", 3, 0}, {3, nullptr, 2, 0}, {1, "Later Row", 1, 0}};
    for (const auto& f : kFonts) {
        tarq::FontEntry& row = dlg.NewFontRow();
        row.wFontId = f.id;
        row.bHasName = f.name ? 1 : 0;
        row.pszFontName = f.name ? f.name : "";
        row.bInstalled = f.installed;
        std::vector<uint8_t> table = SquareTable(f.glyphs);
        row.pGlyphs.resize(f.glyphs);
        (void)tarq::ScanGlyphBounds(tarq::kNarrowGlyphOffsets, table, table.size(), f.glyphs, row.pGlyphs);  // checked through the rows
        // The result of ScanGlyphBounds is ignored; this check, that the first glyph has the
        // square's four edges, is what catches a failed scan.
        if (row.pGlyphs.front().nEdgeCount != 4) std::abort();
        // Set after the check, so a one-glyph font's only glyph also ends up without an outline.
        row.pGlyphs.back().nXMin = tarq::kNoGlyphMin;  // one glyph without an outline
        row.pCodes = {' ', 'a', 'b', 'c', 'd'};        // more codes than glyphs
        // The glyph count is taken from the five codes, not from the one to four glyphs in
        // pGlyphs.
        row.wGlyphCount = static_cast<uint16_t>(row.pCodes.size());
        ++dlg.m_nFontCount;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StaticFuzzRun run;
    tarq::CConverterDlg& dlg = run.dlg;
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::vector<uint8_t> body(data + 1, data + size);
    // Storage is begun here and discarded at the end of each input, so the stored stream count
    // starts from nothing every time.
    if (!dlg.m_storage.Begin(dlg.m_szWorkFolder, dlg.m_szWorkFolder + "/fuzz.fla")) std::abort();
    SeedFonts(dlg);
    dlg.m_nSymbolStreams = 0;
    dlg.m_libraryItems.clear();
    dlg.m_characterOfId.clear();
    dlg.m_wNextInnerId = tarq::kFirstInnerId;
    dlg.m_bInnerIdsExhausted = false;
    dlg.m_pStaticTexts.clear();
    dlg.m_run.nStaticTexts = 0;
    dlg.m_strMessages.clear();
    dlg.m_strLogText.clear();
    // Exactly one of the three static text choices is checked, chosen by pick % 3.
    dlg.m_menu.AddItem(tarq::ID_OPTIONS_STATIC_TO_SHAPES, pick % 3 == 0);
    dlg.m_menu.AddItem(tarq::ID_OPTIONS_STATIC_TO_TEXT, pick % 3 == 1);
    dlg.m_menu.AddItem(tarq::ID_OPTIONS_STATIC_ASK_FONTS, pick % 3 == 2);
    run.platform.ClearScripts();
    run.platform.SetUnexpectedHandler([](const std::string&) {});
    // Bit 2 of the first byte answers the font question; bit 3 picks DefineText2 (33) over
    // DefineText (11).
    run.platform.QueueBoxAnswer((pick & 4) ? tarq::BoxAnswer::Yes : tarq::BoxAnswer::No);

    tarq::TagContext tag;
    tag.code = (pick & 8) ? 33 : 11;
    tag.length = static_cast<uint32_t>(body.size());
    tag.body = tarq::BodyReader(body);
    // Input can never make a file operation fail or run out of ids with these fonts.
    if (!dlg.HandleStaticText(tag)) std::abort();
    // A request to redispatch is only allowed as tag 39 with an 8-byte length.
    if (tag.redispatch && (tag.code != 39 || tag.length != 8)) std::abort();
    if (dlg.m_run.nStaticTexts > 1) std::abort();
    // Every symbol stream counted must have been stored.
    if (dlg.m_storage.m_pStoredStreams.size() != dlg.m_nSymbolStreams) std::abort();
    if (dlg.m_run.nStaticTexts == 1) {
        const tarq::StaticTextEntry& row = dlg.m_pStaticTexts[0];
        // nLastRun indexes the last run, so it is one less than the run count; runs are capped at
        // 2000 and each run's text at 4999 characters.
        if (row.nLastRun < 0 || static_cast<size_t>(row.nLastRun) + 1 != row.pRuns.size() || row.pRuns.size() > 2000) std::abort();
        for (const tarq::TextRun& r : row.pRuns)
            if (r.pszRunText.size() > 4999) std::abort();
    }
    dlg.m_storage.Discard();
    return 0;
}
