// The edge-record reader takes a record's fields from one load of its bits; read against a
// stream of known records, it must give each record's values and leave the cursor and the
// buffer as reading the same fields one by one does (the buffer's bits are cleared as read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shapes/edge_record_reader.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

using test::Bytes;

enum class Kind { kStyleChange, kGeneralLine, kVerticalLine, kHorizontalLine, kCurve };

struct Written {
    Kind kind = Kind::kStyleChange;
    unsigned bits = 0;
    int32_t v[4] = {};     // the deltas as written: dx, dy or the one delta, or cx, cy, ax, ay
    uint32_t flags = 0;  // a style change's five flag bits
};

// A record stream of random kinds, bit counts (2 to 17) and values, after `lead` bits.
Bytes WriteStream(uint32_t& seed, unsigned lead, size_t count, std::vector<Written>& written) {
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    test::BitWriter w;
    w.UB(next() & ((1u << lead) - 1), lead);
    for (size_t i = 0; i < count; ++i) {
        Written r;
        r.kind = static_cast<Kind>(next() % 5);
        r.bits = 2 + next() % 16;
        const int32_t range = 1 << (r.bits - 1);
        for (int32_t& v : r.v) v = static_cast<int32_t>(next() % (2u * range)) - range;
        switch (r.kind) {
            case Kind::kStyleChange:
                r.flags = 1 + next() % 31;
                w.UB(0, 1);
                w.UB(r.flags, 5);
                break;
            case Kind::kGeneralLine:
                w.UB(0b11, 2);
                w.UB(r.bits - 2, 4);
                w.UB(1, 1);
                w.SB(r.v[0], r.bits);
                w.SB(r.v[1], r.bits);
                break;
            case Kind::kVerticalLine:
            case Kind::kHorizontalLine:
                w.UB(0b11, 2);
                w.UB(r.bits - 2, 4);
                w.UB(0, 1);
                w.UB(r.kind == Kind::kVerticalLine ? 1 : 0, 1);
                w.SB(r.v[0], r.bits);
                break;
            case Kind::kCurve:
                w.UB(0b10, 2);
                w.UB(r.bits - 2, 4);
                for (int32_t v : r.v) w.SB(v, r.bits);
                break;
        }
        written.push_back(r);
    }
    return w.bytes();
}

EdgeInput Expected(const Written& r) {
    switch (r.kind) {
        case Kind::kGeneralLine: return EdgeInput{false, {}, {2 * r.v[0], 2 * r.v[1]}};
        case Kind::kVerticalLine: return EdgeInput{false, {}, {0, 2 * r.v[0]}};
        case Kind::kHorizontalLine: return EdgeInput{false, {}, {2 * r.v[0], 0}};
        case Kind::kCurve:
            return EdgeInput{true, {2 * r.v[0], 2 * r.v[1]}, {2 * (r.v[0] + r.v[2]), 2 * (r.v[1] + r.v[3])}};
        case Kind::kStyleChange: break;
    }
    return {};
}

// The same record read one field at a time.
void ReadFieldByField(ClearingBitReader& reader) {
    if (!reader.ReadFlag()) {
        reader.ReadUnsigned(5);
        return;
    }
    const bool straight = reader.ReadFlag();
    const unsigned bits = reader.ReadUnsigned(4) + 2;
    unsigned deltas = 4;
    if (straight) {
        deltas = reader.ReadFlag() ? 2 : 1;
        if (deltas == 1) reader.ReadFlag();  // vertical or not
    }
    for (unsigned k = 0; k < deltas; ++k) reader.ReadSigned(bits);
}

TEST(EdgeRecordReader, RecordsAtEveryBitOffsetReadAsOneByOne) {
    uint32_t seed = 4242;
    for (unsigned lead = 0; lead < 16; ++lead) {
        std::vector<Written> written;
        Bytes bytes = WriteStream(seed, lead, 300, written);
        Bytes alone = bytes;
        ClearingBitReader reader(bytes.data(), bytes.size());
        ClearingBitReader oneByOne(alone.data(), alone.size());
        reader.ReadUnsigned(lead);
        oneByOne.ReadUnsigned(lead);
        for (size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE("lead " + std::to_string(lead) + " record " + std::to_string(i));
            const Written& r = written[i];
            EdgeInput edge;
            const bool isEdge = ReadEdgeOrStyleChange(reader, edge);
            ASSERT_EQ(isEdge, r.kind != Kind::kStyleChange);
            if (isEdge) {
                const EdgeInput want = Expected(r);
                EXPECT_EQ(edge.curve, want.curve);
                EXPECT_EQ(edge.control, want.control);
                EXPECT_EQ(edge.anchor, want.anchor);
            } else {
                EXPECT_EQ(reader.ReadUnsigned(5), r.flags);
            }
            ReadFieldByField(oneByOne);
            ASSERT_EQ(reader.BytePos(), oneByOne.BytePos());
            ASSERT_EQ(reader.BitsLeft(), oneByOne.BitsLeft());
            ASSERT_FALSE(reader.Overrun());
            ASSERT_EQ(bytes, alone);
        }
    }
}

// A stream cut inside its last record: the reader stops where the one-by-one reads stop, and
// says so.
TEST(EdgeRecordReader, CutRecordOverrunsAsOneByOne) {
    uint32_t seed = 99;
    for (int run = 0; run < 200; ++run) {
        std::vector<Written> written;
        const Bytes whole = WriteStream(seed, run % 8, 6, written);
        Bytes bytes(whole.begin(), whole.end() - 1 - run % 3);
        Bytes alone = bytes;
        ClearingBitReader reader(bytes.data(), bytes.size());
        ClearingBitReader oneByOne(alone.data(), alone.size());
        reader.ReadUnsigned(run % 8);
        oneByOne.ReadUnsigned(run % 8);
        for (size_t i = 0; i < written.size(); ++i) {
            EdgeInput edge;
            if (!ReadEdgeOrStyleChange(reader, edge)) reader.ReadUnsigned(5);
            ReadFieldByField(oneByOne);
            ASSERT_EQ(reader.Overrun(), oneByOne.Overrun()) << "run " << run;
            ASSERT_EQ(reader.BytePos(), oneByOne.BytePos()) << "run " << run;
            ASSERT_EQ(bytes, alone) << "run " << run;
        }
        EXPECT_TRUE(reader.Overrun()) << "run " << run;
    }
}

}  // namespace
}  // namespace tarq
