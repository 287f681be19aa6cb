// The element a key frame holds, from the first byte after its class tag to the end of the
// key frame: instances of library symbols (graphic symbol, movie clip, button) and video
// instances, built from the placement's row and the tables of the placed character.
#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"
#include "fla/archive.h"
#include "fla/le_bytes.h"

namespace tarq {
namespace {

constexpr uint8_t kInstanceMatrixTag = 0x0A;
constexpr uint8_t kMovieClipTailTag = 6;
constexpr uint8_t kButtonTailTag = 8;
constexpr uint16_t kMovieClipInstanceMode = 2;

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
            return has(std::min<size_t>(m_nItemCount, m_pItemIds.size())) ? kPlacedButton : kPlacedSymbol;
        case kPlacedVideo:
            return has(std::min<size_t>(m_nVideoCount, m_pVideoStreams.size())) ? kPlacedVideo : kPlacedSymbol;
        default:
            // Texts wait for their tables and morph shapes for their key frames: until then an
            // instance of the character stands in.
            return kPlacedSymbol;
    }
}

std::string CConverterDlg::BuildInstanceRecord(const FrameRow& row, uint8_t kind) {
    std::string out;
    const auto& m = row.aMatrix;
    const auto& c = row.aColorTransform;
    AppendLe32(out, 1);
    AppendLe32(out, static_cast<uint32_t>(m[4]));
    AppendLe32(out, static_cast<uint32_t>(m[5]));
    AppendLe8(out, kInstanceMatrixTag);
    for (int i : {0, 2, 3, 1, 4, 5}) AppendLe32(out, static_cast<uint32_t>(m[static_cast<size_t>(i)]));
    AppendLe16(out, 0);
    AppendLe16(out, kind == kPlacedMovieClip ? kMovieClipInstanceMode : 0);
    AppendLe8(out, 1);
    for (int i : {6, 7, 0, 1, 2, 3, 4, 5}) AppendLe16(out, static_cast<uint16_t>(c[static_cast<size_t>(i)]));
    AppendLe16(out, 3);
    // Alpha in per cent, rounded down: multiplier × 100 / 256.
    AppendLe16(out, static_cast<uint16_t>(static_cast<int32_t>(c[6]) * 100 / 256));
    AppendLe32(out, 0xFFFFFFFF);
    AppendLe8(out, 0);

    bool aliased = false;
    uint16_t buttonId = row.wCharacterId;
    if (kind == kPlacedButton) {
        for (const IdAlias& alias : m_pIdAliases) {
            if (alias.wCharacterId != row.wCharacterId) continue;
            AppendLe16(out, alias.wItemId);
            aliased = true;
        }
        if (!aliased) buttonId = m_pItemIds[static_cast<size_t>(row.nItemIndex)];
    }
    if (!aliased) AppendLe16(out, row.wCharacterId);
    AppendLe16(out, 0);

    if (kind == kPlacedMovieClip) {
        AppendLe8(out, kMovieClipTailTag);
        AppendLe32(out, 1);
        out.append(reinterpret_cast<const char*>(row.pClipActions.data()), row.pClipActions.size());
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
        std::string file;
        if (std::FILE* fp = std::fopen(WorkPath(MakeTempName(buttonId)).c_str(), "rb")) {
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0) file.append(buffer, n);
            std::fclose(fp);
        } else {
            AppendLe32(file, 0);  // no conditions
        }
        out += file;
        const size_t item = static_cast<size_t>(row.nItemIndex);
        AppendLe8(out, item < m_pItemTrackAsMenu.size() ? m_pItemTrackAsMenu[item] : 0);
        AppendElementText(out, row.pszName, "instance name");
        AppendLe32(out, 0);
    }
    return out;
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

void CConverterDlg::WriteElementKeyFrame(const FrameRow& row, ElementClassRefs& refs, uint16_t rangeEnd) {
    const uint8_t kind = WrittenKind(row);
    const uint8_t head[2] = {0x01, 0x00};
    std::fwrite(head, 1, 2, m_fpPage);
    ElementClassFlags flags;
    flags.movieClip = kind == kPlacedMovieClip;
    flags.button = kind == kPlacedButton;
    flags.video = kind == kPlacedVideo;
    WriteClassTag(flags, refs);
    std::string body = kind == kPlacedVideo ? BuildVideoRecord(row) : BuildInstanceRecord(row, kind);
    body.push_back('\0');
    std::fwrite(body.data(), 1, body.size(), m_fpPage);
    const int64_t countPos = m_pageRecords.WriteFrameWithHeader(m_fpPage);

    const int32_t end = row.wEndFrame != kOpenEndFrame ? row.wEndFrame : rangeEnd;
    int32_t duration = end - static_cast<int32_t>(row.wFirstFrame);
    if (kind == kPlacedVideo) duration = m_pVideoStreams[static_cast<size_t>(row.nItemIndex)].wVideoFrames;
    if (duration > 1 && countPos >= 0) {
        const off_t here = ftello(m_fpPage);
        std::string value;
        AppendLe16(value, static_cast<uint16_t>(duration));
        fseeko(m_fpPage, countPos, SEEK_SET);
        std::fwrite(value.data(), 1, value.size(), m_fpPage);
        fseeko(m_fpPage, here, SEEK_SET);
    }
}

}  // namespace tarq
