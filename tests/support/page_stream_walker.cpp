/*
 * Checks a page stream by moving the cursor pos_ through the byte view, with every reader
 * advancing it only on success. The Expect readers rewind to the field's start on a mismatch, so
 * Error() points at the wrong field, and Fail keeps only the first message. WalkPage fixes the
 * order: the opening, then for each layer its frames chained by the frame reference, the layer
 * record, and then either another layer head or the page tail. omitNextLead_ is the state passed
 * from a layer's tail to the record after it, telling whether that record starts with its lead
 * byte. Subclasses replace the frame body and span readers.
 */
#include "page_stream_walker.h"

#include <cstdio>

namespace tarq::test {
namespace {

// Class references that start a further layer head and a further frame record; the readers peek
// for them to decide what follows a frame or a layer tail.
constexpr uint16_t kLayerRef = 0x8003;
constexpr uint16_t kFrameRef = 0x8005;

// Upper-case hex for error messages, e.g. 640 becomes 0x280.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

}  // namespace

// Only the first failure is kept, so outer readers that fail after an inner Fail keep the inner
// offset and reason; it always returns false so callers can return it directly.
bool PageStreamWalker::Fail(const std::string& why) {
    if (error_.empty()) error_ = "at offset " + std::to_string(pos_) + ": " + why;
    return false;
}

bool PageStreamWalker::U8(uint8_t& v) {
    // Comparing the remaining length instead of computing pos_ + 1 relies on pos_ never being past
    // the end of bytes_.
    if (bytes_.size() - pos_ < 1) return Fail("stream ends early");
    v = static_cast<uint8_t>(bytes_[pos_]);
    pos_ += 1;
    return true;
}

bool PageStreamWalker::U16(uint16_t& v) {
    // Peek16 does the bounds check, so U16 only adds the message and advances.
    if (!Peek16(v)) return Fail("stream ends early");
    pos_ += 2;
    return true;
}

bool PageStreamWalker::U32(uint32_t& v) {
    uint16_t lo = 0;
    uint16_t hi = 0;
    if (!U16(lo) || !U16(hi)) return false;
    // Little-endian from two halves: bytes 01 02 03 04 give 0x04030201; if the second half is
    // short, pos_ is left after the first.
    v = lo | (static_cast<uint32_t>(hi) << 16);
    return true;
}

bool PageStreamWalker::Bytes(size_t n, std::string& out) {
    if (bytes_.size() - pos_ < n) return Fail("stream ends early");
    out.assign(bytes_.substr(pos_, n));
    pos_ += n;
    return true;
}

bool PageStreamWalker::Peek16(uint16_t& v) const {
    if (bytes_.size() - pos_ < 2) return false;
    // Peek16 neither moves pos_ nor records an error, so callers can look at what follows without
    // committing to it.
    v = static_cast<uint8_t>(bytes_[pos_]) | (static_cast<uint8_t>(bytes_[pos_ + 1]) << 8);
    return true;
}

bool PageStreamWalker::Expect8(uint8_t want, const char* what) {
    const size_t at = pos_;
    uint8_t v = 0;
    if (!U8(v)) return false;
    if (v == want) return true;
    // On a wrong value pos_ goes back to the field's start before Fail, so the reported offset is
    // where the value begins; a short stream instead fails inside U8 at the current offset.
    pos_ = at;
    return Fail(std::string(what) + ": want " + Hex(want) + ", got " + Hex(v));
}

// Same rewind-then-fail pattern as Expect8, for a little-endian 16-bit word.
bool PageStreamWalker::Expect16(uint16_t want, const char* what) {
    const size_t at = pos_;
    uint16_t v = 0;
    if (!U16(v)) return false;
    if (v == want) return true;
    pos_ = at;
    return Fail(std::string(what) + ": want " + Hex(want) + ", got " + Hex(v));
}

bool PageStreamWalker::Expect32(uint32_t want, const char* what) {
    const size_t at = pos_;
    uint32_t v = 0;
    if (!U32(v)) return false;
    if (v == want) return true;
    pos_ = at;
    return Fail(std::string(what) + ": want " + Hex(want) + ", got " + Hex(v));
}

// Each zero is checked on its own, so the error names the offset of the first nonzero byte rather
// than the start of the run.
bool PageStreamWalker::ExpectZeros(size_t n, const char* what) {
    for (size_t i = 0; i < n; ++i) {
        if (!Expect8(0, what)) return false;
    }
    return true;
}

// A new class declaration is tag 0xFFFF, schema 1, a 16-bit name length and the name bytes, which
// must equal name exactly.
bool PageStreamWalker::ExpectClassDecl(std::string_view name) {
    std::string got;
    if (!Expect16(0xFFFF, "new class tag") || !Expect16(1, "class schema") ||
        !Expect16(static_cast<uint16_t>(name.size()), "class name length") || !Bytes(name.size(), got)) {
        return false;
    }
    if (got != name) return Fail("class name: want " + std::string(name) + ", got " + got);
    return true;
}

bool PageStreamWalker::ObjectRef(uint32_t& index) {
    uint16_t shortForm = 0;
    if (!U16(shortForm)) return false;
    // Two bytes hold the index unless they are 0x7FFF, which escapes to a following 32-bit index:
    // 2A 00 gives 42, while FF 7F 00 00 01 00 gives 65536.
    if (shortForm != 0x7FFF) {
        index = shortForm;
        return true;
    }
    return U32(index);
}

bool PageStreamWalker::ReadPageOpening() {
    // The page, first layer and first frame classes, each declared in full and separated by words
    // of 1.
    return Expect8(1, "page lead byte") && ExpectClassDecl("CPicPage") && Expect16(1, "page word") &&
           ExpectClassDecl("CPicLayer") && Expect16(1, "layer word") && ExpectClassDecl("CPicFrame");
}

bool PageStreamWalker::ReadFrameBody(WalkedFrame&) {
    // Every field of an empty frame body must hold its fixed value; the labels give offsets within
    // the frame record.
    return Expect8(0, "frame offset 2") && Expect32(0, "frame offset 3") && Expect32(0x80, "frame offset 7") &&
           Expect32(0x280, "frame offset 11") && Expect32(1, "frame offset 15") &&
           Expect32(0, "frame offset 19") && Expect32(0, "frame offset 23") && Expect16(1, "frame offset 27") &&
           Expect32(0, "frame offset 29") && Expect32(0, "frame offset 33") && Expect8(5, "frame offset 37") &&
           Expect32(0, "frame offset 38") && ExpectZeros(9, "frame offset 42");
}

bool PageStreamWalker::ReadFrameSpanRest(WalkedFrame&) {
    // Fixed values that follow the 24-bit frame count in a frame without content.
    return Expect32(6, "span offset 55") && Expect32(0, "span offset 59") && Expect32(0, "span offset 63") &&
           Expect16(0, "span offset 67");
}

bool PageStreamWalker::ReadFrame(WalkedFrame& frame) {
    // offset is taken before any read, so it names the record's start even when the record fails.
    frame.offset = pos_;
    if (!Expect16(1, "frame offset 0") || !ReadFrameBody(frame)) return false;
    // A body that set complete has already read the whole record, so only the chaining reference
    // is looked for.
    if (frame.complete) {
        uint16_t peek = 0;
        // A missing frame reference is not an error: it ends the layer's frames, and the bytes are
        // left for the layer record.
        frame.next = Peek16(peek) && peek == kFrameRef;
        if (frame.next) pos_ += 2;
        return true;
    }
    if (!Expect8(0x16, "duration tag")) return false;
    // countPos lets a test find the count's bytes in the stream.
    frame.countPos = pos_;
    uint8_t c0 = 0, c1 = 0, c2 = 0;
    if (!U8(c0) || !U8(c1) || !U8(c2)) return false;
    // The frame count is three little-endian bytes: 05 01 00 gives 261.
    frame.span = c0 | (c1 << 8) | (static_cast<uint32_t>(c2) << 16);
    uint8_t labelLength = 0;
    if (!ReadFrameSpanRest(frame) || !Expect32(0x3FFFFFFF, "span offset 69") ||
        !Expect16(0xFFFF, "span offset 73") || !U8(labelLength) || !Bytes(labelLength, frame.label)) {
        return false;
    }
    if (!Expect8(1, "T") || !ExpectZeros(3, "T+1")) return false;
    uint16_t form = 0;
    // A form word other than 2 marks a frame with action entries; if the stream is too short to
    // peek, the plain branch runs and its Expect32 reports the short stream.
    if (Peek16(form) && form != 2) {
        if (!ReadScriptFrameRest(frame)) return false;
    } else if (!Expect32(2, "T+4") || !ExpectZeros(28, "T+8") || !Expect32(0x100, "T+36") ||
               !Expect32(0, "T+40") || !Expect8(0, "T+44") || !U8(frame.anchor) || !ExpectZeros(3, "T+46")) {
        return false;
    }
    // anchor is a flag byte, so any value above 1 is refused.
    if (frame.anchor > 1) return Fail("anchor flag " + Hex(frame.anchor));
    uint16_t peek = 0;
    frame.next = Peek16(peek) && peek == kFrameRef;
    if (frame.next) pos_ += 2;
    return true;
}

bool PageStreamWalker::ReadScriptFrameRest(WalkedFrame& frame) {
    frame.script = true;
    uint32_t count = 0;
    if (!Expect32(0, "script T+4") || !U32(frame.scriptWord) || !Expect32(0, "script T+12") ||
        !Expect32(0, "script T+16") || !U32(count)) {
        return false;
    }
    // Only the script words 0 and 0x29 are accepted.
    if (frame.scriptWord != 0 && frame.scriptWord != 0x29) return Fail("script word " + Hex(frame.scriptWord));
    // count comes from the stream, and ReadOneActionEntry advances the shared pos_; on a failure
    // pos_ returns to the entry's start, so the error offset marks that entry.
    for (uint32_t i = 0; i < count; ++i) {
        ReadActionEntry entry;
        std::string why;
        const size_t at = pos_;
        if (!ReadOneActionEntry(bytes_, pos_, entry, why)) {
            pos_ = at;
            return Fail("script entry " + std::to_string(i) + " of " + std::to_string(count) + ": " + why);
        }
        frame.entries.push_back(std::move(entry));
    }
    // The frame's end: 21 zeros, a flag byte 1 and 11 zeros.
    return ExpectZeros(21, "script end") && Expect8(1, "script end flag") && ExpectZeros(11, "script end");
}

bool PageStreamWalker::ReadLayerRecord(WalkedLayer& layer) {
    uint8_t nameLength = 0;
    // The fixed head of the layer record, then the name with a one-byte length, a byte after the
    // name, and the colour word between fixed words.
    if (!Expect32(0, "layer offset 0") || !Expect32(0x8000, "layer offset 4") || !Expect8(0, "layer offset 8") ||
        !Expect8(0x80, "layer offset 9") || !Expect8(0x0A, "layer offset 10") || !U8(nameLength) ||
        !Bytes(nameLength, layer.name) || !U8(layer.afterName) || !ExpectZeros(2, "layer N+1") ||
        !Expect32(0xFFFFFFFF, "layer N+3") || !U32(layer.colour) || !Expect32(0, "layer N+11") ||
        !Expect32(1, "layer N+15")) {
        return false;
    }
    if (layer.afterName > 1) return Fail("byte after the layer name " + Hex(layer.afterName));
    // Only these two colour values are accepted.
    if (layer.colour != 0xFFFFFFFF && layer.colour != 0xFFFF804F) return Fail("layer colour " + Hex(layer.colour));
    // What follows a tail tells whether its optional last reference is there: a layer head
    // (0x8003) or the page tail (0x0000) can never be an object reference.
    auto optionalRef = [&]() {
        uint16_t peek = 0;
        // The end of the stream also counts as no reference.
        if (!Peek16(peek) || peek == kLayerRef || peek == 0) return true;
        uint32_t ref = 0;
        if (!ObjectRef(ref)) return false;
        layer.tailRefs.push_back(ref);
        return true;
    };
    uint8_t first = 0;
    if (!U8(first)) return false;
    // First byte 4 is a mask tail: two zeros, the word 0x01010101 and an optional reference, after
    // which the next head or page tail drops its lead byte.
    if (first == 4) {
        layer.tail = WalkedTail::Mask;
        if (!ExpectZeros(2, "mask tail") || !Expect32(0x01010101, "mask tail") || !optionalRef()) return false;
        omitNextLead_ = true;
        return true;
    }
    if (first != 0) return Fail("layer tail starts " + Hex(first));
    // Plain: 00 00 00 01, then a lead byte 01 or (last layer) the page tail's 01.
    uint16_t peek = 0;
    // The first byte and these three make 00 00 00 01, a plain tail after which the next record
    // keeps its lead byte; pos_ + 2 < size guards the read of the third byte.
    if (Peek16(peek) && peek == 0 && pos_ + 2 < bytes_.size() && bytes_[pos_ + 2] == 1) {
        layer.tail = WalkedTail::Plain;
        pos_ += 3;
        omitNextLead_ = false;
        return true;
    }
    // Any other tail after a zero byte is masked, so the next record goes without its lead byte;
    // if a layer head, the page tail or the end follows at once, it is the first masked form,
    // which has no reference.
    omitNextLead_ = true;
    if (!Peek16(peek) || peek == kLayerRef || peek == 0) {
        layer.tail = WalkedTail::FirstMasked;
        return true;
    }
    // A masked tail is a reference, bytes 01 00, and then possibly one more reference.
    layer.tail = WalkedTail::Masked;
    uint32_t ref = 0;
    if (!ObjectRef(ref)) return false;
    layer.tailRefs.push_back(ref);
    return Expect8(1, "masked tail") && Expect8(0, "masked tail") && optionalRef();
}

bool PageStreamWalker::ReadPageTail(WalkedPage& page) {
    // The page tail starts with a lead byte only when the last layer's tail left it in place.
    page.tailLead = !omitNextLead_;
    if (page.tailLead && !Expect8(1, "page tail lead byte")) return false;
    if (!ExpectZeros(5, "page tail") || !Expect8(0x80, "page tail") || !ExpectZeros(3, "page tail") ||
        !Expect8(0x80, "page tail") || !Expect8(3, "page tail") || !U32(page.tailValue) ||
        !Expect16(0, "page tail end")) {
        return false;
    }
    // end lets a test check that the page tail is the last thing in the stream, together with
    // AtEnd.
    page.end = pos_;
    return true;
}

bool PageStreamWalker::WalkPage(WalkedPage& page) {
    // Cursor, error and lead state are reset so one walker can walk again; page itself is appended
    // to, not cleared.
    pos_ = 0;
    error_.clear();
    omitNextLead_ = false;
    if (!ReadPageOpening()) return false;
    WalkedLayer layer;
    while (true) {
        WalkedFrame frame;
        if (!ReadFrame(frame)) return false;
        // Frames gather into the current layer until one has no chaining reference; the layer
        // record then closes the layer.
        layer.frames.push_back(frame);
        if (frame.next) continue;
        if (!ReadLayerRecord(layer)) return false;
        page.layers.push_back(std::move(layer));
        layer = WalkedLayer{};
        // A layer head or the page tail, each with its lead byte unless the tail before took it.
        layer.offset = pos_;
        layer.headLead = !omitNextLead_;
        // at is before any lead byte, so when a page tail follows, pos_ goes back and ReadPageTail
        // decides about the lead byte itself.
        const size_t at = pos_;
        if (layer.headLead && !Expect8(1, "lead byte")) return false;
        uint16_t peek = 0;
        if (!Peek16(peek)) return Fail("stream ends after a layer record");
        if (peek != kLayerRef) {
            pos_ = at;
            return ReadPageTail(page);
        }
        // A further layer head is its class reference, a word of 1 and the first frame's class
        // reference, after which the loop reads that frame's record.
        if (!Expect16(kLayerRef, "layer class reference") || !Expect16(1, "layer word") ||
            !Expect16(kFrameRef, "first frame class reference")) {
            return false;
        }
    }
}

}  // namespace tarq::test
