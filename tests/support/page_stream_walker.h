// Reads a page stream back record by record, with every record's layout spelled out here
// rather than taken from the writers, so a test can check that a stream built from writer calls holds exactly
// the records it should and ends exactly at its page tail.
//
// Element frames (a frame that holds an element from offset 2 on) are read by subclasses that
// override ReadFrameBody.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/action_entry_reader.h"

namespace tarq::test {

struct WalkedFrame {
    size_t offset = 0;     // stream offset of the record's offset 0
    uint32_t span = 0;     // the u24 frame count of the duration word
    size_t countPos = 0;   // stream offset of that count
    std::string label;
    uint8_t anchor = 0;
    bool next = false;     // followed by the 0x8005 of another frame of the layer
    // The body read the whole record and its spans itself (a morph's key frames).
    bool complete = false;
    // A frame that carries action entries (a frame script, the credit entries): the second
    // of the four words before its entry count, and the entries.
    bool script = false;
    uint32_t scriptWord = 0;
    std::vector<ReadActionEntry> entries;
    // A frame of a sound layer (read by ElementPageWalker): its sound fields.
    bool sound = false;
    uint16_t soundId = 0;
    uint16_t loopCount = 0;
    uint32_t sync = 0;
};

enum class WalkedTail { Plain, FirstMasked, Mask, Masked };

struct WalkedLayer {
    size_t offset = 0;  // the layer head's first byte (0 for the page's first layer)
    bool headLead = true;
    std::vector<WalkedFrame> frames;
    std::string name;
    uint8_t afterName = 0;  // 0, or 1 in the alternative form
    uint32_t colour = 0;
    WalkedTail tail = WalkedTail::Plain;
    std::vector<uint32_t> tailRefs;  // object references in the tail, in order
};

struct WalkedPage {
    std::vector<WalkedLayer> layers;
    bool tailLead = true;
    uint32_t tailValue = 0;
    size_t end = 0;  // offset just past the page tail
};

class PageStreamWalker {
public:
    explicit PageStreamWalker(std::string_view bytes) : bytes_(bytes) {}
    virtual ~PageStreamWalker() = default;

    // Walks a timeline page from offset 0: opening, layers with their frames and records, page
    // tail. False on the first record that does not match, with Error() saying where.
    bool WalkPage(WalkedPage& page);

    // The pieces, for streams that are not whole timeline pages.
    bool ReadPageOpening();  // the 49 bytes before the first frame record
    bool ReadFrame(WalkedFrame& frame);
    bool ReadLayerRecord(WalkedLayer& layer);
    bool ReadPageTail(WalkedPage& page);
    // From T + 4 of a frame that carries action entries: four words, the entry count, the
    // entries and the script frame's end.
    bool ReadScriptFrameRest(WalkedFrame& frame);

    const std::string& Error() const { return error_; }
    size_t Offset() const { return pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }
    // Whether the next layer head or page tail goes without its lead byte.
    bool OmitNextLead() const { return omitNextLead_; }
    void SetOmitNextLead(bool omit) { omitNextLead_ = omit; }

protected:
    // Offsets 2 to 50 of a frame record; the default reads an empty frame.
    virtual bool ReadFrameBody(WalkedFrame& frame);
    // Offsets 55 to 68 of a frame record, after its frame count; the default reads them empty.
    virtual bool ReadFrameSpanRest(WalkedFrame& frame);

    // Checked reads: past the end they fail and record where.
    bool U8(uint8_t& v);
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool Bytes(size_t n, std::string& out);
    bool Peek16(uint16_t& v) const;
    bool Expect8(uint8_t want, const char* what);
    bool Expect16(uint16_t want, const char* what);
    bool Expect32(uint32_t want, const char* what);
    bool ExpectZeros(size_t n, const char* what);
    bool ExpectClassDecl(std::string_view name);
    bool ObjectRef(uint32_t& index);
    bool Fail(const std::string& why);

    std::string_view bytes_;
    size_t pos_ = 0;
    std::string error_;
    bool omitNextLead_ = false;
};

}  // namespace tarq::test
