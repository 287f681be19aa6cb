// DefineText and DefineText2: a static text is kept as a row of the static-text table, rescued
// as a movie clip of glyph instances, replaced by the dummy disc (the movie has no font) or by
// an empty movie clip (it names a font the movie does not define).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/resource_ids.h"
#include "fla/archive.h"
#include "fla/le_bytes.h"
#include "shapes/glyph_outlines.h"
#include "swf/bit_reader.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

// Title of both yes/no questions in this file: the dummy question when the movie has no font, and
// the rescue question for missing fonts.
constexpr char kBoxTitle[] = "VELDMARSH TARQ";
// AskForDummy builds its question as this start, then a sentence naming the text and its font (or
// saying it names none), then the closing question below.
constexpr char kDummyQuestionStart[] = "missing Font... unable to recover textentry. \n";
constexpr char kDummyQuestionEnd[] = "\nDo you want a dummy instead?";

// A record whose first byte has this bit is a style record. The four low flags say which fields
// follow, read in the order font id, colour, x, y, then height, which is only present with a font.
constexpr uint8_t kStyleRecordFlag = 0x80;
constexpr uint8_t kStyleHasFont = 0x08;
constexpr uint8_t kStyleHasColor = 0x04;
constexpr uint8_t kStyleHasY = 0x02;
constexpr uint8_t kStyleHasX = 0x01;
// Glyph-index and advance widths above this stop the record walk with bitsTooWide set, before that
// glyph record is read.
constexpr unsigned kMaxEntryBits = 32;

// KeepStaticText stops at the style record that would open run 2001. That record and every later
// one, glyphs included, are dropped.
constexpr size_t kMaxRuns = 2000;
// A run's text only grows while it is shorter than this: glyph characters stop at this length, and
// a line break is appended only below it.
constexpr size_t kMaxRunText = 4999;
constexpr uint8_t kSpaceCode = 0x20;
constexpr uint8_t kLineBreak = 0x0D;
constexpr uint32_t kNoColor = 0xFF000000;  // the colour before any record gives one
// Starting value of the run minimums. If no run's glyph x goes below it, KeepStaticText sets both
// minimums to 0.
constexpr int64_t kNoLeftEdge = 0xFFFFFF;

// The green disc put in place of a text when the movie defines no font: a DefineShape body
// without its id.
constexpr uint8_t kDummyShapeBody[56] = {
    0x50, 0x00, 0xC8, 0x00, 0x0C, 0x80, 0x01, 0x00, 0x00, 0xFF, 0x33, 0x00, 0x10, 0x15, 0x4C, 0x81,
    0x91, 0x98, 0x01, 0x4F, 0x14, 0xEA, 0x6C, 0x53, 0xBA, 0xE0, 0x09, 0xAB, 0x40, 0x31, 0x71, 0x66,
    0xC6, 0xC6, 0x00, 0xAD, 0x98, 0x02, 0xB4, 0xEB, 0x16, 0x63, 0xBC, 0x65, 0x30, 0x09, 0x94, 0x80,
    0x0E, 0xCE, 0xA6, 0x3B, 0x3B, 0x00, 0x53, 0x00};

// The rescued page's pieces.
constexpr char kGlyphClass[] = "CPicSymbol";
constexpr uint16_t kGlyphClassRef = 0x8007;
constexpr size_t kFrameEndFrom = 2;
constexpr size_t kFrameEndSize = 78;
constexpr size_t kFrameEndZeroWords = 5;
constexpr char kMissingFontLayer[] = "Missing Font";
constexpr uint32_t kMissingFontColour = 0xFFFF804F;
constexpr uint32_t kRescuedPageTail = 2;

// Keeps the low 32 bits as a signed value, e.g. 2^32 + 5 gives 5 and -1 stays -1.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The pen moves to the glyph's left side: floor(nXMin / 1024 × height + 0.5).
int64_t LeftSide(int32_t xMin, uint16_t height) {
    // E.g. xMin 512, height 200: 512/1024*200 = 100, +0.5, floor 100. For xMin -300, height 240:
    // -70.3125 + 0.5 = -69.8125, floor -70.
    return static_cast<int64_t>(std::floor(static_cast<double>(xMin) / 1024.0 * height + 0.5));
}

// Parse outcome. headCut leaves only the id (or nothing) usable. recordsCut and bitsTooWide keep
// the records read before the stop.
struct ParsedText {
    StaticTextTag text;
    bool headCut = false;
    bool recordsCut = false;
    bool bitsTooWide = false;
};

// The head and records of the body, from a copy.
ParsedText ParseText(const BodyReader& body, bool withAlpha) {
    // The head reads use u8, which gives 0 past the end, so no read leaves the copy. Overruns are
    // checked once, after the bit widths.
    ParsedText out;
    std::vector<uint8_t> bytes(body.Body().begin(), body.Body().end());
    const size_t size = bytes.size();
    auto u8 = [&](size_t at) -> uint8_t { return at < size ? bytes[at] : 0; };
    if (size < 2) {
        out.headCut = true;
        return out;
    }
    // The text id, little-endian.
    out.text.id = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    size_t p = 2;
    // The rectangle and matrix are bit-packed. Each read reports the bytes it used and whether it
    // ran past the data.
    const BitRecordRead rect = ReadRect(out.text.rect, std::span<uint8_t>(bytes).subspan(p));
    p += rect.bytes;
    SwfMatrix matrix;
    // min(p, size) keeps the subspan start in range when the rectangle already ran past the end.
    const BitRecordRead read = ReadMatrix(std::span<uint8_t>(bytes).subspan(std::min(p, size)), matrix);
    p += read.bytes;
    out.text.matrix = {matrix.scaleX, matrix.scaleY, matrix.rotateSkew0, matrix.rotateSkew1, matrix.translateX,
                       matrix.translateY};
    // A zero here is skipped as one padding byte unless the byte after the two widths starts a
    // style record. E.g. 00 08 10 0A skips the zero (glyphBits 8, advanceBits 16), while 00 10 8x
    // does not (glyphBits 0, advanceBits 16).
    if (u8(p) == 0 && !(u8(p + 2) & kStyleRecordFlag)) ++p;
    const unsigned glyphBits = u8(p);
    const unsigned advanceBits = u8(p + 1);
    p += 2;
    // p > size catches widths that were read as 0 past the end.
    if (rect.overrun || read.overrun || p > size) {
        out.headCut = true;
        return out;
    }

    // Records until fewer than two bytes remain.
    while (size - p >= 2) {
        const uint8_t first = bytes[p];
        TextRecord record;
        if (first & kStyleRecordFlag) {
            record.style = true;
            // The field reader starts after the flag byte. Its overrun is checked once, after
            // every field present has been read.
            BodyReader fields(std::span<const uint8_t>(bytes).subspan(p + 1));
            TextStyleRecord& s = record.s;
            s.hasFont = first & kStyleHasFont;
            s.hasColor = first & kStyleHasColor;
            s.hasX = first & kStyleHasX;
            s.hasY = first & kStyleHasY;
            if (s.hasFont) s.fontId = fields.U16();
            if (s.hasColor) {
                const uint32_t r = fields.U8(), g = fields.U8(), b = fields.U8();
                const uint32_t a = withAlpha ? fields.U8() : 0xFF;
                // Packed with red in the low byte and alpha on top. DefineText has no alpha and
                // gets 0xFF, e.g. r 0x11, g 0x22, b 0x33 gives 0xFF332211.
                s.color = r | g << 8 | b << 16 | a << 24;
            }
            if (s.hasX) s.x = static_cast<int16_t>(fields.U16());
            if (s.hasY) s.y = static_cast<int16_t>(fields.U16());
            // Height comes after x and y, and only with a font.
            if (s.hasFont) s.height = fields.U16();
            if (fields.Overrun()) {
                out.recordsCut = true;
                break;
            }
            // The next record starts past the flag byte and the fields actually read.
            p += 1 + fields.Pos();
        } else {
            // In a glyph record the first byte is the glyph count. Its top bit is clear, so the
            // count is 0 to 127.
            if (glyphBits > kMaxEntryBits || advanceBits > kMaxEntryBits) {
                out.bitsTooWide = true;
                break;
            }
            // Glyph entries are bit-packed right after the count byte.
            ClearingBitReader reader(bytes.data(), size, p + 1);
            record.glyphs.resize(first);
            for (TextGlyphEntry& e : record.glyphs) {
                e.index = reader.ReadUnsigned(glyphBits);
                e.advance = reader.ReadSigned(advanceBits);
            }
            if (reader.Overrun()) {
                out.recordsCut = true;
                break;
            }
            // The next record starts at the byte after the last bit used.
            reader.AlignToByte();
            p = reader.BytePos();
        }
        out.text.records.push_back(std::move(record));
    }
    return out;
}

// What a glyph of the current font shows.
enum class GlyphLook { kVisible, kSpace, kInvisible };

// A glyph outside the font's tables, or one whose nXMin is kNoGlyphMin, is not drawable. Space is
// judged by code 0x20 only for fonts with names, and a drawable space still counts as kSpace.
GlyphLook Look(const FontEntry* font, uint32_t index) {
    if (font == nullptr || index >= font->pGlyphs.size() || font->pGlyphs[index].nXMin == kNoGlyphMin) {
        // Not drawable: it moves the pen and is never the first visible glyph.
        if (font && font->bHasName && index < font->pCodes.size() && font->pCodes[index] == kSpaceCode)
            return GlyphLook::kSpace;
        return GlyphLook::kInvisible;
    }
    if (font->bHasName && index < font->pCodes.size() && font->pCodes[index] == kSpaceCode) return GlyphLook::kSpace;
    return GlyphLook::kVisible;
}

// The longest part of a text the missing-font question quotes.
constexpr size_t kQuotedCharacters = 60;

// A character code of a font as UTF-8: the codes are single bytes, read as Latin-1; a control
// character shows as a blank, and blanks in a row as one.
void AppendCodeAsUtf8(std::string& out, uint8_t code) {
    // Blanks are never put first and never doubled, so "a\r\n b" becomes "a b".
    if (code <= 0x20 || code == 0x7F) {
        if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (code < 0x80) {
        out += static_cast<char>(code);
    } else {
        // Latin-1 above 0x7F becomes two UTF-8 bytes, e.g. 0xE9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A DefineSprite body of one empty frame under the text's id: ShowFrame, End.
std::array<uint8_t, 8> EmptyClipTag(uint16_t id) {
    // Id little-endian, frame count 1, then two 2-byte tag headers.
    return {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8), 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
}

}  // namespace

// Any answer but Yes returns success with nothing stored for the text.
TagStatus CConverterDlg::AskForDummy(uint16_t textId, std::optional<uint16_t> fontId) {
    // The question names the text and the font it asks for, which the movie does not define.
    const std::string question = std::string(kDummyQuestionStart) + "Static text " + std::to_string(textId) +
                                 (fontId ? " uses font " + std::to_string(*fontId) + ", which the movie does not define"
                                         : " names no font") +
                                 "." + kDummyQuestionEnd;
    if (m_platform.MessageBox(question, kBoxTitle, BoxButtons::YesNo, BoxIcon::Exclamation) != BoxAnswer::Yes)
        return {};
    AppendLogLine("adding dummy shape...");
    BeginLibraryItem(textId);
    uint8_t body[sizeof kDummyShapeBody];
    std::copy(std::begin(kDummyShapeBody), std::end(kDummyShapeBody), body);
    // Converted as a DefineShape under the text's id, which BeginLibraryItem has just opened.
    const StoreResult stored = ConvertShapeThroughSeam(tag::kDefineShape, body, sizeof body);
    if (!stored.status) return TagStatus::Fail(WriteCause(stored.status.reason));
    // Stored only with the Shapes option on; no shape is counted.
    if (m_bOptionShapes) StoreLibraryItem(AddLibraryItem(textId, LibraryItemKind::Graphic), stored);
    return {};
}

// Returns at most 60 characters. On the 61st it appends "..." and returns without trimming. Only
// glyphs of a named font with a code in range count, and a style record giving both x and y adds a
// blank.
std::string CConverterDlg::QuotedStaticText(const StaticTextTag& text) {
    // The characters as far as the text's fonts name them, a new line as a blank.
    std::string quoted;
    size_t characters = 0;
    const FontEntry* font = nullptr;
    for (const TextRecord& r : text.records) {
        if (r.style) {
            if (r.s.hasFont) font = FindFontRow(r.s.fontId);
            if (r.s.hasX && r.s.hasY) AppendCodeAsUtf8(quoted, ' ');
            continue;
        }
        for (const TextGlyphEntry& g : r.glyphs) {
            if (!font || !font->bHasName || g.index >= font->pCodes.size()) continue;
            // Checked before appending, so exactly 60 characters end without an ellipsis unless a
            // further countable glyph follows.
            if (characters == kQuotedCharacters) return quoted + "...";
            AppendCodeAsUtf8(quoted, font->pCodes[g.index]);
            ++characters;
        }
    }
    while (!quoted.empty() && quoted.back() == ' ') quoted.pop_back();
    return quoted;
}

TagStatus CConverterDlg::HandleStaticText(TagContext& tag) {
    ++m_anElementCounts[kCountTextFields];
    // With no fonts the records are parsed only to find the first font id the question can name.
    // Cuts are not reported on this path.
    if (m_nFontCount == 0) {
        // The id is read from the body's start. ParseText reads the whole body itself.
        tag.body.Seek(0);
        const uint16_t id = tag.body.U16();
        std::optional<uint16_t> fontId;
        for (const TextRecord& r : ParseText(tag.body, tag.code == tag::kDefineText2).text.records) {
            if (r.style && r.s.hasFont) {
                fontId = r.s.fontId;
                break;
            }
        }
        return AskForDummy(id, fontId);
    }
    AppendLogLine("adding static text...");
    ParsedText parsed = ParseText(tag.body, tag.code == tag::kDefineText2);
    StaticTextTag& text = parsed.text;
    // With a cut head the text is dropped: no row, no clip, no replacement.
    if (parsed.headCut) {
        FontLine("skipped static text " + std::to_string(text.id) + ": its head is cut off");
        return {};
    }
    // A partly read text goes on with the records parsed before the stop.
    if (parsed.bitsTooWide) {
        FontLine("static text " + std::to_string(text.id) +
                 ": glyph entries wider than 32 bits; the text ends before its first glyph record");
    } else if (parsed.recordsCut) {
        FontLine("static text " + std::to_string(text.id) + ": its records are cut off; the text ends before the cut");
    }

    // The scan: fonts, missing names and the text's left edge.
    bool allInstalled = true;
    // Missing names are kept unique, in order of first use, and joined with commas for the
    // question.
    std::vector<std::string> missing;
    std::string missingNames;
    int64_t runningX = 0;
    uint16_t height = 0;
    const FontEntry* font = nullptr;
    for (const TextRecord& r : text.records) {
        if (r.style) {
            if (r.s.hasFont) {
                font = FindFontRow(r.s.fontId);
                // An undefined font turns the whole tag into a one-frame empty DefineSprite under
                // the same id. Nothing else of the text is kept.
                if (font == nullptr) {
                    // A font the movie does not define: an empty movie clip under the text's id.
                    tag.Replace(tag::kDefineSprite, EmptyClipTag(text.id));
                    return {};
                }
                height = r.s.height;
            }
            // The current font is checked at every style record, even one without a font, which is
            // why names are deduplicated.
            if (font) {
                allInstalled = allInstalled && font->bInstalled;
                // A font without a name is named by its id, so that the question names every font.
                const std::string name = font->bHasName ? font->pszFontName
                                                        : "without a name (font " + std::to_string(font->wFontId) + ")";
                if (!font->bInstalled && std::find(missing.begin(), missing.end(), name) == missing.end()) {
                    if (!missing.empty()) missingNames += ", ";
                    missingNames += name;
                    missing.push_back(name);
                }
            }
            // A new x restarts the pen.
            if (r.s.hasX) runningX = r.s.x;
            continue;
        }
        // Only a glyph record's first visible glyph is measured. E.g. x 100, a space advancing
        // 250, then a glyph with xMin 512 at height 200: 100 + 250 + 100 = 450, and leftEdge
        // becomes at most 450.
        for (const TextGlyphEntry& g : r.glyphs) {
            const GlyphLook look = Look(font, g.index);
            if (look != GlyphLook::kVisible) {
                runningX += g.advance;
                continue;
            }
            runningX += LeftSide(font->pGlyphs[g.index].nXMin, height);
            text.leftEdge = std::min(text.leftEdge, runningX);
            break;
        }
    }

    // The decision, by the radio as it stands now.
    bool asShapes = true;
    // Text-to-text keeps the text. Ask-fonts keeps it when every font used is installed and
    // otherwise asks. Any other setting rescues it as shapes.
    if (m_menu.IsChecked(ID_OPTIONS_STATIC_TO_TEXT)) {
        asShapes = false;
    } else if (m_menu.IsChecked(ID_OPTIONS_STATIC_ASK_FONTS)) {
        if (allInstalled) {
            asShapes = false;
        } else {
            // The question names the text too: a movie may have many texts in one font.
            const std::string quoted = QuotedStaticText(text);
            const std::string question =
                std::string(missing.size() == 1 ? "A static text uses the missing font "
                                                : "A static text uses the missing fonts ") +
                missingNames + ".\nThe text: " + (quoted.empty() ? "" : "\"" + quoted + "\" ") + "(static text " +
                std::to_string(text.id) + ")\nDo you want to rescue the text as shapes?";
            // Yes rescues as shapes; No keeps the text.
            asShapes = m_platform.MessageBox(question, kBoxTitle, BoxButtons::YesNo, BoxIcon::Exclamation) ==
                       BoxAnswer::Yes;
        }
    }
    return asShapes ? RescueStaticText(text) : KeepStaticText(tag, text);
}

// Each style record opens a run. Font, colour, y and height carry over from the previous run when
// not given, but x falls back to 0.
TagStatus CConverterDlg::KeepStaticText(TagContext& tag, const StaticTextTag& text) {
    std::vector<TextRun> runs;
    const FontEntry* font = nullptr;
    bool lineStartSeen = false;
    int16_t lineStart = 0;
    uint16_t wLineStartX = 0;
    for (const TextRecord& r : text.records) {
        if (r.style) {
            if (runs.size() == kMaxRuns) break;
            const TextRun* previous = runs.empty() ? nullptr : &runs.back();
            TextRun run;
            run.wRunFontId = r.s.hasFont ? r.s.fontId : previous ? previous->wRunFontId : 0;
            font = FindFontRow(run.wRunFontId);
            run.dwRunColor = r.s.hasColor ? r.s.color : previous ? previous->dwRunColor : kNoColor;
            run.nOffsetX = r.s.hasX ? r.s.x : 0;
            // The first style record giving both x and y marks the line start. Each later one ends
            // the previous run's line with a carriage return, and records the line-start x when it
            // repeats a nonzero first x.
            if (r.s.hasX && r.s.hasY) {
                if (!lineStartSeen) {
                    lineStartSeen = true;
                    lineStart = r.s.x;
                } else {
                    if (lineStart != 0 && lineStart == r.s.x) wLineStartX = static_cast<uint16_t>(lineStart);
                    if (!runs.empty() && runs.back().pszRunText.size() < kMaxRunText) runs.back().pszRunText += static_cast<char>(kLineBreak);
                }
            }
            // The glyph x starts at the run's offset and glyph records move it.
            run.nGlyphX = run.nOffsetX;
            run.nOffsetY = r.s.hasY ? r.s.y : previous ? previous->nOffsetY : 0;
            run.wRunHeight = r.s.hasFont ? r.s.height : previous ? previous->wRunHeight : 0;
            runs.push_back(std::move(run));
            continue;
        }
        if (runs.empty()) continue;  // glyphs before the first style record are dropped
        TextRun& run = runs.back();
        // Within each glyph record, glyphX takes the advances of the leading non-visible glyphs
        // and then the first visible glyph's left side. advance sums every glyph's advance.
        int64_t glyphX = run.nGlyphX;
        int64_t advance = run.nAdvance;
        bool visibleMet = false;
        for (const TextGlyphEntry& g : r.glyphs) {
            if (run.pszRunText.size() >= kMaxRunText) break;
            if (!visibleMet) {
                const GlyphLook look = Look(font, g.index);
                if (look != GlyphLook::kVisible) {
                    glyphX += g.advance;
                } else {
                    glyphX += LeftSide(font->pGlyphs[g.index].nXMin, run.wRunHeight);
                    visibleMet = true;
                }
            }
            // Characters come only from fonts with names, so a run of a nameless font has no text.
            if (font && font->bHasName && g.index < font->pCodes.size()) run.pszRunText += static_cast<char>(font->pCodes[g.index]);
            advance += g.advance;
        }
        run.nGlyphX = Low32(glyphX);
        run.nAdvance = Low32(advance);
    }
    // A text with no style record becomes the empty one-frame clip.
    if (runs.empty()) {
        tag.Replace(tag::kDefineSprite, EmptyClipTag(text.id));
        return {};
    }

    StaticTextEntry row;
    row.wStaticId = text.id;
    row.rcStaticBounds = text.rect;
    row.aTextMatrix = text.matrix;
    row.wLineStartX = wLineStartX;
    int32_t minGlyphX = static_cast<int32_t>(kNoLeftEdge), minOffsetX = static_cast<int32_t>(kNoLeftEdge);
    // Seeded with the first run, so a text whose advances are all negative keeps the largest of
    // them.
    int32_t maxAdvance = runs.front().nAdvance;
    for (const TextRun& run : runs) {
        minGlyphX = std::min(minGlyphX, run.nGlyphX);
        minOffsetX = std::min(minOffsetX, run.nOffsetX);
        maxAdvance = std::max(maxAdvance, run.nAdvance);
    }
    // When no run's glyph x is below the sentinel, both left minimums are 0.
    if (minGlyphX == kNoLeftEdge) minGlyphX = minOffsetX = 0;
    row.nMinGlyphX = minGlyphX;
    row.nMinOffsetX = minOffsetX;
    row.nMaxAdvance = maxAdvance;
    // Index of the last run: three runs give 2.
    row.nLastRun = static_cast<int32_t>(runs.size()) - 1;
    row.pRuns = std::move(runs);
    AddStaticText(std::move(row));
    return {};
}

TagStatus CConverterDlg::RescueStaticText(const StaticTextTag& text) {
    // The item is added first; the glyph symbols written below take the following indices.
    const uint32_t item = AddLibraryItem(text.id, LibraryItemKind::MovieClip);

    // Written to a plain work file rather than a scratch window. Every failure closes and removes
    // it.
    const std::string pagePath = WorkPath(kSpritePageStream);
    std::FILE* page = std::fopen(pagePath.c_str(), "wb+");
    if (page == nullptr) return TagStatus::Fail(WriteCause("cannot create \"sp.tmp\""));
    auto fail = [&](const std::string& why) {
        std::fclose(page);
        std::remove(pagePath.c_str());
        return TagStatus::Fail(why);
    };

    PageRecordWriter writer = PageWriter(page);
    writer.WritePageClassDecls(page);

    std::string instances;
    bool first = true;
    FontEntry* font = nullptr;
    uint32_t color = kNoColor;
    int64_t x = 0;
    int32_t y = 0;
    double scale = 0;
    for (const TextRecord& r : text.records) {
        if (r.style) {
            if (r.s.hasFont) {
                font = FindFontRow(r.s.fontId);
                // A font's outline symbols are written once, on its first use in any rescued text,
                // with folder 0.
                if (font && !font->bOutlinesWritten) {
                    font->nLibraryFolder = 0;
                    const StorageStatus written = WriteOutlineSymbols(*font);
                    if (!written) return fail(written.reason);
                    font->bOutlinesWritten = 1;
                }
                // Height as 16.16 fixed point over the 1024-unit glyph square: height 240 gives
                // 240 * 64 = 15360.
                scale = r.s.height / 1024.0 * 65536.0;
            }
            if (r.s.hasColor) color = r.s.color;
            if (r.s.hasX) x = r.s.x;
            if (r.s.hasY) y = r.s.y;
            continue;
        }
        for (const TextGlyphEntry& g : r.glyphs) {
            if (Look(font, g.index) == GlyphLook::kVisible) {
                std::string e;
                // The first instance carries the class declaration, and later ones refer to it by
                // its reference.
                if (first) {
                    e += ArchiveClassDecl(kGlyphClass);
                    first = false;
                } else {
                    AppendLe16(e, kGlyphClassRef);
                }
                // Shifted so the leftmost visible glyph lands on the bounds' left edge. E.g. pen
                // 450, rect xMin -20, leftEdge 450 gives tx -20. y is used unchanged.
                const uint32_t tx = static_cast<uint32_t>(Low32(x + text.rect.xMin - text.leftEdge));
                const uint32_t ty = static_cast<uint32_t>(y);
                const uint32_t s = static_cast<uint32_t>(static_cast<int64_t>(std::floor(scale + 0.5)));
                AppendLe32(e, 1);
                AppendLe32(e, tx);
                AppendLe32(e, ty);
                AppendLe8(e, 0x0A);
                // Matrix: the same scale on both axes, no skew, then the translation.
                for (uint32_t v : {s, 0u, 0u, s, tx, ty}) AppendLe32(e, v);
                AppendLe16(e, 0);
                AppendLe16(e, 0);
                AppendLe8(e, 1);
                // The colour's red, green and blue bytes, low byte first as ParseText packs them,
                // each paired with 0x100.
                for (uint32_t v : {0x100u, 0u, 0x100u, color & 0xFF, 0x100u, (color >> 8) & 0xFF, 0x100u, (color >> 16) & 0xFF})
                    AppendLe16(e, static_cast<uint16_t>(v));
                AppendLe16(e, 2);
                AppendLe16(e, 100);
                AppendLe32(e, color);
                AppendLe8(e, 0);
                // The symbol id that WriteOutlineSymbols gave this glyph.
                AppendLe16(e, font->pGlyphs[g.index].wSymbolId);
                AppendLe16(e, 0);
                instances += e;
            }
            // The pen moves on for every glyph, visible or not.
            x += g.advance;
        }
    }

    // The frame, its close, the layer and the page end.
    std::string rest = instances;
    // The frame close is cut from a built one-frame record.
    rest += BuildFrameRecord(std::string_view("\0", 1), 1, false, false).substr(kFrameEndFrom, kFrameEndSize);
    rest.append(kFrameEndZeroWords * 4, '\0');
    rest += ScriptFrameEnd();
    bool ok = std::fwrite(rest.data(), 1, rest.size(), page) == rest.size();
    // All instances sit on one layer with its own name and colour.
    writer.WriteLayerRecordAltColour(page, kMissingFontLayer, kMissingFontColour, true, false, false, 0, false);
    writer.WritePageTail(page, kRescuedPageTail);
    ok = ok && std::fflush(page) == 0 && !std::ferror(page);
    if (!ok) return fail(WriteCause("\"sp.tmp\""));

    // Stored from the still-open file, which is closed and removed only afterwards.
    const StoreResult stored = m_storage.StoreStream(StreamKind::Symbol, page);
    if (!stored.status) return fail(WriteCause(stored.status.reason));
    StoreLibraryItem(item, stored);
    const bool closed = std::fclose(page) == 0;
    std::remove(pagePath.c_str());
    if (!closed) return TagStatus::Fail(WriteCause("\"sp.tmp\""));
    return {};
}

}  // namespace tarq
