/*
 * Walks a "Contents" stream from front to back with one cursor: it checks each fixed value where
 * it stands and copies the variable ones into a ContentsWalk. WalkContents builds a Walker, and
 * Run calls Walk, which reads the header, main page, symbols, media, settings, palette, folders
 * and closing in that order. Each stage starts where the last one stopped, so the order cannot
 * change. A mismatch throws WalkError out of whatever stage is running, and Run turns it into the
 * error text. Class numbering is shared state: declarations and objects both advance next_, and
 * references are checked against the classes_ map that declarations fill.
 */
#include "contents_walker.h"

#include <initializer_list>
#include <stdexcept>

namespace tarq::test {
namespace {

// A type of its own, so that Run catches only the walker's failures and lets any other exception
// pass out.
struct WalkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Walker {
public:
    explicit Walker(const std::vector<uint8_t>& b) : b_(b) {}

    // end and classes are filled in whether the walk passed or not, so a failed walk still shows
    // how far it got and which classes it had declared.
    ContentsWalk Run() {
        ContentsWalk w;
        try {
            Walk(w);
            w.ok = true;
        } catch (const WalkError& e) {
            w.error = e.what();
        }
        w.end = pos_;
        w.classes = classes_;
        // A walk that ends cleanly but leaves bytes unread still fails. If Closing ends at 96 in a
        // 100-byte stream, the error is "walk ended at 96 of 100".
        if (w.ok && pos_ != b_.size()) {
            w.ok = false;
            w.error = "walk ended at " + std::to_string(pos_) + " of " + std::to_string(b_.size());
        }
        return w;
    }

private:
    // The offset in the message is the cursor after the value that was read. For an Expect failure
    // it points just past the mismatched value, not at its start.
    [[noreturn]] void Fail(const std::string& what) const {
        throw WalkError(what + " at offset " + std::to_string(pos_));
    }
    // Little-endian, up to four bytes: 0x34 0x12 read with n = 2 gives 0x1234. pos_ never passes
    // the end, so the subtraction cannot wrap. The cursor moves only after the bounds check
    // passes.
    uint32_t Read(int n) {
        if (b_.size() - pos_ < static_cast<size_t>(n)) Fail("read past the end");
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t{b_[pos_ + i]} << (8 * i);
        pos_ += n;
        return v;
    }
    uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
    uint32_t U32() { return Read(4); }
    // Looks ahead without moving the cursor. The symbol and media loops use it to spot their
    // closing u16 0, and Media uses it to tell a declaration (0xFFFF) from a reference.
    uint16_t Peek16() const {
        if (b_.size() - pos_ < 2) Fail("read past the end");
        return static_cast<uint16_t>(b_[pos_] | b_[pos_ + 1] << 8);
    }
    std::string Text(size_t n) {
        if (b_.size() - pos_ < n) Fail("text past the end");
        std::string s(b_.begin() + pos_, b_.begin() + pos_ + n);
        pos_ += n;
        return s;
    }
    // A length byte followed by that many bytes, so the text is at most 255 bytes long.
    std::string Short() { return Text(U8()); }
    void Expect(uint32_t got, uint32_t want, const char* what) {
        if (got != want) {
            Fail(std::string(what) + ": got " + std::to_string(got) + ", expected " + std::to_string(want));
        }
    }
    // Reads one u32 for each listed value, in order. Every value shares one label, so the offset
    // in the message is what tells which value failed.
    void Expect32(std::initializer_list<uint32_t> values, const char* what) {
        for (uint32_t v : values) Expect(U32(), v, what);
    }

    // A class declaration registers a class number, then its first object takes the next.
    std::string ClassDecl(uint16_t schema) {
        // Layout: u16 0xFFFF, u16 schema, u16 name length, then the name.
        Expect(U16(), 0xFFFF, "class declaration");
        Expect(U16(), schema, "class schema");
        const std::string name = Text(U16());
        // The declaration takes the current number, and the caller's Object() takes the next one.
        // With next_ at 1, CDocumentPage becomes class 1 and the main page object is 2. Declaring
        // a name a second time gives it a new number.
        classes_[next_++] = name;
        return name;
    }
    // A reference to a declared class, short or long form; returns the class number.
    uint32_t ClassRef() {
        const uint16_t v = U16();
        uint32_t index = 0;
        // 0x7FFF is tested first because it is an escape to a long form. A u32 with its top bit
        // set follows, so 0x80000003 means class 3.
        if (v == 0x7FFF) {
            const uint32_t wide = U32();
            if (!(wide & 0x80000000u)) Fail("long class reference without its class bit");
            index = wide & 0x7FFFFFFFu;
        } else if (v & 0x8000) {
            index = v & 0x7FFFu;
        } else {
            Fail("not a class reference");
        }
        // A reference is valid only if its number was given out by an earlier declaration, not by
        // an object.
        if (!classes_.count(index)) Fail("reference to undeclared class " + std::to_string(index));
        return index;
    }
    // An object of a declared class: one more number in the archive's numbering.
    void Object() { ++next_; }

    WalkedLinkage Linkage() {
        WalkedLinkage l;
        // A flags value of 3 means no linkage, followed by a u32 0. 0x103 carries a name only, and
        // 0x203 (bit 0x200) carries a name and then a URL.
        const uint32_t flags = U32();
        if (flags == 3) {
            Expect(U32(), 0, "no-linkage tail");
            return l;
        }
        if (flags != 0x103 && flags != 0x203) Fail("unknown linkage flags");
        l.present = true;
        l.flags = flags;
        Expect(U8(), 0, "linkage lead");
        l.name = Short();
        if (flags & 0x200) l.url = Short();
        else Expect(U8(), 0, "linkage without URL");
        l.kind = U8();
        return l;
    }

    // A u32 count of parameters. Each one has a lead, a name, a kind, a value count, a pair flag,
    // the values, the name again, and a zero tail.
    std::vector<WalkedParam> Component() {
        std::vector<WalkedParam> params(U32());
        for (WalkedParam& p : params) {
            Expect(U8(), 1, "parameter lead");
            p.name = Short();
            Expect(U8(), 1, "parameter kind lead");
            p.kind = U16();
            p.count = U32();
            Expect(U32(), 0, "parameter zero");
            p.pairFlag = U32();
            // Kind 2 is read as an empty array, so any value count other than 0 is an error.
            if (p.kind == 2 && p.count != 0) Fail("an empty-array parameter with values");
            for (uint32_t i = 0; i < p.count; ++i) {
                std::pair<std::string, std::string> v;
                v.first = Short();
                // When pairFlag is nonzero, each value is two ShortStrings; otherwise only the
                // first is read and second stays empty.
                if (p.pairFlag) v.second = Short();
                p.values.push_back(v);
            }
            if (Short() != p.name) Fail("parameter name repeated differently");
            Expect(U8(), 0, "parameter tail");
            Expect32({0, 0, 0, 0}, "parameter tail");
        }
        return params;
    }

    void MainPage() {
        // This must be the stream's first declaration, because next_ starts at 1. It makes
        // CDocumentPage class 1, and Symbol later requires that name.
        if (ClassDecl(1) != "CDocumentPage") Fail("first class is not CDocumentPage");
        Object();
        Expect(U8(), 0x11, "main page");
        if (Short() != "Page 1" || Short() != "Scene 1") Fail("main page names");
        Expect(U16(), 0, "main page");
        Expect32({0, 1, 5, 1, 0, 0, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0x10000, 0}, "main page");
        Expect(U16(), 0, "main page");
        Expect32({0xFFFFFFFF, 0, 0x20000}, "main page");
        Expect(U16(), 0, "main page");
        Expect(U8(), 0, "main page");
        Expect32({1, 1, 3, 0, 1, 0, 0}, "main page");
        Expect(U16(), 0, "main page");
        Expect32({1, 0, 0xFFFFFFFF, 0x200, 0, 0x2000000, 0, 0, 0, 0, 0, 0, 0x10002}, "main page");
        Expect(U16(), 2, "main page");
    }

    WalkedSymbol Symbol() {
        WalkedSymbol s;
        // offset points at the class reference, before the record's fixed bytes.
        s.offset = pos_;
        s.classRef = ClassRef();
        // The check is on the class name, not the number, so a symbol that refers to a second
        // CDocumentPage declaration also passes.
        if (classes_[s.classRef] != "CDocumentPage") Fail("symbol record of another class");
        Object();
        Expect(U8(), 0x11, "symbol record");
        s.name = Short();
        if (Short() != s.name) Fail("symbol names differ");
        s.id = U16();
        s.typeFlags = U32();
        Expect32({1, 5, 1, 0}, "symbol record");
        s.fontFolder = U32();
        Expect32({1, 0}, "symbol record");
        s.libraryNumber = U32();
        Expect(U32(), 0, "symbol record");
        s.linkage = Linkage();
        Expect(U32(), 1, "symbol record");
        Expect(U8(), 0, "symbol record");
        // The name is stored three times: twice at the start and once after the linkage. All three
        // must match.
        if (Short() != s.name) Fail("symbol third name differs");
        Expect32({0, 0, 1, 0, 0xFFFFFFFF, 0}, "symbol record");
        Expect(U16(), 0, "symbol record");
        Expect(U8(), 2, "symbol record");
        s.params = Component();
        Expect32({1, 1, 3, 0}, "symbol record");
        Expect(U16(), 1, "symbol record");
        Expect32({0, 0, 0, 1, 0, 0xFFFFFFFF}, "symbol record");
        Expect(U16(), 0x200, "symbol record");
        Expect32({0, 0, 0x200, 0, 0, 0, 0, 0}, "symbol record");
        return s;
    }

    WalkedMedia Media() {
        WalkedMedia m;
        m.offset = pos_;
        // The first media record of a class declares it, and later ones refer to it. lead keeps
        // those bytes exactly as stored, so a test can tell which form was written.
        if (Peek16() == 0xFFFF) {
            m.className = ClassDecl(1);
        } else {
            m.className = classes_[ClassRef()];
        }
        m.lead.assign(b_.begin() + m.offset, b_.begin() + pos_);
        Object();
        const bool video = m.className == "CMediaVideoStream";
        // The class name is checked only after the declaration has been registered, so an unknown
        // class fails with its number already in classes.
        if (m.className != "CMediaBits" && m.className != "CMediaSound" && !video) Fail("unknown media class " + m.className);
        Expect(U8(), 5, "media record");
        m.name = Short();
        if (Short() != m.name) Fail("media names differ");
        m.id = U16();
        m.source = Short();
        // The one field that tells the classes apart early: video has 0xFFFFFFFF here, while
        // bitmaps and sounds have 0.
        Expect(U32(), video ? 0xFFFFFFFF : 0, "media record");
        Expect32({5, 1, 0}, "media record");
        m.folder = U32();
        Expect32({1, 0}, "media record");
        m.libraryNumber = U32();
        Expect(U32(), 0, "media record");
        m.linkage = Linkage();
        if (video && m.linkage.present) Fail("video with a linkage");
        Expect32({1, 0, 0, 0x10000, 0}, "media record");
        Expect(U16(), 0, "media record");
        Expect32({0xFFFFFFFF, 1}, "media record");
        // Only bitmaps and sounds have a tail of their own. A video record ends here.
        if (m.className == "CMediaBits") {
            m.bitmapFormat = U32();
            if (m.bitmapFormat != 0x01320103 && m.bitmapFormat != 0x01320003) Fail("bitmap format");
            m.bitmapSize = U32();
        } else if (m.className == "CMediaSound") {
            Expect(U8(), 8, "sound record");
            Expect(U16(), 0x000F, "sound record");
            m.soundFrames = U32();
            Expect32({0xFFFFFFFF, 0}, "sound record");
            Expect(U8(), 0, "sound record");
            Expect(U16(), 0, "sound record");
            Expect(U32(), 0, "sound record");
        }
        return m;
    }

    void Settings(ContentsWalk& w) {
        w.settingsOffset = pos_;
        // This u16 0 is the one that ended the media loop. Walk stops on it without reading it, so
        // Settings reads it.
        Expect(U16(), 0, "settings");
        w.nextFree = U16();
        Expect(U16(), 5, "settings");
        w.grid = U16();
        Expect(U16(), 0, "settings");
        Expect(U8(), 0, "settings");
        w.stageWidth = U32();
        Expect(U32(), 0, "settings");
        w.stageHeight = U32();
        Expect(U32(), 0x01680000, "settings");
        w.rulers = U16();
        w.viewFlags = U16();
        Expect32({0x16800, 0x16800, 0x16800, 0x16800, 0x10100, 0x1000000, 0}, "settings");
        Expect(U8(), 0, "settings");
        w.background = U32();
        Expect(U32(), 0xFFC0C0C0, "settings");
        Expect(U16(), 0, "settings");
        w.frameRate = U32();
        Expect(U8(), 3, "settings");
        Expect(U32(), 180, "settings");
        Expect(U16(), 0, "settings");
        Expect32({0xFFFFFFFF, 0x10000, 0}, "settings");
    }

    void Palette(ContentsWalk& w) {
        w.paletteOffset = pos_;
        // The first of 252 solids follows the CColorDef declaration (schema 0) directly. Each of
        // the other 251, and each of the 7 gradients, starts with a reference, so paletteRefs ends
        // with 258 entries.
        Expect(U16(), 252, "palette count");
        if (ClassDecl(0) != "CColorDef") Fail("palette class");
        for (int i = 0; i < 252; ++i) {
            if (i > 0) {
                const uint32_t ref = ClassRef();
                if (classes_[ref] != "CColorDef") Fail("palette reference to another class");
                w.paletteRefs.push_back(ref);
            }
            Object();
            Expect(U8(), 3, "solid");
            WalkedSolid s;
            // Three bytes are packed as 0xRRGGBB. For example, 0x12 0x34 0x56 gives 0x123456.
            s.rgb = U8() << 16;
            s.rgb |= U8() << 8;
            s.rgb |= U8();
            Expect(U8(), 0xFF, "solid alpha");
            Expect(U16(), 0, "solid fill kind");
            s.hue = U16();
            s.saturation = U16();
            s.luminance = U8();
            Expect(U8(), 0, "solid tail");
            w.solids.push_back(s);
        }
        Expect(U8(), 0, "gradient count");
        Expect(U16(), 7, "gradient count");
        for (int g = 0; g < 7; ++g) {
            const uint32_t ref = ClassRef();
            if (classes_[ref] != "CColorDef") Fail("palette reference to another class");
            w.paletteRefs.push_back(ref);
            Object();
            // The stored bytes start after the reference, with the object number already counted.
            const size_t start = pos_;
            Expect(U8(), 3, "gradient");
            Expect32({0xFF000000}, "gradient colour");
            const uint16_t kind = U16();
            if (kind != 0x10 && kind != 0x12) Fail("gradient kind");
            Expect32({0x10000, 0, 0, 0x10000, 0, 0}, "gradient matrix");
            const uint8_t stops = U8();
            // Each stop takes 5 bytes, which are skipped unread. Two stops skip 10 bytes.
            Text(5u * stops);
            Expect(U16(), 0, "gradient tail");
            Expect(U16(), 0, "gradient tail");
            Expect(U8(), 0, "gradient tail");
            Expect(U8(), 0, "gradient tail");
            w.gradients.emplace_back(b_.begin() + start, b_.begin() + pos_);
        }
        Expect(U8(), 0, "palette tail");
        Expect32({3, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}, "palette tail");
        w.paletteEnd = pos_;
    }

    void Folders(ContentsWalk& w) {
        // A u32 count, then that many folder records with no class lead. A count of 0 reads
        // nothing.
        const uint32_t count = U32();
        for (uint32_t i = 0; i < count; ++i) {
            WalkedFolder f;
            Expect(U32(), 3, "folder");
            f.name = Short();
            Expect32({5, 1, 0, 0, 1, 0}, "folder");
            f.number = U32();
            f.open = U32();
            // The open flag may only be 0 or 1.
            if (f.open > 1) Fail("folder open flag");
            Expect32({3, 0}, "folder");
            Expect(U16(), 1, "folder");
            Expect32({0, 0, 0, 1, 0, 0xFFFFFFFF}, "folder");
            w.folders.push_back(f);
        }
    }

    void Closing(ContentsWalk& w) {
        Expect(U16(), 0, "closing");
        Expect(U8(), 1, "closing");
        Expect(U32(), 0x00FF0000, "closing");
        w.showGuides = U16();
        w.lockGuides = U8();
        w.snapGuides = U8();
        Expect32({0, 0}, "closing");
        w.snapGrid = U16();
        w.snapObjects = U32();
        // This extra u32 0 is there only when at least one folder was read, so Closing must run
        // after Folders.
        if (!w.folders.empty()) Expect(U32(), 0, "closing folder zero");
        Expect(U16(), 0x100, "closing");
        Expect(U32(), 0, "closing");
        Expect(U8(), 0, "closing");
        Expect32({360, 0, 0}, "closing");
        w.snapPixels = U32();
        Expect32({0, 0}, "closing");
    }

    void Walk(ContentsWalk& w) {
        // Header: bytes 0x29 and 0x01, then 13 zero bytes.
        Expect(U8(), 0x29, "header");
        Expect(U8(), 0x01, "header");
        for (int i = 0; i < 13; ++i) Expect(U8(), 0, "header");
        MainPage();
        while (Peek16() != 0) w.symbols.push_back(Symbol());
        Expect(U16(), 0, "after the symbols");
        // The u16 after the symbols' closing 0 is kept, not checked.
        w.nextFreeAfterSymbols = U16();
        while (Peek16() != 0) w.media.push_back(Media());
        Settings(w);
        Palette(w);
        Folders(w);
        Closing(w);
    }

    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    // Starts at 1, so the first class declared is class number 1.
    uint32_t next_ = 1;
    std::map<uint32_t, std::string> classes_;
};

}  // namespace

// A fresh Walker for each call, so no class numbering carries over. The walker keeps only a
// reference to bytes, and Run returns everything by value.
ContentsWalk WalkContents(const std::vector<uint8_t>& bytes) { return Walker(bytes).Run(); }

}  // namespace tarq::test
