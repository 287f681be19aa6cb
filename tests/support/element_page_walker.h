// A page walker that also reads the element a key frame holds (graphic-symbol, movie-clip and
// button instances, video instances), written from the format's tables, and checks the class
// numbering: every class reference must name a class declared earlier in the stream.
#pragma once

#include <map>
#include <string>
#include <vector>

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

struct WalkedElement {
    size_t frameOffset = 0;
    std::string className;
    uint16_t id = 0;
    int32_t tx = 0;
    int32_t ty = 0;
    uint16_t alphaPercent = 0;
    std::string name;
    bool declared = false;
    uint16_t classWord = 0;
    WalkedClipActions clipActions;  // movie clips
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

private:
    bool ShortText(std::string& out);
    bool ParseElement(WalkedElement& e);
    bool ReadClipActionBlock(WalkedClipActions& block);
    uint32_t maskIndexOfLayer(const WalkedPage& page, size_t li) const;
    std::map<uint32_t, std::string> nameByWord_;
    std::map<std::string, bool> declaredNames_;
};

}  // namespace tarq::test
