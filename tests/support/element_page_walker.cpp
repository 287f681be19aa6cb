/*
 * Reads the element records inside a page's frames by overriding PageStreamWalker's
 * ReadFrameSpanRest and ReadFrameBody. A frame body is a run of elements, each opened by a class
 * tag that either declares a class name (word 0xFFFF) or refers to an earlier declaration by a
 * word with the high bit set. The class then picks the record layout: placed instance, sprite,
 * button, video, text, or a morph shape with its key frames, blocks and segments. Edge records
 * inside morph blocks go to WalkEdgeRecordsPrefix and action entries to ReadOneActionEntry.
 * Reference words only mean something through the page's object numbering, so WalkAndNumber walks
 * the page twice, learning declarations into nameByWord_ and then checking every reference
 * recorded in elements.
 */
#include "support/element_page_walker.h"

namespace tarq::test {

// A text with a one-byte length, so it holds at most 255 bytes.
bool ElementPageWalker::ShortText(std::string& out) {
    uint8_t n = 0;
    return U8(n) && Bytes(n, out);
}

// Peeks without moving. The sound layout is byte 6, two zeros, the u16 sound id, then the u32 1
// stored low byte first, which is why bytes 5 to 8 are tested and at least 9 must remain. With
// fewer bytes left or any other value there, the base class reads the frame as an ordinary span.
// Sync values above 3 fail.
bool ElementPageWalker::ReadFrameSpanRest(WalkedFrame& frame) {
    // The u32 1 after the sound id tells a sound frame; an empty frame has zeros there.
    const bool sound = bytes_.size() - pos_ >= 9 && bytes_[pos_ + 5] == 1 && bytes_[pos_ + 6] == 0 &&
                       bytes_[pos_ + 7] == 0 && bytes_[pos_ + 8] == 0;
    if (!sound) return PageStreamWalker::ReadFrameSpanRest(frame);
    frame.sound = true;
    if (!Expect8(6, "span offset 55") || !ExpectZeros(2, "span offset 56") || !U16(frame.soundId) ||
        !Expect32(1, "sound fields offset 2") || !Expect32(0x80000000, "sound fields offset 6") ||
        !Expect16(0x8000, "sound fields offset 10") || !U16(frame.loopCount) || !U32(frame.sync) ||
        !Expect8(0, "sound fields offset 18")) {
        return false;
    }
    if (frame.sync > 3) return Fail("sound sync " + std::to_string(frame.sync));
    return true;
}

// Peek16 does not advance, so ReadOneElement skips the word itself. The u16 0 that ends the run is
// left for the base ReadFrameBody. A morph shape instead marks the frame complete, and the base
// reader is then skipped.
bool ElementPageWalker::ReadFrameBody(WalkedFrame& frame) {
    // A frame holds its elements one after another (a static text made shapes holds many).
    uint16_t word = 0;
    while (Peek16(word) && word != 0) {
        if (!ReadOneElement(frame, word)) return false;
        if (frame.complete) return true;
    }
    return PageStreamWalker::ReadFrameBody(frame);
}

bool ElementPageWalker::ReadOneElement(WalkedFrame& frame, uint16_t word) {
    WalkedElement e;
    e.frameOffset = frame.offset;
    // Declaration: u16 0xFFFF, u16 1, u16 name length, name. The name goes into declaredNames_ so
    // that later unknown references can be tried against it.
    if (word == 0xFFFF) {
        pos_ += 2;
        uint16_t length = 0;
        if (!Expect16(1, "class schema") || !U16(length) || !Bytes(length, e.className)) return false;
        e.declared = true;
        declaredNames_[e.className] = true;
    } else if (word & 0x8000) {
        pos_ += 2;
        e.classWord = word;
        const auto known = nameByWord_.find(word);
        if (known != nameByWord_.end()) {
            e.className = known->second;
        } else {
            // Before the numbering is known: the record must read as one declared class.
            const size_t at = pos_;
            // Each trial parses a copy and is rewound. The first declared name whose layout reads
            // whole is kept, and the record is then parsed again for real below.
            for (const auto& [name, _] : declaredNames_) {
                pos_ = at;
                error_.clear();
                e.className = name;
                WalkedElement trial = e;
                if (ParseElement(trial)) {
                    pos_ = at;
                    break;
                }
                e.className.clear();
            }
            pos_ = at;
            error_.clear();
            if (e.className.empty()) return Fail("reference to an undeclared class");
        }
    } else {
        // Word 0 never reaches here, since ReadFrameBody stops on it, so this is any nonzero word
        // without the high bit.
        return Fail("frame offset 2: neither empty nor a class tag");
    }
    if (!ParseElement(e)) return false;
    elements.push_back(e);
    // The span is the sum of the key durations: keys of 3 and 5 frames give a span of 8. Setting
    // complete makes ReadFrameBody return without the base reader.
    if (e.className == "CPicShape") {
        // A morph's key frames carry their own frame records and durations.
        frame.complete = true;
        frame.span = 0;
        for (const WalkedMorphKey& key : e.morphKeys) frame.span += key.block.duration;
    }
    return true;
}

// Each u32 is taken as two's complement, so 0xFFFFFFFF becomes -1.
bool ElementPageWalker::Matrix(std::array<int32_t, 6>& m) {
    for (auto& v : m) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
    }
    return true;
}

// Reads one class tag inside a morph and records it as an item for the numbering. A declaration
// must spell the expected class. A reference is checked only when nameByWord_ already knows its
// word, so on the first pass any high-bit word passes and WalkAndNumber checks it afterwards.
bool ElementPageWalker::MorphClassTag(WalkedElement& e, const char* className) {
    uint16_t word = 0;
    if (!U16(word)) return false;
    WalkedClassItem item;
    item.className = className;
    if (word == 0xFFFF) {
        uint16_t length = 0;
        std::string name;
        if (!Expect16(1, "class schema") || !U16(length) || !Bytes(length, name)) return false;
        if (name != className) return Fail("declared " + name + " where " + className + " belongs");
        item.declared = true;
        declaredNames_[name] = true;
    } else if ((word & 0x8000) != 0) {
        item.classWord = word;
        const auto known = nameByWord_.find(word);
        if (known != nameByWord_.end() && known->second != className) {
            return Fail("reference to " + known->second + " where " + className + " belongs");
        }
    } else {
        return Fail(std::string("no class tag where ") + className + " belongs");
    }
    e.items.push_back(item);
    return true;
}

// Learns the fill's kind from the type byte at offset 4 before consuming anything. A solid fill is
// 6 bytes: four colour bytes as they stand, then a u16 0 whose low byte is that type byte. A
// bitmap (0x40 to 0x43) or gradient (0x10, 0x12) fill has a u32 lead fixed by its kind, the type
// byte, a zero byte and a six-word matrix. Then comes a u16 bitmap id or a counted list of ratio
// and colour entries. The raw record is kept in fill.bytes.
bool ElementPageWalker::MorphFill(WalkedFill& fill) {
    const size_t start = pos_;
    // Six bytes cover both the peek at offset 4 and the whole solid record.
    if (bytes_.size() - pos_ < 6) return Fail("stream ends inside a morph fill");
    const uint8_t type = static_cast<uint8_t>(bytes_[pos_ + 4]);
    uint32_t lead = 0;
    if (type == 0) {
        fill.type = 0;
        for (auto& c : fill.color) c = static_cast<uint8_t>(bytes_[pos_++]);
        if (!Expect16(0, "solid fill end")) return false;
    } else {
        const bool bitmap = type >= 0x40 && type <= 0x43;
        const bool gradient = type == 0x10 || type == 0x12;
        if (!bitmap && !gradient) return Fail("morph fill of type " + std::to_string(type));
        if (!U32(lead) || lead != (bitmap ? 0xFF0000FFu : 0xFF000000u)) return Fail("morph fill lead");
        fill.type = type;
        // Skips the type byte already taken by the peek.
        pos_ += 1;
        if (!Expect8(0, "morph fill 0") || !Matrix(fill.matrix)) return false;
        if (bitmap) {
            if (!U16(fill.bitmapId)) return false;
        } else {
            uint8_t n = 0;
            if (!U8(n)) return false;
            for (int i = 0; i < n; ++i) {
                std::pair<uint8_t, std::array<uint8_t, 4>> entry;
                uint32_t colour = 0;
                if (!U8(entry.first) || !U32(colour)) return false;
                // The colour word is unpacked low byte first: 0x11223344 gives 0x44, 0x33, 0x22,
                // 0x11.
                for (int b = 0; b < 4; ++b) entry.second[static_cast<size_t>(b)] = static_cast<uint8_t>(colour >> (8 * b));
                fill.gradient.push_back(entry);
            }
        }
    }
    fill.bytes.assign(bytes_.begin() + static_cast<long>(start), bytes_.begin() + static_cast<long>(pos_));
    return true;
}

// A line record is 10 bytes: a u32 colour unpacked low byte first, a u16 width and a u32 0.
bool ElementPageWalker::MorphLine(WalkedLine& line) {
    uint32_t colour = 0;
    if (!U32(colour) || !U16(line.width) || !Expect32(0, "morph line end")) return false;
    for (int b = 0; b < 4; ++b) line.color[static_cast<size_t>(b)] = static_cast<uint8_t>(colour >> (8 * b));
    return true;
}

// One key's drawing: u16 edge count, two zero bytes, counted fills, counted lines, then exactly
// that many edge records in morph style order. A fixed tail follows, carrying the key's duration
// as a u16 between the tag 0x16 and the byte 2.
bool ElementPageWalker::MorphBlock(WalkedMorphBlock& block) {
    uint16_t fills = 0, lines = 0;
    if (!U16(block.edgeCount) || !ExpectZeros(2, "block 2") || !U16(fills)) return false;
    for (int i = 0; i < fills; ++i) {
        WalkedFill fill;
        if (!MorphFill(fill)) return false;
        block.fills.push_back(std::move(fill));
    }
    if (!U16(lines)) return false;
    for (int i = 0; i < lines; ++i) {
        WalkedLine line;
        if (!MorphLine(line)) return false;
        block.lines.push_back(line);
    }
    // The edge walker takes a byte vector, so the rest of the stream is copied into one. Its
    // offsets start at 0, and used says how far pos_ moves; those bytes are kept as they stand in
    // edgeBytes.
    const std::vector<uint8_t> rest(bytes_.begin() + static_cast<long>(pos_), bytes_.end());
    size_t used = 0;
    std::string why;
    if (!WalkEdgeRecordsPrefix(rest, block.edgeCount, true, block.edges, used, why)) return Fail("morph edges: " + why);
    block.edgeBytes.assign(rest.begin(), rest.begin() + static_cast<long>(used));
    pos_ += used;
    return ExpectZeros(10, "block edge tail") && Expect32(0x80, "block offset 7") && Expect32(0x280, "block offset 11") &&
           Expect32(1, "block offset 15") && Expect32(0, "block offset 19") && Expect32(0, "block offset 23") &&
           Expect16(1, "block offset 27") && Expect32(0, "block offset 29") && Expect32(0, "block offset 33") &&
           Expect8(5, "block offset 37") && Expect32(0, "block offset 38") && ExpectZeros(9, "block offset 42") &&
           Expect8(0x16, "block duration tag") && U16(block.duration) && Expect8(2, "block duration end") &&
           Expect32(6, "block offset 55") && Expect32(0, "block offset 59") && Expect32(0, "block offset 63") &&
           Expect16(0, "block offset 67") && Expect32(0x3FFFFFFF, "block offset 69") &&
           Expect16(0xFFFF, "block offset 73") && Expect8(0, "block label") && Expect8(1, "block T") &&
           ExpectZeros(3, "block T+1") && ExpectZeros(32, "block tail");
}

// A fixed head, then the segment count. Each segment is a CMorphSegment tag, 16 zeros, start and
// end points as signed words, and its curves of nine signed words each. Fills and lines come in
// start and end forms, so both counts must be even.
bool ElementPageWalker::MorphObject(WalkedElement& e, WalkedMorphObject& object) {
    if (!Expect8(2, "morph object 2") || !Expect16(0, "morph object 0")) return false;
    for (int i = 0; i < 4; ++i)
        if (!Expect32(1, "morph object word") || !ExpectZeros(8, "morph object word zeros")) return false;
    uint16_t segments = 0;
    if (!ExpectZeros(6, "morph object zeros") || !U16(segments)) return false;
    // Zero segments followed by six zero bytes is the empty object, which has no styles. With zero
    // segments but other bytes next, the reader goes on to the style lists.
    if (segments == 0 && bytes_.size() - pos_ >= 6 && bytes_.substr(pos_, 6) == std::string_view("\0\0\0\0\0\0", 6)) {
        object.empty = true;
        return ExpectZeros(6, "empty morph object");
    }
    for (uint16_t i = 0; i < segments; ++i) {
        WalkedMorphSegment seg;
        uint32_t u[4] = {};
        uint16_t curves = 0;
        if (!MorphClassTag(e, "CMorphSegment") || !ExpectZeros(16, "segment lead")) return false;
        for (auto& v : u)
            if (!U32(v)) return false;
        seg.startX = static_cast<int32_t>(u[0]);
        seg.startY = static_cast<int32_t>(u[1]);
        seg.endX = static_cast<int32_t>(u[2]);
        seg.endY = static_cast<int32_t>(u[3]);
        if (!U16(curves)) return false;
        // Only the first curve of a segment takes a full class tag. Each later curve is preceded
        // by a reference word, which must have the high bit and not be 0xFFFF, and is recorded for
        // the numbering check.
        if (curves > 0 && !MorphClassTag(e, "CMorphCurve")) return false;
        for (uint16_t j = 0; j < curves; ++j) {
            if (j > 0) {
                uint16_t word = 0;
                if (!U16(word)) return false;
                if (!(word & 0x8000) || word == 0xFFFF) return Fail("no CMorphCurve reference between two curves");
                e.items.push_back(WalkedClassItem{"CMorphCurve", false, word});
            }
            std::array<int32_t, 9> c{};
            for (auto& v : c) {
                uint32_t w = 0;
                if (!U32(w)) return false;
                v = static_cast<int32_t>(w);
            }
            seg.curves.push_back(c);
        }
        object.segments.push_back(std::move(seg));
    }
    uint16_t fills = 0, lines = 0;
    if (!ExpectZeros(2, "morph object styles lead") || !U16(fills)) return false;
    if (fills % 2) return Fail("odd morph fill count");
    for (int i = 0; i < fills; ++i) {
        WalkedFill fill;
        if (!MorphFill(fill)) return false;
        object.fills.push_back(std::move(fill));
    }
    if (!U16(lines)) return false;
    if (lines % 2) return Fail("odd morph line count");
    for (int i = 0; i < lines; ++i) {
        WalkedLine line;
        if (!MorphLine(line)) return false;
        object.lines.push_back(line);
    }
    return ExpectZeros(7, "morph object tail") && Expect32(1, "morph object tail 1") && ExpectZeros(8, "morph object end");
}

// The element's own tag is its first numbered item. Each key is a fixed head with a matrix and a
// MorphBlock. A u16 0 after the block ends the element with no morph object; otherwise a
// CPicMorphShape object follows. An empty object also ends the element, while a filled one is
// followed by 0x8005, u16 1 and a CPicShape tag that opens the next key.
bool ElementPageWalker::ParseMorphKeyFrames(WalkedElement& e) {
    e.items.push_back(WalkedClassItem{e.className, e.declared, e.classWord});
    for (;;) {
        WalkedMorphKey key;
        if (!Expect32(0x101, "morph key head") || !ExpectZeros(3, "morph key head zeros") ||
            !Expect32(0x80, "morph key head 0x80") || !Expect16(0x280, "morph key head 0x280") || !Matrix(key.matrix) ||
            !Expect8(5, "morph key head 5") || !MorphBlock(key.block)) {
            return false;
        }
        uint16_t peek = 0;
        if (!Peek16(peek)) return Fail("stream ends after a morph block");
        if (peek == 0) {
            pos_ += 2;
            e.morphKeys.push_back(std::move(key));
            return ExpectZeros(7, "key frame tail") && Expect32(1, "key frame tail 1") && ExpectZeros(8, "key frame end");
        }
        WalkedMorphObject object;
        if (!MorphClassTag(e, "CPicMorphShape") || !MorphObject(e, object)) return false;
        // A block with 2 fills and 1 line needs an object with 4 fills and 2 lines; an empty
        // object is exempt.
        const bool empty = object.empty;
        // The object's styles are the block's, each in its start and end form.
        if (!empty && (object.fills.size() != 2 * key.block.fills.size() || object.lines.size() != 2 * key.block.lines.size())) {
            return Fail("morph object styles do not match its drawing's");
        }
        key.object = std::move(object);
        e.morphKeys.push_back(std::move(key));
        if (empty) return ExpectZeros(7, "key frame tail") && Expect32(1, "key frame tail 1") && ExpectZeros(8, "key frame end");
        if (!Expect16(0x8005, "next key frame") || !Expect16(1, "next key frame offset 0")) return false;
        // An item with no class name stands for the further key frame and takes one number.
        e.items.push_back(WalkedClassItem{});
        if (!MorphClassTag(e, "CPicShape")) return false;
    }
}

// Counts the object numbers an element takes: a declaration takes 2, a reference or key-frame
// placeholder 1. For example, declared CPicShape, CPicMorphShape and CMorphSegment, a placeholder
// and a CPicShape reference take 2+2+2+1+1 = 8. An element without items counts its own tag.
uint32_t ElementPageWalker::ObjectCount(const WalkedElement& e) {
    if (e.items.empty()) return e.declared ? 2 : 1;
    uint32_t n = 0;
    for (const WalkedClassItem& item : e.items) n += item.declared ? 2 : 1;
    return n;
}

// Dispatches on the class name. A placed instance is u32 1, signed x and y, matrix tag 0x0A with
// six words, and a mode that must be 2 for CPicSprite and 0 otherwise. Then come eight signed
// colour transform words, the alpha fields and the id. Sprites and buttons go on with their own
// tails, and any class other than these and CPicSymbol fails.
bool ElementPageWalker::ParseElement(WalkedElement& e) {
    uint16_t word = 0;
    uint32_t u = 0;
    if (e.className == "CPicVideoStream") {
        if (!Expect32(1, "video 0") || !ExpectZeros(3, "video 4") || !Expect32(0x80, "video 7") ||
            !Expect32(0x380, "video 11") || !Expect32(1, "video 15") || !Expect32(0, "video 19") ||
            !Expect32(0, "video 23") || !Expect16(1, "video 27") || !U32(u))
            return false;
        e.tx = static_cast<int32_t>(u);
        if (!U32(u)) return false;
        e.ty = static_cast<int32_t>(u);
        uint32_t w = 0, h = 0;
        if (!Expect32(0, "video width pad") || !U32(w) || !Expect32(0, "video height pad") || !U32(h) ||
            !Expect16(0, "video 0") || !ShortText(e.name) || !Expect32(1, "video 1") || !U16(e.id))
            return false;
    } else if (e.className == "CPicText") {
        return ParseText(e);
    } else if (e.className == "CPicShape") {
        return ParseMorphKeyFrames(e);
    } else {
        if (!Expect32(1, "instance 1") || !U32(u)) return false;
        e.tx = static_cast<int32_t>(u);
        if (!U32(u)) return false;
        e.ty = static_cast<int32_t>(u);
        if (!Expect8(0x0A, "matrix tag")) return false;
        for (int i = 0; i < 6; ++i) {
            if (!U32(u)) return false;
            e.instanceMatrix[static_cast<size_t>(i)] = static_cast<int32_t>(u);
        }
        uint16_t mode = 0;
        if (!Expect16(0, "instance pad") || !U16(mode) || !Expect8(1, "colour tag")) return false;
        if (mode != (e.className == "CPicSprite" ? 2 : 0)) return Fail("instance mode");
        for (int i = 0; i < 8; ++i) {
            if (!U16(word)) return false;
            e.cxform[static_cast<size_t>(i)] = static_cast<int16_t>(word);
        }
        if (!U16(e.alphaTag) || !U16(e.alphaPercent) || !U32(e.colour)) return false;
        // Placed instances carry 3 and -1; glyphs of a text made shapes 2 and their colour.
        if (e.alphaTag == 3 && e.colour != 0xFFFFFFFF) return Fail("instance -1");
        // Every other alpha tag fails, and tag 2 passes only for CPicSymbol.
        if (e.alphaTag != 3 && !(e.alphaTag == 2 && e.className == "CPicSymbol")) return Fail("alpha tag");
        if (!Expect8(0, "instance 0") || !U16(e.id) || !Expect16(0, "instance id pad")) return false;
        if (e.className == "CPicSprite") {
            uint32_t params = 0;
            if (!Expect8(6, "sprite tail") || !Expect32(1, "sprite 1") || !ReadClipActionBlock(e.clipActions) ||
                !ShortText(e.name) || !Expect8(2, "sprite 2") || !U32(params))
                return false;
            // Each parameter takes at least 35 bytes: a count beyond what is left is no count.
            if (params > (bytes_.size() - pos_) / 35) return Fail("component parameter count");
            e.componentParams.resize(params);
            for (WalkedComponentParam& p : e.componentParams)
                if (!ReadComponentParam(p)) return false;
            if (!Expect32(1, "sprite end 1") || !Expect32(0, "sprite end 0") || !Expect32(1, "sprite end 1"))
                return false;
        } else if (e.className == "CPicButton") {
            if (!Expect8(8, "button tail") || !Expect32(1, "button 1") || !ExpectZeros(16, "button zeros") ||
                !ReadButtonActionFile(e) || !U8(e.trackAsMenu) || !ShortText(e.name) || !Expect32(0, "button end"))
                return false;
        } else if (e.className != "CPicSymbol") {
            return Fail("unexpected element class " + e.className);
        }
    }
    return true;
}

// Layout: lead 1, name, lead 1, u16 kind, u32 value count, u32 0, u32 pair flag, the values, the
// name again and 17 zeros. With an empty name and no values that is 1+1+1+2+4+4+4+1+17 = 35 bytes,
// the minimum ParseElement counts on.
bool ElementPageWalker::ReadComponentParam(WalkedComponentParam& p) {
    uint32_t count = 0;
    std::string again;
    if (!Expect8(1, "parameter lead") || !ShortText(p.name) || !Expect8(1, "parameter kind lead") || !U16(p.kind) ||
        !U32(count) || !Expect32(0, "parameter zero") || !U32(p.pairFlag))
        return false;
    // Each value takes at least its length byte, so a count beyond the bytes left cannot be met.
    if (count > bytes_.size() - pos_) return Fail("parameter item count");
    for (uint32_t i = 0; i < count; ++i) {
        std::pair<std::string, std::string> v;
        // With the pair flag set each value is two texts; otherwise only the first is read.
        if (!ShortText(v.first) || (p.pairFlag && !ShortText(v.second))) return false;
        p.values.push_back(v);
    }
    if (!ShortText(again)) return false;
    if (again != p.name) return Fail("parameter name repeated differently");
    return ExpectZeros(17, "parameter tail");
}

// Layout: 16 zero bytes, the u32 count, then handlers until the count is used up. A handler opens
// with head 13, or 11 for button style with an extra key code, then u32 0 and the event bits. It
// runs to its end marker, 14 or 12. The count includes each handler's head and end, so one handler
// with three entries counts 5.
bool ElementPageWalker::ReadClipActionBlock(WalkedClipActions& block) {
    constexpr uint32_t kClipHead = 13, kClipEnd = 14, kButtonHead = 11, kButtonEnd = 12;
    const size_t start = pos_;
    block = {};
    if (!ExpectZeros(16, "clip actions lead") || !U32(block.count)) return false;
    uint32_t counted = 0;
    while (counted < block.count) {
        WalkedClipHandler h;
        uint32_t head = 0;
        if (!U32(head)) return false;
        if (head != kClipHead && head != kButtonHead) return Fail("clip handler head " + std::to_string(head));
        h.buttonStyle = head == kButtonHead;
        if (!Expect32(0, "clip handler 0") || !U32(h.events) || (h.buttonStyle && !U32(h.keyCode))) return false;
        const uint32_t end = h.buttonStyle ? kButtonEnd : kClipEnd;
        for (;;) {
            uint16_t lo = 0;
            if (!Peek16(lo)) return Fail("clip handler without its end");
            // The end marker is matched as a u32: its low u16 equals the end code and the next two
            // bytes are zero.
            if (lo == end && bytes_.size() - pos_ >= 4 && bytes_[pos_ + 2] == 0 && bytes_[pos_ + 3] == 0) {
                pos_ += 4;
                break;
            }
            ReadActionEntry entry;
            std::string why;
            if (!ReadOneActionEntry(bytes_, pos_, entry, why)) return Fail("clip handler entry: " + why);
            h.entries.push_back(std::move(entry));
        }
        counted += static_cast<uint32_t>(h.entries.size()) + 2;
        block.handlers.push_back(std::move(h));
    }
    // The loop stops once counted reaches or passes the count, so this catches a last handler that
    // overshoots it.
    if (counted != block.count) return Fail("clip actions count " + std::to_string(block.count) + ", entries " + std::to_string(counted));
    block.bytes.assign(bytes_.substr(start, pos_ - start));
    return true;
}

// With counted, a u16 character count leads the record and that many text bytes end it. Without
// it, the count stays 0 and no text is read. Between them sit tag 7, height, font, colour, style
// tag 0x22, bold and italic bytes, nine layout bytes, and the link url and target.
bool ElementPageWalker::ParseTextRun(WalkedTextRun& run, bool counted) {
    uint16_t count = 0;
    run.counted = counted;
    if (counted && !U16(count)) return false;
    if (!Expect8(7, "text run tag") || !U16(run.height) || !ShortText(run.font) || !U32(run.color) ||
        !Expect16(0x22, "text run style tag") || !U8(run.bold) || !U8(run.italic) || !ExpectZeros(3, "text run 3") ||
        !Bytes(9, run.layout) || !Expect16(0, "text run link pad") || !ShortText(run.linkUrl) ||
        !ExpectZeros(3, "text run link 3") || !ShortText(run.linkTarget) || !Bytes(count, run.text))
        return false;
    return true;
}

// Layout: u32 1, two u32 0x80000000, tag 9, six matrix words whose last two are the position, the
// box, edit flags, max length and variable name. Then come the runs, u16 0, the name and two u32
// 0.
bool ElementPageWalker::ParseText(WalkedElement& e) {
    uint32_t u = 0;
    if (!Expect32(1, "text 1") || !Expect32(0x80000000, "text x") || !Expect32(0x80000000, "text y") ||
        !Expect8(9, "text matrix tag"))
        return false;
    for (int32_t& v : e.matrix) {
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
    }
    e.tx = e.matrix[4];
    e.ty = e.matrix[5];
    for (int32_t& v : e.box) {
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
    }
    if (!Expect16(0, "text 0") || !U32(e.editFlags) || !U16(e.maxLength) || !ShortText(e.variable)) return false;
    // Run records until the u16 0 that ends them; a run with no characters can carry a count
    // of 0 as well, so a record is tried first and the end taken only when none reads.
    for (;;) {
        const size_t at = pos_;
        WalkedTextRun run;
        if (ParseTextRun(run, true)) {
            e.runs.push_back(run);
            continue;
        }
        // Each failed try rewinds to the record start. The error is cleared at the end because
        // that failure only means the runs are over.
        pos_ = at;
        // An edit text with no characters writes its one record without the count.
        if (e.runs.empty() && ParseTextRun(run, false)) {
            e.runs.push_back(run);
            continue;
        }
        pos_ = at;
        error_.clear();
        break;
    }
    return Expect16(0, "text runs end") && ShortText(e.name) && Expect32(0, "text end 0") && Expect32(0, "text end 0");
}

// Rewinds on failure so pos_ is left where the entry began.
bool ElementPageWalker::ActionEntry(ReadActionEntry& entry) {
    std::string why;
    const size_t at = pos_;
    if (ReadOneActionEntry(bytes_, pos_, entry, why)) return true;
    pos_ = at;
    return Fail("action entry: " + why);
}

// The button's action file: u32 entry count, then per condition the head entry 11 (u32 0,
// event bits, key code), the condition's entries and the end entry 12.
bool ElementPageWalker::ReadButtonActionFile(WalkedElement& e) {
    // The entry count covers heads, ends and actions alike, so a condition with two actions counts
    // 4. open rejects nesting and entries outside a condition. A head stores its event bits in
    // F[0] and key code in F[1]; a nonzero key code must be at most 127 and needs event bit 0x80.
    constexpr uint32_t kConditionHead = 11, kConditionEnd = 12;
    const size_t start = pos_;
    if (!U32(e.buttonEntryCount)) return false;
    bool open = false;
    for (uint32_t i = 0; i < e.buttonEntryCount; ++i) {
        uint32_t code = 0;
        const size_t at = pos_;
        if (!U32(code)) return false;
        ReadActionEntry entry;
        entry.code = code;
        if (code == kConditionHead) {
            if (open) return Fail("condition head inside a condition");
            if (!Expect32(0, "condition 0") || !U32(entry.F[0]) || !U32(entry.F[1])) return false;
            if (entry.F[1] > 127) return Fail("key code above 127");
            if (entry.F[1] != 0 && !(entry.F[0] & 0x80)) return Fail("key code without the key-press bit");
            open = true;
        } else if (code == kConditionEnd) {
            if (!open) return Fail("condition end outside a condition");
            open = false;
        } else {
            if (!open) return Fail("action entry outside a condition");
            // Rewinds over the code so ReadOneActionEntry reads the whole entry.
            pos_ = at;
            if (!ActionEntry(entry)) return false;
        }
        e.buttonActions.push_back(entry);
    }
    if (open) return Fail("button action file ends inside a condition");
    e.buttonActionBytes.assign(bytes_.substr(start, pos_ - start));
    return true;
}


bool ElementPageWalker::WalkAndNumber(WalkedPage& page) {
    // Words are known only once the numbering reaches them, so walk twice: the first pass
    // learns the declarations in order, the second checks every reference against them.
    for (int pass = 0; pass < 2; ++pass) {
        pos_ = 0;
        error_.clear();
        elements.clear();
        page = {};
        SetOmitNextLead(false);
        if (!WalkPage(page)) return false;
        // index holds the latest object's number. A declaration takes index + 1 and its word is
        // 0x8000 + index + 1: a first element declaring CPicSprite at index 6 gives word 0x8007
        // and moves index to 8.
        uint32_t index = 6;  // the first layer's first frame
        std::map<uint32_t, std::string> learned;
        size_t e = 0;
        for (size_t li = 0; li < page.layers.size(); ++li) {
            if (li > 0) index += 2;  // the layer and its first frame
            for (const WalkedFrame& f : page.layers[li].frames) {
                // Elements are consumed in stream order, each matched to a frame by its offset.
                if (e < elements.size() && elements[e].frameOffset == f.offset) {
                    const WalkedElement& el = elements[e++];
                    std::vector<WalkedClassItem> items = el.items;
                    if (items.empty()) items.push_back(WalkedClassItem{el.className, el.declared, el.classWord});
                    for (const WalkedClassItem& item : items) {
                        if (item.className.empty()) {
                            index += 1;  // a further key frame
                        } else if (item.declared) {
                            learned[0x8000 + index + 1] = item.className;
                            index += 2;
                        } else {
                            // learned grows in walk order, so a reference fails on either pass
                            // unless an earlier declaration gave that word to the same class.
                            if (learned.count(item.classWord) == 0 || learned[item.classWord] != item.className)
                                return Fail("class reference does not match the numbering");
                            index += 1;
                        }
                    }
                }
                if (f.next) index += 1;
            }
            for (uint32_t ref : page.layers[li].tailRefs) {
                // Every tail reference of a layer must equal the number of the nearest mask layer
                // at or before it.
                if (ref != maskIndexOfLayer(page, li)) return Fail("mask reference is not the mask layer's index");
            }
        }
        // On the second pass ReadOneElement resolves words through this map and MorphClassTag
        // checks names against it.
        nameByWord_ = learned;
    }
    return AtEnd() || Fail("bytes after the page tail");
}

// Replays the numbering up to layer li. The first layer object is 4; a later one is index + 1
// before its layer and first frame add 2. Frames add ObjectCount per element, plus one when
// flagged next. The last mask layer seen, li included, wins, and with none the result is 0.
uint32_t ElementPageWalker::maskIndexOfLayer(const WalkedPage& page, size_t li) const {
    // The index of the nearest earlier mask layer object.
    uint32_t index = 6;
    uint32_t maskIndex = 0;
    size_t e = 0;
    for (size_t k = 0; k <= li && k < page.layers.size(); ++k) {
        uint32_t layerIndex = 4;
        if (k > 0) {
            layerIndex = index + 1;
            index += 2;
        }
        if (page.layers[k].tail == WalkedTail::Mask) maskIndex = layerIndex;
        for (const WalkedFrame& f : page.layers[k].frames) {
            if (e < elements.size() && elements[e].frameOffset == f.offset) index += ObjectCount(elements[e++]);
            if (f.next) index += 1;
        }
    }
    return maskIndex;
}

}  // namespace tarq::test
