/*
 * Tests the page-stream record writer byte for byte, along with archive references, element class
 * tags, frame-span extension and a walker that parses whole pages back. Expected bytes are built
 * field by field with LeBytes, mostly from TableFrameRecord, and compared as hex. Several writers
 * are expected to produce slices of that one record, so pieces written in sequence equal whole
 * records. The writer carries a lead-byte state that only layer records set and that later heads
 * and tails read. Returned positions are file offsets of the 24-bit frame count that
 * ExtendFrameSpan later patches.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

#include "app/ConverterDlg.h"
#include "fla/archive.h"
#include "fla/page_records.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/page_stream_walker.h"
#include "support/temp_stream.h"

namespace tarq {
namespace {

using test::Hex;
using test::LeBytes;
using test::PageStreamWalker;
using test::TempStream;
using test::WalkedPage;
using test::WalkedTail;

// A whole unlabelled one-frame record with its next reference, laid out field by field here.
std::string TableFrameRecord(std::string_view label = {}, uint8_t anchor = 0, bool next = true,
                            uint32_t span = 1) {
    LeBytes b;
    // These fields fill offsets 0 to 50, so the span word below starts at offset 51.
    b.u16(1).u8(0).u32(0).u32(0x80).u32(0x280).u32(1).u32(0).u32(0).u16(1).u32(0).u32(0).u8(5).u32(0).zeros(9);
    // Span is written as span * 256 + 0x16, a u32 whose low byte is the 0x16 tag and whose upper
    // three bytes are the frame count. Span 300 gives 0x12C16, stored as 16 2C 01 00, with the
    // count at offset 52.
    b.u32(span * 256 + 0x16).u32(6).u32(0).u32(0).u16(0).u32(0x3FFFFFFF).u16(0xFFFF);
    // The label length byte sits at offset 75, so every later offset moves by the label's size; T
    // = 76 + label size is where the tail starts.
    b.u8(static_cast<uint32_t>(label.size())).text(label);
    // The tail is 49 bytes, with the anchor byte at T + 45; an empty label with next gives 76 + 49
    // + 2 = 127 bytes.
    b.u8(1).zeros(3).u32(2).zeros(28).u32(0x100).u32(0).u8(0).u8(anchor).zeros(3);
    // The two-byte reference 05 80 is ArchiveClassRef(5); records without next stop before it.
    if (next) b.u16(0x8005);
    return b.str();
}

std::string Range(const std::string& s, size_t from, size_t toInclusive) {
    // The end is inclusive, so Range(s, 58, 124) is 67 bytes.
    return s.substr(from, toInclusive - from + 1);
}

std::string OpeningBytes() {
    // 51 bytes in all: a 01 byte, then three class declarations (FF FF 01 00 marker, u16 name
    // length, name), each followed by 01 00. The first 49 bytes end right after the CPicFrame
    // name.
    return LeBytes()
        .u8(1)
        .hex("FF FF 01 00 08 00")
        .text("CPicPage")
        .u16(1)
        .hex("FF FF 01 00 09 00")
        .text("CPicLayer")
        .u16(1)
        .hex("FF FF 01 00 09 00")
        .text("CPicFrame")
        .u16(1)
        .str();
}

// --- Writer table ----------------------------------------------------------------------------

// A writer whose last layer record (written elsewhere) leaves the next lead byte out, or not.
PageRecordWriter WriterLeaving(bool omitNextLead) {
    PageRecordWriter w;
    TempStream scratch;
    // Omitting asks for a first-masked record, which leaves the next lead byte out; otherwise a
    // plain record, which keeps it. The scratch bytes are thrown away, and only the state remains.
    w.WriteLayerRecord(scratch, "L", !omitNextLead, omitNextLead, false, 0, false);
    return w;
}

TEST(PageRecordWriters, EachWriterWritesItsRecord) {
    const std::string full = TableFrameRecord();  // T = 76, T+50 = 126
    const std::string last = TableFrameRecord({}, 0, false);
    struct Case {
        const char* name;
        std::function<int64_t(PageRecordWriter&, FILE*)> write;
        std::string expected;
        std::optional<int64_t> countAt;  // returned position, from the writer's first byte
        uint8_t omit = 0;                // the lead-byte state before and after the call
    };
    // 36 bytes: a u16, eight u32 and a final u16. The counting variant of the shape head adds four
    // zero bytes after them.
    const std::string shapeHead36 = LeBytes()
                                        .u16(0)
                                        .u32(0x80000000)
                                        .u32(0x80000000)
                                        .u32(0x01000002)
                                        .u32(0)
                                        .u32(0)
                                        .u32(0x01000000)
                                        .u32(0)
                                        .u32(0)
                                        .u16(0x0500)
                                        .str();
    // FrameBreak closes a record with next (bytes 58 to 126, 69 bytes) and opens a new one, so its
    // count lies at 69 + 52. FrameWithHeader starts at record byte 3, so its count is at 52 - 3 =
    // 49.
    const Case cases[] = {
        {"WritePageClassDecls", [](PageRecordWriter& w, FILE* f) { w.WritePageClassDecls(f); return 0; },
         OpeningBytes(), {}},
        {"WriteTimelinePageOpening", [](PageRecordWriter& w, FILE* f) { w.WriteTimelinePageOpening(f); return 0; },
         OpeningBytes().substr(0, 49), {}},
        {"WriteSpanFrame 1", [](PageRecordWriter& w, FILE* f) { w.WriteSpanFrame(f, 1); return 0; }, full, {}},
        {"WriteSpanFrame 300", [](PageRecordWriter& w, FILE* f) { w.WriteSpanFrame(f, 300); return 0; },
         TableFrameRecord({}, 0, true, 300), {}},
        {"WriteSpanFrameEnd 65535", [](PageRecordWriter& w, FILE* f) { w.WriteSpanFrameEnd(f, 65535); return 0; },
         TableFrameRecord({}, 0, false, 65535), {}},
        {"WriteTimelinePrologue", [](PageRecordWriter& w, FILE* f) { return w.WriteTimelinePrologue(f); },
         Range(last, 0, 79) + std::string(20, '\0'), 52},
        // The entry count is the last word written; a wrong one gives no position.
        {"WriteNextScriptFrame",
         [](PageRecordWriter& w, FILE* f) {
             const ScriptFramePositions at = w.WriteNextScriptFrame(f);
             // -1 can never match the expected position, so a misplaced entry count fails the
             // case.
             return at.entryCountPos == static_cast<int64_t>(ftello(f)) - 4 ? at.frameCountPos : -1;
         },
         ScriptFrameEnd() + LeBytes().hex("05 80").str() + Range(last, 0, 79) + std::string(20, '\0'), 35 + 52},
        {"WriteShortPrologue", [](PageRecordWriter& w, FILE* f) { return w.WriteShortPrologue(f); },
         Range(last, 0, 57), 52},
        {"WriteFrameEnd", [](PageRecordWriter& w, FILE* f) { w.WriteFrameEnd(f); return 0; }, Range(last, 58, 124), {}},
        {"WriteFrameBreak", [](PageRecordWriter& w, FILE* f) { return w.WriteFrameBreak(f); },
         Range(full, 58, 126) + Range(last, 0, 57), 69 + 52},
        {"WriteEmptyFrameTail", [](PageRecordWriter& w, FILE* f) { w.WriteEmptyFrameTail(f); return 0; },
         Range(last, 69, 124), {}},
        {"WriteFrameWithHeader", [](PageRecordWriter& w, FILE* f) { return w.WriteFrameWithHeader(f); },
         Range(last, 3, 124), 49},
        {"WriteFrameWithHeader 65535", [](PageRecordWriter& w, FILE* f) { w.WriteFrameWithHeader(f, 65535); return 0; },
         Range(TableFrameRecord({}, 0, false, 65535), 3, 124), {}},
        {"WriteNextLayerHead", [](PageRecordWriter& w, FILE* f) { w.WriteNextLayerHead(f); return 0; },
         LeBytes().hex("01 03 80 01 00 05 80 01 00"), {}},
        {"WriteLayerStreamHead", [](PageRecordWriter& w, FILE* f) { w.WriteLayerStreamHead(f); return 0; },
         LeBytes().u32(0x01800301).hex("00 05 80"), {}},
        {"WriteShapeHead declared", [](PageRecordWriter& w, FILE* f) { w.WriteShapeHead(f, true); return 0; },
         OpeningBytes() + shapeHead36 + std::string(4, '\0'), {}},
        {"WriteShapeHead", [](PageRecordWriter& w, FILE* f) { w.WriteShapeHead(f, false); return 0; },
         shapeHead36 + std::string(4, '\0'), {}},
        {"WriteShapeHeadNoCount declared", [](PageRecordWriter& w, FILE* f) { w.WriteShapeHeadNoCount(f, true); return 0; },
         OpeningBytes() + shapeHead36, {}},
        {"WriteShapeHeadNoCount", [](PageRecordWriter& w, FILE* f) { w.WriteShapeHeadNoCount(f, false); return 0; },
         shapeHead36, {}},
        {"WritePageTail", [](PageRecordWriter& w, FILE* f) { w.WritePageTail(f, 3); return 0; },
         LeBytes().hex("01 00 00 00 00 00 80 00 00 00 80 03").u32(3).u16(0), {}},
        {"WritePageTail no lead", [](PageRecordWriter& w, FILE* f) { w.WritePageTail(f, 4); return 0; },
         LeBytes().hex("00 00 00 00 00 80 00 00 00 80 03").u32(4).u16(0), {}, 1},
        {"WriteNextLayerHead keeps its lead", [](PageRecordWriter& w, FILE* f) { w.WriteNextLayerHead(f); return 0; },
         LeBytes().hex("01 03 80 01 00 05 80 01 00"), {}, 1},
        {"WriteLayerHead without lead", [](PageRecordWriter& w, FILE* f) { w.WriteLayerHead(f); return 0; },
         LeBytes().hex("03 80 01 00 05 80"), {}, 1},
        {"WriteLayerHead", [](PageRecordWriter& w, FILE* f) { w.WriteLayerHead(f); return 0; },
         LeBytes().hex("01 03 80 01 00 05 80"), {}, 0},
    };
    const std::string before = "0123456789";  // positions are the file's, not the writer's
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStream s;
        std::fwrite(before.data(), 1, before.size(), s);
        // Each case gets a new writer with the state prepared as the case needs it, so no case
        // depends on an earlier one.
        PageRecordWriter w = WriterLeaving(c.omit != 0);
        const int64_t pos = c.write(w, s);
        const std::string got = s.Bytes().substr(before.size());
        EXPECT_EQ(Hex(got), Hex(c.expected));
        if (c.countAt) {
            // countAt is counted from the writer's first byte, so the ten prefix bytes are added
            // to it.
            EXPECT_EQ(pos, static_cast<int64_t>(before.size()) + *c.countAt);
            // The returned position is the u24 frame count right after the duration tag.
            ASSERT_GE(pos, 1);
            // pos - 1 is the 0x16 tag, and the count that follows must still be 1, since nothing
            // has extended it.
            EXPECT_EQ(Hex(s.Bytes().substr(static_cast<size_t>(pos) - 1, 4)), "16 01 00 00");
        }
        // No case writes a layer record, so the state set by WriterLeaving must survive every
        // call.
        EXPECT_EQ(w.OmitsNextLeadByte(), c.omit != 0) << "only layer records change the lead-byte state";
    }
}

TEST(PageRecordWriters, KeyBytesAndSizes) {
    TempStream s;
    PageRecordWriter w;
    w.WriteSpanFrame(s, 1);
    std::string b = s.Bytes();
    // 127 bytes: a 125-byte record plus the 05 80 next reference.
    ASSERT_EQ(b.size(), 127u);
    EXPECT_EQ(Hex(b.substr(51, 4)), "16 01 00 00");
    TempStream s300;
    w.WriteSpanFrame(s300, 300);
    b = s300.Bytes();
    ASSERT_EQ(b.size(), 127u);
    // 300 is 0x12C, so the count reads 2C 01 00 after the tag.
    EXPECT_EQ(Hex(b.substr(51, 4)), "16 2C 01 00");
    TempStream end;
    w.WriteSpanFrameEnd(end, 1);
    // Without the next reference, the record is two bytes shorter.
    EXPECT_EQ(end.Bytes().size(), 125u);
    TempStream shape;
    w.WriteShapeHead(shape, true);
    // The declared head is the 51 opening bytes, the 36-byte head and a 4-byte count, so the count
    // starts at kShapeHeadEdgeCountPos.
    EXPECT_EQ(shape.Bytes().size(), kShapeHeadEdgeCountPos + 4);
}

TEST(PageRecordWriters, PiecesJoinIntoWholeRecords) {
    // The short prologue (bytes 0 to 57), the break (58 to 126, then 0 to 57 again) and the frame
    // end (58 to 124) join into one record with next followed by one without. That equals
    // SpanFrame(1) plus SpanFrameEnd(1).
    PageRecordWriter w;
    TempStream joined;
    w.WriteShortPrologue(joined);
    w.WriteFrameBreak(joined);
    w.WriteFrameEnd(joined);
    TempStream whole;
    w.WriteSpanFrame(whole, 1);
    w.WriteSpanFrameEnd(whole, 1);
    EXPECT_EQ(Hex(joined.Bytes()), Hex(whole.Bytes()));
}

TEST(PageRecordWriters, LabelFrameShiftsLaterOffsetsByTheLabel) {
    struct Case {
        std::string label;
        bool next;
        bool anchor;
    };
    const Case cases[] = {
        {"", false, false}, {"intro", true, false}, {"intro", false, true}, {std::string(255, 'x'), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.size());
        TempStream s;
        PageRecordWriter w;
        w.WriteLabelFrame(s, c.label, c.next, c.anchor);
        const std::string b = s.Bytes();
        const size_t T = 76 + c.label.size();
        // With "intro" and next, this is 81 + 49 + 2 = 132 bytes.
        ASSERT_EQ(b.size(), T + 49 + (c.next ? 2 : 0));
        EXPECT_EQ(Hex(b), Hex(TableFrameRecord(c.label, c.anchor, c.next)));
        EXPECT_EQ(static_cast<uint8_t>(b[75]), c.label.size());
        EXPECT_EQ(b.substr(76, c.label.size()), c.label);
        EXPECT_EQ(b[T], 1);
        EXPECT_EQ(b[T + 45], c.anchor ? 1 : 0);
        if (c.next) {
            EXPECT_EQ(Hex(b.substr(T + 49)), "05 80");
        }
    }
}

TEST(PageRecordWriters, NumberedLayerNameLengthIsTheRealLength) {
    struct Case {
        uint16_t n;
        uint8_t length;
    };
    // The name length is 6 for "Layer " plus the digit count, from 7 for one digit up to 11 for
    // 65535.
    const Case cases[] = {{7, 7}, {42, 8}, {999, 9}, {1000, 10}, {65535, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const std::string name = "Layer " + std::to_string(c.n);
        // The byte list of the shape converter's numbered layer.
        LeBytes want;
        // These fields fill offsets 0 to 89, so the length byte lands at offset 90.
        want.u8(0).u32(0).u32(278).u32(6).u32(0).u32(0).u16(0).u32(0x3FFFFFFF).u32(0x0100FFFF).u32(0x02000000);
        want.u16(0).u8(0).u32(0);
        for (int i = 0; i < 6; ++i) want.u32(0);
        want.u32(0x100).u32(0).u32(0).u32(0).u32(0x00800000).u32(0x0A800000);
        want.u8(c.length).text(name).zeros(3).u32(0xFFFFFFFF).u32(0xFFFF804F).u32(0).u32(1).u32(0x01000000);
        TempStream s;
        // Starts with the lead byte omitted, so the check at the end would catch a numbered layer
        // that resets it.
        PageRecordWriter w = WriterLeaving(true);
        w.WriteNumberedLayer(s, c.n);
        const std::string b = s.Bytes();
        EXPECT_EQ(Hex(b), Hex(want.str()));
        ASSERT_GT(b.size(), 90u);
        EXPECT_EQ(static_cast<uint8_t>(b[90]), c.length);
        EXPECT_TRUE(w.OmitsNextLeadByte()) << "the numbered layer leaves the state alone";
    }
}

// --- Layer tails -----------------------------------------------------------------------------

TEST(LayerRecords, KindTailsAndTheLeadByteAfterThem) {
    // The plain tail keeps the lead byte, and every other tail omits it. The flags are tried in a
    // fixed order, so plain outranks the rest and first masked outranks mask. v = 0x1234 appears
    // as 34 12 in the masked and mask-last tails, and once more when a masked layer is last.
    struct Case {
        const char* name;
        bool plain, firstMasked, mask;
        bool last;
        const char* tail;
        uint8_t omitAfter;
    };
    // v = 0x1234 throughout; the flags are tested plain, first masked, mask, else masked.
    const Case cases[] = {
        {"plain", true, false, false, false, "00 00 00 01", 0},
        {"plain wins", true, true, true, true, "00 00 00 01", 0},
        {"first masked", false, true, false, false, "00", 1},
        {"first masked over mask", false, true, true, true, "00", 1},
        {"mask", false, false, true, false, "04 00 00 01 01 01 01", 1},
        {"mask last", false, false, true, true, "04 00 00 01 01 01 01 34 12", 1},
        {"masked", false, false, false, false, "00 34 12 01 00", 1},
        {"masked last", false, false, false, true, "00 34 12 01 00 34 12", 1},
    };
    // Both record variants are expected to write identical bytes except the single byte after the
    // name, 0 or 1.
    for (bool alt : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (alt ? " alt" : ""));
            TempStream s;
            PageRecordWriter w = WriterLeaving(c.omitAfter == 0);  // the writer must set it either way
            if (alt) {
                w.WriteLayerRecordAlt(s, "Ebene", c.plain, c.firstMasked, c.mask, 0x1234, c.last);
            } else {
                w.WriteLayerRecord(s, "Ebene", c.plain, c.firstMasked, c.mask, 0x1234, c.last);
            }
            EXPECT_EQ(w.OmitsNextLeadByte(), c.omitAfter != 0);
            // The head written next shows the state in the bytes: it starts with 01 only when the
            // lead byte is kept.
            w.WriteLayerHead(s);
            const std::string head = c.omitAfter ? "03 80 01 00 05 80" : "01 03 80 01 00 05 80";
            const std::string want = Hex(LeBytes()
                                             .u32(0)
                                             .u32(0x8000)
                                             .hex("00 80 0A 05")
                                             .text("Ebene")
                                             .u8(alt ? 1 : 0)
                                             .zeros(2)
                                             .u32(0xFFFFFFFF)
                                             .u32(0xFFFFFFFF)
                                             .u32(0)
                                             .u32(1)
                                             .hex(c.tail)
                                             .hex(head));
            EXPECT_EQ(Hex(s.Bytes()), want);
        }
    }
}

TEST(LayerRecords, LongLayerIndexTakesTheEscape) {
    TempStream s;
    PageRecordWriter w;
    w.WriteLayerRecord(s, "", false, false, false, 0x12345, true);
    const std::string b = s.Bytes();
    // An index above 0x7FFF takes the escape FF 7F followed by a u32, six bytes each time. A
    // masked-last tail is therefore 1 + 6 + 2 + 6 = 15 bytes.
    EXPECT_EQ(Hex(b.substr(b.size() - 15)), "00 FF 7F 45 23 01 00 01 00 FF 7F 45 23 01 00");
}

// --- References --------------------------------------------------------------------------

TEST(ArchiveReferences, ObjectAndClassForms) {
    struct Case {
        std::string got;
        const char* want;
    };
    // Object refs up to 0x7FFE are a bare u16, and 0x7FFF upward takes FF 7F plus a u32. Class
    // refs set bit 0x8000, and in the long form the flag moves to the u32's top bit, so class
    // 0x7FFF becomes FF 7F FF 7F 00 80.
    const Case cases[] = {
        {ArchiveObjectRef(4), "04 00"},
        {ArchiveObjectRef(0x7FFE), "FE 7F"},
        {ArchiveObjectRef(0x7FFF), "FF 7F FF 7F 00 00"},
        {ArchiveObjectRef(0x12345678), "FF 7F 78 56 34 12"},
        {ArchiveClassRef(5), "05 80"},
        {ArchiveClassRef(0x7FFF), "FF 7F FF 7F 00 80"},
        {ArchiveClassDecl("CPicShape"), "FF FF 01 00 09 00 43 50 69 63 53 68 61 70 65"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.got), c.want);
}

ElementClassFlags Flags(std::initializer_list<bool ElementClassFlags::*> set) {
    // Sets each listed member to true and leaves the others as a default-constructed
    // ElementClassFlags has them.
    ElementClassFlags f;
    for (auto member : set) f.*member = true;
    return f;
}

TEST(ElementClassTag, ClassChoiceOrder) {
    using F = ElementClassFlags;
    struct Case {
        ElementClassFlags flags;
        ElementClass want;
    };
    // The cases pin pairwise wins: video over clip and shape, clip over morph shape and button,
    // morph shape over shape, shape over button and text, button over text, morph segment over
    // morph curve and shape, and morph curve over button. With no flag set, the result is Symbol.
    const Case cases[] = {
        {Flags({}), ElementClass::Symbol},
        {Flags({&F::video, &F::movieClip, &F::shape}), ElementClass::Video},
        {Flags({&F::movieClip, &F::morphShape, &F::button}), ElementClass::Sprite},
        {Flags({&F::shape, &F::button, &F::editText}), ElementClass::Shape},
        {Flags({&F::button, &F::staticText}), ElementClass::Button},
        {Flags({&F::editText}), ElementClass::Text},
        {Flags({&F::staticText}), ElementClass::Text},
        {Flags({&F::morphShape, &F::shape, &F::button, &F::editText}), ElementClass::MorphShape},
        {Flags({&F::morphSegment, &F::morphCurve, &F::shape}), ElementClass::MorphSegment},
        {Flags({&F::morphCurve, &F::button}), ElementClass::MorphCurve},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ChooseElementClass(cases[i].flags), cases[i].want);
    }
}

std::string ClassDeclHex(std::string_view name) { return Hex(ArchiveClassDecl(name)); }

TEST(ElementClassTag, DeclaresThenRefersWithTheComputedWord) {
    ElementClassRefs refs;
    refs.framesAfterFirst = 2;
    refs.layersAfterFirst = 1;
    PageRecordWriter w;
    const auto symbol = Flags({});
    const auto shape = Flags({&ElementClassFlags::shape});
    TempStream s;
    for (int i = 0; i < 3; ++i) w.WriteClassTag(s, symbol, refs);
    EXPECT_EQ(refs.Word(ElementClass::Symbol), 0x800Au);  // 7 + F + L, nothing declared before
    // The first use writes only the declaration; each later use writes the two-byte class word.
    EXPECT_EQ(Hex(s.Bytes()), ClassDeclHex("CPicSymbol") + " 0A 80 0A 80");

    TempStream s2;
    w.WriteClassTag(s2, shape, refs);
    // Symbol's class takes 0x800A and its three objects the next three indices, so Shape gets
    // 0x800A + 1 + 3 = 0x800E.
    EXPECT_EQ(refs.Word(ElementClass::Shape), 0x800Eu);
    EXPECT_EQ(Hex(s2.Bytes()), ClassDeclHex("CPicShape"));
    TempStream s3;
    w.WriteClassTag(s3, shape, refs);
    EXPECT_EQ(Hex(s3.Bytes()), "0E 80");
    EXPECT_EQ(refs.Count(ElementClass::Shape), 2u);
    EXPECT_EQ(refs.Count(ElementClass::Symbol), 3u);
}

TEST(ElementClassTag, MorphClassesFollowTheMorphShapeWord) {
    using F = ElementClassFlags;
    ElementClassRefs refs;
    refs.Count(ElementClass::Sprite) = 1;
    refs.Word(ElementClass::Sprite) = 0x8007;
    PageRecordWriter w;
    TempStream s;
    w.WriteClassTag(s, Flags({&F::morphShape}), refs);
    w.WriteClassTag(s, Flags({&F::morphSegment}), refs);
    w.WriteClassTag(s, Flags({&F::morphCurve}), refs);
    w.WriteClassTag(s, Flags({&F::morphSegment}), refs);
    const uint32_t morph = 0x8007 + 2;  // after one sprite class and its object
    EXPECT_EQ(refs.Word(ElementClass::MorphShape), morph);
    // Each morph class word follows the previous one by its declaration plus one object, so each
    // step adds 2.
    EXPECT_EQ(refs.Word(ElementClass::MorphSegment), morph + 2);
    EXPECT_EQ(refs.Word(ElementClass::MorphCurve), morph + 4);
    // The second morphSegment tag refers back with 0B 80, the MorphSegment word morph + 2 =
    // 0x800B.
    EXPECT_EQ(Hex(s.Bytes()), ClassDeclHex("CPicMorphShape") + " " + ClassDeclHex("CMorphSegment") + " " +
                                  ClassDeclHex("CMorphCurve") + " 0B 80");
    // The morph classes count once, as their objects plus three declarations.
    TempStream t;
    w.WriteClassTag(t, Flags({&F::button}), refs);
    EXPECT_EQ(refs.Word(ElementClass::Button), 0x8007u + 2 + (1 + 2 + 1 + 3));
}

TEST(ElementClassTag, IndicesPast0x7FFFTakeTheLongForm) {
    ElementClassRefs refs;
    // 0x8000 + 7 + (0x7FFF - 7) puts Text's word at 0x8000 + 0x7FFF. Its index is past 0x7FFE, so
    // the second tag takes the escape form.
    refs.framesAfterFirst = 0x7FFF - 7;
    PageRecordWriter w;
    TempStream s;
    const auto text = Flags({&ElementClassFlags::editText});
    w.WriteClassTag(s, text, refs);
    w.WriteClassTag(s, text, refs);
    EXPECT_EQ(refs.Word(ElementClass::Text), 0x8000u + 0x7FFF);
    EXPECT_EQ(Hex(s.Bytes()), ClassDeclHex("CPicText") + " FF 7F FF 7F 00 80");
}

// --- Spans -------------------------------------------------------------------------------

TEST(FrameSpans, ExtendAddsWithinTheFrameCount) {
    struct Case {
        uint16_t start;
        uint32_t add;
        SpanResult result;
        const char* word;
    };
    // The count field is 24 bits. 65535 plus 0xFFFFFF - 65535 just reaches 0xFFFFFF, and one more
    // overflows. On overflow, the field keeps its previous value, 65535 or 1.
    const Case cases[] = {
        {1, 0, SpanResult::Ok, "16 01 00 00"},
        {1, 299, SpanResult::Ok, "16 2C 01 00"},
        {65535, 0xFFFFFF - 65535, SpanResult::Ok, "16 FF FF FF"},
        {65535, 0xFFFFFF - 65535 + 1, SpanResult::CountOverflow, "16 FF FF 00"},
        {1, 0xFFFFFFFF, SpanResult::CountOverflow, "16 01 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.add);
        TempStream s;
        PageRecordWriter w;
        const int64_t pos = w.WriteShortPrologue(s);
        ASSERT_EQ(pos, 52);
        EXPECT_EQ(Hex(s.Bytes().substr(51, 4)), "16 01 00 00");
        // Start from the span the test wants, then extend it.
        ASSERT_EQ(ExtendFrameSpan(s, pos, c.start - 1u), SpanResult::Ok);
        EXPECT_EQ(ExtendFrameSpan(s, pos, c.add), c.result);
        w.WriteFrameEnd(s);  // the stream is still where the writers left it
        const std::string b = s.Bytes();
        ASSERT_EQ(b.size(), 125u);
        EXPECT_EQ(Hex(b.substr(51, 4)), c.word);
        EXPECT_EQ(static_cast<uint8_t>(b[55]), 6) << "the next field is never carried into";
    }
}

TEST(FrameSpans, UnreadablePositionIsAStreamError) {
    TempStream s;
    // An empty stream has nothing at position 10, and -1 is never a readable position; both give a
    // stream error.
    EXPECT_EQ(ExtendFrameSpan(s, 10, 1), SpanResult::StreamError);
    EXPECT_EQ(ExtendFrameSpan(s, -1, 1), SpanResult::StreamError);
}

// --- Walking whole pages -------------------------------------------------------------------

struct BuiltPage {
    std::string bytes;
    std::vector<std::string> log;
};

BuiltPage BuildEveryKindPage(std::string_view longLabel) {
    BuiltPage out;
    TempStream s;
    // The writer sends its log lines to out.log, which only fills when a label is cut.
    PageRecordWriter w([&](const std::string& line) { out.log.push_back(line); });
    w.WriteTimelinePageOpening(s);
    // Layer 1: a span, a label, an empty end frame; plain.
    w.WriteSpanFrame(s, 300);
    w.WriteLabelFrame(s, longLabel, true, true);
    w.WriteSpanFrameEnd(s, 1);
    w.WriteLayerRecord(s, "Layer 1", true, false, false, 0, false);
    // Layer 2: first masked, written before its mask.
    w.WriteLayerHead(s);
    w.WriteSpanFrameEnd(s, 2);
    w.WriteLayerRecord(s, "masked first", false, true, false, 0, false);
    // Layer 3: the mask, not last.
    w.WriteLayerHead(s);
    w.WriteLabelFrame(s, "m", false, false);
    w.WriteLayerRecordAlt(s, "mask", false, false, true, 9, false);
    // Layer 4: masked by layer 9, last of its group.
    w.WriteLayerHead(s);
    w.WriteSpanFrameEnd(s, 5);
    w.WriteLayerRecord(s, "masked", false, false, false, 9, true);
    // Layer 5: a mask that is last.
    w.WriteLayerHead(s);
    w.WriteSpanFrameEnd(s, 1);
    w.WriteLayerRecord(s, "mask last", false, false, true, 12, true);
    // Layer 6: a masked layer whose index needs the long form, then a plain frame layer.
    w.WriteLayerHead(s);
    w.WriteSpanFrameEnd(s, 1);
    w.WriteLayerRecord(s, "far", false, false, false, 0x8000, false);
    w.WriteLayerHead(s);
    // The Actions layer is built from pieces, giving two frames of span 1.
    w.WriteShortPrologue(s);
    w.WriteFrameBreak(s);
    w.WriteFrameEnd(s);
    w.WriteLayerRecord(s, "Actions", true, false, false, 0, false);
    // The tail follows a plain layer, so it keeps its lead byte.
    w.WritePageTail(s, 3);
    out.bytes = s.Bytes();
    return out;
}

TEST(PageStreamWalk, EveryLayerKindWalksToTheTailAndEndsExactly) {
    const BuiltPage built = BuildEveryKindPage("intro");
    EXPECT_TRUE(built.log.empty());
    PageStreamWalker walker(built.bytes);
    WalkedPage page;
    ASSERT_TRUE(walker.WalkPage(page)) << walker.Error();
    EXPECT_EQ(page.end, built.bytes.size());
    EXPECT_TRUE(page.tailLead);
    EXPECT_EQ(page.tailValue, 3u);
    // Seven layers: "far" and "Actions" count separately.
    ASSERT_EQ(page.layers.size(), 7u);

    struct Want {
        const char* name;
        WalkedTail tail;
        std::vector<uint32_t> refs;
        std::vector<uint32_t> spans;
        bool headLead;
        uint8_t afterName;
    };
    const Want want[] = {
        {"Layer 1", WalkedTail::Plain, {}, {300, 1, 1}, true, 0},
        {"masked first", WalkedTail::FirstMasked, {}, {2}, true, 0},
        {"mask", WalkedTail::Mask, {}, {1}, false, 1},
        {"masked", WalkedTail::Masked, {9, 9}, {5}, false, 0},
        {"mask last", WalkedTail::Mask, {12}, {1}, false, 0},
        {"far", WalkedTail::Masked, {0x8000}, {1}, false, 0},
        {"Actions", WalkedTail::Plain, {}, {1, 1}, false, 0},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        const auto& layer = page.layers[i];
        EXPECT_EQ(layer.name, want[i].name);
        EXPECT_EQ(layer.tail, want[i].tail);
        EXPECT_EQ(layer.tailRefs, want[i].refs);
        EXPECT_EQ(layer.headLead, want[i].headLead);
        EXPECT_EQ(layer.afterName, want[i].afterName);
        std::vector<uint32_t> spans;
        for (const auto& f : layer.frames) spans.push_back(f.span);
        EXPECT_EQ(spans, want[i].spans);
    }
    EXPECT_EQ(page.layers[0].frames[1].label, "intro");
    EXPECT_EQ(page.layers[0].frames[1].anchor, 1);
    EXPECT_EQ(page.layers[2].frames[0].label, "m");
}

TEST(PageStreamWalk, TailWithoutLeadByteAfterAMaskLayer) {
    TempStream s;
    PageRecordWriter w;
    w.WriteTimelinePageOpening(s);
    w.WriteSpanFrameEnd(s, 1);
    // A mask layer omits the lead byte, so the page tail written after it lacks its 01.
    w.WriteLayerRecord(s, "m", false, false, true, 4, false);
    w.WritePageTail(s, 2);
    const std::string b = s.Bytes();
    PageStreamWalker walker(b);
    WalkedPage page;
    ASSERT_TRUE(walker.WalkPage(page)) << walker.Error();
    EXPECT_FALSE(page.tailLead);
    EXPECT_EQ(page.end, b.size());
}

TEST(PageStreamWalk, WalkerRejectsABrokenStream) {
    const std::string good = BuildEveryKindPage("x").bytes;
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    // The first frame record begins at offset 49, right after the timeline opening.
    flipped[49 + 11] = 0x7F;  // offset 11 of the first frame
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 1)},
        {"flipped frame byte", flipped},
        {"trailing byte is not walked", good + std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageStreamWalker walker(c.bytes);
        WalkedPage page;
        const bool ok = walker.WalkPage(page);
        // A walk can succeed on a prefix, so a case passes only if the walk fails or stops short
        // of the last byte.
        EXPECT_FALSE(ok && page.end == c.bytes.size());
    }
}

TEST(PageStreamWalk, OverlongLabelIsCutAtACharacterBoundaryAndLogged) {
    // 254 ASCII bytes, then a three-byte character over bytes 254..256: 300 bytes in all.
    std::string label(254, 'a');
    // Cutting at 255 would split this character, so the writer backs off to 254 and logs that
    // length.
    label += "\xE2\x82\xAC";
    label += std::string(300 - label.size(), 'b');
    ASSERT_EQ(label.size(), 300u);
    const BuiltPage built = BuildEveryKindPage(label);
    ASSERT_EQ(built.log.size(), 1u);
    EXPECT_NE(built.log[0].find("254"), std::string::npos) << built.log[0];
    PageStreamWalker walker(built.bytes);
    WalkedPage page;
    ASSERT_TRUE(walker.WalkPage(page)) << walker.Error();
    EXPECT_EQ(page.end, built.bytes.size());
    EXPECT_EQ(page.layers[0].frames[1].label, std::string(254, 'a'));
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

TEST(PageRecordWriters, FailedWriteLeavesTheStreamsErrorState) {
    char path[] = "/tmp/tarq_records_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Opened for reading only, so every fwrite fails and sets the stream's error indicator. The
    // test expects the writer to leave that indicator set.
    FILE* readOnly = std::fopen(path, "rb");
    ASSERT_NE(readOnly, nullptr);
    PageRecordWriter w;
    w.WriteSpanFrame(readOnly, 1);
    EXPECT_NE(std::ferror(readOnly), 0);
    std::fclose(readOnly);
    std::remove(path);
}

TEST(PageRecordWriters, DialogLogsACutLabelAndTagsItsPage) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    TempStream s;
    PageRecordWriter page = dlg.PageWriter(s);
    EXPECT_EQ(page.Page(), s.get());
    page.WriteLabelFrame(s, std::string(256, 'a'), false, false);
    // A 256-byte label is cut to 255, and the dialog's own log receives the line.
    EXPECT_NE(dlg.m_strLogText.find("255"), std::string::npos) << dlg.m_strLogText;
    ElementClassRefs refs;
    ElementClassFlags button;
    button.button = true;
    page.WriteClassTag(s, button, refs);
    // A label frame without next takes 76 + 255 + 49 = 380 = 125 + 255 bytes. The class tag
    // follows it, and with fresh refs that tag is only the CPicButton declaration.
    EXPECT_EQ(s.Bytes().substr(125 + 255), ArchiveClassDecl("CPicButton"));
}

}  // namespace
}  // namespace tarq
