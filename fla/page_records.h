// The fixed records of the page and layer streams: page opening, frame records and their
// pieces, layer heads and layer records, the page tail, the shape head, and the class tag that
// precedes an element object. Every page stream holds one CPicPage, its CPicLayers, their
// CPicFrames and the elements placed in the frames, written byte by byte.
//
// The writers are members of one object per page, so that independent pages can be written
// side by side. A failed write is not reported by the
// writers: it leaves the stream's error state set, for whoever stores or closes the stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tarq {

// Receives the writers' log lines (the dialog passes its conversion log).
using RecordLogSink = std::function<void(const std::string& line)>;

// --- Frame record layout -------------------------------------------------------------------
// Offsets of a frame record with an empty label; a label of L bytes moves every offset from
// kFrameLabelOffset + 1 on by L.
inline constexpr size_t kFrameHeadSize = 51;            // offsets 0..50, before the duration word
inline constexpr size_t kFrameDurationOffset = 51;      // u32: 0x16, then the u24 frame count
inline constexpr size_t kFrameCountOffset = 52;         // the u24 a returned position points at
inline constexpr size_t kFrameShapeEdgeCountOffset = 38;
inline constexpr size_t kFrameLabelOffset = 75;         // ShortString
inline constexpr size_t kFrameTailStart = 76;           // "T" of an unlabelled frame
inline constexpr size_t kFrameAnchorFromT = 45;
inline constexpr size_t kFrameNextRefFromT = 49;        // u16 0x8005 when another frame follows
inline constexpr size_t kFrameRecordSize = 127;         // unlabelled, with the next reference
inline constexpr uint8_t kFrameDurationTag = 0x16;
inline constexpr uint32_t kMaxFrameSpan = 0xFFFFFF;

// Fixed indices of every page stream.
inline constexpr uint32_t kPageClassIndex = 1;
inline constexpr uint32_t kLayerClassIndex = 3;
inline constexpr uint32_t kFrameClassIndex = 5;
inline constexpr uint16_t kLayerClassRef = 0x8003;
inline constexpr uint16_t kFrameClassRef = 0x8005;
// kFrameClassRef as the stream holds it: where another frame record follows.
inline constexpr uint8_t kNextFrameRef[] = {0x05, 0x80};
// The head of a layer file: the lead byte, kLayerClassRef, u16 1 and the first frame's
// kFrameClassRef.
inline constexpr uint8_t kLayerFileHead[] = {0x01, 0x03, 0x80, 0x01, 0x00, 0x05, 0x80};

inline constexpr size_t kPageOpeningSize = 51;
inline constexpr size_t kTimelinePageOpeningSize = 49;  // without the first frame's u16 1
inline constexpr size_t kShapeHeadEdgeCountPos = 87;    // after the page opening

inline constexpr uint32_t kLayerColour = 0xFFFFFFFF;
inline constexpr uint32_t kNumberedLayerColour = 0xFFFF804F;

// The four kinds of a layer record's tail, in the order the flags are tested.
enum class LayerTailKind : uint8_t { Plain, FirstMasked, Mask, Masked };

// --- Element classes ---------------------------------------------------------------------
enum class ElementClass : uint8_t {
    Sprite,        // movie-clip instance
    Button,        // button instance
    Text,          // edit or static text
    Symbol,        // graphic-symbol instance
    Shape,
    MorphShape,
    MorphSegment,
    MorphCurve,
    Video,
};
inline constexpr size_t kElementClassCount = 9;
inline constexpr std::array<std::string_view, kElementClassCount> kElementClassNames = {
    "CPicSprite", "CPicButton",     "CPicText",    "CPicSymbol",      "CPicShape",
    "CPicMorphShape", "CMorphSegment", "CMorphCurve", "CPicVideoStream"};

struct ElementClassFlags {
    bool movieClip = false;
    bool button = false;
    bool editText = false;
    bool staticText = false;
    bool shape = false;
    bool morphShape = false;
    bool morphSegment = false;
    bool morphCurve = false;
    bool video = false;
};

// The class words and object counts of one page stream. A word is 0x8000 + the class's index,
// kept in 32 bits so that indices from 0x7FFF on can take the archive's long form.
struct ElementClassRefs {
    std::array<uint32_t, kElementClassCount> words{};
    std::array<uint32_t, kElementClassCount> counts{};
    uint32_t framesAfterFirst = 0;
    uint32_t layersAfterFirst = 0;

    uint32_t& Word(ElementClass c) { return words[static_cast<size_t>(c)]; }
    uint32_t& Count(ElementClass c) { return counts[static_cast<size_t>(c)]; }
    uint32_t Word(ElementClass c) const { return words[static_cast<size_t>(c)]; }
    uint32_t Count(ElementClass c) const { return counts[static_cast<size_t>(c)]; }
};

// First match wins: video, movie clip; without a morph flag shape, button, text, else graphic
// symbol; with one morph shape, segment, curve.
ElementClass ChooseElementClass(const ElementClassFlags& flags);

// The word a class gets when it is declared now, from the objects already in the stream.
uint32_t NewElementClassWord(ElementClass chosen, const ElementClassRefs& refs);

// --- Frame spans ---------------------------------------------------------------------------
enum class [[nodiscard]] SpanResult : uint8_t {
    Ok,
    CountOverflow,  // the u24 frame count would pass 0xFFFFFF; nothing was written
    StreamError,    // the count could not be read or written back
};

// Lengthens the span whose u24 frame count lies at `countPos` (a position a writer returned)
// by `addFrames`, leaving the byte after the count alone and the stream where it was.
SpanResult ExtendFrameSpan(FILE* fp, int64_t countPos, uint32_t addFrames);

// Adds `add` to the u32 at `pos` (an entry count a writer left behind) and leaves the stream at
// its end, where the caller's last write left it; false when the stream failed.
[[nodiscard]] bool AddToCountAt(FILE* fp, int64_t pos, uint32_t add);

// The bytes of a whole frame record spanning `span` frames; the writers below write pieces of
// it. `labelField` is the label's ShortString (length byte included).
std::string BuildFrameRecord(std::string_view labelField, uint32_t span, bool anchor, bool next);

// The end of a frame that carries a script (frame script or credit entries): 21 zero bytes,
// the byte 0x01, 11 zero bytes.
inline constexpr size_t kScriptFrameEndSize = 33;
inline constexpr size_t kScriptFrameEndFlagAt = 21;
inline std::string ScriptFrameEnd() {
    std::string end(kScriptFrameEndSize, '\0');
    end[kScriptFrameEndFlagAt] = '\x01';
    return end;
}

// Where a frame script's frame keeps its counts: the frame count of its duration word and the
// entry count its script's entries add to; -1 when the position cannot be had.
struct ScriptFramePositions {
    int64_t frameCountPos = -1;
    int64_t entryCountPos = -1;
};

// --- Writers -----------------------------------------------------------------------------
// One writer per page: it carries the page stream and the page's lead-byte state from one
// record to the next. A page written meanwhile (a symbol, a wrapper) has a writer of its own,
// so no page sees another's state. The records of the page's layer files go through the
// page's writer too: they are joined behind the page.
class PageRecordWriter {
public:
    explicit PageRecordWriter(RecordLogSink log = nullptr) : m_log(std::move(log)) {}
    PageRecordWriter(FILE* page, RecordLogSink log) : m_page(page), m_log(std::move(log)) {}
    void SetLogSink(RecordLogSink log) { m_log = std::move(log); }

    // The page stream; the caller opens and closes it.
    FILE* Page() const { return m_page; }
    // When set, the next layer head or page tail leaves out its lead byte 0x01 (and the next
    // appended layer stream its first byte). Only the layer-record writers change it.
    bool OmitsNextLeadByte() const { return m_omitNextLeadByte != 0; }

    void WritePageClassDecls(FILE* fp);
    // The opening of a timeline page: the same without the first frame's u16 1 (49 bytes).
    void WriteTimelinePageOpening(FILE* fp);
    void WriteSpanFrame(FILE* fp, uint16_t n);
    void WriteSpanFrameEnd(FILE* fp, uint16_t n);
    void WriteLabelFrame(FILE* fp, std::string_view label, bool next, bool anchor);

    // These return the file position of the frame count inside the duration word, or -1 when
    // the position cannot be had.
    int64_t WriteTimelinePrologue(FILE* fp);
    // Ends the frame script's frame before (ScriptFrameEnd), refers to the next frame (0x8005)
    // and writes its prologue, in one write.
    ScriptFramePositions WriteNextScriptFrame(FILE* fp);
    int64_t WriteShortPrologue(FILE* fp);
    int64_t WriteFrameBreak(FILE* fp);
    // A frame record of `frames` frames, its count written with it.
    int64_t WriteFrameWithHeader(FILE* fp, uint16_t frames = 1);

    void WriteFrameEnd(FILE* fp);
    void WriteEmptyFrameTail(FILE* fp);

    // Layer head of a further layer: lead byte (unless omitted), 0x8003, u16 1, 0x8005.
    void WriteLayerHead(FILE* fp);
    // The same 7 bytes with their lead byte, as the part file of an extra layer begins.
    void WriteLayerStreamHead(FILE* fp);
    void WriteLayerRecord(FILE* fp, std::string_view name, bool plain, bool firstMasked, bool mask,
                          uint32_t v, bool last);
    void WriteLayerRecordAlt(FILE* fp, std::string_view name, bool plain, bool firstMasked,
                             bool mask, uint32_t v, bool last);
    // The alternative form with its own colour word in place of 0xFFFFFFFF.
    void WriteLayerRecordAltColour(FILE* fp, std::string_view name, uint32_t colour, bool plain,
                                   bool firstMasked, bool mask, uint32_t v, bool last);
    void WriteNumberedLayer(FILE* fp, uint16_t n);
    void WriteNextLayerHead(FILE* fp);
    void WritePageTail(FILE* fp, uint32_t value);

    void WriteShapeHead(FILE* fp, bool declare);
    void WriteShapeHeadNoCount(FILE* fp, bool declare);

    // Declares or refers to the class of the next element object and counts the object.
    void WriteClassTag(FILE* fp, const ElementClassFlags& flags, ElementClassRefs& refs);

private:
    std::string LabelField(std::string_view text, const char* what);
    void WriteLayerRecordWith(FILE* fp, std::string_view name, uint8_t afterName, uint32_t colour,
                              bool plain, bool firstMasked, bool mask, uint32_t v, bool last);
    void Log(const std::string& line);

    FILE* m_page = nullptr;
    uint8_t m_omitNextLeadByte = 0;
    RecordLogSink m_log;
};

}  // namespace tarq
