// The bit-field readers against the builder's own bit writer: the writer packs the expected
// values, the reader under test must get them back, with the byte counts and the clearing of
// the buffer the converter relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "swf/bit_reader.h"
#include "swf/body_reader.h"
#include "swf/buffer_writer.h"
#include "swf/movie_view.h"
#include "swf/records.h"
#include "support/swf_builder.h"
#include "swf_test_files.h"

namespace tarq {
namespace {

using test::Bytes;

TEST(SignExtend, WidthsAtTheEdges) {
    struct Case {
        uint32_t raw;
        unsigned bits;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},   {1, 0, 0},        {1, 1, -1},         {0x7FFF, 16, 0x7FFF}, {0x8000, 16, -32768},
        {0x1FF, 9, -1}, {0x100, 9, -256}, {0x80000000u, 32, INT32_MIN}, {0x40000000u, 31, -0x40000000},
    };
    for (const Case& c : cases) EXPECT_EQ(SignExtend(c.raw, c.bits), c.expected) << c.raw << "/" << c.bits;
}

TEST(ClearingBitReader, ClearsOnlyTheBitsItTakesFromAPartlyReadByte) {
    uint8_t bytes[] = {0xB5, 0xC3, 0x7E};  // 1011 0101  1100 0011  0111 1110
    ClearingBitReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.ReadUnsigned(3), 0b101u);
    EXPECT_EQ(bytes[0], 0x15);  // keeps its five unread bits
    EXPECT_EQ(reader.ReadUnsigned(9), 0b101011100u);
    EXPECT_EQ(bytes[0], 0x15);  // read to its end: as it stood
    EXPECT_EQ(bytes[1], 0x03);
    EXPECT_EQ(reader.BitsLeft(), 4u);
    EXPECT_EQ(reader.ReadUnsigned(4), 0x3u);
    EXPECT_EQ(reader.BytePos(), 2u);
    EXPECT_EQ(reader.ReadUnsigned(0), 0u);
    EXPECT_EQ(reader.ReadSigned(8), static_cast<int32_t>(0x7E));
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.ReadUnsigned(1), 0u);
    EXPECT_TRUE(reader.Overrun());
}

TEST(ClearingBitReader, ThirtyTwoBitFieldsAcrossFiveBytes) {
    test::BitWriter w;
    w.UB(0b101, 3);
    w.UB(0xDEADBEEF, 32);
    w.SB(-2, 32);
    Bytes bytes = w.bytes();
    ClearingBitReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadUnsigned(3), 0b101u);
    EXPECT_EQ(reader.ReadUnsigned(32), 0xDEADBEEFu);
    EXPECT_EQ(reader.ReadSigned(32), -2);
    EXPECT_EQ(reader.BytesUsed(), bytes.size());
    EXPECT_FALSE(reader.Overrun());
}

// The reader takes fields from whole words where it can and byte by byte near the end; both
// must give what one byte at a time always gave, field by field: the value, the cursor and the
// clearing of the buffer. The model below is that byte loop.
struct ByteLoopModel {
    std::vector<uint8_t> bytes;
    size_t pos;
    unsigned bitsLeft;
    bool overrun = false;

    uint32_t Read(unsigned bits) {
        if (bits > 32) {
            bits = 32;
            overrun = true;
        }
        uint32_t acc = 0;
        while (bits > 0) {
            if (pos >= bytes.size()) {
                overrun = true;
                break;
            }
            uint8_t& byte = bytes[pos];
            if (bits < bitsLeft) {
                const unsigned s = bitsLeft - bits;
                const uint32_t v = static_cast<uint32_t>(byte) >> s;
                acc = (acc << bits) + v;
                byte = static_cast<uint8_t>(byte - (v << s));
                bitsLeft = s;
                bits = 0;
            } else {
                acc = (acc << bitsLeft) + byte;
                bits -= bitsLeft;
                ++pos;
                bitsLeft = 8;
            }
        }
        return acc;
    }
};

TEST(ClearingBitReader, SameFieldsAndClearingAsTheByteLoop) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int run = 0; run < 400; ++run) {
        std::vector<uint8_t> bytes(next() % 40);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(next());
        const size_t start = bytes.empty() ? 0 : next() % bytes.size();
        // A first byte entered part-way may hold bits above its unread ones: those runs keep them.
        const unsigned bitsLeft = 1 + next() % 8;
        if (run % 2 == 0 && !bytes.empty() && bitsLeft < 8) bytes[start] &= static_cast<uint8_t>((1u << bitsLeft) - 1);
        ByteLoopModel model{bytes, start, bitsLeft};
        ClearingBitReader reader(bytes.data(), bytes.size(), start, bitsLeft);
        for (int field = 0; field < 60; ++field) {
            const unsigned width = next() % 36;  // 0..35: past 32 marks an overrun
            if (width == 35) {
                reader.AlignToByte();
                if (model.bitsLeft < 8) {
                    ++model.pos;
                    model.bitsLeft = 8;
                }
                continue;
            }
            const uint32_t expected = model.Read(width);
            ASSERT_EQ(reader.ReadUnsigned(width), expected) << "run " << run << " field " << field << " width " << width;
            ASSERT_EQ(reader.BytePos(), model.pos) << "run " << run << " field " << field;
            ASSERT_EQ(reader.BitsLeft(), model.bitsLeft) << "run " << run << " field " << field;
            ASSERT_EQ(reader.Overrun(), model.overrun) << "run " << run << " field " << field;
            ASSERT_EQ(bytes, model.bytes) << "run " << run << " field " << field;
        }
    }
}

// A window takes runs of fields from one load; each field's value, and after Commit the cursor
// and every byte of the buffer, must be what reading the fields one by one gives. Runs are
// taken single (Unsigned) and several at once (Ahead and Take with their ends).
TEST(ClearingBitReader, WindowGivesTheFieldsAndClearingOfTheByteLoop) {
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    size_t loaded = 0;
    for (int run = 0; run < 2000; ++run) {
        std::vector<uint8_t> bytes(1 + next() % 24);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(next());
        const size_t start = next() % bytes.size();
        const unsigned bitsLeft = 1 + next() % 8;
        // The bytes before the cursor's own clearing convention: its read bits are already
        // out, but in some runs a first byte entered part-way still holds them.
        const bool cleared = run % 4 != 0;
        if (cleared) bytes[start] &= static_cast<uint8_t>((1u << bitsLeft) - 1);
        ByteLoopModel model{bytes, start, bitsLeft};
        ClearingBitReader reader(bytes.data(), bytes.size(), start, bitsLeft);
        ClearingBitReader::Window window(reader);
        const bool heldBits = bitsLeft < 8 && (bytes[start] >> bitsLeft) != 0;
        ASSERT_EQ(window.Loaded(), start + 8 <= bytes.size() && !heldBits) << "run " << run;
        if (!window.Loaded()) continue;
        ++loaded;
        ASSERT_EQ(window.Room(), 56 + bitsLeft);
        while (window.Room() > 0) {
            const unsigned fields = 1 + next() % 4;
            std::vector<unsigned> widths;
            unsigned total = 0;
            for (unsigned f = 0; f < fields; ++f) {
                const unsigned width = 1 + next() % 20;
                if (total + width > window.Room()) break;
                widths.push_back(width);
                total += width;
            }
            if (widths.empty()) widths.push_back(total = window.Room());
            if (widths.size() == 1 && next() % 2 == 0) {
                ASSERT_EQ(window.Unsigned(widths[0]), model.Read(widths[0])) << "run " << run;
                continue;
            }
            const uint64_t ahead = window.Ahead();
            uint64_t ends = 0;
            unsigned at = 0;
            for (const unsigned width : widths) {
                const uint32_t value = static_cast<uint32_t>((ahead << at) >> (64 - width));
                ASSERT_EQ(value, model.Read(width)) << "run " << run << " at " << at;
                at += width;
                ends |= uint64_t{1} << (total - at);
            }
            window.Take(total, ends);
        }
        window.Commit();
        ASSERT_EQ(reader.BytePos(), model.pos) << "run " << run;
        ASSERT_EQ(reader.BitsLeft(), model.bitsLeft) << "run " << run;
        ASSERT_EQ(bytes, model.bytes) << "run " << run;
        // What follows is read as it would be after the fields one by one.
        ASSERT_EQ(reader.ReadUnsigned(7), model.Read(7)) << "run " << run;
        ASSERT_EQ(bytes, model.bytes) << "run " << run;
    }
    EXPECT_GT(loaded, 500u);  // enough runs took the window at all
}

TEST(ClearingBitReader, SignedFieldsFromWholeWords) {
    test::BitWriter w;
    const int32_t values[] = {-1, 5, -70000, INT32_MIN, 0, -3};
    const unsigned widths[] = {1, 4, 18, 32, 7, 3};
    for (size_t i = 0; i < std::size(values); ++i) w.SB(values[i], widths[i]);
    Bytes bytes = w.bytes();
    bytes.resize(bytes.size() + 8);  // every field away from the end
    ClearingBitReader reader(bytes.data(), bytes.size());
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(reader.ReadSigned(widths[i]), values[i]) << i;
    EXPECT_FALSE(reader.Overrun());
}

// ---- RECT, frame RECT, MATRIX, CXFORMWITHALPHA, PutLe: one table each ----

struct RectCase {
    const char* name;
    test::Rect rect;
    size_t bytes;
};

const RectCase kRectCases[] = {
    {"nbits 0", {0, 0, 0, 0, 0u}, 1},
    {"nbits 14", {-8192, 8191, 0, 100, 14u}, 8},
    {"nbits 15", {0, 11000, -20, 16383, 15u}, 9},
    {"nbits 31", {INT32_MIN / 2, 0x3FFFFFFF, -1, 1, 31u}, 17},
};

unsigned RectFieldBits(const test::Rect& r) { return 5 + 4 * *r.nBits; }

TEST(ReadRect, TableAgainstTheBuildersBitWriter) {
    for (const RectCase& c : kRectCases) {
        SCOPED_TRACE(c.name);
        Bytes packed = test::RectBytes(c.rect);
        ASSERT_EQ(packed.size(), c.bytes);
        // Unread padding bits set, and one byte after the record, to see what the read clears.
        const unsigned pad = static_cast<unsigned>(c.bytes * 8 - RectFieldBits(c.rect));
        packed.back() |= static_cast<uint8_t>((1u << pad) - 1);
        packed.push_back(0xAB);
        const Bytes before = packed;

        SwfRect rect;
        const BitRecordRead read = ReadRect(rect, packed);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_FALSE(read.overrun);
        EXPECT_EQ(rect.xMin, c.rect.xMin);
        EXPECT_EQ(rect.xMax, c.rect.xMax);
        EXPECT_EQ(rect.yMin, c.rect.yMin);
        EXPECT_EQ(rect.yMax, c.rect.yMax);

        // A byte in which a field ends keeps only the bits after the last such end; bytes
        // that no field ends in, and the byte after the record, stay as they were.
        Bytes expected = before;
        const unsigned n = *c.rect.nBits;
        for (unsigned boundary : {5u, 5 + n, 5 + 2 * n, 5 + 3 * n, 5 + 4 * n}) {
            if (boundary % 8 == 0) continue;
            uint8_t& byte = expected[boundary / 8];
            byte = static_cast<uint8_t>(before[boundary / 8] & ((1u << (8 - boundary % 8)) - 1));
        }
        EXPECT_EQ(packed, expected);
    }
}

TEST(ReadSwfFrameRect, WidthBitsDoNotLeakIntoXmin) {
    const test::Rect cases[] = {{0, 11000, 0, 8000, 15u}, {-20, 11000, -20, 8000, 15u}, {-1, 0, 0, 0, 1u}};
    for (const test::Rect& r : cases) {
        SCOPED_TRACE(r.xMin);
        Bytes file = test::RectBytes(r);
        const size_t rectBytes = file.size();
        file.insert(file.end(), {0x00, 0x0C, 0x01, 0x00});  // frame rate and count behind it
        std::FILE* f = test::FileWith(file);
        ASSERT_NE(f, nullptr);
        SwfRect rect;
        const BitRecordRead read = ReadSwfFrameRect(rect, f);
        EXPECT_FALSE(read.overrun);
        EXPECT_EQ(read.bytes, rectBytes);
        EXPECT_EQ(std::ftell(f), static_cast<long>(rectBytes));
        EXPECT_EQ(rect.xMin, r.xMin);
        EXPECT_EQ(rect.xMax, r.xMax);
        EXPECT_EQ(rect.yMin, r.yMin);
        EXPECT_EQ(rect.yMax, r.yMax);
        std::fclose(f);
    }
}

struct MatrixCase {
    const char* name;
    test::Matrix matrix;
    SwfMatrix expected;
};

const MatrixCase kMatrixCases[] = {
    {"identity byte", {}, {}},
    {"translation only", {std::nullopt, std::nullopt, 200, -340}, {0x10000, 0x10000, 0, 0, 200, -340}},
    {"scale 1.5", {std::pair{0x18000, 0x18000}, std::nullopt, 0, 0}, {0x18000, 0x18000, 0, 0, 0, 0}},
    {"scale and rotation", {std::pair{-0x10000, 0x8000}, std::pair{0x4000, -0x4000}, -1, 1},
     {-0x10000, 0x8000, 0x4000, -0x4000, -1, 1}},
    {"rotation, no scale", {std::nullopt, std::pair{1, -1}, 5000, 0}, {0x10000, 0x10000, 1, -1, 5000, 0}},
    {"widest fields", {std::pair{INT32_MIN / 2, 0x3FFFFFFF}, std::pair{INT32_MIN / 2, 0x3FFFFFFF}, INT32_MIN / 2,
                       0x3FFFFFFF},
     {INT32_MIN / 2, 0x3FFFFFFF, INT32_MIN / 2, 0x3FFFFFFF, INT32_MIN / 2, 0x3FFFFFFF}},
};

void ExpectMatrix(const SwfMatrix& m, const SwfMatrix& e) {
    EXPECT_EQ(m.scaleX, e.scaleX);
    EXPECT_EQ(m.scaleY, e.scaleY);
    EXPECT_EQ(m.rotateSkew0, e.rotateSkew0);
    EXPECT_EQ(m.rotateSkew1, e.rotateSkew1);
    EXPECT_EQ(m.translateX, e.translateX);
    EXPECT_EQ(m.translateY, e.translateY);
}

TEST(ReadMatrix, TableReadTwiceFromAnUnchangedBuffer) {
    for (const MatrixCase& c : kMatrixCases) {
        SCOPED_TRACE(c.name);
        Bytes packed = test::MatrixBytes(c.matrix);
        const size_t size = packed.size();
        packed.push_back(0xFF);  // bytes after the record are the caller's
        const Bytes before = packed;
        for (int pass = 0; pass < 2; ++pass) {
            SwfMatrix m;
            const BitRecordRead read = ReadMatrix(packed, m);
            EXPECT_EQ(read.bytes, size);
            EXPECT_FALSE(read.overrun);
            ExpectMatrix(m, c.expected);
            EXPECT_EQ(packed, before);
        }
    }
}

TEST(ReadMatrix, ScaleOfOnePointFiveTakesEighteenBits) {
    const Bytes packed = test::MatrixBytes({std::pair{0x18000, 0x18000}, std::nullopt, 0, 0});
    EXPECT_EQ((packed[0] & 0x7F) >> 2, 18);
}

struct CxformCase {
    const char* name;
    test::ColorTransform cxform;
    std::array<int16_t, 8> expected;
    size_t bytes;
};

const CxformCase kCxformCases[] = {
    {"neither flag", {std::nullopt, std::nullopt}, {256, 0, 256, 0, 256, 0, 256, 0}, 1},
    // Nbits 9: absent multiply terms stay 256 and are not sign-extended to -256.
    {"add only, nbits 9", {std::nullopt, std::array<int16_t, 4>{255, -256, 0, 1}}, {256, 255, 256, -256, 256, 0, 256, 1},
     6},
    {"multiply only", {std::array<int16_t, 4>{128, -128, 512, 0}, std::nullopt}, {128, 0, -128, 0, 512, 0, 0, 0}, 7},
    {"both, nbits 15", {std::array<int16_t, 4>{16383, -16384, 1, -1}, std::array<int16_t, 4>{-1, 2, -3, 4}},
     {16383, -1, -16384, 2, 1, -3, -1, 4}, 16},
};

TEST(ReadColorTransform, TableFromACursorInsideTheBuffer) {
    for (const CxformCase& c : kCxformCases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = {0x11, 0x22, 0x33};  // bytes ahead of the transform
        const Bytes packed = test::CxformBytes(c.cxform, true);
        ASSERT_EQ(packed.size(), c.bytes);
        buffer.insert(buffer.end(), packed.begin(), packed.end());
        buffer.push_back(0xEE);
        const Bytes before = buffer;
        uint32_t cursor = 3;
        SwfColorTransform t;
        const BitRecordRead read = ReadColorTransform(buffer, cursor, t);
        EXPECT_FALSE(read.overrun);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(cursor, 3 + c.bytes);
        EXPECT_EQ(t.terms, c.expected);
        EXPECT_EQ(buffer, before);
    }
}

TEST(PutLe, BytesCursorAndRefusalAtTheEnd) {
    std::vector<uint8_t> buffer(12, 0xCC);
    uint32_t cursor = 7;
    ASSERT_TRUE(PutLe16(buffer, 0x1234, cursor));
    EXPECT_EQ(cursor, 9u);
    EXPECT_EQ(buffer[7], 0x34);
    EXPECT_EQ(buffer[8], 0x12);
    cursor = 0;
    ASSERT_TRUE(PutLe32(buffer, 0x01800301, cursor));
    EXPECT_EQ((std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4)), (std::vector<uint8_t>{0x01, 0x03, 0x80, 0x01}));
    EXPECT_EQ(cursor, 4u);

    struct Case {
        uint32_t cursor;
        bool wide;
        bool fits;
    };
    const Case edges[] = {{10, false, true}, {11, false, false}, {8, true, true}, {9, true, false},
                          {12, false, false}, {0xFFFFFFFE, true, false}};
    for (const Case& c : edges) {
        SCOPED_TRACE(c.cursor);
        std::vector<uint8_t> b(12, 0);
        uint32_t at = c.cursor;
        const bool ok = c.wide ? PutLe32(b, 0xFFFFFFFF, at) : PutLe16(b, 0xFFFF, at);
        EXPECT_EQ(ok, c.fits);
        if (c.fits) {
            EXPECT_EQ(at, c.cursor + (c.wide ? 4 : 2));
            EXPECT_EQ(b.back(), 0xFF);
        } else {
            EXPECT_EQ(at, c.cursor);
            EXPECT_EQ(b, std::vector<uint8_t>(12, 0));
        }
    }
}

// ---- short input: every reader stops at the end with the bits read so far ----

TEST(ShortInput, RectWithNbits31InATwoByteBody) {
    const Bytes full = test::RectBytes({0x12345678 >> 3, 0, 0, 0, 31u});
    std::vector<uint8_t> body(full.begin(), full.begin() + 2);  // exact size: ASan sees any stray read
    SwfRect rect;
    const BitRecordRead read = ReadRect(rect, body);
    EXPECT_TRUE(read.overrun);
    EXPECT_EQ(read.bytes, 2u);
    // 3 bits of the first byte and 8 of the second: the top 11 of Xmin's 31.
    EXPECT_EQ(rect.xMin, (0x12345678 >> 3) >> 20);
    EXPECT_EQ(rect.xMax, 0);
    EXPECT_EQ(rect.yMax, 0);
}

TEST(ShortInput, MatrixWithThirtyOneBitFieldsInAThreeByteBody) {
    test::BitWriter w;
    const int32_t scale = 0x2ABCDEF1;
    w.UB(1, 1);
    w.UB(31, 5);
    w.SB(scale, 31);
    w.SB(scale, 31);
    w.UB(0, 1);
    w.UB(31, 5);
    w.SB(1, 31);
    w.SB(1, 31);
    const Bytes full = w.bytes();
    std::vector<uint8_t> body(full.begin(), full.begin() + 3);
    const std::vector<uint8_t> before = body;
    SwfMatrix m;
    const BitRecordRead read = ReadMatrix(body, m);
    EXPECT_TRUE(read.overrun);
    EXPECT_EQ(read.bytes, 3u);
    EXPECT_EQ(m.scaleX, scale >> 13);  // the 18 bits that were there
    EXPECT_EQ(m.scaleY, 0);
    EXPECT_EQ(m.translateX, 0);
    EXPECT_EQ(body, before);
}

TEST(ShortInput, ColorTransformCutOff) {
    const Bytes full = test::CxformBytes({std::array<int16_t, 4>{16383, 16383, 16383, 16383},
                                          std::array<int16_t, 4>{-1, -1, -1, -1}},
                                         true);
    ASSERT_EQ(full.size(), 16u);
    std::vector<uint8_t> body(full.begin(), full.begin() + 5);
    const std::vector<uint8_t> before = body;
    uint32_t cursor = 0;
    SwfColorTransform t;
    const BitRecordRead read = ReadColorTransform(body, cursor, t);
    EXPECT_TRUE(read.overrun);
    EXPECT_EQ(cursor, 5u);
    // 40 bits: the 6 flag bits, two whole terms and 4 bits of the third.
    EXPECT_EQ(t.terms[0], 16383);
    EXPECT_EQ(t.terms[2], 16383);
    EXPECT_EQ(t.terms[4], 16383 >> 11);
    EXPECT_EQ(t.terms[6], 0);
    EXPECT_EQ(t.terms[1], 0);  // add terms never reached
    EXPECT_EQ(body, before);
}

TEST(ShortInput, FrameRectInATenByteFile) {
    Bytes file = {'F', 'W', 'S', 6, 10, 0, 0, 0};
    const Bytes rect = test::RectBytes({0x12345678 >> 3, 0, 0, 0, 31u});
    file.push_back(rect[0]);
    file.push_back(rect[1]);
    std::FILE* f = test::FileWith(file);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 8, SEEK_SET), 0);
    SwfRect r;
    const BitRecordRead read = ReadSwfFrameRect(r, f);
    EXPECT_TRUE(read.overrun);
    EXPECT_EQ(r.xMin, (0x12345678 >> 3) >> 20);
    EXPECT_EQ(std::ftell(f), 10);
    std::fclose(f);
}

TEST(ShortInput, EmptyBuffersReadNothing) {
    std::vector<uint8_t> none;
    SwfRect rect;
    EXPECT_TRUE(ReadRect(rect, none).overrun);
    SwfMatrix m;
    EXPECT_TRUE(ReadMatrix(none, m).overrun);
    ExpectMatrix(m, SwfMatrix{});
    uint32_t cursor = 0;
    SwfColorTransform t;
    EXPECT_TRUE(ReadColorTransform(none, cursor, t).overrun);
    EXPECT_EQ(t.terms, SwfColorTransform{}.terms);
}

// ---- the checked body reader ----

TEST(BodyReader, ReadsAtAndPastTheEndGiveZeroAndMarkTheOverrun) {
    struct Case {
        const char* name;
        size_t size;
        int read;  // 1, 2 or 4 bytes
        uint32_t expected;
        bool overrun;
    };
    const Case cases[] = {
        {"u8 in", 1, 1, 0x01, false}, {"u8 at end", 0, 1, 0, true},        {"u16 in", 2, 2, 0x0201, false},
        {"u16 across", 1, 2, 0, true}, {"u32 in", 4, 4, 0x04030201, false}, {"u32 across", 3, 4, 0, true},
    };
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyReader body(std::span<const uint8_t>(bytes.data(), c.size));
        const uint32_t v = c.read == 1 ? body.U8() : c.read == 2 ? body.U16() : body.U32();
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(body.Overrun(), c.overrun);
        EXPECT_EQ(body.Pos(), c.overrun ? c.size : static_cast<size_t>(c.read));
        // The overrun stays marked.
        if (c.overrun) {
            EXPECT_EQ(body.U8(), 0);
            EXPECT_TRUE(body.Overrun());
        }
    }
}

TEST(BodyReader, TextsSkipsAndThePad) {
    const std::vector<uint8_t> bytes = {'a', 'b', 0, 'c', 'd'};
    BodyReader body(bytes);
    EXPECT_EQ(body.CString(), "ab");
    EXPECT_FALSE(body.Overrun());
    EXPECT_EQ(body.CString(), "cd");  // no zero before the end
    EXPECT_TRUE(body.Overrun());
    for (size_t i = 0; i < kBodyPad; ++i) EXPECT_EQ(body.Data()[body.Size() + i], 0);

    BodyReader skipper(bytes);
    skipper.Skip(5);
    EXPECT_FALSE(skipper.Overrun());
    skipper.Skip(1);
    EXPECT_TRUE(skipper.Overrun());
    EXPECT_EQ(skipper.Pos(), 5u);
}

TEST(BodyReader, LoadFromAShortFileKeepsTheLengthWithAZeroTail) {
    std::FILE* f = test::FileWith({9, 8, 7});
    ASSERT_NE(f, nullptr);
    BodyReader body;
    EXPECT_FALSE(body.LoadFrom(f, 5));
    EXPECT_EQ(body.Size(), 5u);
    EXPECT_EQ(body.U8(), 9);
    body.Seek(3);
    EXPECT_EQ(body.U16(), 0);
    EXPECT_FALSE(body.Overrun());
    std::fclose(f);
}

// A body read from the movie's view is its bytes across window edges, then the zero pad; one
// the file cuts short keeps its length with a zero tail, also where the same reader held a
// longer body before.
TEST(BodyReader, ReadFromTheViewTakesWholeWindowsAndZeroesOnlyWhatIsMissing) {
    Bytes file(2 * MovieView::kWindowSize + 100);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 1);
    std::FILE* f = test::FileWith(file);
    ASSERT_NE(f, nullptr);
    StreamView view(f);
    ASSERT_TRUE(view);
    struct Case {
        const char* name;
        uint64_t pos;
        size_t length;
        size_t held;  // bytes the file has for it
    };
    const Case cases[] = {
        {"over three windows", 10, 2 * MovieView::kWindowSize + 50, 2 * MovieView::kWindowSize + 50},
        {"cut short by the file's end", file.size() - 10, 30, 10},
        {"empty", 5, 0, 0},
        {"wholly past the end", file.size() + 4, 6, 0},
    };
    BodyReader body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(body.ReadFrom(*view, c.pos, c.length), c.held == c.length);
        ASSERT_EQ(body.Size(), c.length);
        EXPECT_EQ(body.Pos(), 0u);
        EXPECT_FALSE(body.Overrun());
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(c.pos, file.size()));
        EXPECT_TRUE(std::equal(body.Data(), body.Data() + c.held, from));
        EXPECT_EQ(Bytes(body.Data() + c.held, body.Data() + c.length + kBodyPad), Bytes(c.length - c.held + kBodyPad, 0));
    }
    std::fclose(f);
}

}  // namespace
}  // namespace tarq
