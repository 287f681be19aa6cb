/*
 * Reads the fill and line style arrays that open a shape or morph shape tag body, and writes a
 * plain style set back out as the document's style records. StyleFieldReader wraps the shared bit
 * reader so every byte field starts on a byte boundary. It takes alpha only for DefineShape3 and
 * escaped counts for any tag but DefineShape. ReadStyleSet and ReadMorphStyleSet read fills, then
 * lines, then one byte of index bit widths, stopping at the first overrun or unknown fill type
 * with the reason in `stop`. StyleStyleSetRecords-style output comes only from StyleSetRecords,
 * which takes plain sets, not morph sets.
 */
#include "shapes/shape_styles.h"

#include <array>

#include "swf/records.h"

namespace tarq {
namespace {

// Byte fields of the style arrays; each first leaves a partly read byte.
class StyleFieldReader {
public:
    // The two flags differ: DefineShape2 may escape its counts but its colours have no alpha.
    StyleFieldReader(ClearingBitReader& reader, uint16_t tagCode)
        : m_reader(reader), m_withAlpha(tagCode == tag::kDefineShape3), m_escapedCounts(tagCode != tag::kDefineShape) {}

    uint8_t U8() {
        m_reader.AlignToByte();
        return static_cast<uint8_t>(m_reader.ReadUnsigned(8));
    }
    uint16_t U16() {
        // The low byte is read in its own statement so the two reads happen in a fixed order; the
        // high byte comes second.
        const uint16_t low = U8();
        return static_cast<uint16_t>(low | (U8() << 8));
    }
    ShapeColor Color() {
        ShapeColor c;
        c.r = U8();
        c.g = U8();
        c.b = U8();
        // Without an alpha byte the colour is made fully opaque.
        c.a = m_withAlpha ? U8() : 0xFF;
        return c;
    }
    uint32_t Count() {
        const uint8_t first = U8();
        // In DefineShape the escape value is itself the count; in later tags it is followed by a
        // u16 count.
        if (first == kStyleCountEscape && m_escapedCounts) return U16();
        return first;
    }
    // Read in the tag's order, kept in the document's order.
    FillMatrix Matrix() {
        // The matrix is bit-packed, so it is read between two alignments to leave the next byte
        // field on a boundary.
        m_reader.AlignToByte();
        FillMatrix m;
        ReadMatrixFields(m_reader, m);
        m_reader.AlignToByte();
        return m;
    }
    bool Overrun() const { return m_reader.Overrun(); }

private:
    ClearingBitReader& m_reader;
    bool m_withAlpha;
    bool m_escapedCounts;
};

bool IsGradient(uint8_t type) {
    return type == kFillLinearGradient || type == kFillRadialGradient || type == kFillFocalGradient;
}

bool IsBitmap(uint8_t type) { return type >= kFillRepeatingBitmap && type <= kFillClippedBitmapHard; }

// False when the body ended inside the style; a gradient keeps the entries read whole.
bool ReadFillStyle(StyleFieldReader& in, uint8_t type, FillStyle& fill) {
    // The document's record has no field for a focal point: a focal gradient is written radial.
    fill.type = type == kFillFocalGradient ? kFillRadialGradient : type;
    // The stored type is the radial one for a focal gradient, but the reading below still follows
    // the tag's own type.
    if (type == kFillSolid) {
        fill.color = in.Color();
        return !in.Overrun();
    }
    if (IsGradient(type)) {
        fill.matrix = in.Matrix();
        // The gradient count is one byte, so at most 255 entries; each entry is kept only once its
        // colour was read without overrun.
        const uint8_t count = in.U8();
        if (in.Overrun()) return false;
        for (uint32_t i = 0; i < count; ++i) {
            GradientEntry entry;
            entry.ratio = in.U8();
            entry.color = in.Color();
            if (in.Overrun()) return false;
            fill.gradient.push_back(entry);
        }
        // The focal point is read only to move past it and is then dropped.
        if (type == kFillFocalGradient) in.U16();
        return !in.Overrun();
    }
    // Any other type reaching here is a bitmap; ReadStyleSet and ReadMorphStyleSet reject the rest
    // before calling.
    fill.bitmapId = in.U16();
    fill.matrix = in.Matrix();
    return !in.Overrun();
}

// Red goes in the low byte, e.g. r=0x11, g=0x22, b=0x33, a=0xFF gives 0xFF332211.
uint32_t ColorWord(const ShapeColor& c) {
    return static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) | (static_cast<uint32_t>(c.b) << 16) |
           (static_cast<uint32_t>(c.a) << 24);
}

std::array<int32_t, 6> ReadOrder(const FillMatrix& m) {
    // This order puts scaleY second, unlike PutMatrix, which writes it fourth.
    return {m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX, m.translateY};
}

// False when the body ended inside the style.
bool ReadMorphFillStyle(StyleFieldReader& in, uint8_t type, MorphFillStyle& fill) {
    fill.byType = type;
    if (type == kFillSolid) {
        fill.dwStartColour = ColorWord(in.Color());
        fill.dwEndColour = ColorWord(in.Color());
        return !in.Overrun();
    }
    if (type == kFillLinearGradient || type == kFillRadialGradient) {
        // A morph gradient has both matrices before its count, then start and end ratio and colour
        // per entry.
        fill.anStartMatrix = ReadOrder(in.Matrix());
        fill.anEndMatrix = ReadOrder(in.Matrix());
        fill.byGradientCount = in.U8();
        if (in.Overrun()) return false;
        for (uint32_t i = 0; i < fill.byGradientCount; ++i) {
            MorphGradientEntry entry;
            entry.byStartRatio = in.U8();
            entry.dwStartColour = ColorWord(in.Color());
            entry.byEndRatio = in.U8();
            entry.dwEndColour = ColorWord(in.Color());
            if (in.Overrun()) return false;
            fill.pGradient.push_back(entry);
        }
        return true;
    }
    fill.wBitmapId = in.U16();
    fill.anStartMatrix = ReadOrder(in.Matrix());
    fill.anEndMatrix = ReadOrder(in.Matrix());
    return !in.Overrun();
}

void PutU8(std::string& out, uint32_t v) { out.push_back(static_cast<char>(v & 0xFF)); }
// All writers are little-endian; PutU32 writes its low half first.
void PutU16(std::string& out, uint32_t v) {
    PutU8(out, v);
    PutU8(out, v >> 8);
}
void PutU32(std::string& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutColor(std::string& out, const ShapeColor& c) {
    PutU8(out, c.r);
    PutU8(out, c.g);
    PutU8(out, c.b);
    PutU8(out, c.a);
}
void PutMatrix(std::string& out, const FillMatrix& m) {
    // The document's matrix order: scale X, both skews, scale Y, then the translation, each as
    // four bytes.
    for (int32_t v : {m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY}) {
        PutU32(out, static_cast<uint32_t>(v));
    }
}

// The first four bytes of a gradient and a bitmap record, where a solid has its colour.
constexpr uint8_t kGradientLead[4] = {0x00, 0x00, 0x00, 0xFF};
constexpr uint8_t kBitmapLead[4] = {0xFF, 0x00, 0x00, 0xFF};

void PutFillRecord(std::string& out, const FillStyle& fill) {
    if (fill.type == kFillSolid) {
        // A solid record is its four colour bytes plus a zero u16.
        PutColor(out, fill.color);
        PutU16(out, 0);
        return;
    }
    // Other records open with four lead bytes, then the type, a zero byte and the 24-byte matrix,
    // and end with either the bitmap id or the gradient entries.
    const uint8_t* lead = IsBitmap(fill.type) ? kBitmapLead : kGradientLead;
    for (int i = 0; i < 4; ++i) PutU8(out, lead[i]);
    PutU8(out, fill.type);
    PutU8(out, 0);
    PutMatrix(out, fill.matrix);
    if (IsBitmap(fill.type)) {
        PutU16(out, fill.bitmapId);
        return;
    }
    // The size is cut to one byte; reading never gives more than 255 entries.
    PutU8(out, static_cast<uint32_t>(fill.gradient.size()));
    for (const auto& entry : fill.gradient) {
        PutU8(out, entry.ratio);
        PutColor(out, entry.color);
    }
}

}  // namespace

StyleSet ReadStyleSet(ClearingBitReader& reader, uint16_t tagCode) {
    StyleSet set;
    StyleFieldReader in(reader, tagCode);

    const uint32_t fillCount = in.Count();
    if (in.Overrun()) {
        set.stop = StyleStop::kTruncated;
        return set;
    }
    for (uint32_t i = 0; i < fillCount; ++i) {
        const uint8_t type = in.U8();
        if (in.Overrun()) {
            set.stop = StyleStop::kTruncated;
            return set;
        }
        if (type != kFillSolid && !IsGradient(type) && !IsBitmap(type)) {
            set.stop = StyleStop::kUnknownFillType;
            set.unknownType = type;
            return set;
        }
        FillStyle fill;
        const bool whole = ReadFillStyle(in, type, fill);
        // A gradient cut short is still kept with the entries read whole; any other partial fill
        // is dropped.
        if (whole || !fill.gradient.empty()) set.fills.push_back(std::move(fill));
        if (!whole) {
            set.stop = StyleStop::kTruncated;
            return set;
        }
    }

    const uint32_t lineCount = in.Count();
    if (in.Overrun()) {
        set.stop = StyleStop::kTruncated;
        return set;
    }
    for (uint32_t i = 0; i < lineCount; ++i) {
        LineStyle line;
        line.width = in.U16();
        line.color = in.Color();
        if (in.Overrun()) {
            set.stop = StyleStop::kTruncated;
            return set;
        }
        set.lines.push_back(line);
    }

    const uint8_t bits = in.U8();
    if (in.Overrun()) {
        set.stop = StyleStop::kTruncated;
        return set;
    }
    // The high nibble is the fill index width and the low nibble the line index width, e.g. 0x21
    // gives fillBits 2 and lineBits 1.
    set.fillBits = static_cast<uint8_t>(bits >> 4);
    set.lineBits = static_cast<uint8_t>(bits & 0x0F);
    return set;
}

MorphStyleSet ReadMorphStyleSet(ClearingBitReader& reader) {
    MorphStyleSet set;
    // Morph styles always carry alpha and may escape their counts.
    StyleFieldReader in(reader, tag::kDefineShape3);
    // Each early return hands back the styles read so far, marked as truncated.
    auto truncated = [&] {
        set.stop = StyleStop::kTruncated;
        return set;
    };

    const uint32_t fillCount = in.Count();
    if (in.Overrun()) return truncated();
    for (uint32_t i = 0; i < fillCount; ++i) {
        const uint8_t type = in.U8();
        if (in.Overrun()) return truncated();
        // A focal gradient has no morph form.
        if (type != kFillSolid && type != kFillLinearGradient && type != kFillRadialGradient && !IsBitmap(type)) {
            set.stop = StyleStop::kUnknownFillType;
            set.unknownType = type;
            return set;
        }
        MorphFillStyle fill;
        if (!ReadMorphFillStyle(in, type, fill)) return truncated();
        set.fills.push_back(std::move(fill));
    }

    const uint32_t lineCount = in.Count();
    if (in.Overrun()) return truncated();
    for (uint32_t i = 0; i < lineCount; ++i) {
        MorphLineStyle line;
        line.wStartWidth = in.U16();
        line.wEndWidth = in.U16();
        line.dwStartColour = ColorWord(in.Color());
        line.dwEndColour = ColorWord(in.Color());
        if (in.Overrun()) return truncated();
        set.lines.push_back(line);
    }

    const uint8_t bits = in.U8();
    if (in.Overrun()) return truncated();
    set.fillBits = static_cast<uint8_t>(bits >> 4);
    set.lineBits = static_cast<uint8_t>(bits & 0x0F);
    return set;
}

std::string StyleSetRecords(const StyleSet& styles) {
    std::string out;
    // Counts are always written as u16, whether or not the tag escaped them.
    PutU16(out, static_cast<uint32_t>(styles.fills.size()));
    for (const auto& fill : styles.fills) PutFillRecord(out, fill);
    PutU16(out, static_cast<uint32_t>(styles.lines.size()));
    for (const auto& line : styles.lines) {
        // A line record is its colour, its width and four zero bytes.
        PutColor(out, line.color);
        PutU16(out, line.width);
        PutU32(out, 0);
    }
    return out;
}

}  // namespace tarq
