// A page walker that also reads the element a key frame holds (graphic-symbol, movie-clip and
// button instances, video instances), written from the format's tables, and checks the class
// numbering: every class reference must name a class declared earlier in the stream.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/page_stream_walker.h"

namespace tarq::test {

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
    size_t clipActionsSize = 0;  // a movie clip's ClipActionBlock, in bytes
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
    // 16 zero bytes, the u32 count of its units, then the units: handler opening (13, or 11
    // with a key code), action entry, handler closing (14 or 12).
    bool ClipActionBlock(size_t& size);
    bool ParseElement(WalkedElement& e);
    uint32_t maskIndexOfLayer(const WalkedPage& page, size_t li) const;
    std::map<uint32_t, std::string> nameByWord_;
    std::map<std::string, bool> declaredNames_;
};

}  // namespace tarq::test
