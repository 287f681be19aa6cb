// DefineSprite (39): a movie clip with its own tag list. The sprite's tags are walked once with
// the main timeline's placement operations on a timeline state of its own, its frame scripts,
// start sounds and stream sound go into three extra layer files, and at its End the timeline
// is written, the layers joined to the page and the page stored as the next "Symbol N".
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/le_bytes.h"
#include "fla/patch_window_file.h"
#include "swf/tag_place.h"
#include "swf/tag_reader.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

constexpr size_t kSpriteHeadSize = 4;  // sprite id, frame count
constexpr size_t kSpriteIdSize = 2;
// The entries that frame a component's actions.
constexpr int32_t kComponentActionsHead = 57;
constexpr int32_t kComponentActionsEnd = 58;
// The page opening every timeline page begins with; a page of only this never got a layer.
constexpr long kSpritePageOpening = 49;


// Appends `from`, from its start to its end, to `to`, without its first `skip` bytes.
bool AppendWholeFile(std::FILE* from, std::FILE* to, size_t skip) {
    if (std::fflush(from) != 0 || fseeko(from, 0, SEEK_END) != 0) return false;
    const off_t length = ftello(from);
    if (length < 0) return false;
    // A layer still whole in its window's memory is written from there, without a copy.
    if (const std::optional<std::span<const char>> whole = WholeStreamInWindow(from)) {
        skip = std::min(skip, whole->size());
        const size_t rest = whole->size() - skip;
        return rest == 0 || std::fwrite(whole->data() + skip, 1, rest, to) == rest;
    }
    if (fseeko(from, 0, SEEK_SET) != 0) return false;
    const size_t size = static_cast<size_t>(length);
    const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (size > 0 && std::fread(bytes.get(), 1, size, from) != size) return false;
    skip = std::min(skip, size);
    const size_t rest = size - skip;
    return (rest == 0 || std::fwrite(bytes.get() + skip, 1, rest, to) == rest) && fseeko(from, 0, SEEK_END) == 0;
}

// The sprite's tags for the stream read-ahead: a tag past the body end counts as the End, and
// the nested loop then ends the sprite at that tag itself.
class SpriteStreamSource : public StreamTagSource {
public:
    SpriteStreamSource(std::span<const uint8_t> tags, size_t pos) : m_inner(tags, pos) {}
    Step Next(TagHeader& header, uint64_t& headerPos) override {
        const Step step = m_inner.Next(header, headerPos);
        return step == Step::PastEnd ? Step::Done : step;
    }
    bool CopyBody(size_t from, std::FILE* out) override { return m_inner.CopyBody(from, out); }
    bool ReadBodyStart(uint8_t* out, size_t size) override { return m_inner.ReadBodyStart(out, size); }
    bool SkipBody() override { return m_inner.SkipBody(); }
    TagStatus PastEndFailure(uint64_t headerPos) override { return m_inner.PastEndFailure(headerPos); }

private:
    BodyTagSource m_inner;
};

}  // namespace

// One sprite's conversion: its timeline state, part files and layer flags.
struct CConverterDlg::SpriteBuild {
    CConverterDlg& d;
    uint16_t id = 0;
    uint64_t bodyPos = 0;        // where the body starts in the movie
    std::vector<uint8_t> bytes;  // the body, End repaired and mask-resolved
    TimelineTable table;
    PlacementList placements;
    uint32_t frame = 0;
    std::vector<ScheduledEnd> ends;
    std::unordered_map<uint16_t, CarriedPlacement> carried;
    MaskedClips clips;
    TimelineState state{table, placements, frame, ends, carried, true, &clips};

    // The page and the layer files are scratch windows, which remove their own files; the
    // dialog keeps them (m_spriteStreams).
    std::FILE* page = nullptr;
    std::FILE* events = nullptr;
    std::FILE* stream = nullptr;

    // ActionScript layer.
    uint8_t bHasActions = 0;
    uint8_t bFrameHasScript = 1;
    int64_t nActionDurationPos = -1;
    int64_t nActionCountPos = -1;
    uint32_t nActionLayerEnd = 1;  // the frame after the last the layer's records reach
    // EventSound layer.
    uint8_t bHasStartSounds = 0;
    uint8_t bSoundInFrame = 0;
    uint8_t bSoundInPrevFrame = 0;
    uint8_t bSoundInClosingFrame = 0;
    uint8_t bEventRecordOpen = 1;
    uint8_t bEventSpanOpen = 0;
    int64_t nEventDurationPos = -1;
    std::vector<std::string> extraEventLayers;
    // StreamSound layer.
    uint8_t bStreamWritten = 0;
    uint8_t bStreamAtFirstFrame = 1;
    int64_t nStreamDurationPos = -1;
    uint32_t nStreamLayerEnd = 0;

    bool built = false;
    bool afterShowFrame = false;  // the last tag walked was a ShowFrame
    uint8_t omitLead = 0;

    explicit SpriteBuild(CConverterDlg& dlg) : d(dlg) {}
    ~SpriteBuild() {
        // Emptied now, as closing them would: no file of this sprite's is left behind. One that
        // cannot be emptied is closed, and the next sprite opens another.
        for (WindowStream& kept : d.m_spriteStreams) {
            if (kept && !EmptyScratchWindow(kept.get())) kept.reset();
        }
        for (std::FILE** fp : {&page, &d.m_fpSpriteActionLayer, &events, &stream}) *fp = nullptr;
    }
    SpriteBuild(const SpriteBuild&) = delete;
    SpriteBuild& operator=(const SpriteBuild&) = delete;

    bool HasContent() const {
        return !table.rows.empty() || !table.labels.empty() || bHasActions || bHasStartSounds || bStreamWritten;
    }
};

TagStatus CConverterDlg::HandleSprite(TagContext& tag) {
    const auto body = tag.body.Body();
    if (body.size() < kSpriteIdSize) {
        const std::string line = "DefineSprite at offset " + std::to_string(tag.bodyPos) + " skipped: too short for its id";
        m_strMessages += line + "\n";
        AppendLogLine(line);
        return {};
    }
    const uint16_t id = static_cast<uint16_t>(body[0] | (body[1] << 8));
    if (std::find(m_pClassSpriteIds.begin(), m_pClassSpriteIds.end(), id) != m_pClassSpriteIds.end()) return {};
    // A sprite inside a sprite is not converted: the nested walk never dispatches one.
    if (m_pSpriteTimeline) return {};

    SpriteBuild s(*this);
    s.id = id;
    s.bodyPos = tag.bodyPos;
    s.bytes.assign(body.begin(), body.end());
    // A body without its End gets one.
    if (s.bytes.size() > 2 && s.bytes[s.bytes.size() - 2] != 0) s.bytes.insert(s.bytes.end(), {0, 0});
    BeginLibraryItem(id);
    ++m_anElementCounts[kCountSprites];
    AppendLogLine("adding sprite...");

    TagStatus status = BeginSpriteFiles(s);
    if (!status) return status;
    if (m_bOptionTimeline) {
        std::vector<RewrittenField> rewritten;
        OptimizeSpriteMaskLayers(s.bytes, s.ends, &rewritten);
        if (!rewritten.empty()) s.clips.Begin(std::move(rewritten));
    }

    TimelineState* const savedTimeline = m_pSpriteTimeline;
    m_pSpriteTimeline = &s.state;
    status = WriteSpriteComponentActions(s);
    if (status) status = WalkSprite(s);
    if (status) status = StoreSprite(s);
    m_pSpriteTimeline = savedTimeline;
    return status;
}

TagStatus CConverterDlg::BeginSpriteFiles(SpriteBuild& s) {
    // The page and its layers are patched behind their ends after every frame, script and
    // placement: their newest bytes stay in memory, and the files fill in large writes. All four
    // are only ever read through their streams (stored, joined; a wrapper symbol writes beside
    // the open page), so a small sprite never reaches the disk.
    // Each stream is the last sprite's, left empty, or a new one.
    size_t next = 0;
    auto open = [&](std::FILE*& fp, const char* name) {
        WindowStream& kept = m_spriteStreams[next++];
        if (!kept) kept.reset(OpenScratchWindow(WorkPath(name)));
        fp = kept.get();
        return fp != nullptr;
    };
    if (!open(s.page, kSpritePageStream) || !open(m_fpSpriteActionLayer, kSpriteActionLayer) ||
        !open(s.events, kSpriteEventSoundLayer) || !open(s.stream, kSpriteStreamSoundLayer)) {
        return TagStatus::Fail(WriteCause("a sprite's part file could not be created"));
    }
    m_pageRecords.WriteTimelinePageOpening(s.page);
    for (std::FILE* layer : {m_fpSpriteActionLayer, s.events, s.stream}) std::fwrite(kLayerFileHead, 1, sizeof kLayerFileHead, layer);
    s.nActionDurationPos = m_pageRecords.WriteTimelinePrologue(m_fpSpriteActionLayer);
    const int64_t after = StreamPosition(m_fpSpriteActionLayer);
    s.nActionCountPos = after < 0 ? -1 : after - 4;
    s.nEventDurationPos = m_pageRecords.WriteShortPrologue(s.events);
    s.nStreamDurationPos = m_pageRecords.WriteShortPrologue(s.stream);
    for (std::FILE* fp : {s.page, m_fpSpriteActionLayer, s.events, s.stream})
        if (std::ferror(fp)) return TagStatus::Fail(WriteCause("a sprite's part file"));
    return {};
}

void CConverterDlg::StartSpriteScript(SpriteBuild& s) {
    std::FILE* layer = m_fpSpriteActionLayer;
    m_nActionEntries = 0;
    s.bHasActions = 1;
    if (!s.bFrameHasScript) {
        const ScriptFramePositions at = m_pageRecords.WriteNextScriptFrame(layer);
        s.nActionDurationPos = at.frameCountPos;
        s.nActionCountPos = at.entryCountPos;
        s.nActionLayerEnd = s.frame + 1;
    }
}

TagStatus CConverterDlg::WriteSpriteComponentActions(SpriteBuild& s) {
    if (!m_bOptionFrameActions || !m_fpSwf) return {};
    const size_t known = std::min<size_t>(m_nComponentActions, m_pComponentActions.size());
    for (size_t i = 0; i < known; ++i) {
        const ComponentActionEntry& entry = m_pComponentActions[i];
        if (entry.wSpriteId != s.id) continue;
        const off_t back = ftello(m_fpSwf);
        std::vector<uint8_t> actions;
        try {
            actions.resize(entry.nActionsLength);
        } catch (const std::bad_alloc&) {
            m_platform.MessageBox("Not enough memory to extract component-action!", "Error", BoxButtons::Ok, BoxIcon::None);
            continue;
        }
        AppendLogLine("adding sprite frame action...");
        const bool inMovie = static_cast<uint64_t>(entry.nActionsPos) + entry.nActionsLength <= m_nSwfSize;
        const bool read = inMovie && fseeko(m_fpSwf, static_cast<off_t>(entry.nActionsPos), SEEK_SET) == 0 &&
                          (actions.empty() || std::fread(actions.data(), 1, actions.size(), m_fpSwf) == actions.size());
        if (back < 0 || fseeko(m_fpSwf, back, SEEK_SET) != 0) return TagStatus::Fail("the movie could not be read");
        if (!read) {
            AppendLogLine("component actions of sprite " + std::to_string(s.id) + " could not be read");
            continue;
        }
        StartSpriteScript(s);
        DecompileScript(actions);
        const ActionStream out(m_fpSpriteActionLayer);
        WriteActionRecord(out, {kComponentActionsHead, 0}, static_cast<int32_t>(std::min<size_t>(i, INT32_MAX)), "", "", "", "",
                          "", {});
        WriteActionRecords(out);
        WriteActionRecord(out, {kComponentActionsEnd, 0}, 0, "", "", "", "", "", {});
        if (!AddToCountAt(m_fpSpriteActionLayer, s.nActionCountPos, m_nActionEntries) || std::ferror(m_fpSpriteActionLayer)) {
            return TagStatus::Fail(WriteCause("a sprite's component actions"));
        }
        s.bFrameHasScript = 1;
    }
    return {};
}

TagStatus CConverterDlg::SpriteDoAction(SpriteBuild& s, TagContext& tag) {
    const std::span<const uint8_t> body = tag.body.Body();
    if (body.empty() || body[0] == 0 || !m_bOptionFrameActions) return {};
    AppendLogLine("adding sprite frame action...");
    StartSpriteScript(s);
    DecompileScript(body);
    if (m_decompiler.TextBudgetSpent()) {
        SayFrameScriptCut("frame " + std::to_string(std::min(s.frame, kLastCountedFrame) + 1) + " of sprite " +
                          std::to_string(s.id));
    }
    WriteActionRecords(ActionStream(m_fpSpriteActionLayer));
    if (!AddToCountAt(m_fpSpriteActionLayer, s.nActionCountPos, m_nActionEntries) || std::ferror(m_fpSpriteActionLayer)) {
        return TagStatus::Fail(WorkFileWriteCause("a sprite's frame script", kSpriteActionLayer));
    }
    s.bFrameHasScript = 1;
    return {};
}

TagStatus CConverterDlg::SpriteStartSound(SpriteBuild& s, TagContext& tag) {
    AppendLogLine("adding sprite start sound...");
    SoundFrameFields fields;
    if (const std::string cut = ReadStartSoundFields(tag.body, fields); !cut.empty()) {
        m_strMessages += "StartSound in sprite " + std::to_string(s.id) + " skipped: too short for its " + cut + "\n";
        return {};
    }
    if (!HasSound(fields.soundId)) return {};
    if (s.bSoundInFrame) {
        // A further sound of the frame gets a layer of its own, in front at the build.
        s.extraEventLayers.push_back(
            BuildExtraEventLayer(fields.soundId, std::min(s.frame, kLastCountedFrame), fields.loopCount, fields.sync));
        return {};
    }
    s.bHasStartSounds = 1;
    s.bSoundInFrame = 1;
    s.bSoundInClosingFrame = 1;
    if (!s.bEventRecordOpen) {
        std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, s.events);
        s.nEventDurationPos = m_pageRecords.WriteShortPrologue(s.events);
        s.bEventRecordOpen = 1;
    } else if (s.bEventSpanOpen) {
        m_pageRecords.WriteFrameEnd(s.events);
        std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, s.events);
        s.nEventDurationPos = m_pageRecords.WriteShortPrologue(s.events);
        s.bEventRecordOpen = 1;
        s.bEventSpanOpen = 0;
    }
    WriteSoundFrameFields(s.events, fields);
    m_pageRecords.WriteEmptyFrameTail(s.events);
    s.bEventRecordOpen = 0;
    if (std::ferror(s.events)) return TagStatus::Fail(WriteCause("a sprite's event-sound layer"));
    return {};
}

TagStatus CConverterDlg::SpriteStreamHead(SpriteBuild& s, TagContext& tag) {
    const BodyReader& head = tag.body;
    const uint64_t afterHead = tag.bodyPos + tag.length;
    AppendLogLine("adding sprite stream sound...");
    AppendLogLine("adding stream sound...");
    // The id is used up even when no block follows.
    const uint16_t soundId = m_run.wNextStreamSoundId++;
    // Every sound file goes by its full path, so nothing below needs the current folder: the
    // work folder is only made current again, and a failure to enter it changes nothing.
    (void)EnterWorkFolder();
    const auto tags = std::span<const uint8_t>(s.bytes).subspan(kSpriteHeadSize);
    SpriteStreamSource source(tags, static_cast<size_t>(afterHead - kSpriteHeadSize));
    const StreamSoundClock clock = MakeStreamSoundClock(s.frame, head.Size() > 1 ? head.Body()[1] : 0, m_run.wFrameRate88);
    StreamSoundGathered found;
    const TagStatus status = GatherStreamSound(
        source, {s.stream, s.nStreamDurationPos, s.bStreamAtFirstFrame, s.bStreamWritten, s.nStreamLayerEnd}, clock,
        soundId, found);
    AppendLogLine("adding sprite...");
    return status;
}

// The ShowFrame steps of the extra layers for the frame that ends. A span at its count's limit
// stays there; a span whose count cannot be read or written back fails the sprite.
TagStatus CConverterDlg::AdvanceSpriteLayers(SpriteBuild& s) {
    if (!s.bStreamWritten) {
        if (!s.bStreamAtFirstFrame && ExtendFrameSpan(s.stream, s.nStreamDurationPos, 1) == SpanResult::StreamError) {
            return TagStatus::Fail(WriteCause("a sprite's stream-sound layer"));
        }
        s.bStreamAtFirstFrame = 0;
    }
    if (!s.bSoundInFrame) {
        if (s.bSoundInPrevFrame || !s.bEventRecordOpen) {
            std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, s.events);
            s.nEventDurationPos = m_pageRecords.WriteShortPrologue(s.events);
            s.bEventRecordOpen = 1;
        } else if (s.frame != 0 && ExtendFrameSpan(s.events, s.nEventDurationPos, 1) == SpanResult::StreamError) {
            return TagStatus::Fail(WriteCause("a sprite's event-sound layer"));
        }
        s.bEventSpanOpen = 1;
    }
    s.bSoundInPrevFrame = s.bSoundInFrame;
    s.bSoundInFrame = 0;
    return {};
}

TagStatus CConverterDlg::SpriteFrameLabel(SpriteBuild& s, TagContext& tag) { return LabelOnTimeline(s.state, tag); }

TagStatus CConverterDlg::SpriteRemoveObject(SpriteBuild& s, TagContext& tag) {
    return RemoveFromTimeline(s.state, tag);
}

TagStatus CConverterDlg::SpritePlaceObject(SpriteBuild& s, TagContext& tag) { return PlaceOnTimeline(s.state, tag); }

TagStatus CConverterDlg::SpriteEndOrShowFrame(SpriteBuild& s, TagContext& tag) {
    if (tag.code == tag::kEnd) return BuildSprite(s, static_cast<uint16_t>(std::min(s.frame, kLastCountedFrame)));
    s.afterShowFrame = true;
    TagStatus status = AdvanceSpriteLayers(s);
    const uint64_t next = tag.bodyPos + tag.length;
    if (!status || s.bytes.size() - next < 2) return status;
    TagHeader following;
    const bool endFollows = TagReader(s.bytes, next).Next(following) == TagReader::Step::Tag && IsShortEnd(following);
    if (endFollows) {
        status = BuildSprite(s, static_cast<uint16_t>(std::min(s.frame + 1, kLastCountedFrame + 1)));
    } else if (!s.bFrameHasScript &&
               ExtendFrameSpan(m_fpSpriteActionLayer, s.nActionDurationPos, 1) == SpanResult::StreamError) {
        status = TagStatus::Fail(WriteCause("a sprite's action layer"));
    } else if (!endFollows && !s.bFrameHasScript) {
        s.nActionLayerEnd = s.frame + 1;
    }
    if (s.frame >= kLastCountedFrame && s.table.bPastLastFrame) {
        SayFramesLeftOut(s.table, "sprite " + std::to_string(s.id));
    }
    if (s.frame < kLastCountedFrame) AdvanceTimelineFrame(s.state);
    else s.state.table.bPastLastFrame = true;
    s.bSoundInClosingFrame = 0;
    s.bFrameHasScript = 0;
    return status;
}

TagStatus CConverterDlg::WalkSprite(SpriteBuild& s) {
    // A sprite's tags take the rows of the main walk's table. Its placements need no Timeline
    // option, and its stream sound is its own.
    GateInputs gates = CurrentGates();
    gates.timeline = 1;
    TagReader tags(s.bytes, kSpriteHeadSize);
    // One context for all the sprite's tags: each body goes into the buffer the last one had.
    TagContext nested;
    while (tags.Pos() < tags.EndPos() && !s.built) {
        PumpMessagesAfterWork();
        TagHeader header;
        const TagReader::Step step = tags.Next(header);
        // A last byte too short for any header ends the sprite without a word.
        if (step == TagReader::Step::Cut && tags.EndPos() - header.pos < kShortTagHeaderSize) break;
        s.afterShowFrame = false;
        nested.redispatch = false;
        if (step != TagReader::Step::Tag || !tags.LoadBody(header, nested.body)) {
            m_strMessages += "sprite " + std::to_string(s.id) + " ends at its tag at offset " +
                             std::to_string(header.pos) + ", which runs past the sprite's body\n";
            break;
        }
        nested.code = header.code;
        nested.length = header.length;
        nested.bodyPos = header.BodyPos();
        if (TagStatus status = DispatchSpriteTag(s, nested, gates); !status) {
            return PlaceTagFailure(std::move(status), PlaceOfTag(header.code, nested.body.Body(), s.bodyPos + header.pos));
        }
    }
    if (s.built || !s.HasContent()) return {};
    // Ended without its End: what it holds is built as at an End.
    const uint32_t frames = s.frame + (s.afterShowFrame ? 1 : 0);
    return BuildSprite(s, static_cast<uint16_t>(std::min(frames, kLastCountedFrame + 1)));
}

TagStatus CConverterDlg::BuildSprite(SpriteBuild& s, uint16_t frameCount) {
    s.built = true;
    AppendLogLine("building sprite...");
    BeginLibraryItem(s.id);
    // The sprite's page, with its layer files joined behind it, has a writer of its own.
    PageRecordWriter page = PageWriter(s.page);
    ElementClassRefs refs;
    std::array<uint16_t, 2> range{0, 0};
    (void)KeepClipsPlaying(s.table, s.clips, s.frame, frameCount);
    // The event-sound layer takes a frame at every frame; the others end where their last record does.
    uint32_t otherLayersEnd = s.bHasStartSounds ? frameCount : 0;
    if (s.bHasActions) otherLayersEnd = std::max(otherLayersEnd, s.nActionLayerEnd);
    if (s.bStreamWritten) otherLayersEnd = std::max(otherLayersEnd, s.nStreamLayerEnd);
    const TagStatus written = WriteTimeline(page, s.table, s.table.LastRow(), static_cast<uint16_t>(m_nFontCount),
                                            frameCount, refs, TimelinePart::Whole(otherLayersEnd), range);
    SayMovieClipRestarts(s.table, "sprite " + std::to_string(s.id));
    s.omitLead = page.OmitsNextLeadByte() ? 1 : 0;
    if (!written) return written;

    if (s.bHasStartSounds) {
        if (s.bEventRecordOpen) page.WriteFrameEnd(s.events);
        page.WriteLayerRecord(s.events, "EventSound", true, false, false, 0, false);
        if (!s.extraEventLayers.empty()) {
            std::string front;
            for (auto layer = s.extraEventLayers.rbegin(); layer != s.extraEventLayers.rend(); ++layer) front += *layer;
            const int64_t moved = PutLayersInFront(s.events, front);
            if (moved < 0) return TagStatus::Fail(WriteCause("a sprite's event-sound layers"));
            s.nEventDurationPos += moved;
        }
    }
    if (s.bHasActions) {
        const std::string end = ScriptFrameEnd();
        std::fwrite(end.data(), 1, end.size(), m_fpSpriteActionLayer);
        page.WriteLayerRecord(m_fpSpriteActionLayer, "ActionScript", true, false, false, 0, false);
    }
    // Every extra layer file ends with a plain layer record, so a tail there keeps its lead byte.
    if (s.bStreamWritten) page.WriteLayerRecord(s.stream, "StreamSound", true, false, false, 0, false);
    if (s.bStreamWritten) page.WritePageTail(s.stream, s.bHasActions ? 3 : 2);
    else if (s.bHasActions && s.bHasStartSounds) page.WritePageTail(s.events, 2);
    else if (s.bHasActions) page.WritePageTail(m_fpSpriteActionLayer, 4);
    else if (s.bHasStartSounds) page.WritePageTail(s.events, 4);
    else page.WritePageTail(s.page, 3);
    for (std::FILE* fp : {s.page, m_fpSpriteActionLayer, s.events, s.stream})
        if (std::ferror(fp)) return TagStatus::Fail(WriteCause("a sprite's part file"));
    return {};
}

TagStatus CConverterDlg::StoreSprite(SpriteBuild& s) {
    // Join: the layer files behind the page, the first without its lead byte when the last
    // timeline layer asked for that.
    const std::pair<std::FILE*, bool> layers[] = {
        {m_fpSpriteActionLayer, s.bHasActions != 0},
        {s.events, s.bHasStartSounds != 0},
        {s.stream, s.bStreamWritten != 0},
    };
    if (fseeko(s.page, 0, SEEK_END) != 0) return TagStatus::Fail(WriteCause("\"sp.tmp\""));
    bool first = true;
    for (const auto& [file, used] : layers) {
        if (!used) continue;
        if (!AppendWholeFile(file, s.page, first && s.omitLead ? 1 : 0)) {
            return TagStatus::Fail(WriteCause("a sprite's layers could not be joined"));
        }
        first = false;
    }
    if (std::fflush(s.page) != 0) return TagStatus::Fail(WriteCause("\"sp.tmp\""));
    if (ftello(s.page) == kSpritePageOpening) {
        // Nothing was built: the page gets one empty layer, written afresh.
        PageRecordWriter empty = PageWriter(s.page);
        empty.WriteSpanFrameEnd(s.page, 1);
        empty.WriteLayerRecord(s.page, "Empty", true, false, false, 0, false);
        empty.WritePageTail(s.page, 2);
    }
    if (std::fflush(s.page) != 0 || std::ferror(s.page)) return TagStatus::Fail(WriteCause("\"sp.tmp\""));

    const StoreResult stored = m_storage.StoreStream(StreamKind::Symbol, s.page);
    if (!stored.status) return TagStatus::Fail(WriteCause(stored.status.reason));
    StoreLibraryItem(AddLibraryItem(s.id, LibraryItemKind::MovieClip), stored);
    return {};
}

}  // namespace tarq
