// A morph of 10,000 straight edges per shape, just under the u16 limits of the morph records:
// converted into the morph table and written as a tween into a page stream. Reported, never
// asserted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

// Writes bits most significant first into bytes. m_cur gathers up to seven pending bits and m_used
// counts them; Align pads the partial byte with zero bits on the right, so Put(5, 3) then Align
// gives 0xA0.
class Bits {
public:
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            m_cur = static_cast<uint8_t>((m_cur << 1) | ((value >> i) & 1));
            if (++m_used == 8) Flush();
        }
    }
    void Align() {
        if (m_used) {
            m_cur = static_cast<uint8_t>(m_cur << (8 - m_used));
            Flush();
        }
    }
    void Byte(uint8_t b) {
        Align();
        m_bytes.push_back(b);
    }
    std::vector<uint8_t>& Bytes() {
        Align();
        return m_bytes;
    }

private:
    void Flush() {
        m_bytes.push_back(m_cur);
        m_cur = 0;
        m_used = 0;
    }
    std::vector<uint8_t> m_bytes;
    uint8_t m_cur = 0;
    unsigned m_used = 0;
};

// A move-to and `edges` zigzag edges of 10 twips, then the end record.
void Records(Bits& b, uint32_t edges, bool withStyles) {
    // A non-edge record with an 8-bit move to (0, 0); in the styled case the fill and line indices
    // are 1 bit each.
    b.Put(0, 1);
    b.Put(withStyles ? 0x07 : 0x01, 5);  // (line, fill 1,) move-to
    b.Put(8, 5);
    b.Put(0, 8);
    b.Put(0, 8);
    if (withStyles) {
        b.Put(1, 1);
        b.Put(1, 1);
    }
    // Each edge costs 1+1+4+1+6+6 = 19 bits, so 10,000 edges take 190,000 bits.
    for (uint32_t i = 0; i < edges; ++i) {
        b.Put(1, 1);  // edge
        b.Put(1, 1);  // straight
        b.Put(4, 4);  // 6-bit fields
        b.Put(1, 1);  // general line
        b.Put(withStyles ? 10 : 20, 6);
        // dy alternates +10 and -10 in 6-bit two's complement: -10 & 0x3F is 54 (0x36).
        b.Put(static_cast<uint32_t>(i % 2 ? -10 : 10) & 0x3F, 6);
    }
    b.Put(0, 6);
}

// Lays out two empty bounds of one byte each, a 32-bit little-endian offset equal to the size of
// the start part, the start part (styles then start records), a zero byte, then the end records.
// With 10,000 edges the start records are 29 + 190,000 + 6 bits, 23,755 bytes, after 24 style
// bytes, so the offset is 23,779.
std::vector<uint8_t> MorphBody(uint32_t edges) {
    Bits styles;
    styles.Byte(1);  // one solid fill, red to blue
    styles.Byte(0x00);
    for (uint8_t c : {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF}) styles.Byte(c);
    styles.Byte(1);  // one line, 20 to 40 twips
    for (uint8_t c : {20, 0, 40, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}) styles.Byte(c);
    styles.Byte(0x11);
    Records(styles, edges, true);
    // A reference into styles' buffer; it stays valid because styles lives to the end of the
    // function and gets no more bits.
    const std::vector<uint8_t>& start = styles.Bytes();

    Bits body;
    body.Put(0, 5);  // empty start bounds
    body.Align();
    body.Put(0, 5);  // empty end bounds
    body.Align();
    const uint32_t offset = static_cast<uint32_t>(start.size());
    for (int i = 0; i < 4; ++i) body.Byte(static_cast<uint8_t>(offset >> (8 * i)));
    for (uint8_t b : start) body.Byte(b);
    body.Byte(0);  // the end shape's index widths
    Records(body, edges, false);
    return body.Bytes();
}

}  // namespace

int main() {
    constexpr uint32_t kEdges = 10000;
    const std::vector<uint8_t> original = MorphBody(kEdges);
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
    constexpr int kRuns = 20;
    double convertSeconds = 0, writeSeconds = 0;
    size_t pageBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Every run converts its own copy of the same bytes, so nothing one run does to its input
        // reaches the next.
        std::vector<uint8_t> body = original;
        // The table is reset to one empty entry and a count of 0 before converting, and the count
        // is set to 1 only afterwards, so the writer sees exactly the entry just converted.
        dlg.m_pMorphs.assign(1, tarq::MorphEntry{});
        dlg.m_nMorphCount = 0;
        const auto t0 = std::chrono::steady_clock::now();
        if (dlg.ConvertMorphShape(body.data(), body.size()) != 1) {
            std::fprintf(stderr, "the morph was not converted: %s\n", dlg.m_strMessages.c_str());
            return 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        dlg.m_nMorphCount = 1;
        tarq::FrameRow row;
        row.byKind = tarq::kPlacedMorph;
        row.nItemIndex = 0;
        row.wUseCount = 1;
        const std::vector<const tarq::FrameRow*> rows = {&row};
        std::FILE* page = std::tmpfile();
        if (!page) return 1;
        tarq::PageRecordWriter writer = dlg.PageWriter(page);
        tarq::ElementClassRefs refs;
        dlg.WriteMorphKeyFrames(writer, rows, 0, refs, 10);
        std::fflush(page);
        // ftell after the flush gives the size of the page stream written.
        pageBytes = static_cast<size_t>(std::ftell(page));
        std::fclose(page);
        const auto t2 = std::chrono::steady_clock::now();
        // Write time includes making and closing the temporary file; conversion time excludes
        // copying the body.
        convertSeconds += std::chrono::duration<double>(t1 - t0).count();
        writeSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const tarq::MorphEntry& m = dlg.m_pMorphs[0];
    std::printf("morph of %u edges per shape: %u + %u edge bytes, %u curves per segment, page %zu bytes\n", kEdges,
                m.wStartEdgeDataSize, m.wEndEdgeDataSize, m.pSegments.empty() ? 0u : m.pSegments[0].wCurveCount,
                pageBytes);
    std::printf("convert %.2f ms, write %.2f ms per morph (mean of %d)\n", 1000 * convertSeconds / kRuns,
                1000 * writeSeconds / kRuns, kRuns);
    return 0;
}
