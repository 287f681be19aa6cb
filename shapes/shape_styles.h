// The fill and line style arrays of a SWF shape, as read from the tag and as the document's
// shape records carry them. Reader and writer sit side by side, record by record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/bit_reader.h"
#include "swf/morph_entry.h"
#include "swf/tag_codes.h"

namespace tarq {

inline constexpr uint8_t kFillSolid = 0x00;
inline constexpr uint8_t kFillLinearGradient = 0x10;
inline constexpr uint8_t kFillRadialGradient = 0x12;
inline constexpr uint8_t kFillFocalGradient = 0x13;
inline constexpr uint8_t kFillRepeatingBitmap = 0x40;
inline constexpr uint8_t kFillClippedBitmap = 0x41;
inline constexpr uint8_t kFillRepeatingBitmapHard = 0x42;
inline constexpr uint8_t kFillClippedBitmapHard = 0x43;

// A count byte of this value is followed by the real count as u16, except in DefineShape.
inline constexpr uint8_t kStyleCountEscape = 0xFF;
inline constexpr int32_t kFixedOne = 0x10000;

struct ShapeColor {
    uint8_t r = 0, g = 0, b = 0, a = 0xFF;
};

// In the order the document writes the six values.
struct FillMatrix {
    int32_t scaleX = kFixedOne;
    int32_t rotateSkew0 = 0;
    int32_t rotateSkew1 = 0;
    int32_t scaleY = kFixedOne;
    int32_t translateX = 0;  // twips, not doubled
    int32_t translateY = 0;
};

struct GradientEntry {
    uint8_t ratio = 0;
    ShapeColor color;
};

struct FillStyle {
    uint8_t type = kFillSolid;  // as written: a focal gradient is written as a radial one
    ShapeColor color;           // solid
    FillMatrix matrix;          // gradients and bitmaps
    std::vector<GradientEntry> gradient;
    uint16_t bitmapId = 0;
};

struct LineStyle {
    uint16_t width = 0;  // twips, not doubled
    ShapeColor color;
};

// Why a style set ended before its byte of fill and line bits.
enum class StyleStop : uint8_t {
    kComplete,
    kTruncated,        // a field crossed the end of the body
    kUnknownFillType,  // a fill type the document has no record for
};

struct StyleSet {
    std::vector<FillStyle> fills;  // only styles read whole (a gradient may keep part of its entries)
    std::vector<LineStyle> lines;
    uint8_t fillBits = 0;
    uint8_t lineBits = 0;
    StyleStop stop = StyleStop::kComplete;
    uint8_t unknownType = 0;  // with kUnknownFillType
};

// Reads a FILLSTYLEARRAY, a LINESTYLEARRAY and the byte of index widths, starting at the next
// whole byte. Colours carry alpha only in DefineShape3.
StyleSet ReadStyleSet(ClearingBitReader& reader, uint16_t tagCode);

// The MORPHFILLSTYLEARRAY, the MORPHLINESTYLEARRAY and the byte of index widths of a
// DefineMorphShape, starting at the next whole byte. Matrices are kept in ReadMatrix order,
// colours as u32 with red in the low byte.
struct MorphStyleSet {
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    uint8_t fillBits = 0;
    uint8_t lineBits = 0;
    StyleStop stop = StyleStop::kComplete;
    uint8_t unknownType = 0;  // with kUnknownFillType
};
MorphStyleSet ReadMorphStyleSet(ClearingBitReader& reader);

// The u16 fill count, the fill records, the u16 line count and the line records; every count
// is that of the records that follow it.
std::string StyleSetRecords(const StyleSet& styles);

}  // namespace tarq
