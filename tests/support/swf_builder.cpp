/*
 * Builds SWF bytes for tests. ByteWriter appends little-endian integers, floats and
 * zero-terminated strings, and BitWriter packs fields from the most significant bit, as rects,
 * matrices, colour transforms and shape records need. Each tag builder fills a ByteWriter with a
 * body and wraps it with RawTag; EncodeTag later adds the short or long tag header.
 * SwfBuilder::Build joins the movie header and the encoded tags and can truncate, misstate the
 * length or zlib-compress everything after the first eight bytes, which ReadSwfHeaderBytes
 * inflates again. Declared lengths, bit widths and offsets can be overridden, so a body can
 * disagree with its header.
 */
#include "swf_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarq::test {

namespace {
// Compression and truncation both count from this offset, since these eight bytes are always
// written plainly.
constexpr size_t kHeaderFixedBytes = 8;  // signature, version, FileLength
// A short tag header keeps the length in its low six bits; 0x3F there means a 32-bit length
// follows.
constexpr uint32_t kShortLengthLimit = 0x3F;
// Widths of the fields that say how many bits each following value takes.
constexpr unsigned kRectBitsField = 5;
constexpr unsigned kMatrixBitsField = 5;
constexpr unsigned kCxformBitsField = 4;
// Edge records store their width minus 2 in four bits, so an edge never uses fewer than 2 bits per
// value.
constexpr unsigned kEdgeBitsBias = 2;
// A style count byte of 0xFF announces a 16-bit count after it.
constexpr uint8_t kExtendedCount = 0xFF;
// With 32-bit event masks, a record whose mask has this bit carries a key code byte before its
// actions.
constexpr uint32_t kClipEventKeyPress = 0x00020000;
}  // namespace

// Low byte first; U32 is two such halves, low half first, so 0x12345678 becomes 78 56 34 12.
void ByteWriter::U16(uint16_t v) {
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

// The float's bit pattern is copied unchanged and written as a little-endian 32-bit value.
void ByteWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

// Low 32-bit word first, then the high word, each little-endian.
void ByteWriter::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
}

// The text is written byte for byte, so an embedded zero stays in place ahead of the terminator.
void ByteWriter::String(const std::string& s) {
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
}

// Writes the low `bits` bits of value, highest first, filling each byte from bit 7 down; a full
// byte is pushed out and a partial one waits in m_current. Widths above 32 write leading zeros.
// From an empty writer, UB(5, 3) leaves 101 in bits 7 to 5, so m_current is 0xA0 and m_used 3.
void BitWriter::UB(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
        const uint8_t bit = i < 32 ? ((value >> i) & 1u) : 0;
        m_current = static_cast<uint8_t>(m_current | (bit << (7 - m_used)));
        if (++m_used == 8) {
            m_bytes.push_back(m_current);
            m_current = 0;
            m_used = 0;
        }
    }
}

// The two's complement pattern's low bits are written, so the width must come from SBits for the
// sign to survive: -3 in 3 bits is 101.
void BitWriter::SB(int32_t value, unsigned bits) {
    UB(static_cast<uint32_t>(value), bits);
}

// The partial byte is pushed out with its unused low bits left at zero.
void BitWriter::Align() {
    if (m_used > 0) {
        m_bytes.push_back(m_current);
        m_current = 0;
        m_used = 0;
    }
}

// Counts up to the highest set bit: 0 gives 0, 5 gives 3, 255 gives 8.
unsigned BitWriter::UBits(uint32_t value) {
    unsigned n = 0;
    while (value != 0) {
        ++n;
        value >>= 1;
    }
    return n;
}

// One sign bit plus the magnitude's bits, negatives measured through ~value: -1 needs 1 bit, -4
// needs 3 (100), 4 needs 4 (0100), and 0 gives 0.
unsigned BitWriter::SBits(int32_t value) {
    if (value == 0) return 0;
    const uint32_t magnitude = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return UBits(magnitude) + 1;
}

// All four values share the widest width any of them needs, unless nBits overrides it. For (0,
// 11000, 0, 8000): 11000 needs 14 bits plus a sign, so n is 15 and the rect takes 5 + 60 = 65
// bits.
void WriteRect(BitWriter& w, const Rect& r) {
    unsigned n = std::max({BitWriter::SBits(r.xMin), BitWriter::SBits(r.xMax),
                           BitWriter::SBits(r.yMin), BitWriter::SBits(r.yMax)});
    if (r.nBits) n = *r.nBits;
    w.UB(n, kRectBitsField);
    w.SB(r.xMin, n);
    w.SB(r.xMax, n);
    w.SB(r.yMin, n);
    w.SB(r.yMax, n);
}

// Scale and rotate each get a presence bit and, when present, their own width field; the translate
// pair is always written. Each pair's width is the larger SBits of its two values.
void WriteMatrix(BitWriter& w, const Matrix& m) {
    auto pair = [&](int32_t a, int32_t b) {
        const unsigned n = std::max(BitWriter::SBits(a), BitWriter::SBits(b));
        w.UB(n, kMatrixBitsField);
        w.FB(a, n);
        w.FB(b, n);
    };
    w.UB(m.scale ? 1 : 0, 1);
    if (m.scale) pair(m.scale->first, m.scale->second);
    w.UB(m.rotate ? 1 : 0, 1);
    if (m.rotate) pair(m.rotate->first, m.rotate->second);
    pair(m.translateX, m.translateY);
}

// One width covers every present term over the three channels, or four with alpha. The flag bits
// go add then mult, but the values go mult then add. With neither present, n is 0 and only the two
// flag bits and the width are written.
void WriteCxform(BitWriter& w, const ColorTransform& c, bool withAlpha) {
    const int channels = withAlpha ? 4 : 3;
    unsigned n = 0;
    for (const auto* terms : {&c.mult, &c.add}) {
        if (!*terms) continue;
        for (int i = 0; i < channels; ++i) n = std::max(n, BitWriter::SBits((**terms)[i]));
    }
    w.UB(c.add ? 1 : 0, 1);
    w.UB(c.mult ? 1 : 0, 1);
    w.UB(n, kCxformBitsField);
    for (const auto* terms : {&c.mult, &c.add}) {
        if (!*terms) continue;
        for (int i = 0; i < channels; ++i) w.SB((**terms)[i], n);
    }
}

// A fresh BitWriter puts the field on a byte boundary, ready to be appended to a tag body.
Bytes RectBytes(const Rect& r) {
    BitWriter w;
    WriteRect(w, r);
    return w.bytes();
}

Bytes MatrixBytes(const Matrix& m) {
    BitWriter w;
    WriteMatrix(w, m);
    return w.bytes();
}

Bytes CxformBytes(const ColorTransform& c, bool withAlpha) {
    BitWriter w;
    WriteCxform(w, c, withAlpha);
    return w.bytes();
}

// The length is declaredLength when set, otherwise the body size; the body is appended whole
// either way, so the header can disagree with it. Only a length below 0x3F without forceLong gets
// the short form: code 12 with 5 bytes gives 12 << 6 | 5 = 0x0305, written 05 03, while a length
// of exactly 0x3F takes the long form.
Bytes EncodeTag(const Tag& tag) {
    const uint32_t length = tag.declaredLength.value_or(static_cast<uint32_t>(tag.body.size()));
    ByteWriter w;
    if (!tag.forceLong && length < kShortLengthLimit) {
        w.U16(static_cast<uint16_t>((tag.code << 6) | length));
    } else {
        w.U16(static_cast<uint16_t>((tag.code << 6) | kShortLengthLimit));
        w.U32(length);
    }
    w.Append(tag.body);
    return w.bytes();
}

// declaredLength stays unset, so EncodeTag uses the body's own size.
Tag RawTag(uint16_t code, const Bytes& body, bool forceLong) {
    Tag t;
    t.code = code;
    t.body = body;
    t.forceLong = forceLong;
    return t;
}

Tag EndTag() { return RawTag(tag_code::kEnd, {}); }
Tag ShowFrameTag() { return RawTag(tag_code::kShowFrame, {}); }

Tag SetBackgroundColorTag(uint8_t r, uint8_t g, uint8_t b) {
    return RawTag(tag_code::kSetBackgroundColor, {r, g, b});
}

// The zero-terminated name, then a byte of 1 when it is a named anchor.
Tag FrameLabelTag(const std::string& name, bool namedAnchor) {
    ByteWriter w;
    w.String(name);
    if (namedAnchor) w.U8(1);
    return RawTag(tag_code::kFrameLabel, w.bytes());
}

// The colour transform has no presence flag; only the bytes after the matrix show it. It is
// written without alpha.
Tag PlaceObjectTag(uint16_t characterId, uint16_t depth, const Matrix& matrix,
                   const std::optional<ColorTransform>& cxform) {
    ByteWriter w;
    w.U16(characterId);
    w.U16(depth);
    w.Append(MatrixBytes(matrix));
    if (cxform) w.Append(CxformBytes(*cxform, false));
    return RawTag(tag_code::kPlaceObject, w.bytes());
}

Tag RemoveObjectTag(uint16_t characterId, uint16_t depth) {
    ByteWriter w;
    w.U16(characterId);
    w.U16(depth);
    return RawTag(tag_code::kRemoveObject, w.bytes());
}

Tag RemoveObject2Tag(uint16_t depth) {
    ByteWriter w;
    w.U16(depth);
    return RawTag(tag_code::kRemoveObject2, w.bytes());
}

Tag DoActionTag(const Bytes& actions) { return RawTag(tag_code::kDoAction, actions); }

Tag DoInitActionTag(uint16_t spriteId, const Bytes& actions) {
    ByteWriter w;
    w.U16(spriteId);
    w.Append(actions);
    return RawTag(tag_code::kDoInitAction, w.bytes());
}

// The count is 16-bit, so more than 65535 assets wraps it.
Tag ExportAssetsTag(const std::vector<ExportedAsset>& assets) {
    ByteWriter w;
    w.U16(static_cast<uint16_t>(assets.size()));
    for (const auto& a : assets) {
        w.U16(a.characterId);
        w.String(a.name);
    }
    return RawTag(tag_code::kExportAssets, w.bytes());
}

// The nested tags get their own headers, and an End tag is always appended, so a list that already
// ends with one yields two.
Tag DefineSpriteTag(uint16_t spriteId, uint16_t frameCount, const std::vector<Tag>& tags) {
    ByteWriter w;
    w.U16(spriteId);
    w.U16(frameCount);
    for (const auto& t : tags) w.Append(EncodeTag(t));
    w.Append(EncodeTag(EndTag()));
    return RawTag(tag_code::kDefineSprite, w.bytes());
}

// Each optional field sets one flag bit, 0x80 for clip actions down to 0x01 for move, and the
// fields follow in the reverse order of those bits. Clip actions are a zero U16, the union of all
// event masks, one record per handler, and a zero mask. Masks are 32-bit from version 6 and 16-bit
// before, which drops the upper bits.
Tag PlaceObject2Tag(const PlaceObject2& p, uint8_t swfVersion) {
    uint8_t flags = 0;
    if (p.clipActions) flags |= 0x80;
    if (p.clipDepth) flags |= 0x40;
    if (p.name) flags |= 0x20;
    if (p.ratio) flags |= 0x10;
    if (p.cxform) flags |= 0x08;
    if (p.matrix) flags |= 0x04;
    if (p.characterId) flags |= 0x02;
    if (p.move) flags |= 0x01;
    ByteWriter w;
    w.U8(flags);
    w.U16(p.depth);
    if (p.characterId) w.U16(*p.characterId);
    if (p.matrix) w.Append(MatrixBytes(*p.matrix));
    if (p.cxform) w.Append(CxformBytes(*p.cxform, true));
    if (p.ratio) w.U16(*p.ratio);
    if (p.name) w.String(*p.name);
    if (p.clipDepth) w.U16(*p.clipDepth);
    if (p.clipActions) {
        const bool wide = swfVersion >= 6;
        auto events = [&](uint32_t e) {
            if (wide) w.U32(e);
            else w.U16(static_cast<uint16_t>(e));
        };
        uint32_t all = 0;
        for (const auto& c : *p.clipActions) all |= c.events;
        w.U16(0);
        events(all);
        for (const auto& c : *p.clipActions) {
            events(c.events);
            // The key code byte is written only from version 6, with the key-press bit set and a
            // code given, and it counts in the record size.
            const bool hasKey = wide && (c.events & kClipEventKeyPress) != 0 && c.keyCode;
            w.U32(static_cast<uint32_t>(c.actions.size() + (hasKey ? 1 : 0)));
            if (hasKey) w.U8(*c.keyCode);
            w.Append(c.actions);
        }
        events(0);
    }
    return RawTag(tag_code::kPlaceObject2, w.bytes());
}

ShapeRecord Change(const StyleChange& c) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::StyleChange;
    r.change = c;
    return r;
}

ShapeRecord Line(int32_t dx, int32_t dy) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::Straight;
    r.straight = {dx, dy};
    return r;
}

ShapeRecord Curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::Curved;
    r.curved = {cdx, cdy, adx, ady};
    return r;
}

namespace {

void WriteColor(ByteWriter& w, const Rgba& c, bool alpha) {
    w.U8(c.r);
    w.U8(c.g);
    w.U8(c.b);
    if (alpha) w.U8(c.a);
}

// From 255 up, version 2 and later write 0xFF and a U16; version 1 keeps only the low byte, so 300
// becomes 44.
void WriteStyleCount(ByteWriter& w, size_t n, int version) {
    if (n >= kExtendedCount && version >= 2) {
        w.U8(kExtendedCount);
        w.U16(static_cast<uint16_t>(n));
    } else {
        w.U8(static_cast<uint8_t>(n));
    }
}

// Colours carry alpha from version 3. Type 0 is a solid colour, 0x10 to 0x13 a gradient, and any
// other type is written as a bitmap id and matrix. A gradient packs spread, interpolation and stop
// count into one byte, so more than 15 stops is cut to four bits.
void WriteStyles(ByteWriter& w, int version, const std::vector<FillStyle>& fills,
                 const std::vector<LineStyle>& lines) {
    const bool alpha = version >= 3;
    WriteStyleCount(w, fills.size(), version);
    for (const auto& f : fills) {
        w.U8(f.type);
        if (f.type == 0x00) {
            WriteColor(w, f.color, alpha);
        } else if (f.type >= 0x10 && f.type <= 0x13) {
            w.Append(MatrixBytes(f.matrix));
            // Exactly eight bits in a fresh writer make one whole byte.
            BitWriter g;
            g.UB(f.spread, 2);
            g.UB(f.interpolation, 2);
            g.UB(static_cast<uint32_t>(f.stops.size()), 4);
            w.Append(g.bytes());
            for (const auto& s : f.stops) {
                w.U8(s.ratio);
                WriteColor(w, s.color, alpha);
            }
        } else {
            w.U16(f.bitmapId);
            w.Append(MatrixBytes(f.matrix));
        }
    }
    WriteStyleCount(w, lines.size(), version);
    for (const auto& l : lines) {
        w.U16(l.width);
        WriteColor(w, l.color, alpha);
    }
}

// Every delta fits the result: Line(0, -20) needs 6 bits and stores 4, while a delta of 1 still
// gets the minimum 2 and stores 0.
unsigned EdgeBits(std::initializer_list<int32_t> deltas) {
    unsigned n = kEdgeBitsBias;
    for (int32_t d : deltas) n = std::max(n, BitWriter::SBits(d));
    return n;
}

}  // namespace

namespace {

// The byte of index widths, the records and the end record.
void AppendRecords(ByteWriter& out, int version, const std::vector<ShapeRecord>& records, unsigned fillBits,
                   unsigned lineBits) {
    // The first byte holds the fill and line index widths, four bits each.
    BitWriter bits;
    bits.UB(fillBits, 4);
    bits.UB(lineBits, 4);
    for (const auto& r : records) {
        switch (r.kind) {
        case ShapeRecord::Kind::StyleChange: {
            const StyleChange& c = r.change;
            // A zero type bit marks a style change; five flags follow, then the fields they
            // announce. Indices use the widths in force at this record.
            bits.UB(0, 1);
            bits.UB(c.newStyles ? 1 : 0, 1);
            bits.UB(c.line ? 1 : 0, 1);
            bits.UB(c.fill1 ? 1 : 0, 1);
            bits.UB(c.fill0 ? 1 : 0, 1);
            bits.UB(c.moveTo ? 1 : 0, 1);
            if (c.moveTo) {
                const unsigned n = std::max(BitWriter::SBits(c.moveTo->first), BitWriter::SBits(c.moveTo->second));
                bits.UB(n, 5);
                bits.SB(c.moveTo->first, n);
                bits.SB(c.moveTo->second, n);
            }
            if (c.fill0) bits.UB(*c.fill0, fillBits);
            if (c.fill1) bits.UB(*c.fill1, fillBits);
            if (c.line) bits.UB(*c.line, lineBits);
            if (c.newStyles) {
                // The style arrays are byte-aligned inside the bit stream.
                out.Append(bits.bytes());
                bits = BitWriter();
                WriteStyles(out, version, c.newStyles->first, c.newStyles->second);
                // Index 0 means no style, so the width must hold the array size: 3 fills give 2
                // bits, for indices 0 to 3.
                fillBits = BitWriter::UBits(static_cast<uint32_t>(c.newStyles->first.size()));
                lineBits = BitWriter::UBits(static_cast<uint32_t>(c.newStyles->second.size()));
                bits.UB(fillBits, 4);
                bits.UB(lineBits, 4);
            }
            break;
        }
        case ShapeRecord::Kind::Straight: {
            const StraightEdge& e = r.straight;
            const unsigned n = EdgeBits({e.dx, e.dy});
            // Two set bits mark a straight edge, then the width minus 2. Both deltas non-zero take
            // the general form; otherwise one flag picks vertical or horizontal and a single delta
            // follows. With both deltas zero, dx is 0, so a vertical edge of 0 is written.
            bits.UB(1, 1);
            bits.UB(1, 1);
            bits.UB(n - kEdgeBitsBias, 4);
            if (e.dx != 0 && e.dy != 0) {
                bits.UB(1, 1);
                bits.SB(e.dx, n);
                bits.SB(e.dy, n);
            } else {
                bits.UB(0, 1);
                const bool vertical = e.dx == 0;
                bits.UB(vertical ? 1 : 0, 1);
                bits.SB(vertical ? e.dy : e.dx, n);
            }
            break;
        }
        case ShapeRecord::Kind::Curved: {
            const CurvedEdge& e = r.curved;
            const unsigned n = EdgeBits({e.controlDx, e.controlDy, e.anchorDx, e.anchorDy});
            // A set edge bit with a clear straight bit marks a curve; its four deltas share one
            // width.
            bits.UB(1, 1);
            bits.UB(0, 1);
            bits.UB(n - kEdgeBitsBias, 4);
            bits.SB(e.controlDx, n);
            bits.SB(e.controlDy, n);
            bits.SB(e.anchorDx, n);
            bits.SB(e.anchorDy, n);
            break;
        }
        }
    }
    // Six zero bits: the type bit and five clear flags of a style change.
    bits.UB(0, 6);  // end record
    out.Append(bits.bytes());
}

// Unlike WriteStyleCount, this has no version check: from 255 up it always uses 0xFF and a U16.
void WriteMorphCount(ByteWriter& w, size_t n) {
    if (n >= kExtendedCount) {
        w.U8(kExtendedCount);
        w.U16(static_cast<uint16_t>(n));
    } else {
        w.U8(static_cast<uint8_t>(n));
    }
}

}  // namespace

// The style arrays come first, and their sizes give the initial index widths.
Bytes ShapeRecordsBytes(int version, const Shape& shape) {
    ByteWriter out;
    WriteStyles(out, version, shape.fills, shape.lines);
    AppendRecords(out, version, shape.records, BitWriter::UBits(static_cast<uint32_t>(shape.fills.size())),
                  BitWriter::UBits(static_cast<uint32_t>(shape.lines.size())));
    return out.bytes();
}

// Glyph shapes have no style arrays; a fill width of 1 and a line width of 0 fit the single-fill
// outlines these records use.
Bytes GlyphShapeBytes(const std::vector<ShapeRecord>& records) {
    ByteWriter out;
    AppendRecords(out, 1, records, 1, 0);
    return out.bytes();
}

// The styles and start edges are built in their own writer first, so their byte count can be
// written ahead of them as the offset to the end edges. forcedOffset replaces it. Colours always
// carry alpha, the stop count takes a whole byte, and the end edges start with both index widths
// 0.
Bytes MorphShapeBody(const MorphShape& m) {
    ByteWriter styles;
    WriteMorphCount(styles, m.fills.size());
    for (const auto& f : m.fills) {
        styles.U8(f.type);
        if (f.type == 0x00) {
            WriteColor(styles, f.startColor, true);
            WriteColor(styles, f.endColor, true);
        } else if (f.type >= 0x10 && f.type <= 0x13) {
            styles.Append(MatrixBytes(f.startMatrix));
            styles.Append(MatrixBytes(f.endMatrix));
            styles.U8(static_cast<uint8_t>(f.stops.size()));
            for (const auto& g : f.stops) {
                styles.U8(g.startRatio);
                WriteColor(styles, g.startColor, true);
                styles.U8(g.endRatio);
                WriteColor(styles, g.endColor, true);
            }
        } else {
            styles.U16(f.bitmapId);
            styles.Append(MatrixBytes(f.startMatrix));
            styles.Append(MatrixBytes(f.endMatrix));
        }
    }
    WriteMorphCount(styles, m.lines.size());
    for (const auto& l : m.lines) {
        styles.U16(l.startWidth);
        styles.U16(l.endWidth);
        WriteColor(styles, l.startColor, true);
        WriteColor(styles, l.endColor, true);
    }
    AppendRecords(styles, 3, m.startRecords, BitWriter::UBits(static_cast<uint32_t>(m.fills.size())),
                  BitWriter::UBits(static_cast<uint32_t>(m.lines.size())));

    ByteWriter w;
    w.Append(RectBytes(m.startBounds));
    w.Append(RectBytes(m.endBounds));
    w.U32(m.forcedOffset.value_or(static_cast<uint32_t>(styles.bytes().size())));
    w.Append(styles.bytes());
    AppendRecords(w, 3, m.endRecords, 0, 0);
    return w.bytes();
}

Tag DefineMorphShapeTag(uint16_t morphId, const MorphShape& morph) {
    ByteWriter w;
    w.U16(morphId);
    w.Append(MorphShapeBody(morph));
    return RawTag(tag_code::kDefineMorphShape, w.bytes());
}

// Version 3 or higher picks DefineShape3, 2 picks DefineShape2, and anything else DefineShape; the
// same version sets alpha and the count form.
Tag DefineShapeTag(int version, uint16_t shapeId, const Shape& shape) {
    ByteWriter w;
    w.U16(shapeId);
    w.Append(RectBytes(shape.bounds));
    w.Append(ShapeRecordsBytes(version, shape));
    const uint16_t code = version >= 3 ? tag_code::kDefineShape3
                          : version == 2 ? tag_code::kDefineShape2
                                         : tag_code::kDefineShape;
    return RawTag(code, w.bytes());
}

// Offsets are 16-bit and counted from the start of the table, so the first is twice the glyph
// count: glyphs of 5 and 7 bytes get offsets 4 and 9.
Tag DefineFontTag(uint16_t fontId, const std::vector<Bytes>& glyphs) {
    ByteWriter w;
    w.U16(fontId);
    uint32_t offset = static_cast<uint32_t>(2 * glyphs.size());
    for (const Bytes& g : glyphs) {
        w.U16(static_cast<uint16_t>(offset));
        offset += static_cast<uint32_t>(g.size());
    }
    for (const Bytes& g : glyphs) w.Append(g);
    return RawTag(tag_code::kDefineFont, w.bytes());
}

// The offset table has one entry per glyph plus one for the code table, each 2 or 4 bytes wide.
// Two narrow glyphs of 5 and 7 bytes give offsets 6 and 11 and a code table at 18. Glyphs without
// a code get 0. Layout writes fixed metrics: ascent 900, descent 200, leading 0, each advance
// 1024, one bounds rect per glyph and no kerning.
Tag DefineFont2Tag(const Font2& f) {
    ByteWriter w;
    w.U16(f.id);
    uint8_t flags = 0;
    if (f.layout) flags |= 0x80;
    if (f.smallText) flags |= 0x20;
    if (f.wideOffsets) flags |= 0x08;
    if (f.wideCodes) flags |= 0x04;
    if (f.italic) flags |= 0x02;
    if (f.bold) flags |= 0x01;
    w.U8(flags);
    w.U8(f.language);
    w.U8(static_cast<uint8_t>(f.name.size()));
    for (char c : f.name) w.U8(static_cast<uint8_t>(c));
    w.U16(static_cast<uint16_t>(f.glyphs.size()));
    const uint32_t width = f.wideOffsets ? 4 : 2;
    uint32_t offset = width * static_cast<uint32_t>(f.glyphs.size() + 1);
    auto put = [&](uint32_t v) {
        if (f.wideOffsets) w.U32(v);
        else w.U16(static_cast<uint16_t>(v));
    };
    for (const Bytes& g : f.glyphs) {
        put(offset);
        offset += static_cast<uint32_t>(g.size());
    }
    put(offset);  // the code table's offset
    for (const Bytes& g : f.glyphs) w.Append(g);
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        const uint16_t code = i < f.codes.size() ? f.codes[i] : 0;
        if (f.wideCodes) w.U16(code);
        else w.U8(static_cast<uint8_t>(code));
    }
    if (f.layout) {
        w.S16(900);
        w.S16(200);
        w.S16(0);
        for (size_t i = 0; i < f.glyphs.size(); ++i) w.S16(1024);
        for (size_t i = 0; i < f.glyphs.size(); ++i) w.Append(RectBytes({0, 1024, -900, 200, std::nullopt}));
        w.U16(0);
    }
    return RawTag(tag_code::kDefineFont2, w.bytes());
}

// Version 2 always sets the wide-codes flag, writes codes as 16-bit and adds a language byte after
// the flags.
Tag DefineFontInfoTag(int version, const FontInfo& f) {
    ByteWriter w;
    w.U16(f.id);
    w.U8(static_cast<uint8_t>(f.name.size()));
    for (char c : f.name) w.U8(static_cast<uint8_t>(c));
    uint8_t flags = 0;
    if (f.smallText) flags |= 0x20;
    if (f.shiftJis) flags |= 0x10;
    if (f.ansi) flags |= 0x08;
    if (f.italic) flags |= 0x04;
    if (f.bold) flags |= 0x02;
    if (f.wideCodes || version == 2) flags |= 0x01;
    w.U8(flags);
    if (version == 2) w.U8(f.language);
    const bool wide = f.wideCodes || version == 2;
    for (uint16_t c : f.codes) {
        if (wide) w.U16(c);
        else w.U8(static_cast<uint8_t>(c));
    }
    return RawTag(version == 2 ? tag_code::kDefineFontInfo2 : tag_code::kDefineFontInfo, w.bytes());
}

// The glyph index and advance widths are the largest any glyph needs, unless glyphBits or
// advanceBits override them. A style record sets 0x80 plus a flag for each field present; its
// colour carries alpha only in version 2, and the height follows only with a font. A glyph record
// is a count byte and its packed glyphs in a fresh BitWriter, so each record ends on a byte
// boundary. A zero byte ends the list.
Tag DefineTextTag(int version, const Text& t) {
    ByteWriter w;
    w.U16(t.id);
    w.Append(RectBytes(t.bounds));
    w.Append(MatrixBytes(t.matrix));
    unsigned glyphBits = 0, advanceBits = 0;
    for (const TextRecordFields& r : t.records) {
        for (const TextGlyph& g : r.glyphs) {
            glyphBits = std::max(glyphBits, BitWriter::UBits(g.index));
            advanceBits = std::max(advanceBits, BitWriter::SBits(g.advance));
        }
    }
    if (t.glyphBits) glyphBits = *t.glyphBits;
    if (t.advanceBits) advanceBits = *t.advanceBits;
    w.U8(static_cast<uint8_t>(glyphBits));
    w.U8(static_cast<uint8_t>(advanceBits));
    for (const TextRecordFields& r : t.records) {
        if (r.style) {
            const TextStyle& s = r.s;
            w.U8(static_cast<uint8_t>(0x80 | (s.fontId ? 0x08 : 0) | (s.color ? 0x04 : 0) | (s.y ? 0x02 : 0) |
                                      (s.x ? 0x01 : 0)));
            if (s.fontId) w.U16(*s.fontId);
            if (s.color) {
                w.U8(s.color->r);
                w.U8(s.color->g);
                w.U8(s.color->b);
                if (version == 2) w.U8(s.color->a);
            }
            if (s.x) w.S16(*s.x);
            if (s.y) w.S16(*s.y);
            if (s.fontId) w.U16(s.height);
        } else {
            w.U8(static_cast<uint8_t>(r.glyphs.size()));
            BitWriter bits;
            for (const TextGlyph& g : r.glyphs) {
                bits.UB(g.index, glyphBits);
                bits.SB(g.advance, advanceBits);
            }
            w.Append(bits.bytes());
        }
    }
    w.U8(0);
    return RawTag(version == 2 ? tag_code::kDefineText2 : tag_code::kDefineText, w.bytes());
}

// Two flag bytes announce the optional fields, which follow in flag order; the colour always
// carries alpha, and the variable name is always written.
Tag DefineEditTextTag(const EditText& e) {
    ByteWriter w;
    w.U16(e.id);
    w.Append(RectBytes(e.bounds));
    uint8_t first = 0, second = 0;
    if (e.initialText) first |= 0x80;
    if (e.wordWrap) first |= 0x40;
    if (e.multiline) first |= 0x20;
    if (e.password) first |= 0x10;
    if (e.readOnly) first |= 0x08;
    if (e.color) first |= 0x04;
    if (e.maxLength) first |= 0x02;
    if (e.font) first |= 0x01;
    if (e.autoSize) second |= 0x40;
    if (e.layout) second |= 0x20;
    if (e.noSelect) second |= 0x10;
    if (e.border) second |= 0x08;
    if (e.html) second |= 0x02;
    if (e.useOutlines) second |= 0x01;
    w.U8(first);
    w.U8(second);
    if (e.font) {
        w.U16(e.font->first);
        w.U16(e.font->second);
    }
    if (e.color) {
        w.U8(e.color->r);
        w.U8(e.color->g);
        w.U8(e.color->b);
        w.U8(e.color->a);
    }
    if (e.maxLength) w.U16(*e.maxLength);
    if (e.layout) {
        w.U8(e.layout->align);
        w.U16(e.layout->leftMargin);
        w.U16(e.layout->rightMargin);
        w.U16(e.layout->indent);
        w.S16(e.layout->leading);
    }
    w.String(e.variable);
    if (e.initialText) w.String(*e.initialText);
    return RawTag(tag_code::kDefineEditText, w.bytes());
}

// Writes the frame rect, rate, count, the encoded tags and any trailing bytes, then builds the
// eight-byte header. The header is never cut; a truncation length counts the whole file, so 20
// keeps 12 body bytes, and 8 or less keeps none. FileLength defaults to the kept body plus 8,
// measured before compression. A compressed file gets signature 'C' and zlib data of the body
// only.
Bytes SwfBuilder::Build() const {
    ByteWriter body;
    body.Append(RectBytes(m_frameSize));
    body.U16(m_frameRate);
    body.U16(m_frameCount);
    for (const auto& t : m_tags) body.Append(EncodeTag(t));
    body.Append(m_trailing);

    Bytes rest = body.bytes();
    if (m_truncateTo) rest.resize(std::min(rest.size(), *m_truncateTo > kHeaderFixedBytes ? *m_truncateTo - kHeaderFixedBytes : 0));
    const uint32_t fileLength = m_forcedFileLength.value_or(static_cast<uint32_t>(rest.size() + kHeaderFixedBytes));

    ByteWriter out;
    out.U8(m_compressed ? 'C' : 'F');
    out.U8('W');
    out.U8('S');
    out.U8(m_version);
    out.U32(fileLength);
    if (!m_compressed) {
        out.Append(rest);
        return out.bytes();
    }
    // compressBound gives the worst-case size; the buffer is shrunk to what compress2 wrote, and a
    // failed compress2 returns no bytes at all.
    uLongf packedSize = compressBound(static_cast<uLong>(rest.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, rest.data(), static_cast<uLong>(rest.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);
    out.Append(packed);
    return out.bytes();
}

// Input under eight bytes returns h untouched. Signature 'F' returns the file as it is; any other
// signature is taken as zlib data after the header, and ok is set only when inflate reaches the
// stream's end. On an error or cut-off data, the bytes inflated so far are kept.
SwfHeaderBytes ReadSwfHeaderBytes(const Bytes& file) {
    SwfHeaderBytes h;
    if (file.size() < kHeaderFixedBytes) return h;
    std::memcpy(h.signature, file.data(), 3);
    h.version = file[3];
    // The top byte is widened to unsigned before shifting by 24, so values from 0x80 up do not
    // land in an int's sign bit.
    h.fileLength = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
    if (h.signature[0] == 'F') {
        h.uncompressed = file;
        h.ok = true;
        return h;
    }
    h.uncompressed.assign(file.begin(), file.begin() + kHeaderFixedBytes);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return h;
    z.next_in = const_cast<Bytef*>(file.data() + kHeaderFixedBytes);
    z.avail_in = static_cast<uInt>(file.size() - kHeaderFixedBytes);
    uint8_t chunk[16384];
    int rc = Z_OK;
    // Each pass fills the chunk afresh; the bytes produced are the chunk size minus what is left
    // in avail_out.
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        h.uncompressed.insert(h.uncompressed.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    h.ok = rc == Z_STREAM_END;
    return h;
}

// The file is created or emptied even for no bytes. Success needs both a full write and a clean
// close.
bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && wrote;
}


// The state bits are written as given. The filter and blend flags, the colour transform with alpha
// and their fields appear only in the button2 form.
Bytes ButtonRecordBytes(const ButtonRecordFields& r, bool button2) {
    ByteWriter w;
    uint8_t flags = r.states;
    if (button2 && r.filterList) flags |= 0x10;
    if (button2 && r.blendMode) flags |= 0x20;
    w.U8(flags);
    w.U16(r.characterId);
    w.U16(r.depth);
    w.Append(MatrixBytes(r.matrix));
    if (button2) {
        w.Append(CxformBytes(r.cxform, true));
        if (r.filterList) w.Append(*r.filterList);
        if (r.blendMode) w.U8(*r.blendMode);
    }
    return w.bytes();
}

// The records end with a zero byte, and the action bytes follow as given.
Tag DefineButtonTag(uint16_t id, const std::vector<ButtonRecordFields>& records, const Bytes& actions) {
    ByteWriter w;
    w.U16(id);
    for (const ButtonRecordFields& r : records) w.Append(ButtonRecordBytes(r, false));
    w.U8(0);
    w.Append(actions);
    return RawTag(tag_code::kDefineButton, w.bytes());
}

// The action offset counts from the offset field itself, so it is 2 plus the records and their end
// byte: 10 record bytes give 12. With no conditions it is 0.
Tag DefineButton2Tag(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordFields>& records,
                     const std::vector<ButtonCondition>& conditions) {
    ByteWriter body;
    for (const ButtonRecordFields& r : records) body.Append(ButtonRecordBytes(r, true));
    body.U8(0);
    ByteWriter w;
    w.U16(id);
    w.U8(trackAsMenu ? 1 : 0);
    w.U16(conditions.empty() ? 0 : static_cast<uint16_t>(2 + body.bytes().size()));
    w.Append(body.bytes());
    for (size_t i = 0; i < conditions.size(); ++i) {
        const ButtonCondition& c = conditions[i];
        // Each condition's size counts its 2-byte size and 2 condition bytes plus its actions; the
        // last one writes 0.
        w.U16(i + 1 == conditions.size() ? 0 : static_cast<uint16_t>(4 + c.actions.size()));
        w.U8(c.c1);
        w.U8(c.c2);
        w.Append(c.actions);
    }
    return RawTag(tag_code::kDefineButton2, w.bytes());
}

// Each of the four states writes its sound id, and an id of 0 writes nothing else. The caller's
// flags keep only 0x30, and the bits for the in point, out point, loops and envelope come from
// which fields are set. The envelope is a count byte, then per point a 32-bit position and two
// 16-bit levels.
Tag DefineButtonSoundTag(uint16_t buttonId, const std::array<ButtonSoundFields, 4>& states) {
    ByteWriter w;
    w.U16(buttonId);
    for (const ButtonSoundFields& s : states) {
        w.U16(s.soundId);
        if (s.soundId == 0) continue;
        uint8_t flags = s.flags & 0x30;
        if (s.inPoint) flags |= 0x01;
        if (s.outPoint) flags |= 0x02;
        if (s.loops) flags |= 0x04;
        if (!s.envelope.empty()) flags |= 0x08;
        w.U8(flags);
        if (s.inPoint) w.U32(*s.inPoint);
        if (s.outPoint) w.U32(*s.outPoint);
        if (s.loops) w.U16(*s.loops);
        if (!s.envelope.empty()) {
            w.U8(static_cast<uint8_t>(s.envelope.size()));
            for (const auto& [pos, levels] : s.envelope) {
                w.U32(pos);
                w.U16(levels.first);
                w.U16(levels.second);
            }
        }
    }
    return RawTag(tag_code::kDefineButtonSound, w.bytes());
}

}  // namespace tarq::test
