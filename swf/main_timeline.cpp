// The main timeline's placement tags: PlaceObject2, RemoveObject2, FrameLabel, ShowFrame and
// End fill the timeline table, keep the three extra layer files in step with the frames and,
// at the end, hand the table to the timeline writer and close the page.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/le_bytes.h"
#include "swf/movie_view.h"
#include "swf/place_fields.h"
#include "swf/records.h"
#include "swf/tag_reader.h"

namespace tarq {
namespace {

// Bit 15 of a clip depth marks one the mask pass resolved; depths from here on are never
// resolved ones.
constexpr uint16_t kResolvedClipBit = 0x8000;
constexpr uint16_t kResolvedClipDepthLimit = 0x7F00;

std::array<int32_t, 6> MatrixArray(const SwfMatrix& m) {
    return {m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX, m.translateY};
}

// A placement's ClipDepth: a nested mask's mark gives the placement its wrapper's layer count,
// any other value makes the depth a mask layer.
void TakeClipDepth(DepthRow& row, FrameRow& cur, uint16_t depth, uint16_t clipDepth) {
    if ((clipDepth & kResolvedClipBit) && depth < kResolvedClipDepthLimit) {
        cur.wMaskLayers = clipDepth & 0x7FFF;
        row.bIsMask = 0;
        row.wClipDepth = 0;
        row.bResolvedMask = 1;
    } else {
        // A mask layer reaches as far as the widest mask of its depth: what that mask
        // covered stays masked when a later placement reaches less far.
        cur.wMaskLayers = 0;
        row.wClipDepth = row.bIsMask ? std::max(row.wClipDepth, clipDepth) : clipDepth;
        row.bIsMask = 1;
    }
}

}  // namespace

CConverterDlg::PlacedCharacter CConverterDlg::LookUpPlacedCharacter(uint16_t id) const {
    PlacedCharacter found;
    found.characterId = id;
    const DefinedCharacter* defined = FindCharacter(id);
    if (!defined) return found;
    switch (defined->kind) {
        case CharacterKind::LibraryItem: {
            const LibraryItemKind kind = m_libraryItems[defined->index].kind;
            found.kind = kind == LibraryItemKind::MovieClip ? kPlacedMovieClip
                         : kind == LibraryItemKind::Button  ? kPlacedButton
                                                            : kPlacedSymbol;
            break;
        }
        case CharacterKind::EditText:
            found.kind = kPlacedEditText;
            break;
        case CharacterKind::StaticText:
            found.kind = kPlacedStaticText;
            break;
        case CharacterKind::Morph:
            found.kind = kPlacedMorph;
            break;
        case CharacterKind::Video:
            found.kind = kPlacedVideo;
            break;
        case CharacterKind::IdAlias:
            // The item of the equal button it stands for.
            found.kind = kPlacedButton;
            found.itemIndex = FindLibraryItem(m_pIdAliases[defined->index].wItemId);
            return found;
    }
    found.itemIndex = static_cast<int32_t>(defined->index);
    return found;
}

bool CConverterDlg::IsVideoId(uint16_t id) const {
    // Most movies have no video: their moves skip the look-up.
    if (m_nVideoCount == 0) return false;
    const DefinedCharacter* defined = FindCharacter(id);
    return defined && defined->bVideo;
}

void CConverterDlg::BeginMainTimeline() {
    m_mainTimeline.Clear();
    // Labels past the last frame are not kept: the count beyond it reserves nothing.
    m_mainTimeline.labels.reserve(std::min<uint32_t>(m_run.nLabelCount, kLastCountedFrame + 1));
    m_mainPlacements.Clear();
    m_carriedPlacements.clear();
    m_mainClips.Clear();
    m_bFrameLimitLogged = false;
    // The event-sound layer's prologue opened its first empty frame.
    m_run.bEmptyFrameOpen = 1;
}

void CConverterDlg::ReleaseMainTimeline() {
    m_mainTimeline.Clear();
    m_mainClips.Clear();
    m_mainPlacements.Clear();
}

TimelineState CConverterDlg::MainTimelineState() {
    return TimelineState{m_mainTimeline, m_mainPlacements, m_run.nFrame, m_pMaskRows, m_carriedPlacements, false,
                         &m_mainClips};
}

TimelineState CConverterDlg::ActiveTimeline() {
    return m_pSpriteTimeline ? *m_pSpriteTimeline : MainTimelineState();
}

TagStatus CConverterDlg::HandlePlaceObject2(TagContext& tag) {
    TimelineState t = ActiveTimeline();
    return PlaceOnTimeline(t, tag);
}

TagStatus CConverterDlg::PlaceOnTimeline(TimelineState& t, TagContext& tag) {
    PlaceFields f;
    if (const std::string cut = ReadPlaceFields(tag.body, f); !cut.empty()) {
        AppendLogLine(std::string(t.inSprite ? "PlaceObject2 in a sprite" : "PlaceObject2 at offset " + std::to_string(tag.bodyPos)) +
                      " skipped: too short for its " + cut);
        return {};
    }
    const uint32_t frame = std::min(t.frame, kLastCountedFrame);
    const bool move = f.flags & kPlaceMove;
    DepthRow* row = t.table.FindDepth(f.depth);
    const bool hadRow = row != nullptr && row->nLastFrame >= 0;
    // A move the mask pass put on a depth of its own continues the placement it ended, unless
    // something is shown there already.
    std::optional<CarriedPlacement> carried;
    if (const auto it = t.carried.find(f.depth); it != t.carried.end()) {
        if (move && !(hadRow && row->Current().wEndFrame == kOpenEndFrame)) carried = std::move(it->second);
        t.carried.erase(it);
    }
    if (move && IsVideoId(carried ? carried->characterId : t.placements.CharacterAt(f.depth))) return {};
    if (t.inSprite) AppendLogLine("adding sprite object...");

    if (!row) row = &t.table.AppendDepth(f.depth);
    FrameRow previous;
    bool replaces = false;
    const bool hasPrevious = hadRow || carried.has_value();
    if (carried) {
        previous = carried->row;
    } else if (hadRow) {
        FrameRow& last = row->Current();
        // A new placement onto a depth still showing an object replaces that object here.
        if (move || last.wEndFrame == kOpenEndFrame) {
            last.wEndFrame = static_cast<uint16_t>(frame);
            replaces = last.wFirstFrame == frame;
            if (!move) t.placements.RemoveLast(f.depth);
        }
        previous = last;
    }
    if (!replaces) ++row->nLastFrame;
    if (row->pFrames.size() <= static_cast<size_t>(row->nLastFrame)) row->pFrames.resize(static_cast<size_t>(row->nLastFrame) + 1);
    FrameRow& cur = row->Current();
    cur = FrameRow{};
    cur.bMove = move ? 1 : 0;

    PlacedCharacter placed;
    if (f.flags & kPlaceHasCharacter) {
        t.placements.Append(f.depth, f.characterId);
        placed = LookUpPlacedCharacter(f.characterId);
    } else if (move) {
        if (carried) t.placements.Append(f.depth, carried->characterId);
        placed = LookUpPlacedCharacter(t.placements.CharacterAt(f.depth));
    }

    if (f.flags & kPlaceHasMatrix) cur.aMatrix = MatrixArray(f.matrix);
    else if (move && hasPrevious) cur.aMatrix = previous.aMatrix;
    if (f.flags & kPlaceHasColorTransform) cur.aColorTransform = f.colorTransform.terms;
    else if (move && hasPrevious) cur.aColorTransform = previous.aColorTransform;
    if ((f.flags & kPlaceHasRatio) && placed.kind == kPlacedMorph) cur.wRatio = f.ratio;
    if (f.flags & kPlaceHasName) cur.pszName = f.name;
    else if (move && hasPrevious && !replaces) cur.pszName = previous.pszName;

    // A clip depth of 0 masks nothing: the player shows the placement as any other.
    if (f.flags & kPlaceHasClipDepth) {
        if (f.clipDepth != 0) TakeClipDepth(*row, cur, f.depth, f.clipDepth);
    } else if (carried && carried->clipDepth != 0) {
        TakeClipDepth(*row, cur, f.depth, carried->clipDepth);
    }
    cur.byKind = placed.kind;
    cur.wCharacterId = placed.characterId;
    cur.wFirstFrame = static_cast<uint16_t>(frame);
    cur.wEndFrame = kOpenEndFrame;
    cur.nItemIndex = placed.itemIndex;
    if ((f.flags & kPlaceHasClipActions) && m_bOptionObjectActions) {
        const auto actions = tag.body.Body().subspan(f.clipActionsPos);
        if (t.inSprite) AppendLogLine("adding sprite object action...");
        cur.pClipActions = m_convertClipActions ? m_convertClipActions(*this, actions, cur)
                                                : ConvertClipActions(actions, cur, t.inSprite);
    }
    if ((f.flags & kPlaceHasCharacter) || move) CountPlacementUse(*row, f.flags & kPlaceHasCharacter, !replaces, previous.wUseCount);
    // On its new layer the clip is a new instance.
    if (t.clips && t.clips->Active()) {
        // The clip's life and the masks over it follow the movie's own depths and clip depths.
        std::optional<uint16_t> ownClip;
        if (f.flags & kPlaceHasClipDepth) ownClip = t.clips->Original(tag.bodyPos + f.clipDepthPos, f.clipDepth);
        cur.nClipLife = t.clips->Place(frame, t.clips->Original(tag.bodyPos + kPlaceDepthPos, f.depth), move,
                                       f.flags & kPlaceHasCharacter, cur, ownClip);
    }
    if (carried && cur.byKind == kPlacedMovieClip) {
        t.table.restarts.push_back({cur.wCharacterId, static_cast<uint16_t>(frame), cur.nClipLife});
    }
    return {};
}

TagStatus CConverterDlg::HandleRemoveObject2(TagContext& tag) {
    TimelineState t = ActiveTimeline();
    return RemoveFromTimeline(t, tag);
}

TagStatus CConverterDlg::RemoveFromTimeline(TimelineState& t, TagContext& tag) {
    tag.body.Seek(0);
    if (!(tag.body.Remaining() >= 2)) {
        AppendLogLine(std::string(t.inSprite ? "RemoveObject2 in a sprite" : "RemoveObject2 at offset " + std::to_string(tag.bodyPos)) +
                      " skipped: too short for its depth");
        return {};
    }
    const uint16_t depth = tag.body.U16();
    if (t.clips) t.clips->Remove(std::min(t.frame, kLastCountedFrame), t.clips->Original(tag.bodyPos, depth));
    t.placements.RemoveLast(depth);
    if (DepthRow* row = t.table.FindDepth(depth); row && row->nLastFrame >= 0) {
        row->Current().wEndFrame = static_cast<uint16_t>(std::min(t.frame, kLastCountedFrame));
        row->nPlacementRow = -1;
    }
    return {};
}

void CConverterDlg::SayMovieClipRestarts(TimelineTable& table, const std::string& timeline) {
    std::sort(table.restarts.begin(), table.restarts.end(), [](const ClipRestart& a, const ClipRestart& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.characterId < b.characterId;
    });
    table.restarts.erase(std::unique(table.restarts.begin(), table.restarts.end(),
                                     [](const ClipRestart& a, const ClipRestart& b) {
                                         return a.frame == b.frame && a.characterId == b.characterId;
                                     }),
                         table.restarts.end());
    for (const auto& [id, frame, life] : table.restarts) {
        const std::string line = "movie clip " + std::to_string(id) + " starts again from its first frame at frame " +
                                 std::to_string(frame + 1) + " of " + timeline + ": the masks over it change there";
        m_strMessages += line + "\n";
        AppendLogLine(line);
    }
    table.restarts.clear();
}

void CConverterDlg::SayFramesLeftOut(TimelineTable& table, const std::string& timeline) {
    if (table.bFramesLeftOut) return;
    table.bFramesLeftOut = true;
    const std::string line = "frames after frame " + std::to_string(kLastCountedFrame + 1) + " of " + timeline +
                             " left out: a layer holds no more frames";
    m_strMessages += line + "\n";
    AppendLogLine(line);
}

TagStatus CConverterDlg::HandleFrameLabel(TagContext& tag) {
    TimelineState t = ActiveTimeline();
    return LabelOnTimeline(t, tag);
}

TagStatus CConverterDlg::LabelOnTimeline(TimelineState& t, TagContext& tag) {
    const auto body = tag.body.Body();
    if (body.empty()) return {};
    ++m_anElementCounts[kCountFrameLabels];
    // No layer holds a frame past the last counted one: a label there is said once, never kept.
    if (t.table.bPastLastFrame) {
        if (!t.table.bLabelsLeftOut) {
            t.table.bLabelsLeftOut = true;
            const std::string line = "frame labels after frame " + std::to_string(kLastCountedFrame + 1) +
                                     " left out: a layer holds no more frames";
            m_strMessages += line + "\n";
            AppendLogLine(line);
        }
        return {};
    }
    const bool namedAnchor = body.back() != 0;
    const auto text = body.first(body.size() - (namedAnchor ? 1 : 0));
    const auto zero = std::find(text.begin(), text.end(), uint8_t{0});
    const std::string_view name(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(zero - text.begin()));
    const auto frame = static_cast<uint16_t>(std::min(t.frame, kLastCountedFrame));
    t.table.AddLabel(name, frame, namedAnchor);
    return {};
}

void CConverterDlg::AdvanceTimelineFrame(TimelineState& t) {
    if (t.clips) t.clips->EndFrame(t.frame);
    ++t.frame;
    const auto frame = static_cast<uint16_t>(t.frame);
    // Scheduled ends count frames from 1. Placements that go on at once on another depth go
    // on once every end of the frame is made, so two that trade depths do not meet.
    std::vector<std::pair<uint16_t, CarriedPlacement>> goingOn;
    for (const ScheduledEnd& end : t.ends) {
        if (end.frame != t.frame + 1) continue;
        const uint16_t character = t.placements.CharacterAt(end.depth);
        DepthRow* row = t.table.FindDepth(end.depth);
        const bool shown = row && row->nLastFrame >= 0 && row->Current().wEndFrame == kOpenEndFrame;
        if (end.bGoesOnAtOnce && !shown) continue;
        t.placements.RemoveLast(end.depth);
        if (!row || row->nLastFrame < 0) continue;
        row->Current().wEndFrame = frame;
        if (end.bGoesOnAtOnce) {
            row->nPlacementRow = -1;
            goingOn.emplace_back(end.wMovedTo, CarriedPlacement{row->Current(), character, end.wClipDepth});
        } else if (end.wMovedTo != 0) {
            t.carried[end.wMovedTo] = CarriedPlacement{row->Current(), character, end.wClipDepth};
        }
    }
    for (auto& [depth, placement] : goingOn) {
        DepthRow* row = t.table.FindDepth(depth);
        if (!row) row = &t.table.AppendDepth(depth);
        // Whatever still shows there ends where the shape arrives.
        if (row->nLastFrame >= 0 && row->Current().wEndFrame == kOpenEndFrame) {
            row->Current().wEndFrame = frame;
            t.placements.RemoveLast(depth);
        }
        const bool replaces = row->nLastFrame >= 0 && row->Current().wFirstFrame == frame;
        if (!replaces) ++row->nLastFrame;
        if (row->pFrames.size() <= static_cast<size_t>(row->nLastFrame)) row->pFrames.resize(static_cast<size_t>(row->nLastFrame) + 1);
        FrameRow& cur = row->Current();
        cur = std::move(placement.row);
        cur.wFirstFrame = frame;
        cur.wEndFrame = kOpenEndFrame;
        cur.bMove = 1;
        cur.wUseCount = 1;
        row->nPlacementRow = row->nLastFrame;
        t.placements.Append(depth, placement.characterId);
        if (placement.clipDepth != 0) TakeClipDepth(*row, cur, depth, placement.clipDepth);
        if (cur.byKind == kPlacedMovieClip) t.table.restarts.push_back({cur.wCharacterId, frame, cur.nClipLife});
    }
}

TagStatus CConverterDlg::HandleEndOrShowFrame(TagContext& tag) {
    if (tag.code == tag::kEnd) return FinishMainTimeline(static_cast<uint16_t>(std::min(m_run.nFrame, kLastCountedFrame)));

    const bool counting = m_run.nFrame < kLastCountedFrame;
    if (!counting && m_mainTimeline.bPastLastFrame) SayFramesLeftOut(m_mainTimeline, "the main timeline");
    if (!counting) m_mainTimeline.bPastLastFrame = true;
    if (!counting && !m_bFrameLimitLogged) {
        m_bFrameLimitLogged = true;
        AppendLogLine("frame " + std::to_string(kLastCountedFrame) + " reached: further frames are not counted");
    }
    // A span whose frame count cannot be read or written back is a failed write: the layer
    // would end frames too early.
    auto spanFailed = [](SpanResult r) { return r == SpanResult::StreamError; };
    auto layerFailed = [](const char* layer) {
        return TagStatus::Fail(WriteCause("the " + std::string(layer) + " layer's frame count"));
    };
    if (counting) {
        // The stream-sound layer spans the frames before its sound.
        if (!m_run.bMainStreamSound && m_fpMainStreamSoundLayer) {
            if (m_run.bStreamSoundLeadingFrame) {
                m_run.bStreamSoundLeadingFrame = 0;
            } else if (spanFailed(ExtendFrameSpan(m_fpMainStreamSoundLayer, m_run.nStreamSoundLayerFramePos, 1))) {
                return layerFailed("stream-sound");
            }
        }
        // The event-sound layer: an empty frame follows a frame with a sound.
        if (!m_run.bFrameHasStartSound && m_fpMainEventSoundLayer) {
            if (m_run.bPrevFrameHadStartSound) {
                std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, m_fpMainEventSoundLayer);
                m_run.nEventSoundLayerFramePos = m_pageRecords.WriteShortPrologue(m_fpMainEventSoundLayer);
            } else if (m_run.nFrame != 0 &&
                       spanFailed(ExtendFrameSpan(m_fpMainEventSoundLayer, m_run.nEventSoundLayerFramePos, 1))) {
                return layerFailed("event-sound");
            }
            m_run.bEmptyFrameOpen = 1;
        }
        m_run.bPrevFrameHadStartSound = m_run.bFrameHasStartSound;
        m_run.bFrameHasStartSound = 0;
    }
    // A ShowFrame right before End finishes the timeline with one more frame; fewer than
    // two bytes after it count as an End.
    bool endFollows = true;
    if (StreamView view(m_fpSwf); view && tag.bodyPos + tag.length + 2 <= m_nSwfSize) {
        TagReader after(*view, tag.bodyPos + tag.length, m_nSwfSize);
        TagHeader next;
        if (const TagReader::Step step = after.Next(next); step != TagReader::Step::ReadFailed) {
            endFollows = step == TagReader::Step::Tag && IsShortEnd(next);
        }
    }
    if (endFollows) return FinishMainTimeline(static_cast<uint16_t>(std::min(m_run.nFrame + 1, kLastCountedFrame + 1)));
    if (!counting) return {};
    // A frame without a script lengthens the action layer's span.
    if (!m_run.bFrameHasScript && m_fpMainActionLayer &&
        spanFailed(ExtendFrameSpan(m_fpMainActionLayer, m_run.nActionLayerFramePos, 1))) {
        return layerFailed("action");
    }
    if (!m_run.bFrameHasScript) m_run.nActionLayerEnd = m_run.nFrame + 1;
    m_run.bFrameHasScript = 0;
    // The placements move on to the next frame.
    TimelineState main = MainTimelineState();
    AdvanceTimelineFrame(main);
    return {};
}

TagStatus CConverterDlg::FinishMainTimeline(uint16_t frameCount) {
    m_run.bWalkRunning = false;
    // A silent last frame leaves its empty event-sound record open.
    if (m_run.bEmptyFrameOpen && m_fpMainEventSoundLayer) {
        m_pageRecords.WriteFrameEnd(m_fpMainEventSoundLayer);
        m_run.bEmptyFrameOpen = 0;
    }
    // The main page takes the timeline, with the credit layer; its layer files are joined
    // behind it, so their closing records go through the page's writer too.
    PageRecordWriter page = PageWriter(m_fpMainPage);
    // The placement layers are written, with each clip under changing masks on a layer of its own.
    (void)KeepClipsPlaying(m_mainTimeline, m_mainClips, m_run.nFrame, frameCount);
    if (m_timelineRecorder) m_timelineRecorder(m_mainTimeline, frameCount);
    ElementClassRefs refs = MainClassRefs();
    std::array<uint16_t, 2> range{0, 0};
    // The event-sound layer takes a frame at every frame; the others end where their last record does.
    uint32_t otherLayersEnd = m_run.bMainEventSoundLayerUsed ? frameCount : 0;
    if (m_run.bMainActionLayerUsed) otherLayersEnd = std::max(otherLayersEnd, m_run.nActionLayerEnd);
    if (m_run.bMainStreamSoundLayerUsed) otherLayersEnd = std::max(otherLayersEnd, m_run.nStreamSoundLayerEnd);
    const TagStatus written =
        WriteTimeline(page, m_mainTimeline, m_mainTimeline.LastRow(), static_cast<uint16_t>(m_nFontCount), frameCount,
                      refs, TimelinePart::Whole(otherLayersEnd, true), range);
    SetMainClassRefs(refs);
    SayMovieClipRestarts(m_mainTimeline, "the main timeline");
    // The layer files join as the last lead byte written says.
    m_run.bJoinWithoutLeadByte = page.OmitsNextLeadByte() ? 1 : 0;
    if (!written) return written;
    // The event-sound layer is closed with its layer record.
    if (m_run.bMainEventSoundLayerUsed) {
        page.WriteLayerRecord(m_fpMainEventSoundLayer, "EventSound", true, false, false, 0, false);
    }
    // Layers of further sounds in one frame go in front, the latest first, in one move.
    if (!m_run.pExtraEventLayers.empty() && m_fpMainEventSoundLayer) {
        std::string front;
        for (auto layer = m_run.pExtraEventLayers.rbegin(); layer != m_run.pExtraEventLayers.rend(); ++layer) front += *layer;
        m_run.pExtraEventLayers.clear();
        const int64_t moved = PutLayersInFront(m_fpMainEventSoundLayer, front);
        if (moved < 0) return TagStatus::Fail(WriteCause("the event-sound layers could not be written"));
        m_run.nEventSoundLayerFramePos += moved;
    }
    // The end of the last frame script's frame.
    if (m_run.bMainActionLayerUsed) {
        const std::string end = ScriptFrameEnd();
        std::fwrite(end.data(), 1, end.size(), m_fpMainActionLayer);
        page.WriteLayerRecord(m_fpMainActionLayer, "ActionScript", true, false, false, 0, false);
    }
    // The stream-sound layer is closed with its layer record, which joins with its own lead
    // byte: written by the walk's writer, not the page's, it leaves the page tail the
    // lead-byte state the page left.
    if (m_run.bMainStreamSoundLayerUsed) {
        m_pageRecords.WriteLayerRecord(m_fpMainStreamSoundLayer, "StreamSound", true, false, false, 0, false);
    }
    // The page tail goes on the layer file joined last.
    if (m_run.bMainStreamSoundLayerUsed) {
        page.WritePageTail(m_fpMainStreamSoundLayer, m_run.bMainActionLayerUsed ? 3 : 2);
    } else if (m_run.bMainEventSoundLayerUsed) {
        page.WritePageTail(m_fpMainEventSoundLayer, 2);
    } else if (m_run.bMainActionLayerUsed) {
        page.WritePageTail(m_fpMainActionLayer, 4);
    } else {
        page.WritePageTail(m_fpMainPage, 3);
    }
    return {};
}

ElementClassRefs CConverterDlg::MainClassRefs() const {
    ElementClassRefs refs;
    refs.Word(ElementClass::Sprite) = m_awMainClassRefs[0];
    refs.Word(ElementClass::Symbol) = m_awMainClassRefs[1];
    refs.Word(ElementClass::Button) = m_awMainClassRefs[2];
    refs.Word(ElementClass::Text) = m_awMainClassRefs[3];
    refs.Count(ElementClass::Sprite) = m_anMainClassCounts[0];
    refs.Count(ElementClass::Symbol) = m_anMainClassCounts[1];
    refs.layersAfterFirst = m_anMainClassCounts[2];
    refs.framesAfterFirst = m_anMainClassCounts[3];
    refs.Count(ElementClass::Button) = m_anMainClassCounts[4];
    refs.Count(ElementClass::Text) = m_anMainClassCounts[5];
    return refs;
}

void CConverterDlg::SetMainClassRefs(const ElementClassRefs& refs) {
    m_awMainClassRefs = {refs.Word(ElementClass::Sprite), refs.Word(ElementClass::Symbol),
                         refs.Word(ElementClass::Button), refs.Word(ElementClass::Text)};
    m_anMainClassCounts = {refs.Count(ElementClass::Sprite), refs.Count(ElementClass::Symbol), refs.layersAfterFirst, refs.framesAfterFirst,
                           refs.Count(ElementClass::Button), refs.Count(ElementClass::Text)};
}

}  // namespace tarq
