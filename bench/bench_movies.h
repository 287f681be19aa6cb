// Movies for the benchmarks, written without the test support: bit packing, RECT, tag
// headers and a small DefineShape (a filled square).
#pragma once

#include <cstdint>
#include <vector>

namespace tarq::bench {

using Bytes = std::vector<uint8_t>;

// Short form packs the code and the length into one little-endian 16-bit word. A length of 63 or
// more, or forceLong, sets all six length bits (0x3F) and appends the real length as four
// little-endian bytes. Example: code 2 with length 10 gives 2 << 6 | 10 = 0x8A, so the bytes are
// 8A 00.
inline Bytes TagHeader(uint16_t code, uint32_t length, bool forceLong = false) {
    if (length < 63 && !forceLong) {
        const uint16_t v = static_cast<uint16_t>(code << 6 | length);
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    }
    const uint16_t v = static_cast<uint16_t>(code << 6 | 0x3F);
    Bytes b = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return b;
}

// Packs values most significant bit first into bytes; used_ counts the bits in cur_, and the
// eighth bit pushes the byte out.
class Bits {
public:
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            cur_ = static_cast<uint8_t>(cur_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    // A partial last byte is shifted left so its bits lead and the rest are zero: Put(5, 3) then
    // Take gives 0xA0.
    Bytes Take() {
        if (used_) {
            cur_ = static_cast<uint8_t>(cur_ << (8 - used_));
            Flush();
        }
        return std::move(bytes_);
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

// Five bits give the field width, then Xmin, Xmax, Ymin and Ymax follow at that width. Rect(12,
// ...) takes 5 + 48 = 53 bits, seven bytes after padding.
inline Bytes Rect(unsigned bits, uint32_t xMax, uint32_t yMax) {
    Bits rect;
    rect.Put(bits, 5);
    for (uint32_t v : {0u, xMax, 0u, yMax}) rect.Put(v, bits);
    return rect.Take();
}

// DefineShape: bounds 0..2000, one red fill, a square of four 100-twip edges.
inline Bytes ShapeTag(uint16_t id) {
    Bytes body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    for (uint8_t b : Rect(12, 2000, 2000)) body.push_back(b);
    for (uint8_t b : {1, 0x00, 0xFF, 0x00, 0x00, 0}) body.push_back(b);
    Bits records;
    records.Put(1, 4);         // fill bits
    records.Put(0, 4);         // line bits
    records.Put(0b001001, 6);  // style change: fill 1 and move to
    records.Put(2, 5);
    records.Put(0, 2);
    records.Put(0, 2);
    records.Put(1, 1);
    // Each edge takes 27 bits: edge bits 11, then 10 - 2 in the four-bit width field so both
    // deltas take ten bits, then the general-line flag, then each delta masked to ten-bit two's
    // complement, so -100 becomes 924.
    static const int kSteps[4][2] = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
    for (const auto& step : kSteps) {
        records.Put(0b11, 2);
        records.Put(10 - 2, 4);
        records.Put(1, 1);
        records.Put(static_cast<uint32_t>(step[0]) & 0x3FF, 10);
        records.Put(static_cast<uint32_t>(step[1]) & 0x3FF, 10);
    }
    records.Put(0, 6);
    for (uint8_t b : records.Take()) body.push_back(b);
    Bytes tag = TagHeader(2, static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

}  // namespace tarq::bench
