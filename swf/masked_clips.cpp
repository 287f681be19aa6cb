// The movie's own display list beside a timeline whose tags the mask pass rewrote, the masks
// over each movie clip frame by frame, and the clips put back on layers of their own.
#include "swf/masked_clips.h"

#include <algorithm>
#include <map>

namespace tarq {
namespace {

// Following masks and clips costs this much at most per timeline; a hostile movie of thousands
// of clips under thousands of moving masks stops there, and its clips start again where their
// layers change, as a line says.
constexpr uint64_t kMaskedClipsWork = 50'000'000;
// Putting clips back looks at every frame row of the table once per clip.
constexpr uint64_t kKeepPlayingWork = 20'000'000;
// Depths the layers of one clip put back take: the copy of the outer mask, the copy of the
// inner one when two nest over it, and the clip.
constexpr uint32_t kMostLayersPerClip = 3;

// The last depth a row's masks reach: a mask's clip depth, a nested mask's group (0: none).
uint32_t ReachOfRow(const DepthRow& r) {
    uint32_t reach = r.bIsMask ? r.wClipDepth : 0;
    const int32_t last = std::min<int32_t>(r.nLastFrame, static_cast<int32_t>(r.pFrames.size()) - 1);
    for (int32_t k = 0; k <= last; ++k) {
        const uint16_t layers = r.pFrames[static_cast<size_t>(k)].wMaskLayers;
        if (layers != 0) reach = std::max<uint32_t>(reach, r.wDepth + layers - 1u);
    }
    return reach;
}

// A copy of the mask: the same character where the mask is, with nothing of its own.
FrameRow CopyOfMask(const ClipMaskState& mask, uint32_t from, uint32_t to) {
    FrameRow row;
    row.wCharacterId = mask.characterId;
    row.byKind = mask.kind;
    row.nItemIndex = mask.itemIndex;
    row.aMatrix = mask.matrix;
    row.aColorTransform = mask.colorTransform;
    row.wFirstFrame = static_cast<uint16_t>(from);
    row.wEndFrame = static_cast<uint16_t>(to);
    row.wUseCount = 1;
    return row;
}

bool SameCopy(const FrameRow& a, const FrameRow& b) {
    return a.bHole == b.bHole && a.wCharacterId == b.wCharacterId && a.byKind == b.byKind &&
           a.nItemIndex == b.nItemIndex && a.aMatrix == b.aMatrix && a.aColorTransform == b.aColorTransform;
}

// Appends [from, to) to a copy row, one key frame per change.
void ExtendCopy(DepthRow& row, FrameRow piece) {
    if (!row.pFrames.empty()) {
        FrameRow& last = row.pFrames.back();
        if (last.wEndFrame == piece.wFirstFrame && SameCopy(last, piece)) {
            last.wEndFrame = piece.wEndFrame;
            return;
        }
    }
    row.pFrames.push_back(std::move(piece));
    row.nLastFrame = static_cast<int32_t>(row.pFrames.size()) - 1;
}

// Which masks show over the clip in a step, whatever their place: a change of these is a mask
// nesting over the clip or going.
std::vector<std::pair<uint16_t, uint16_t>> MaskSet(const ClipMaskStep& step) {
    std::vector<std::pair<uint16_t, uint16_t>> set;
    for (const ClipMaskState& m : step.masks) set.emplace_back(m.depth, m.characterId);
    return set;
}

// Whether the FLA can hold the clip under copies of its masks: at most two masks at a time, each
// a library symbol or a movie clip.
bool CopiesHold(const ClipLife& life) {
    for (const ClipMaskStep& step : life.steps) {
        if (step.masks.size() > 2) return false;
        for (const ClipMaskState& m : step.masks) {
            if (m.itemIndex == kNoItem || (m.kind != kPlacedSymbol && m.kind != kPlacedMovieClip)) return false;
        }
    }
    return true;
}

// Whether a nested mask's wrapper begins or ends while the clip shows on one of `rows`: the
// wrapper would take the clip's frames on one side only.
bool WrapperCutsClip(const TimelineTable& table, const std::set<size_t>& rows, uint32_t start, uint32_t end,
                     uint32_t frameCount) {
    for (const DepthRow& r : table.rows) {
        const int32_t last = std::min<int32_t>(r.nLastFrame, static_cast<int32_t>(r.pFrames.size()) - 1);
        for (int32_t k = 0; k <= last; ++k) {
            const uint16_t layers = r.pFrames[static_cast<size_t>(k)].wMaskLayers;
            if (layers == 0) continue;
            const bool holdsClip = std::any_of(rows.begin(), rows.end(), [&](size_t i) {
                const uint32_t depth = table.rows[i].wDepth;
                return depth > r.wDepth && depth < uint32_t{r.wDepth} + layers;
            });
            if (!holdsClip) continue;
            const std::array<int32_t, 2> range = WrapperRange(r, k, static_cast<uint16_t>(frameCount));
            for (const int32_t edge : range) {
                if (edge > static_cast<int32_t>(start) && edge < static_cast<int32_t>(end)) return true;
            }
        }
    }
    return false;
}

}  // namespace

void MaskedClips::Begin(std::vector<RewrittenField> rewritten) {
    Clear();
    m_rewritten = std::move(rewritten);
    std::sort(m_rewritten.begin(), m_rewritten.end(),
              [](const RewrittenField& a, const RewrittenField& b) { return a.pos < b.pos; });
    m_active = true;
}

void MaskedClips::Clear() {
    m_active = false;
    m_dirty = false;
    m_work = 0;
    m_rewritten.clear();
    m_held.clear();
    m_maskDepths.clear();
    m_lives.clear();
    m_alive.clear();
}

uint16_t MaskedClips::Original(uint64_t pos, uint16_t value) const {
    const auto it = std::lower_bound(m_rewritten.begin(), m_rewritten.end(), pos,
                                     [](const RewrittenField& f, uint64_t p) { return f.pos < p; });
    return it != m_rewritten.end() && it->pos == pos ? it->value : value;
}

void MaskedClips::EndLife(Held& h, uint32_t frame) {
    if (h.life == 0) return;
    m_lives[h.life - 1].end = frame;
    std::erase(m_alive, h.life);
    h.life = 0;
}

uint32_t MaskedClips::Place(uint32_t frame, uint16_t depth, bool move, bool hasCharacter, const FrameRow& shown,
                            std::optional<uint16_t> clipDepth) {
    if (!m_active) return 0;
    auto it = m_held.find(depth);
    // A player moves nothing on a depth that shows nothing.
    if (move && it == m_held.end()) return 0;
    const bool wasMask = it != m_held.end() && it->second.clipDepth != 0;
    if (!move) {
        if (it != m_held.end()) EndLife(it->second, frame);
        it = m_held.insert_or_assign(depth, Held{}).first;
    }
    Held& h = it->second;
    if (hasCharacter) EndLife(h, frame);
    h.state.depth = depth;
    h.state.characterId = shown.wCharacterId;
    h.state.kind = shown.byKind;
    h.state.itemIndex = shown.nItemIndex;
    h.state.matrix = shown.aMatrix;
    h.state.colorTransform = shown.aColorTransform;
    if (clipDepth) h.clipDepth = *clipDepth;
    if (h.clipDepth != 0) {
        m_maskDepths.insert(depth);
    } else {
        m_maskDepths.erase(depth);
    }
    if (h.life == 0 && h.state.kind == kPlacedMovieClip) {
        ClipLife life;
        life.depth = depth;
        life.characterId = h.state.characterId;
        life.start = frame;
        m_lives.push_back(std::move(life));
        h.life = static_cast<uint32_t>(m_lives.size());
        m_alive.push_back(h.life);
    }
    if (h.life != 0 && h.clipDepth != 0) m_lives[h.life - 1].wasMask = true;
    // Masks that move change what a copy of them shows.
    m_dirty = m_dirty || wasMask || h.clipDepth != 0 || h.life != 0;
    return h.life;
}

void MaskedClips::Remove(uint32_t frame, uint16_t depth) {
    if (!m_active) return;
    const auto it = m_held.find(depth);
    if (it == m_held.end()) return;
    EndLife(it->second, frame);
    if (it->second.clipDepth != 0) {
        m_maskDepths.erase(depth);
        m_dirty = true;
    }
    m_held.erase(it);
}

void MaskedClips::EndFrame(uint32_t frame) {
    if (!m_active || !m_dirty || m_work > kMaskedClipsWork) return;
    m_dirty = false;
    std::vector<ClipMaskState> masks;
    for (const uint32_t id : m_alive) {
        ClipLife& life = m_lives[id - 1];
        masks.clear();
        for (auto d = m_maskDepths.begin(); d != m_maskDepths.end() && *d < life.depth; ++d) {
            ++m_work;
            const Held& mask = m_held.at(*d);
            if (mask.clipDepth >= life.depth) masks.push_back(mask.state);
        }
        ++m_work;
        if (!life.steps.empty() && life.steps.back().masks == masks) continue;
        if (!life.steps.empty() && life.steps.back().frame == frame) {
            life.steps.back().masks = masks;
        } else {
            life.steps.push_back({frame, masks});
        }
    }
}

const ClipLife* MaskedClips::Life(uint32_t id) const {
    if (!m_active || m_work > kMaskedClipsWork || id == 0 || id > m_lives.size()) return nullptr;
    return &m_lives[id - 1];
}

std::set<uint32_t> KeepClipsPlaying(TimelineTable& table, MaskedClips& clips, uint32_t currentFrame,
                                    uint32_t frameCount) {
    std::set<uint32_t> kept;
    if (!clips.Active() || clips.LifeCount() == 0) return kept;
    // The frame being shown when the timeline ends is complete too.
    clips.EndFrame(currentFrame);
    // The rows each life shows on.
    std::map<uint32_t, std::set<size_t>> rowsOf;
    uint64_t frameRows = 0;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const DepthRow& r = table.rows[i];
        const int32_t last = std::min<int32_t>(r.nLastFrame, static_cast<int32_t>(r.pFrames.size()) - 1);
        frameRows += r.pFrames.size();
        for (int32_t k = 0; k <= last; ++k) {
            const uint32_t life = r.pFrames[static_cast<size_t>(k)].nClipLife;
            if (life != 0) rowsOf[life].insert(i);
        }
    }
    uint64_t work = 0;
    for (const auto& [id, rowSet] : rowsOf) {
        const ClipLife* life = clips.Life(id);
        if (!life || life->wasMask || life->steps.empty() || life->start >= frameCount) continue;
        if (!CopiesHold(*life)) continue;
        const uint32_t end = std::min(life->end, frameCount);
        bool nests = false;
        bool twoMasks = false;
        for (const ClipMaskStep& step : life->steps) {
            nests = nests || (step.masks.size() >= 2 && MaskSet(step) != MaskSet(life->steps.front()));
            nests = nests || (step.masks.size() < 2 && life->steps.front().masks.size() >= 2);
            twoMasks = twoMasks || step.masks.size() == 2;
        }
        work += frameRows + table.rows.size();
        if (work > kKeepPlayingWork) break;
        // One mask coming or going over a clip on one layer the FLA holds as it is, and so the
        // same masks over it in a wrapper that holds its whole life.
        if (rowSet.size() < 2 && !nests && !WrapperCutsClip(table, rowSet, life->start, end, frameCount)) continue;
        const uint32_t layers = twoMasks ? kMostLayersPerClip : kMostLayersPerClip - 1;

        // Above the highest layer the clip shows on, and above every mask's reach there.
        uint32_t depth = 0;
        for (const DepthRow& r : table.rows) {
            for (const FrameRow& f : r.pFrames) {
                if (f.nClipLife == id) depth = std::max<uint32_t>(depth, r.wDepth);
            }
        }
        for (bool climbed = true; climbed;) {
            climbed = false;
            for (const DepthRow& r : table.rows) {
                const uint32_t reach = ReachOfRow(r);
                if (r.wDepth < depth && depth <= reach) {
                    depth = reach + 1;
                    climbed = true;
                }
            }
        }
        uint32_t highest = depth;
        for (const DepthRow& r : table.rows) highest = std::max({highest, uint32_t{r.wDepth}, ReachOfRow(r)});
        // Depths and clip depths stay below a nested mask's mark.
        if (highest + layers >= 0x7F00) continue;

        DepthRow outer;
        outer.wDepth = static_cast<uint16_t>(depth);
        outer.bIsMask = 1;
        outer.wClipDepth = static_cast<uint16_t>(depth + layers - 1);
        DepthRow inner;
        inner.wDepth = static_cast<uint16_t>(depth + 1);
        inner.bResolvedMask = 1;
        for (size_t s = 0; s < life->steps.size(); ++s) {
            const ClipMaskStep& step = life->steps[s];
            const uint32_t from = std::max(step.frame, life->start);
            const uint32_t to = std::min(s + 1 < life->steps.size() ? life->steps[s + 1].frame : end, end);
            if (from >= to) continue;
            if (!step.masks.empty()) ExtendCopy(outer, CopyOfMask(step.masks[0], from, to));
            if (!twoMasks) continue;
            // The inner copy runs through the clip's whole life, so its wrapper does: empty
            // where fewer than two masks reach the clip.
            FrameRow piece = step.masks.size() == 2 ? CopyOfMask(step.masks[1], from, to) : FrameRow{};
            piece.wFirstFrame = static_cast<uint16_t>(from);
            piece.wEndFrame = static_cast<uint16_t>(to);
            piece.bHole = step.masks.size() == 2 ? 0 : 1;
            piece.wMaskLayers = 2;
            piece.bMove = inner.pFrames.empty() ? 0 : 1;
            ExtendCopy(inner, std::move(piece));
        }
        if (outer.pFrames.empty()) continue;

        // The clip's frames leave their layers; a layer left with nothing goes.
        std::vector<FrameRow> pieces;
        for (DepthRow& r : table.rows) {
            const int32_t last = std::min<int32_t>(r.nLastFrame, static_cast<int32_t>(r.pFrames.size()) - 1);
            int32_t removed = 0;
            for (int32_t k = last; k >= 0; --k) {
                auto at = r.pFrames.begin() + k;
                if (at->nClipLife != id) continue;
                pieces.push_back(std::move(*at));
                r.pFrames.erase(at);
                ++removed;
            }
            r.nLastFrame -= removed;
            if (removed != 0) r.nPlacementRow = -1;
        }
        std::erase_if(table.rows, [](const DepthRow& r) { return r.nLastFrame < 0 && !r.bIsMask && !r.bResolvedMask; });
        for (DepthRow& r : table.rows) {
            if (r.wDepth < depth) continue;
            r.wDepth = static_cast<uint16_t>(r.wDepth + layers);
            if (r.bIsMask) r.wClipDepth = static_cast<uint16_t>(r.wClipDepth + layers);
        }
        std::sort(pieces.begin(), pieces.end(),
                  [](const FrameRow& a, const FrameRow& b) { return a.wFirstFrame < b.wFirstFrame; });

        DepthRow clip;
        clip.wDepth = static_cast<uint16_t>(depth + layers - 1);
        for (FrameRow& piece : pieces) {
            // Pieces the pass cut where the masks changed join again.
            if (!clip.pFrames.empty()) {
                FrameRow& last = clip.pFrames.back();
                if (last.wEndFrame == piece.wFirstFrame && last.aMatrix == piece.aMatrix &&
                    last.aColorTransform == piece.aColorTransform && last.wRatio == piece.wRatio &&
                    last.pszName == piece.pszName && last.wCharacterId == piece.wCharacterId) {
                    last.wEndFrame = piece.wEndFrame;
                    continue;
                }
            }
            clip.pFrames.push_back(std::move(piece));
        }
        clip.nLastFrame = static_cast<int32_t>(clip.pFrames.size()) - 1;
        table.rows.push_back(std::move(outer));
        if (twoMasks) table.rows.push_back(std::move(inner));
        table.rows.push_back(std::move(clip));
        table.Reindex();
        kept.insert(id);
    }
    table.Reindex();
    std::erase_if(table.restarts, [&](const ClipRestart& r) { return kept.count(r.life) != 0; });
    return kept;
}

}  // namespace tarq
