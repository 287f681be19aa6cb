// SWF movies built tag by tag for tests: valid ones, and deliberately broken ones (wrong
// FileLength, one-byte-short tags, truncated streams, trailing junk).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarq::test {

using Bytes = std::vector<uint8_t>;

// Little-endian byte fields as the SWF format lays them out.
class ByteWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Append(const Bytes& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
    // Zero-terminated, as every SWF string.
    void String(const std::string& s);
    const Bytes& bytes() const { return m_bytes; }
    Bytes& bytes() { return m_bytes; }

private:
    Bytes m_bytes;
};

// MSB-first bit packing of RECT, MATRIX, CXFORM and shape records.
class BitWriter {
public:
    void UB(uint32_t value, unsigned bits);
    void SB(int32_t value, unsigned bits);
    // 16.16 fixed point written as a signed bit field.
    void FB(int32_t value, unsigned bits) { SB(value, bits); }
    // Pads the current byte with zero bits.
    void Align();
    // Aligned bytes written so far; the writer may go on afterwards.
    const Bytes& bytes() { Align(); return m_bytes; }

    // Smallest field widths that hold the value; 0 for zero.
    static unsigned UBits(uint32_t value);
    static unsigned SBits(int32_t value);

private:
    Bytes m_bytes;
    uint8_t m_current = 0;
    unsigned m_used = 0;
};

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
    std::optional<unsigned> nBits;                   // forced field width (1…31)
};

struct Matrix {
    std::optional<std::pair<int32_t, int32_t>> scale;   // 16.16 x, y
    std::optional<std::pair<int32_t, int32_t>> rotate;  // 16.16 skew0, skew1
    int32_t translateX = 0, translateY = 0;             // twips
};

// CXFORM and CXFORMWITHALPHA: multipliers are 8.8, adds plain; alpha used only with alpha.
struct ColorTransform {
    std::optional<std::array<int16_t, 4>> mult;  // r, g, b, a
    std::optional<std::array<int16_t, 4>> add;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

void WriteRect(BitWriter& w, const Rect& r);
void WriteMatrix(BitWriter& w, const Matrix& m);
void WriteCxform(BitWriter& w, const ColorTransform& c, bool withAlpha);
Bytes RectBytes(const Rect& r);
Bytes MatrixBytes(const Matrix& m);
Bytes CxformBytes(const ColorTransform& c, bool withAlpha);

// One tag; the header is short unless the body needs 63+ bytes or forceLong asks for it.
struct Tag {
    uint16_t code = 0;
    Bytes body;
    bool forceLong = false;
    // A length other than body.size() in the header (a tag one byte short, or one that
    // runs past the end of the file).
    std::optional<uint32_t> declaredLength;
};

Bytes EncodeTag(const Tag& tag);

namespace tag_code {
constexpr uint16_t kEnd = 0;
constexpr uint16_t kShowFrame = 1;
constexpr uint16_t kDefineShape = 2;
constexpr uint16_t kPlaceObject = 4;
constexpr uint16_t kRemoveObject = 5;
constexpr uint16_t kSetBackgroundColor = 9;
constexpr uint16_t kDoAction = 12;
constexpr uint16_t kDefineShape2 = 22;
constexpr uint16_t kPlaceObject2 = 26;
constexpr uint16_t kRemoveObject2 = 28;
constexpr uint16_t kDefineShape3 = 32;
constexpr uint16_t kDefineSprite = 39;
constexpr uint16_t kFrameLabel = 43;
constexpr uint16_t kDefineMorphShape = 46;
constexpr uint16_t kExportAssets = 56;
constexpr uint16_t kDoInitAction = 59;
constexpr uint16_t kDefineFont = 10;
constexpr uint16_t kDefineText = 11;
constexpr uint16_t kDefineFontInfo = 13;
constexpr uint16_t kDefineText2 = 33;
constexpr uint16_t kDefineEditText = 37;
constexpr uint16_t kDefineFont2 = 48;
constexpr uint16_t kDefineFontInfo2 = 62;
constexpr uint16_t kDefineButton = 7;
constexpr uint16_t kDefineButtonSound = 17;
constexpr uint16_t kDefineButton2 = 34;
}  // namespace tag_code

Tag EndTag();
Tag ShowFrameTag();
Tag SetBackgroundColorTag(uint8_t r, uint8_t g, uint8_t b);
Tag FrameLabelTag(const std::string& name, bool namedAnchor = false);
Tag PlaceObjectTag(uint16_t characterId, uint16_t depth, const Matrix& matrix,
                   const std::optional<ColorTransform>& cxform = std::nullopt);
Tag RemoveObjectTag(uint16_t characterId, uint16_t depth);
Tag RemoveObject2Tag(uint16_t depth);
Tag DoActionTag(const Bytes& actions);
Tag DoInitActionTag(uint16_t spriteId, const Bytes& actions);
Tag RawTag(uint16_t code, const Bytes& body, bool forceLong = false);

struct ExportedAsset {
    uint16_t characterId = 0;
    std::string name;
};
Tag ExportAssetsTag(const std::vector<ExportedAsset>& assets);

// Sprite frames end with the End tag added here.
Tag DefineSpriteTag(uint16_t spriteId, uint16_t frameCount, const std::vector<Tag>& tags);

// PlaceObject2's optional fields; each present one sets its flag.
struct ClipAction {
    uint32_t events = 0;  // ClipEventFlags, low 16 bits only before SWF 6
    std::optional<uint8_t> keyCode;  // only with the KeyPress event (bit 0x00020000)
    Bytes actions;
};
struct PlaceObject2 {
    uint16_t depth = 1;
    bool move = false;
    std::optional<uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> cxform;  // with alpha
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<std::vector<ClipAction>> clipActions;
};
// The clip event fields are 32 bits from SWF 6 on, 16 before.
Tag PlaceObject2Tag(const PlaceObject2& p, uint8_t swfVersion = 6);

// Buttons. A record's flags byte is its states (1 Up, 2 Over, 4 Down, 8 Hit) and, in a
// DefineButton2, 0x10 when `filterList` is given (its bytes, count first) and 0x20 with a blend.
struct ButtonRecordFields {
    uint8_t states = 0;
    uint16_t characterId = 0;
    uint16_t depth = 1;
    Matrix matrix;
    ColorTransform cxform;  // DefineButton2 only, always with alpha
    std::optional<Bytes> filterList;
    std::optional<uint8_t> blendMode;
};
// A BUTTONCONDACTION: the two condition bytes and the actions (their ActionEndFlag included).
struct ButtonCondition {
    uint8_t c1 = 0;
    uint8_t c2 = 0;
    Bytes actions;
};
// DefineButton: the records, CharacterEndFlag, then `actions` as they stand.
Tag DefineButtonTag(uint16_t id, const std::vector<ButtonRecordFields>& records, const Bytes& actions);
// DefineButton2: ActionOffset 0 without conditions; CondActionSize 0 on the last.
Tag DefineButton2Tag(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordFields>& records,
                     const std::vector<ButtonCondition>& conditions);
Bytes ButtonRecordBytes(const ButtonRecordFields& r, bool button2);
// One state of a DefineButtonSound: id 0 is silent; otherwise SOUNDINFO with these fields.
struct ButtonSoundFields {
    uint16_t soundId = 0;
    uint8_t flags = 0;  // sync bits 0x30; the other fields set their own bits
    std::optional<uint32_t> inPoint, outPoint;
    std::optional<uint16_t> loops;
    std::vector<std::pair<uint32_t, std::pair<uint16_t, uint16_t>>> envelope;
};
Tag DefineButtonSoundTag(uint16_t buttonId, const std::array<ButtonSoundFields, 4>& states);

// Shapes: styles, then records of style changes and edges.
struct GradientStop {
    uint8_t ratio = 0;
    Rgba color;
};
struct FillStyle {
    uint8_t type = 0x00;  // 0x00 solid, 0x10/0x12 gradients, 0x40…0x43 bitmaps
    Rgba color;           // solid
    Matrix matrix;        // gradients and bitmaps
    uint8_t spread = 0, interpolation = 0;  // gradients, DefineShape4 only in the format
    std::vector<GradientStop> stops;
    uint16_t bitmapId = 0;

    static FillStyle Solid(Rgba c) {
        FillStyle f;
        f.color = c;
        return f;
    }
};
struct LineStyle {
    uint16_t width = 20;
    Rgba color;
};
struct StyleChange {
    std::optional<std::pair<int32_t, int32_t>> moveTo;
    std::optional<uint32_t> fill0, fill1, line;
    // New styles (DefineShape2 and later): the style indexes after them refer to these.
    std::optional<std::pair<std::vector<FillStyle>, std::vector<LineStyle>>> newStyles;
};
struct StraightEdge {
    int32_t dx = 0, dy = 0;
};
struct CurvedEdge {
    int32_t controlDx = 0, controlDy = 0, anchorDx = 0, anchorDy = 0;
};
struct ShapeRecord {
    enum class Kind { StyleChange, Straight, Curved } kind = Kind::Straight;
    StyleChange change;
    StraightEdge straight;
    CurvedEdge curved;
};
ShapeRecord Change(const StyleChange& c);
ShapeRecord Line(int32_t dx, int32_t dy);
ShapeRecord Curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);

struct Shape {
    Rect bounds;
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<ShapeRecord> records;  // the end record is added when encoding
};
// version 1, 2 or 3: DefineShape, DefineShape2, DefineShape3.
Tag DefineShapeTag(int version, uint16_t shapeId, const Shape& shape);
Bytes ShapeRecordsBytes(int version, const Shape& shape);

// DefineMorphShape: paired styles, then the start and the end edges (the end shape's index
// widths are 0). Offset is computed unless forced.
struct MorphGradientStop {
    uint8_t startRatio = 0, endRatio = 0;
    Rgba startColor, endColor;
};
struct MorphFillStyle {
    uint8_t type = 0x00;  // 0x00 solid, 0x10/0x12 gradients, 0x40…0x43 bitmaps
    Rgba startColor, endColor;
    Matrix startMatrix, endMatrix;
    std::vector<MorphGradientStop> stops;
    uint16_t bitmapId = 0;

    static MorphFillStyle Solid(Rgba start, Rgba end) {
        MorphFillStyle f;
        f.startColor = start;
        f.endColor = end;
        return f;
    }
};
struct MorphLineStyle {
    uint16_t startWidth = 20, endWidth = 20;
    Rgba startColor, endColor;
};
struct MorphShape {
    Rect startBounds, endBounds;
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    std::vector<ShapeRecord> startRecords;  // end records are added when encoding
    std::vector<ShapeRecord> endRecords;
    std::optional<uint32_t> forcedOffset;
};
// The tag body after the character id.
Bytes MorphShapeBody(const MorphShape& morph);
Tag DefineMorphShapeTag(uint16_t morphId, const MorphShape& morph);

// A glyph shape of a font: one fill bit, no line bits, the records and the end record.
Bytes GlyphShapeBytes(const std::vector<ShapeRecord>& records);

// Fonts. Glyph shapes are given encoded (GlyphShapeBytes, or raw bytes for broken glyphs).
Tag DefineFontTag(uint16_t fontId, const std::vector<Bytes>& glyphs);
struct Font2 {
    uint16_t id = 1;
    std::string name;
    bool bold = false, italic = false, wideOffsets = false, wideCodes = false, smallText = false;
    uint8_t language = 0;
    std::vector<Bytes> glyphs;
    std::vector<uint16_t> codes;  // one per glyph
    // Layout after the code table (ascent, descent, leading, advances, bounds, no kerning).
    bool layout = false;
};
Tag DefineFont2Tag(const Font2& f);
struct FontInfo {
    uint16_t id = 1;
    std::string name;
    bool bold = false, italic = false, wideCodes = false, smallText = false, ansi = false, shiftJis = false;
    uint8_t language = 0;  // DefineFontInfo2 only
    std::vector<uint16_t> codes;
};
// version 1: DefineFontInfo (13); 2: DefineFontInfo2 (62).
Tag DefineFontInfoTag(int version, const FontInfo& f);

// Static texts.
struct TextStyle {
    std::optional<uint16_t> fontId;  // with its height
    uint16_t height = 0;
    std::optional<Rgba> color;       // alpha written by DefineText2 only
    std::optional<int16_t> x, y;
};
struct TextGlyph {
    uint32_t index = 0;
    int32_t advance = 0;
};
struct TextRecordFields {
    bool style = false;
    TextStyle s;
    std::vector<TextGlyph> glyphs;  // a glyph record (1..127 entries)
};
inline TextRecordFields StyleRecord(const TextStyle& s) { return {true, s, {}}; }
inline TextRecordFields GlyphRecord(const std::vector<TextGlyph>& g) { return {false, {}, g}; }
struct Text {
    uint16_t id = 1;
    Rect bounds{0, 2000, 0, 400, std::nullopt};
    Matrix matrix;
    std::vector<TextRecordFields> records;
    // Widths of the glyph entries; the smallest that hold the values when unset.
    std::optional<uint8_t> glyphBits, advanceBits;
};
// version 1: DefineText (11); 2: DefineText2 (33).
Tag DefineTextTag(int version, const Text& t);

// DefineEditText with every optional field; each present one sets its flag.
struct EditText {
    uint16_t id = 1;
    Rect bounds{0, 2000, 0, 400, std::nullopt};
    bool wordWrap = false, multiline = false, password = false, readOnly = false, autoSize = false,
         noSelect = false, border = false, html = false, useOutlines = false;
    std::optional<std::pair<uint16_t, uint16_t>> font;  // id, height
    std::optional<Rgba> color;
    std::optional<uint16_t> maxLength;
    struct Layout {
        uint8_t align = 0;
        uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
        int16_t leading = 0;
    };
    std::optional<Layout> layout;
    std::string variable;
    std::optional<std::string> initialText;
};
Tag DefineEditTextTag(const EditText& e);

class SwfBuilder {
public:
    SwfBuilder& Version(uint8_t v) { m_version = v; return *this; }
    SwfBuilder& Compressed(bool on = true) { m_compressed = on; return *this; }
    SwfBuilder& FrameSize(const Rect& r) { m_frameSize = r; return *this; }
    // 8.8 fixed point, as stored.
    SwfBuilder& FrameRate(uint16_t rate88) { m_frameRate = rate88; return *this; }
    SwfBuilder& FrameCount(uint16_t n) { m_frameCount = n; return *this; }
    SwfBuilder& ForceFileLength(uint32_t n) { m_forcedFileLength = n; return *this; }
    SwfBuilder& Add(const Tag& t) { m_tags.push_back(t); return *this; }
    // Raw bytes after the last tag (junk after End, or a cut-off tag header).
    SwfBuilder& Trailing(const Bytes& b) { m_trailing = b; return *this; }
    // Cuts the uncompressed stream to this many bytes (counting the 8-byte header, which is
    // always whole) before compressing.
    SwfBuilder& TruncateTo(size_t n) { m_truncateTo = n; return *this; }

    Bytes Build() const;

private:
    uint8_t m_version = 6;
    bool m_compressed = false;
    Rect m_frameSize{0, 11000, 0, 8000, std::nullopt};
    uint16_t m_frameRate = 12 << 8;
    uint16_t m_frameCount = 1;
    std::optional<uint32_t> m_forcedFileLength;
    std::optional<size_t> m_truncateTo;
    std::vector<Tag> m_tags;
    Bytes m_trailing;
};

// Reads the header fields back without any parser of the code under test: FileLength is
// ignored by the independent parser, so tests compare it here.
struct SwfHeaderBytes {
    bool ok = false;
    char signature[3] = {};
    uint8_t version = 0;
    uint32_t fileLength = 0;
    Bytes uncompressed;  // the whole stream, 8-byte header included, inflated for CWS
};
SwfHeaderBytes ReadSwfHeaderBytes(const Bytes& file);

bool WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace tarq::test
