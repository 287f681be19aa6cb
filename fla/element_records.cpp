// The element a key frame holds, from the first byte after its class tag to the end of the
// key frame: instances of library symbols (graphic symbol, movie clip, button) and video
// instances, text fields (edit and static texts) and video instances, built from the
// placement's row and the tables of the placed character.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/archive.h"
#include "fla/le_bytes.h"

namespace tarq {
namespace {

constexpr uint8_t kInstanceMatrixTag = 0x0A;
constexpr uint8_t kMovieClipTailTag = 6;
constexpr uint8_t kButtonTailTag = 8;
constexpr uint16_t kMovieClipInstanceMode = 2;
constexpr uint8_t kTextMatrixTag = 9;
constexpr uint32_t kTextUnsetPosition = 0x80000000;
constexpr uint8_t kTextRunTag = 7;
constexpr uint16_t kTextRunStyleTag = 0x22;
// Edit texts inset their field by two pixels on every side.
constexpr int64_t kEditTextInset = 40;
// Characters (bytes) of one run record of an edit text or a static text's first run.
constexpr size_t kTextRunChunk = 512;
// A record's character count is a u16: longer runs go on in further records.
constexpr size_t kTextRunCountMax = 0xFFFF;
constexpr uint16_t kSwfEditHasLayout = 0x20;  // in the second flag byte
constexpr uint8_t kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2;

// The fields every run record of one run repeats.
struct RunFields {
    uint16_t height = 0;
    uint16_t fontId = 0;
    uint32_t color = 0;
    std::string layout;  // 9 bytes
    std::string_view linkUrl;
    std::string_view linkTarget;
};

// The parts of a text that its run records carry, the first run's cut into chunks.
std::vector<std::string_view> Chunks(std::string_view text, size_t limit) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        size_t keep = CutAtCharacterBoundary(text, limit);
        if (keep == 0) keep = std::min(limit, text.size());
        out.push_back(text.substr(0, keep));
        text.remove_prefix(keep);
    }
    return out;
}

// The box a static text's field takes, in twips; its top is 0.
struct StaticTextBox {
    int64_t left = 0, right = 0, bottom = 0;
};

// Where a static text's box lies, from its lines of runs; each run takes the alignment its line
// shows.
StaticTextBox BoxOfStaticText(StaticTextEntry& text, size_t runCount) {
    StaticTextBox box;
    std::vector<TextRun>& runs = text.pRuns;
    const SwfRect& rc = text.rcStaticBounds;
    box.bottom = rc.yMax;
    const int64_t b = int64_t{rc.xMin} - text.nMinGlyphX;
    // Lines: runs in order, a new line at every change of the y offset.
    struct Line {
        size_t first = 0, count = 0;
        int64_t minX = 0, maxEnd = 0;
    };
    std::vector<Line> lines;
    for (size_t i = 0; i < runCount; ++i) {
        const TextRun& r = runs[i];
        const int64_t x = r.nOffsetX, end = int64_t{r.nOffsetX} + r.nAdvance;
        if (lines.empty() || runs[lines.back().first].nOffsetY != r.nOffsetY) {
            lines.push_back({i, 1, x, end});
        } else {
            Line& l = lines.back();
            ++l.count;
            l.minX = std::min(l.minX, x);
            l.maxEnd = std::max(l.maxEnd, end);
        }
    }
    if (runCount <= 1) {
        box.left = b + text.nMinOffsetX;
        const bool atZero = text.nMinOffsetX == 0;
        box.right = atZero ? int64_t{rc.xMax} : box.left + text.nMaxAdvance;
        if (runCount == 1) runs[0].bRunAlign = atZero ? kAlignLeft : kAlignCenter;
    } else if (lines.size() == 1) {
        const Line& l = lines[0];
        box.left = b + l.minX;
        const bool atZero = l.minX == 0;
        box.right = atZero ? int64_t{rc.xMax} : b + l.maxEnd;
        runs[0].bRunAlign = atZero ? kAlignLeft : kAlignCenter;
    } else {
        int64_t minX = lines[0].minX, maxEnd = lines[0].maxEnd;
        for (const Line& l : lines) {
            minX = std::min(minX, l.minX);
            maxEnd = std::max(maxEnd, l.maxEnd);
        }
        box.left = b + minX;
        box.right = b + maxEnd;
        for (const Line& l : lines) {
            const uint8_t align = l.minX > 0 ? (l.maxEnd == maxEnd ? kAlignRight : kAlignCenter) : kAlignLeft;
            for (size_t i = l.first; i < l.first + l.count; ++i) runs[i].bRunAlign = align;
        }
    }
    return box;
}

// One run record of a text field: its character count (unless left out), font, colour, layout,
// link and characters.
void AppendTextRun(CConverterDlg& d, std::string& out, const RunFields& f, std::string_view chars, bool withCount) {
    if (withCount) AppendLe16(out, static_cast<uint16_t>(chars.size()));
    AppendLe8(out, kTextRunTag);
    AppendLe16(out, f.height);
    const FontEntry* font = nullptr;
    const size_t fonts = std::min<size_t>(d.m_nFontCount, d.m_pFonts.size());
    for (size_t i = fonts; i-- > 0 && !font;) {
        if (d.m_pFonts[i].wFontId == f.fontId) font = &d.m_pFonts[i];
    }
    d.AppendElementText(out, font ? std::string_view(font->pszFontName) : std::string_view(), "font name");
    AppendLe32(out, f.color);
    AppendLe16(out, kTextRunStyleTag);
    AppendLe8(out, font ? font->bBold : 0);
    AppendLe8(out, font ? font->bItalic : 0);
    out.append(3, '\0');
    out += f.layout;
    AppendLe16(out, 0);
    d.AppendElementText(out, f.linkUrl, "link URL");
    out.append(3, '\0');
    d.AppendElementText(out, f.linkTarget, "link target");
    out.append(chars);
}

}  // namespace

void CConverterDlg::AppendElementText(std::string& out, std::string_view text, const char* what) {
    const ShortStringResult s = ShortString(text);
    if (s.cut) AppendLogLine(std::string(what) + " longer than 255 bytes: cut");
    out += s.bytes;
}

uint8_t CConverterDlg::WrittenKind(const FrameRow& row) const {
    auto has = [&](size_t count) { return row.nItemIndex >= 0 && static_cast<size_t>(row.nItemIndex) < count; };
    switch (row.byKind) {
        case kPlacedMovieClip:
            return kPlacedMovieClip;
        case kPlacedButton:
            return has(m_libraryItems.size()) ? kPlacedButton : kPlacedSymbol;
        case kPlacedEditText:
            return has(std::min<size_t>(m_run.nEditTexts, m_pEditTexts.size())) ? kPlacedEditText : kPlacedSymbol;
        case kPlacedStaticText:
            return has(std::min<size_t>(m_run.nStaticTexts, m_pStaticTexts.size())) ? kPlacedStaticText
                                                                                   : kPlacedSymbol;
        case kPlacedMorph:
            return has(std::min<size_t>(m_nMorphCount, m_pMorphs.size())) ? kPlacedMorph : kPlacedSymbol;
        case kPlacedVideo:
            return has(std::min<size_t>(m_nVideoCount, m_pVideoStreams.size())) ? kPlacedVideo : kPlacedSymbol;
        default:
            return kPlacedSymbol;
    }
}

std::string CConverterDlg::BuildInstanceRecord(const FrameRow& row, uint8_t kind) {
    std::string out;
    AppendInstanceRecord(out, row, kind);
    return out;
}

void CConverterDlg::AppendInstanceRecord(std::string& out, const FrameRow& row, uint8_t kind) {
    const auto& m = row.aMatrix;
    const auto& c = row.aColorTransform;
    // The head up to the character id has one length: it is composed in place and appended once.
    char head[67];
    char* at = PutLe32(head, 1);
    at = PutLe32(at, static_cast<uint32_t>(m[4]));
    at = PutLe32(at, static_cast<uint32_t>(m[5]));
    at = PutLe8(at, kInstanceMatrixTag);
    for (int i : {0, 2, 3, 1, 4, 5}) at = PutLe32(at, static_cast<uint32_t>(m[static_cast<size_t>(i)]));
    at = PutLe16(at, 0);
    at = PutLe16(at, kind == kPlacedMovieClip ? kMovieClipInstanceMode : 0);
    at = PutLe8(at, 1);
    for (int i : {6, 7, 0, 1, 2, 3, 4, 5}) at = PutLe16(at, static_cast<uint16_t>(c[static_cast<size_t>(i)]));
    at = PutLe16(at, 3);
    // Alpha in per cent, rounded down: multiplier × 100 / 256.
    at = PutLe16(at, static_cast<uint16_t>(static_cast<int32_t>(c[6]) * 100 / 256));
    at = PutLe32(at, 0xFFFFFFFF);
    at = PutLe8(at, 0);
    out.append(head, static_cast<size_t>(at - head));

    bool aliased = false;
    uint16_t buttonId = row.wCharacterId;
    if (kind == kPlacedButton) {
        // The last alias of the id counts, as the placement resolver takes it; a repeated id
        // must not add a second word to the record.
        for (size_t a = m_pIdAliases.size(); a-- > 0;) {
            if (m_pIdAliases[a].wCharacterId != row.wCharacterId) continue;
            AppendLe16(out, m_pIdAliases[a].wItemId);
            aliased = true;
            break;
        }
        if (!aliased) buttonId = m_libraryItems[static_cast<size_t>(row.nItemIndex)].wCharacterId;
    }
    if (!aliased) AppendLe16(out, row.wCharacterId);
    AppendLe16(out, 0);

    if (kind == kPlacedMovieClip) {
        AppendLe8(out, kMovieClipTailTag);
        AppendLe32(out, 1);
        if (row.pClipActions.empty()) out.append(kEmptyClipActionsSize, '\0');
        else out.append(reinterpret_cast<const char*>(row.pClipActions.data()), row.pClipActions.size());
        AppendElementText(out, row.pszName, "instance name");
        AppendLe8(out, 2);
        AppendLe32(out, static_cast<uint32_t>(row.pComponentParams.size()));
        for (const PendingLiteral& p : row.pComponentParams) {
            AppendLe8(out, 1);
            AppendElementText(out, p.name, "component parameter name");
            AppendLe8(out, 1);
            AppendLe16(out, p.kind);
            AppendLe32(out, static_cast<uint32_t>(p.values.size()));
            AppendLe32(out, 0);
            AppendLe32(out, p.pairFlag);
            for (const PendingValue& v : p.values) {
                AppendElementText(out, v.first, "component parameter value");
                if (p.pairFlag) AppendElementText(out, v.second, "component parameter value");
            }
            AppendElementText(out, p.name, "component parameter name");
            out.append(17, '\0');
        }
        AppendLe32(out, 1);
        AppendLe32(out, 0);
        AppendLe32(out, 1);
    } else if (kind == kPlacedButton) {
        AppendLe8(out, kButtonTailTag);
        AppendLe32(out, 1);
        out.append(16, '\0');
        if (const auto block = m_buttonActionBlocks.find(buttonId); block != m_buttonActionBlocks.end()) {
            out += block->second;
        } else {
            AppendLe32(out, 0);  // no conditions
        }
        const size_t item = static_cast<size_t>(row.nItemIndex);
        AppendLe8(out, item < m_libraryItems.size() ? m_libraryItems[item].bTrackAsMenu : 0);
        AppendElementText(out, row.pszName, "instance name");
        AppendLe32(out, 0);
    }
}

std::string CConverterDlg::BuildVideoRecord(const FrameRow& row) {
    const VideoStreamEntry& video = m_pVideoStreams[static_cast<size_t>(row.nItemIndex)];
    std::string out;
    AppendLe32(out, 1);
    out.append(3, '\0');
    AppendLe32(out, 0x80);
    AppendLe32(out, 0x380);
    AppendLe32(out, 1);
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    AppendLe16(out, 1);
    AppendLe32(out, static_cast<uint32_t>(row.aMatrix[4]));
    AppendLe32(out, static_cast<uint32_t>(row.aMatrix[5]));
    AppendLe32(out, 0);
    AppendLe32(out, static_cast<uint32_t>(video.wVideoWidth) * 20);
    AppendLe32(out, 0);
    AppendLe32(out, static_cast<uint32_t>(video.wVideoHeight) * 20);
    AppendLe16(out, 0);
    AppendElementText(out, row.pszName, "instance name");
    AppendLe32(out, 1);
    AppendLe16(out, video.wVideoId);
    return out;
}

std::string CConverterDlg::BuildTextRecord(const FrameRow& row, uint8_t kind) {
    const size_t index = static_cast<size_t>(row.nItemIndex);
    const bool edit = kind == kPlacedEditText;
    std::string out;
    AppendLe32(out, 1);
    AppendLe32(out, kTextUnsetPosition);
    AppendLe32(out, kTextUnsetPosition);
    AppendLe8(out, kTextMatrixTag);
    for (int i : {0, 2, 3, 1, 4, 5}) AppendLe32(out, static_cast<uint32_t>(row.aMatrix[static_cast<size_t>(i)]));

    // The text box: wide sums, written as their low 32 bits.
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    size_t runCount = 0;
    if (edit) {
        const SwfRect& rc = m_pEditTexts[index].rcEditBounds;
        left = int64_t{rc.xMin} + kEditTextInset;
        right = int64_t{rc.xMax} - kEditTextInset;
        top = int64_t{rc.yMin} + kEditTextInset;
        bottom = int64_t{rc.yMax} - kEditTextInset;
    } else {
        StaticTextEntry& text = m_pStaticTexts[index];
        runCount = text.nLastRun < 0 ? 0 : std::min(text.pRuns.size(), static_cast<size_t>(text.nLastRun) + 1);
        const StaticTextBox box = BoxOfStaticText(text, runCount);
        left = box.left;
        right = box.right;
        bottom = box.bottom;
    }
    for (int64_t v : {left, right, top, bottom}) AppendLe32(out, static_cast<uint32_t>(v));
    AppendLe16(out, 0);

    if (edit) {
        const EditTextEntry& text = m_pEditTexts[index];
        AppendLe32(out, text.dwEditFlags);
        AppendLe16(out, text.wMaxLength);
        AppendElementText(out, text.pszVariable, "variable name");
        RunFields f;
        f.height = text.wEditFontHeight;
        f.fontId = text.wEditFontId;
        f.color = text.dwEditColor;
        if (text.wSwfEditFlags & kSwfEditHasLayout) {
            AppendLe8(f.layout, static_cast<uint8_t>(text.wEditAlign));
            for (uint16_t v : {text.wLeading, text.wIndent, text.wLeftMargin, text.wRightMargin}) AppendLe16(f.layout, v);
        } else {
            f.layout.assign(9, '\0');
        }
        f.linkUrl = text.pszLinkUrl;
        f.linkTarget = text.pszLinkTarget;
        const auto chunks = Chunks(text.pszEditText, kTextRunChunk);
        if (chunks.empty()) AppendTextRun(*this, out, f, {}, false);
        for (std::string_view chunk : chunks) AppendTextRun(*this, out, f, chunk, true);
    } else {
        const StaticTextEntry& text = m_pStaticTexts[index];
        AppendLe32(out, 0);
        AppendLe16(out, 0);
        AppendElementText(out, {}, "variable name");
        for (size_t i = 0; i < runCount; ++i) {
            const TextRun& r = text.pRuns[i];
            RunFields f;
            f.height = r.wRunHeight;
            f.fontId = r.wRunFontId;
            f.color = r.dwRunColor;
            AppendLe8(f.layout, r.bRunAlign);
            AppendLe16(f.layout, 0);
            AppendLe16(f.layout, text.wLineStartX);
            AppendLe32(f.layout, 0);
            const auto chunks = Chunks(r.pszRunText, i == 0 ? kTextRunChunk : kTextRunCountMax);
            if (chunks.empty()) AppendTextRun(*this, out, f, {}, true);
            for (std::string_view chunk : chunks) AppendTextRun(*this, out, f, chunk, true);
        }
    }
    AppendLe16(out, 0);
    AppendElementText(out, row.pszName, "instance name");
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    return out;
}

int32_t CConverterDlg::WriteElementKeyFrame(PageRecordWriter& page, const FrameRow& row, ElementClassRefs& refs,
                                            uint16_t rangeEnd) {
    std::FILE* fp = page.Page();
    const uint8_t kind = WrittenKind(row);
    const uint8_t head[2] = {0x01, 0x00};
    std::fwrite(head, 1, 2, fp);
    ElementClassFlags flags;
    flags.movieClip = kind == kPlacedMovieClip;
    flags.button = kind == kPlacedButton;
    flags.video = kind == kPlacedVideo;
    flags.editText = kind == kPlacedEditText;
    flags.staticText = kind == kPlacedStaticText;
    page.WriteClassTag(fp, flags, refs);
    // Instances, most of the elements, are composed in room that stays from one to the next.
    std::string& body = m_elementRecord;
    body.clear();
    if (kind == kPlacedVideo) body = BuildVideoRecord(row);
    else if (kind == kPlacedEditText || kind == kPlacedStaticText) body = BuildTextRecord(row, kind);
    else AppendInstanceRecord(body, row, kind);
    body.push_back('\0');
    std::fwrite(body.data(), 1, body.size(), fp);

    // A key frame lasts until its row ends, and never past the range: a video's own frame count
    // holds only while the video stays on its depth.
    const int32_t end = row.wEndFrame != kOpenEndFrame ? std::min<int32_t>(row.wEndFrame, rangeEnd) : rangeEnd;
    int32_t duration = end - static_cast<int32_t>(row.wFirstFrame);
    if (kind == kPlacedVideo) {
        duration = std::min<int32_t>(duration, m_pVideoStreams[static_cast<size_t>(row.nItemIndex)].wVideoFrames);
    }
    const uint16_t written = duration > 1 ? static_cast<uint16_t>(duration) : 1;
    page.WriteFrameWithHeader(fp, written);
    return written;
}

}  // namespace tarq
