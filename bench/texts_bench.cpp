// Static texts rescued as shapes at scale: 50 fonts of 500 glyphs (25,000 outline symbols, within
// the inner ids) and 1,999 texts, converted from start to finish. Reported, never asserted.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/installed_fonts.h"
#include "app/resource_ids.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs values into bytes most significant bit first; Done pads a partly filled last byte with
// zero bits on the right and returns a copy of the bytes.
class Bits {
public:
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            // Walks from bit n-1 down to bit 0, so Put(5, 3) appends 1, 0, 1; bits of value above
            // n are dropped.
            cur_ = static_cast<uint8_t>((cur_ << 1) | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    Bytes Done() {
        if (used_) {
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
    Bytes bytes_;
    uint8_t cur_ = 0;
    unsigned used_ = 0;
};

void Le16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Always the long header, the 0x3F length marker and then a 32-bit length as two 16-bit halves,
// even for an empty body.
void Tag(Bytes& out, uint16_t code, const Bytes& body) {
    Le16(out, static_cast<uint32_t>(code << 6 | 0x3F));
    Le16(out, static_cast<uint32_t>(body.size()));
    Le16(out, static_cast<uint32_t>(body.size() >> 16));
    out.insert(out.end(), body.begin(), body.end());
}

// A glyph of `edges` straight edges around a square of 1024 units.
Bytes Glyph(unsigned edges) {
    Bits b;
    b.Put(0x10, 8);
    b.Put(0b000101, 6);
    b.Put(1, 5);
    b.Put(0, 2);
    b.Put(1, 1);
    for (unsigned e = 0; e < edges; ++e) {
        // The step shrinks as edges grow: 8 edges give 1024 / 3 = 341 and 31 edges give 1024 / 8 =
        // 128. The directions cycle right, up, left, down, so each full round of four returns to
        // the start.
        const int32_t step = 1024 / static_cast<int32_t>(edges / 4 + 1);
        const int32_t d[4][2] = {{step, 0}, {0, step}, {-step, 0}, {0, -step}};
        b.Put(0b11, 2);
        b.Put(14, 4);
        b.Put(0, 1);
        b.Put(d[e % 4][0] == 0 ? 1 : 0, 1);
        // Each edge carries a single delta. The axis flag is set when the x delta is 0, and the
        // nonzero delta goes in as 16-bit two's complement, so -341 is written as 0xFEAB.
        b.Put(static_cast<uint32_t>(d[e % 4][0] == 0 ? d[e % 4][1] : d[e % 4][0]) & 0xFFFF, 16);
    }
    b.Put(0, 6);
    return b.Done();
}

Bytes Font2(uint16_t id, unsigned glyphs) {
    Bytes out;
    Le16(out, id);
    out.push_back(0x08);  // wide offsets
    out.push_back(0);
    const std::string name = "Bench Font " + std::to_string(id);
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Le16(out, glyphs);
    std::vector<Bytes> shapes;
    // Glyphs take 8 to 31 edges, cycling every 24 glyphs.
    for (unsigned g = 0; g < glyphs; ++g) shapes.push_back(Glyph(8 + g % 24));
    // Offsets count from the start of the offset table, which holds a 4-byte offset for each glyph
    // plus one for the code table: with 500 glyphs the first shape begins at 2004.
    uint32_t at = 4 * (glyphs + 1);
    for (const Bytes& s : shapes) {
        Le16(out, at);
        Le16(out, at >> 16);
        at += static_cast<uint32_t>(s.size());
    }
    Le16(out, at);
    Le16(out, at >> 16);
    for (const Bytes& s : shapes) out.insert(out.end(), s.begin(), s.end());
    // One 8-bit code per glyph. Codes cycle through 90 values from 0x21, so in a 500-glyph font
    // glyph 90 has glyph 0's code.
    for (unsigned g = 0; g < glyphs; ++g) out.push_back(static_cast<uint8_t>(0x21 + g % 90));
    return out;
}

Bytes Text(uint16_t id, uint16_t font, unsigned glyphs, unsigned fontGlyphs) {
    Bytes out;
    Le16(out, id);
    out.insert(out.end(), {0x50, 0x00, 0xC8, 0x00, 0x0C, 0x80});  // RECT 0..400
    out.push_back(0);                                       // MATRIX
    // Nine index bits hold any index up to 511, enough for a 500-glyph font, and twelve advance
    // bits hold the advance of 200.
    out.push_back(9);                                       // glyph bits
    out.push_back(12);                                      // advance bits
    out.push_back(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
    Le16(out, font);
    out.insert(out.end(), {0x10, 0x20, 0x30});
    Le16(out, 0);
    Le16(out, 200);
    Le16(out, 240);
    for (unsigned done = 0; done < glyphs;) {
        // Glyphs go out in runs of at most 127, each a count byte followed by its packed index and
        // advance pairs padded to a byte: 200 glyphs make runs of 127 and 73.
        const unsigned n = std::min(127u, glyphs - done);
        out.push_back(static_cast<uint8_t>(n));
        Bits b;
        for (unsigned g = 0; g < n; ++g) {
            // Indexes wrap at the font's size and shift with the text's id, so text 1000 on a
            // 500-glyph font begins at index 0 and text 1001 at index 1.
            b.Put((id + done + g) % fontGlyphs, 9);
            b.Put(200, 12);
        }
        const Bytes bits = b.Done();
        out.insert(out.end(), bits.begin(), bits.end());
        done += n;
    }
    out.push_back(0);
    return out;
}

Bytes Movie(unsigned fonts, unsigned glyphs, unsigned texts, unsigned perText) {
    Bytes tags;
    // Fonts take ids 1 to fonts and texts take ids from 1000, so 1,999 texts reach 2998 without
    // meeting a font id; texts take the fonts in turn.
    for (unsigned f = 1; f <= fonts; ++f) Tag(tags, 48, Font2(static_cast<uint16_t>(f), glyphs));
    for (unsigned t = 0; t < texts; ++t)
        Tag(tags, 11, Text(static_cast<uint16_t>(1000 + t), static_cast<uint16_t>(1 + t % fonts), perText, glyphs));
    Tag(tags, 1, {});
    Tag(tags, 0, {});
    static const uint8_t kHeader[] = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3E, 0x80, 0x00, 0x0C, 0x01, 0x00};
    Bytes out(sizeof kHeader + tags.size());
    std::copy(std::begin(kHeader), std::end(kHeader), out.begin());
    std::copy(tags.begin(), tags.end(), out.begin() + sizeof kHeader);
    const uint32_t size = static_cast<uint32_t>(out.size());
    // The length at byte 4 is the whole file's, header included, patched in once the tags are
    // known.
    for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

void Run(const char* what, unsigned fonts, unsigned glyphs, unsigned texts, unsigned perText) {
    char pattern[] = "/tmp/tarq-bench-texts-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    const std::string folder = pattern;
    std::filesystem::create_directory(folder + "/work");
    const Bytes movie = Movie(fonts, glyphs, texts, perText);
    std::FILE* f = std::fopen((folder + "/in.swf").c_str(), "wb");
    if (!f) return;
    std::fwrite(movie.data(), 1, movie.size(), f);
    std::fclose(f);

    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
    dlg.m_szWorkFolder = folder + "/work";
    dlg.m_bOptionTexts = dlg.m_bOptionShapes = dlg.m_bOptionTimeline = 1;
    // Of these three items only ID_OPTIONS_STATIC_TO_SHAPES is checked.
    dlg.m_menu.AddItem(tarq::ID_OPTIONS_STATIC_TO_SHAPES, true);
    dlg.m_menu.AddItem(tarq::ID_OPTIONS_STATIC_TO_TEXT, false);
    dlg.m_menu.AddItem(tarq::ID_OPTIONS_STATIC_ASK_FONTS, false);
    const auto start = std::chrono::steady_clock::now();
    const tarq::ConvertStatus status = dlg.ConvertSwfToFla(folder + "/in.swf", folder + "/out.fla");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ec;
    // A missing FLA sets the error code instead of throwing, and 0 KB is reported.
    const auto bytes = std::filesystem::file_size(folder + "/out.fla", ec);
    std::printf("%-44s %s in %.2f s: %u items, %u symbol streams, movie %zu KB, FLA %llu KB\n", what,
                status.outcome == tarq::ConvertOutcome::Converted ? "converted" : status.cause.c_str(), seconds,
                static_cast<unsigned>(dlg.m_libraryItems.size()), dlg.m_nSymbolStreams, movie.size() / 1024,
                static_cast<unsigned long long>(ec ? 0 : bytes / 1024));
    if (std::getenv("TARQ_BENCH_VERBOSE")) std::printf("fonts %u\n%s\n", dlg.m_nFontCount, dlg.m_strMessages.c_str());
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

int main() {
    // The same count of texts, first spread over 50 fonts, then all on one font with five times
    // the glyphs each.
    Run("50 fonts x 500 glyphs, 1,999 texts x 40", 50, 500, 1999, 40);
    Run("1 font x 500 glyphs, 1,999 texts x 200", 1, 500, 1999, 200);
    return 0;
}
