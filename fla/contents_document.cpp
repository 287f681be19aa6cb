/*
 * Writes the part of "Contents" that follows the main page record. One DocumentWriter is made per
 * call; its Write checks the bitmap and sound columns, then emits the symbol records, the bitmap,
 * sound and video records, the document settings, the palette, the library folders and the closing
 * settings, in that fixed order. Two pieces of state run through the whole pass. Library numbers
 * come from NextLibraryNumber in the order the records ask for them, and the font, picture, sound
 * and video steps add to the folder list that LibraryFolders writes near the end. The media
 * records get their class numbers from the counts of the kinds written before them.
 */
#include "fla/contents_document.h"

#include <algorithm>

#include "fla/archive.h"
#include "fla/contents_stream.h"
#include "app/resource_ids.h"

namespace tarq {
namespace {

// Symbol records reuse the CDocumentPage class, which Begin declares first in the archive.
constexpr uint32_t kDocumentPageClass = 1;
// Archive number of the first symbol record; each symbol takes one number, so the first media
// class declaration lands at 3 plus the item count, e.g. 3 + 4 = 7 with four items.
constexpr uint32_t kFirstSymbolObject = 3;

// A folder as LibraryFolders writes it: its name and the library number that items placed in it
// carry.
struct LibraryFolder {
    std::string name;
    uint32_t number = 0;
};

class DocumentWriter {
public:
    DocumentWriter(ContentsStream& out, const ContentsSources& src, const OptionChecked& checked, const LogLine& log)
        : out_(out), src_(src), checked_(checked), log_(log) {}

    StorageStatus Write();

private:
    // An empty checker counts every option as unchecked.
    bool Checked(int id) const { return checked_ && checked_(id); }
    void Log(const std::string& line) const {
        if (log_) log_(line);
    }
    // Numbers start at 1 for each writer and go up by one per call, so folders and items share one
    // sequence in the order they ask for numbers.
    uint32_t NextLibraryNumber() { return nextLibraryNumber_++; }
    // ShortString may cut the text; the log line shows the result without its leading byte.
    void PutShort(std::string_view text) {
        const ShortStringResult r = ShortString(text);
        if (r.cut) Log("text longer than 255 bytes cut: " + r.bytes.substr(1));
        out_.PutBytes(r.bytes);
    }
    void PutClassRef(uint32_t classNumber) { out_.PutBytes(ArchiveClassRef(classNumber)); }
    // The 0xFFFF marker, the word 1, the name's length in 16 bits and then the name, which is the
    // same layout Begin uses for CDocumentPage.
    void PutClassDecl(std::string_view name) {
        out_.PutU16(0xFFFF);
        out_.PutU16(1);
        out_.PutU16(static_cast<uint32_t>(name.size()));
        out_.PutBytes(name);
    }
    void PutU32s(std::initializer_list<uint32_t> values) {
        for (uint32_t v : values) out_.PutU32(v);
    }

    void SymbolRecord(size_t i);
    uint32_t FontFolder(size_t item);
    void LinkagePart(uint16_t id);
    void ComponentPart(uint16_t id);
    void MediaSource(bool extract, const std::string& folder, const std::string& name, std::string_view extension);
    void BitmapRecords();
    void SoundRecords();
    void VideoRecords();
    void DocumentSettings(uint16_t nextFree);
    void LibraryFolders();
    void ClosingSettings();

    ContentsStream& out_;
    const ContentsSources& src_;
    const OptionChecked& checked_;
    const LogLine& log_;
    uint32_t nextLibraryNumber_ = 1;
    std::vector<LibraryFolder> folders_;
};

// By item index: an item of the movie whose id lies between a font's first and last glyph
// symbol id (the id allocator skipped it) is not one of the font's glyphs.
uint32_t DocumentWriter::FontFolder(size_t item) {
    // The range test subtracts instead of adding, so nFirstGlyphItem + nGlyphItems cannot
    // overflow; e.g. first item 10 with 3 glyphs covers items 10, 11 and 12.
    for (FontEntry& font : src_.m_pFonts) {
        if (!font.bOutlinesWritten || item < font.nFirstGlyphItem ||
            item - font.nFirstGlyphItem >= font.nGlyphItems) {
            continue;
        }
        // The folder is made on the font's first glyph item and stored back into the font, so
        // later glyphs share it and fonts with no glyph item get none.
        if (font.nLibraryFolder == 0) {
            font.nLibraryFolder = NextLibraryNumber();
            folders_.push_back({font.bHasName ? font.pszFontName : std::string("NoName"), font.nLibraryFolder});
        }
        return font.nLibraryFolder;
    }
    // 0 means no folder, as it does for media records when their folder option is off.
    return 0;
}

void DocumentWriter::LinkagePart(uint16_t id) {
    const LinkageEntry* row = nullptr;
    for (const LinkageEntry& l : src_.m_pLinkages) {
        if (l.wCharacterId == id) row = &l;  // the last row for the id wins
    }
    // An item with no linkage row gets the words 3 and 0, the same pair VideoRecords always
    // writes.
    if (row == nullptr) {
        PutU32s({3, 0});
        return;
    }
    out_.PutU32(row->dwLinkageFlags);
    out_.PutU8(0);
    PutShort(row->pszLinkageName);
    // Bit 0x200 of the flags decides whether the import URL follows; without it a single zero byte
    // takes its place.
    if (row->dwLinkageFlags & 0x200) PutShort(row->pszImportUrl);
    else out_.PutU8(0);
    out_.PutU8(row->byLinkageKind);
}

void DocumentWriter::ComponentPart(uint16_t id) {
    const ComponentActionEntry* entry = nullptr;
    for (const ComponentActionEntry& c : src_.m_pComponentActions) {
        // Entries with no parameters are skipped; among the rest, the last one for the sprite is
        // used.
        if (c.wSpriteId == id && c.nParams != 0) entry = &c;
    }
    if (entry == nullptr) {
        out_.PutU32(0);
        return;
    }
    // The count says how many parameters follow, so it is the number written.
    out_.PutU32(static_cast<uint32_t>(entry->pParams.size()));
    for (const PendingLiteral& p : entry->pParams) {
        out_.PutU8(1);
        PutShort(p.name);
        out_.PutU8(1);
        out_.PutU16(p.kind);
        // Kind 2 writes a value count of 0 and no values, even when its list holds some.
        const bool carriesValues = p.kind != 2;
        out_.PutU32(carriesValues ? static_cast<uint32_t>(p.values.size()) : 0);
        out_.PutU32(0);
        out_.PutU32(p.pairFlag);
        if (carriesValues) {
            for (const PendingValue& v : p.values) {
                PutShort(v.first);
                // With pairFlag set, each value goes out as two short strings; without it, only
                // the first is written.
                if (p.pairFlag) PutShort(v.second);
            }
        }
        PutShort(p.name);
        out_.PutU8(0);
        PutU32s({0, 0, 0, 0});
    }
}

// One record per library item, tagged with the CDocumentPage class and carrying its name twice and
// its character id.
void DocumentWriter::SymbolRecord(size_t i) {
    const LibraryItem& item = src_.m_libraryItems[i];
    const uint16_t id = item.wCharacterId;
    const std::string name = MakeSymbolName(item.wSymbolNumber);
    PutClassRef(kDocumentPageClass);
    out_.PutU8(0x11);
    PutShort(name);
    PutShort(name);
    out_.PutU16(id);
    // 0x10000 for a button, 0x20000 for a movie clip, 0 for any other kind.
    out_.PutU32(item.kind == LibraryItemKind::Button ? 0x10000 : item.kind == LibraryItemKind::MovieClip ? 0x20000 : 0);
    PutU32s({1, 5, 1, 0});
    // FontFolder runs before this item's own NextLibraryNumber, so a font's folder gets the lower
    // number: if the first item is a glyph of a new font, the folder gets 1 and the item gets 2.
    out_.PutU32(FontFolder(i));
    PutU32s({1, 0});
    out_.PutU32(NextLibraryNumber());
    out_.PutU32(0);
    LinkagePart(id);
    out_.PutU32(1);
    out_.PutU8(0);
    PutShort(name);
    PutU32s({0, 0, 1, 0, 0xFFFFFFFF, 0});
    out_.PutU16(0);
    out_.PutU8(2);
    ComponentPart(id);
    PutU32s({1, 1, 3, 0});
    out_.PutU16(1);
    PutU32s({0, 0, 0, 1, 0, 0xFFFFFFFF});
    out_.PutU16(0x200);
    PutU32s({0, 0, 0x200, 0, 0, 0, 0, 0});
}

// Writes the joined source path as a short string only when extraction is on and the path fits; in
// every other case it writes the bytes 1 and 0.
void DocumentWriter::MediaSource(bool extract, const std::string& folder, const std::string& name,
                                 std::string_view extension) {
    if (extract) {
        const std::string path = JoinSourcePath(folder, src_.separator, name, extension);
        if (path.size() <= kShortStringMax) {
            out_.PutBytes(ShortString(path).bytes);
            return;
        }
        // A shortened path would name another file; the item goes without its source.
        Log("source path longer than 255 bytes left out: " + path);
    }
    out_.PutU8(1);
    out_.PutU8(0);
}

void DocumentWriter::BitmapRecords() {
    const size_t count = src_.m_pBitmapIds.size();
    if (count == 0) return;
    // The first bitmap declares CMediaBits, which takes the number right after the last symbol;
    // each later bitmap refers to that number.
    const uint32_t classNumber = kFirstSymbolObject + static_cast<uint32_t>(src_.m_libraryItems.size());
    uint32_t folder = 0;
    // When asked for, the Pictures folder takes its library number before any bitmap does, and
    // every bitmap record names it; 0 puts the bitmaps in no folder.
    if (Checked(ID_OPTIONS_FOLDERS_PICTURES)) {
        folder = NextLibraryNumber();
        folders_.push_back({"Pictures", folder});
    }
    for (size_t b = 0; b < count; ++b) {
        if (b == 0) PutClassDecl("CMediaBits");
        else PutClassRef(classNumber);
        out_.PutU8(5);
        const std::string name = MakeMediaName(src_.m_pBitmapMediaNumbers[b]);
        PutShort(name);
        PutShort(name);
        out_.PutU16(src_.m_pBitmapIds[b]);
        MediaSource(Checked(ID_OPTIONS_EXTRACT_PICTURES), src_.m_strPicturesFolder, name,
                    src_.m_pBitmapIsPixels[b] ? ".bmp" : ".jpg");
        PutU32s({0, 5, 1, 0, folder, 1, 0});
        out_.PutU32(NextLibraryNumber());
        out_.PutU32(0);
        LinkagePart(src_.m_pBitmapIds[b]);
        PutU32s({1, 0, 0, 0x10000, 0});
        out_.PutU16(0);
        PutU32s({0xFFFFFFFF, 1});
        // The two words differ only in bit 0x100; a size that is not known is written as 0.
        out_.PutU32(src_.m_pBitmapIsLossless[b] ? 0x01320103 : 0x01320003);
        out_.PutU32(src_.m_pBitmapSizeKnown[b] ? src_.m_pBitmapSizes[b] : 0);
    }
}

void DocumentWriter::SoundRecords() {
    const size_t count = src_.m_pSoundIds.size();
    if (count == 0) return;
    const size_t bitmaps = src_.m_pBitmapIds.size();
    // Skips the symbols and, when bitmaps exist, their class declaration plus one number per
    // bitmap; e.g. 4 items and 3 bitmaps give 3 + 4 + 3 + 1 = 11.
    const uint32_t classNumber = kFirstSymbolObject + static_cast<uint32_t>(src_.m_libraryItems.size()) +
                                 (bitmaps ? static_cast<uint32_t>(bitmaps) + 1 : 0);
    uint32_t folder = 0;
    if (Checked(ID_OPTIONS_FOLDERS_SOUNDS)) {
        folder = NextLibraryNumber();
        folders_.push_back({"Sounds", folder});
    }
    for (size_t s = 0; s < count; ++s) {
        if (s == 0) PutClassDecl("CMediaSound");
        else PutClassRef(classNumber);
        out_.PutU8(5);
        const std::string name = MakeMediaName(src_.m_pSoundMediaNumbers[s]);
        PutShort(name);
        PutShort(name);
        out_.PutU16(src_.m_pSoundIds[s]);
        MediaSource(Checked(ID_OPTIONS_EXTRACT_SOUNDS), src_.m_strSoundsFolder, name, ".wav");
        PutU32s({0, 5, 1, 0, folder, 1, 0});
        out_.PutU32(NextLibraryNumber());
        out_.PutU32(0);
        LinkagePart(src_.m_pSoundIds[s]);
        PutU32s({1, 0, 0, 0x10000, 0});
        out_.PutU16(0);
        PutU32s({0xFFFFFFFF, 1});
        out_.PutU8(8);
        out_.PutU16(0x000F);
        // Four bytes per frame, so 176400 bytes give 44100.
        out_.PutU32(src_.m_pSoundSizes[s] / 4);  // sample frames of 16-bit stereo
        PutU32s({0xFFFFFFFF, 0});
        out_.PutU8(0);
        out_.PutU16(0);
        out_.PutU32(0);
    }
}

void DocumentWriter::VideoRecords() {
    const size_t count = src_.m_pVideoStreams.size();
    if (count == 0) return;
    const size_t bitmaps = src_.m_pBitmapIds.size();
    const size_t sounds = src_.m_pSoundIds.size();
    // Sounds are added the same way as bitmaps; a kind with no entries adds nothing, because it
    // declares no class.
    const uint32_t classNumber = kFirstSymbolObject + static_cast<uint32_t>(src_.m_libraryItems.size()) +
                                 (bitmaps ? static_cast<uint32_t>(bitmaps) + 1 : 0) +
                                 (sounds ? static_cast<uint32_t>(sounds) + 1 : 0);
    uint32_t folder = 0;
    if (Checked(ID_OPTIONS_FOLDERS_VIDEOS)) {
        folder = NextLibraryNumber();
        folders_.push_back({"Videos", folder});
    }
    for (size_t v = 0; v < count; ++v) {
        const VideoStreamEntry& video = src_.m_pVideoStreams[v];
        if (v == 0) PutClassDecl("CMediaVideoStream");
        else PutClassRef(classNumber);
        out_.PutU8(5);
        const std::string name = MakeMediaName(video.wVideoMediaNumber);
        PutShort(name);
        PutShort(name);
        out_.PutU16(video.wVideoId);
        // A video with no frames gets a single zero byte in place of the source, whatever the
        // extract option says.
        if (video.wVideoFrames != 0) MediaSource(Checked(ID_OPTIONS_EXTRACT_VIDEOS), src_.m_strVideosFolder, name, ".flv");
        else out_.PutU8(0);
        PutU32s({0xFFFFFFFF, 5, 1, 0, folder, 1, 0});
        out_.PutU32(NextLibraryNumber());
        out_.PutU32(0);
        // Videos never look up a linkage row; they always write the no-linkage pair.
        PutU32s({3, 0});
        PutU32s({1, 0, 0, 0x10000, 0});
        out_.PutU16(0);
        PutU32s({0xFFFFFFFF, 1});
    }
}

void DocumentWriter::DocumentSettings(uint16_t nextFree) {
    out_.PutU16(0);
    // The same nextFree that Write already placed between the symbol and media records.
    out_.PutU16(nextFree);
    out_.PutU16(5);
    out_.PutU16(Checked(ID_OPTIONS_SHOW_GRID) ? 3 : 0);
    out_.PutU16(0);
    out_.PutU8(0);
    out_.PutU32(static_cast<uint32_t>(src_.stageWidth));
    out_.PutU32(0);
    out_.PutU32(static_cast<uint32_t>(src_.stageHeight));
    out_.PutU32(0x01680000);
    out_.PutU16(Checked(ID_OPTIONS_SHOW_RULERS) ? 0x0103 : 0x0003);
    // The timeline and work-area options add bits to 0x8800; with both checked the word is 0x8D00.
    out_.PutU16(0x8800 + (Checked(ID_OPTIONS_SHOW_TIMELINE) ? 0x100 : 0) + (Checked(ID_OPTIONS_SHOW_WORK_AREA) ? 0x400 : 0));
    PutU32s({0x00016800, 0x00016800, 0x00016800, 0x00016800, 0x00010100, 0x01000000, 0});
    out_.PutU8(0);
    // The top byte is set to 0xFF whatever the background value holds there.
    out_.PutU32(0xFF000000 | src_.m_rgbBackground);
    out_.PutU32(0xFFC0C0C0);
    out_.PutU16(0);
    out_.PutU32(src_.m_wFrameRate);
    out_.PutU8(3);
    out_.PutU32(180);
    out_.PutU16(0);
    PutU32s({0xFFFFFFFF, 0x00010000, 0});
    out_.PutU16(252);
    out_.PutU16(0xFFFF);
    out_.PutU16(0);
}

void DocumentWriter::LibraryFolders() {
    // Folders come out in the order they were made: font folders during the symbol records, then
    // Pictures, Sounds and Videos.
    out_.PutU32(static_cast<uint32_t>(folders_.size()));
    // One option decides for every folder: 0 in this slot when it is checked, 1 otherwise.
    const bool closed = Checked(ID_OPTIONS_FOLDERS_CLOSED);
    for (const LibraryFolder& f : folders_) {
        out_.PutU32(3);
        PutShort(f.name);
        PutU32s({5, 1, 0, 0, 1, 0, f.number, closed ? 0u : 1u, 3, 0});
        out_.PutU16(1);
        PutU32s({0, 0, 0, 1, 0, 0xFFFFFFFF});
    }
}

void DocumentWriter::ClosingSettings() {
    out_.PutU16(0);
    out_.PutU8(1);
    out_.PutU32(0x00FF0000);
    out_.PutU16(Checked(ID_OPTIONS_SHOW_GUIDES) ? 0x01FF : 0x00FF);
    out_.PutU8(Checked(ID_OPTIONS_LOCK_GUIDES) ? 1 : 0);
    out_.PutU8(Checked(ID_OPTIONS_SNAP_GUIDES) ? 1 : 0);
    PutU32s({0, 0});
    out_.PutU16(Checked(ID_OPTIONS_SNAP_GRID) ? 0x0100 : 0);
    out_.PutU32(Checked(ID_OPTIONS_SNAP_OBJECTS) ? 0x0101 : 0x0100);
    // This extra word appears only when at least one folder was written.
    if (!folders_.empty()) out_.PutU32(0);
    out_.PutU16(0x0100);
    out_.PutU32(0);
    out_.PutU8(0);
    PutU32s({360, 0, 0});
    out_.PutU32(Checked(ID_OPTIONS_SNAP_PIXELS) ? 1 : 0);
    PutU32s({0, 0});
}

StorageStatus DocumentWriter::Write() {
    const size_t items = src_.m_libraryItems.size();
    const size_t bitmaps = src_.m_pBitmapIds.size();
    // Only a column shorter than its id list fails; a longer one is accepted and its tail is never
    // read.
    if (src_.m_pBitmapMediaNumbers.size() < bitmaps || src_.m_pBitmapIsPixels.size() < bitmaps ||
        src_.m_pBitmapIsLossless.size() < bitmaps || src_.m_pBitmapSizeKnown.size() < bitmaps ||
        src_.m_pBitmapSizes.size() < bitmaps) {
        return StorageStatus::Fail("bitmap columns of unequal length");
    }
    const size_t sounds = src_.m_pSoundIds.size();
    if (src_.m_pSoundMediaNumbers.size() < sounds || src_.m_pSoundSizes.size() < sounds) {
        return StorageStatus::Fail("sound columns of unequal length");
    }

    // Computed once and written twice: here between the symbol and media records, and again in the
    // document settings.
    const uint16_t nextFree = NextFreeNumber(src_);
    for (size_t i = 0; i < items; ++i) SymbolRecord(i);
    out_.PutU16(0);
    out_.PutU16(nextFree);
    BitmapRecords();
    SoundRecords();
    VideoRecords();
    DocumentSettings(nextFree);
    // ColorDefClassNumber carries the same count past the videos, so the palette's class number
    // stays in step with the numbers the media writers computed.
    WriteColorDefs(out_, ColorDefClassNumber(static_cast<uint32_t>(items), static_cast<uint32_t>(bitmaps),
                                             static_cast<uint32_t>(sounds),
                                             static_cast<uint32_t>(src_.m_pVideoStreams.size())));
    LibraryFolders();
    ClosingSettings();
    // The limit is checked only after every record is in the stream, so on failure the appended
    // bytes remain in out_.
    if (out_.Size() > kMaxStreamSize) return StorageStatus::Fail("\"Contents\" exceeds the 2 GiB limit of the file format");
    return {};
}

}  // namespace

// The separator is always inserted, even for an empty folder; e.g. "out", '/', "a", ".wav" gives
// "out/a.wav".
std::string JoinSourcePath(std::string_view folder, char separator, std::string_view name, std::string_view extension) {
    std::string path(folder);
    path.push_back(separator);
    path.append(name);
    path.append(extension);
    return path;
}

uint16_t NextFreeNumber(const ContentsSources& src) {
    // Video ids are not counted; with no ids at all the result is 1.
    uint32_t largest = 0;
    for (const LibraryItem& item : src.m_libraryItems) largest = std::max<uint32_t>(largest, item.wCharacterId);
    for (uint16_t id : src.m_pBitmapIds) largest = std::max<uint32_t>(largest, id);
    for (uint16_t id : src.m_pSoundIds) largest = std::max<uint32_t>(largest, id);
    // 0xFFFF has no 16-bit number above it, so 0xE000 is returned instead of wrapping to 0.
    if (largest == 0xFFFF) return 0xE000;
    return static_cast<uint16_t>(largest + 1);
}

uint32_t ColorDefClassNumber(uint32_t items, uint32_t bitmaps, uint32_t sounds, uint32_t videos) {
    // Each kind present adds one number per record plus one for its class declaration; e.g. 2
    // items, 3 bitmaps, no sounds and 1 video give 3 + 2 + 4 + 0 + 2 = 11.
    return kFirstSymbolObject + items + (bitmaps ? bitmaps + 1 : 0) + (sounds ? sounds + 1 : 0) + (videos ? videos + 1 : 0);
}

StorageStatus AppendDocumentRecords(ContentsStream& out, const ContentsSources& src, const OptionChecked& checked,
                                    const LogLine& log) {
    // A fresh writer per call restarts the library numbers at 1, while folder numbers already
    // stored in the fonts stay.
    return DocumentWriter(out, src, checked, log).Write();
}

}  // namespace tarq
