// A page walker that also reads the element a key frame holds (graphic-symbol, movie-clip and
// button instances, video instances), laid out here independently of the writers, and checks
// the class numbering: every class reference must name a class declared earlier in the stream.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/action_entry_reader.h"
#include "support/edge_stream_walker.h"
#include "support/page_stream_walker.h"

namespace tarq::test {

// One handler of a movie clip's clip-action block: clip events (13 .. 14) or button-style
// events (11 .. 12), with the entries between its head and its end.
struct WalkedClipHandler {
    bool buttonStyle = false;
    uint32_t events = 0;   // the clip events, or the button-style events shifted right by 10
    uint32_t keyCode = 0;  // button-style only
    std::vector<ReadActionEntry> entries;
};

// The clip-action block of a movie-clip tail: 16 zero bytes, the u32 entry count (the entries
// of every handler plus 2 per handler) and the handlers; a count of 0 is the empty block.
struct WalkedClipActions {
    uint32_t count = 0;
    std::vector<WalkedClipHandler> handlers;
    std::string bytes;  // the whole block as it stands
};

// One component parameter of a movie-clip instance: its name, kind, pair flag and items.
struct WalkedComponentParam {
    std::string name;
    uint16_t kind = 0;
    uint32_t pairFlag = 0;
    std::vector<std::pair<std::string, std::string>> values;
    bool operator==(const WalkedComponentParam&) const = default;
};

struct WalkedTextRun {
    bool counted = true;  // the record carries its character count
    uint16_t height = 0;
    std::string font;
    uint32_t color = 0;
    uint8_t bold = 0, italic = 0;
    std::string layout;  // the nine layout bytes
    std::string linkUrl, linkTarget;
    std::string text;
};

// A class tag inside an element (or the 05 80 of a further key frame), in stream order, for
// the numbering check: the class it must name, and whether it declared it or referred to it.
struct WalkedClassItem {
    std::string className;  // empty: a frame reference
    bool declared = false;
    uint16_t classWord = 0;
};

// The drawing of one morph key frame and the rest of its frame record.
struct WalkedMorphBlock {
    uint16_t edgeCount = 0;
    std::vector<WalkedFill> fills;
    std::vector<WalkedLine> lines;
    std::vector<uint8_t> edgeBytes;
    std::vector<WalkedEdge> edges;
    uint16_t duration = 0;
};

struct WalkedMorphSegment {
    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    // Start control x, y, anchor x, y, then the end curve's four, then the flags.
    std::vector<std::array<int32_t, 9>> curves;
};

struct WalkedMorphObject {
    bool empty = false;  // EmptyMorphShapeObject
    std::vector<WalkedMorphSegment> segments;
    std::vector<WalkedFill> fills;  // start and end form of each style in turn
    std::vector<WalkedLine> lines;
};

struct WalkedMorphKey {
    std::array<int32_t, 6> matrix{};  // instance order
    WalkedMorphBlock block;
    std::optional<WalkedMorphObject> object;
};

struct WalkedElement {
    size_t frameOffset = 0;
    std::string className;
    uint16_t id = 0;
    int32_t tx = 0;
    int32_t ty = 0;
    uint16_t alphaPercent = 0;
    // Instances: the matrix as written, the colour transform's eight words, and the tag before
    // the alpha percentage (3 placed, 2 a glyph of a static text made shapes, whose colour
    // word follows in place of 0xFFFFFFFF).
    std::array<int32_t, 6> instanceMatrix{};
    std::array<int16_t, 8> cxform{};
    uint16_t alphaTag = 0;
    uint32_t colour = 0;
    std::string name;
    bool declared = false;
    uint16_t classWord = 0;
    WalkedClipActions clipActions;  // movie clips
    std::vector<WalkedComponentParam> componentParams;
    // Text fields (CPicText).
    std::array<int32_t, 6> matrix{};  // instance order
    std::array<int32_t, 4> box{};     // left, right, top, bottom
    uint32_t editFlags = 0;
    uint16_t maxLength = 0;
    std::string variable;
    std::vector<WalkedTextRun> runs;
    // Buttons: the copied action file (entry count 0 when the button had none).
    uint32_t buttonEntryCount = 0;
    std::vector<ReadActionEntry> buttonActions;  // 11 and 12 included, with their fields in F
    std::string buttonActionBytes;               // the copied file as it stands, count first
    uint8_t trackAsMenu = 0;                     // the byte after the action file
    // Morph key frames (CPicShape): every key frame of the run, and every class tag in it.
    std::vector<WalkedMorphKey> morphKeys;
    std::vector<WalkedClassItem> items;
};

class ElementPageWalker : public PageStreamWalker {
public:
    using PageStreamWalker::PageStreamWalker;
    std::vector<WalkedElement> elements;
    // Walks the page, checks that every class reference and mask reference fits the numbering
    // of classes and objects, and that nothing follows the page tail.
    bool WalkAndNumber(WalkedPage& page);

protected:
    bool ReadFrameBody(WalkedFrame& frame) override;
    // A sound frame holds its sound fields (id, 1, 0x80000000, 0x8000, loop count, sync, 0)
    // where an empty frame has offsets 58 to 68.
    bool ReadFrameSpanRest(WalkedFrame& frame) override;

private:
    bool ShortText(std::string& out);
    bool ReadOneElement(WalkedFrame& frame, uint16_t word);
    bool ParseElement(WalkedElement& e);
    bool ReadClipActionBlock(WalkedClipActions& block);
    bool ReadComponentParam(WalkedComponentParam& param);
    bool ParseText(WalkedElement& e);
    bool ParseTextRun(WalkedTextRun& run, bool counted);
    bool ReadButtonActionFile(WalkedElement& e);
    // The morph key frames from the first MorphKeyHead to their last tail.
    bool ParseMorphKeyFrames(WalkedElement& e);
    bool MorphClassTag(WalkedElement& e, const char* className);
    bool MorphBlock(WalkedMorphBlock& block);
    bool MorphObject(WalkedElement& e, WalkedMorphObject& object);
    bool MorphFill(WalkedFill& fill);
    bool MorphLine(WalkedLine& line);
    bool Matrix(std::array<int32_t, 6>& m);
    // Objects the element adds to the stream's numbering, its own class tag included.
    static uint32_t ObjectCount(const WalkedElement& e);
    // One action entry at the cursor, read by the shared entry reader.
    bool ActionEntry(ReadActionEntry& entry);
    uint32_t maskIndexOfLayer(const WalkedPage& page, size_t li) const;
    std::map<uint32_t, std::string> nameByWord_;
    std::map<std::string, bool> declaredNames_;
};

}  // namespace tarq::test
