// Edges converted per second on a large generated DefineShape3: straight edges of every form
// and curves, in one style set and across many. Reported, never asserted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fla/page_records.h"
#include "shapes/shape_symbol.h"

namespace {

// Bit writer that packs values most significant bit first: m_cur holds the partial byte, m_used
// counts its bits, and each byte goes to m_bytes as soon as all 8 bits are filled.
class Bits {
public:
    // Writes the low `n` bits of `value`, highest first, so Put(5, 3) appends 1, 0, 1; a negative
    // value cast to uint32_t contributes its two's-complement low bits.
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            m_cur = static_cast<uint8_t>((m_cur << 1) | ((value >> i) & 1));
            if (++m_used == 8) Flush();
        }
    }
    // Pads the partial byte with zero bits on the right: with 3 bits used it shifts left by 5,
    // then flushes; when already aligned it writes nothing.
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
    // Aligns first, so the returned bytes never omit a partial byte.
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

// Writes byte-aligned style arrays, then a byte whose high nibble gives the fill index bits and
// low nibble the line index bits used by the records that follow.
void StyleSet(Bits& b) {
    b.Byte(1);  // one solid fill
    b.Byte(0x00);
    for (uint8_t c : {0x10, 0x20, 0x30, 0xFF}) b.Byte(c);
    b.Byte(1);  // one line
    b.Byte(20);
    b.Byte(0);
    for (uint8_t c : {0, 0, 0, 0xFF}) b.Byte(c);
    b.Byte(0x11);  // one fill bit, one line bit
}

// `edges` edges; a new style set every `perSet` edges (0: one set).
std::vector<uint8_t> GenerateBody(uint32_t edges, uint32_t perSet) {
    Bits b;
    // A bounds rectangle with 0-bit fields takes 5 bits, so aligning makes it exactly one byte.
    b.Put(0, 5);  // empty bounds
    b.Align();
    StyleSet(b);
    const int32_t deltas[] = {7, -120, 300, -9000, 20000, 3};
    for (uint32_t i = 0; i < edges; ++i) {
        // With perSet 0 the modulus is `edges`, so only edge 0 starts a style change; the loop
        // body only runs when edges is at least 1, so this never divides by zero.
        if (i % (perSet ? perSet : edges) == 0) {
            // The first change keeps the style set already written after the bounds; only later
            // ones bring their own.
            const bool newSet = perSet && i > 0;
            b.Put(0, 1);
            b.Put(newSet ? 0x17 : 0x07, 5);  // (new styles,) line, fill 1, move-to
            b.Put(17, 5);
            // x cycles below 50000, which fits the 17-bit field, and y stays 100.
            b.Put(static_cast<uint32_t>(i % 50000), 17);
            b.Put(100, 17);
            b.Put(1, 1);
            b.Put(1, 1);
            // The new arrays follow the style change record, and Byte aligns the stream before
            // them.
            if (newSet) StyleSet(b);
        }
        const int32_t d = deltas[i % 6];
        // Every third edge is a curve with 17-bit fields (15 + 2); the others are general lines
        // with both deltas. The largest delta, 20000, fits a signed 17-bit field.
        if (i % 3 == 2) {
            b.Put(1, 1);
            b.Put(0, 1);
            b.Put(15, 4);  // 17-bit fields
            for (int32_t v : {d, -d, d / 2, d}) b.Put(static_cast<uint32_t>(v), 17);
        } else {
            b.Put(1, 1);
            b.Put(1, 1);
            b.Put(15, 4);
            b.Put(1, 1);  // general line
            b.Put(static_cast<uint32_t>(d), 17);
            b.Put(static_cast<uint32_t>(-d), 17);
        }
    }
    // Six zero bits end the shape: a non-edge record with no flags set.
    b.Put(0, 6);
    return b.Bytes();
}

void Run(const char* name, uint32_t edges, uint32_t perSet) {
    const std::vector<uint8_t> body = GenerateBody(edges, perSet);
    double best = 0;
    uint64_t written = 0;
    for (int round = 0; round < 5; ++round) {
        // Each round converts its own copy of the same generated body.
        std::vector<uint8_t> copy = body;
        std::FILE* out = std::tmpfile();
        if (out == nullptr) return;
        const auto start = std::chrono::steady_clock::now();
        const tarq::ShapeSymbolResult r = tarq::WriteShapeSymbol(out, 32, copy.data(), copy.size());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fclose(out);
        written = r.edgesWritten;
        // Keeps the fastest round; the seconds > 0 check avoids dividing by zero on a timer tick
        // of zero.
        if (seconds > 0 && written / seconds > best) best = written / seconds;
    }
    std::printf("%-28s %9u edges, body %8zu bytes, %9llu written: %.2f M edges/s\n", name, edges, body.size(),
                static_cast<unsigned long long>(written), best / 1e6);
}

}  // namespace

int main() {
    Run("one style set", 2000000, 0);
    Run("a style set per 10 edges", 2000000, 10);
    return 0;
}
