// The pass over one timeline's tags before they are converted: it collects the component
// actions and button sounds of the main movie, drops moves onto depths nothing was placed on,
// and rewrites depth and ClipDepth fields so that every mask can become a mask layer. File
// mode works on the work file, buffer mode on a DefineSprite body; every field it writes lies
// inside the tag it was read from, and no tag changes its length.
#include <algorithm>
#include <cstring>

#include "app/ConverterDlg.h"
#include "swf/mask_layers.h"
#include "swf/movie_view.h"
#include "swf/place_fields.h"
#include "swf/tag_reader.h"

namespace tarq {
namespace {

// Written over the high byte of a dropped move's header: codes 1020 to 1023, which the walk
// skips with the tag's own length.
constexpr uint8_t kDroppedTagMark = 0xFF;
constexpr size_t kSpriteTagsStart = 4;  // behind the sprite id and frame count
constexpr uint32_t kLastFrame = 0xFFFF;
constexpr char kOptimizingLine[] = "optimizing mask-layer...";
constexpr char kGaveUpLine[] = "mask layers left as read: masks too complex or malformed";

// Where the pass reads and writes: the work file or a sprite body.
class MaskPassStore {
public:
    virtual ~MaskPassStore() = default;
    // The tags of [from, end).
    virtual TagReader Tags(uint64_t from, uint64_t end) = 0;
    virtual bool Read(uint64_t pos, uint8_t* out, size_t size) = 0;
    virtual bool Write(uint64_t pos, const uint8_t* in, size_t size) = 0;
    // Notes that the tag list could not be read at `pos`.
    virtual void ListFailed(uint64_t /*pos*/) {}
    virtual std::string Failure() const { return {}; }
};

class BodyStore final : public MaskPassStore {
public:
    explicit BodyStore(std::span<uint8_t> body) : m_body(body) {}
    TagReader Tags(uint64_t from, uint64_t end) override {
        const auto size = static_cast<size_t>(std::min<uint64_t>(end, m_body.size()));
        return TagReader(std::span<const uint8_t>(m_body).first(size), from);
    }
    bool Read(uint64_t pos, uint8_t* out, size_t size) override {
        if (pos > m_body.size() || size > m_body.size() - pos) return false;
        std::memcpy(out, m_body.data() + pos, size);
        return true;
    }
    bool Write(uint64_t pos, const uint8_t* in, size_t size) override {
        if (pos > m_body.size() || size > m_body.size() - pos) return false;
        std::memcpy(m_body.data() + pos, in, size);
        return true;
    }

private:
    std::span<uint8_t> m_body;
};

// The work file through the movie's view: reads and writes at their positions, no seek.
class WorkFileStore final : public MaskPassStore {
public:
    WorkFileStore(StreamView& view, const std::function<bool(MaskFileAccess)>& fault) : m_view(view), m_fault(fault) {}

    TagReader Tags(uint64_t from, uint64_t end) override { return TagReader(*m_view, from, end); }
    bool Read(uint64_t pos, uint8_t* out, size_t size) override {
        if (Fails(MaskFileAccess::Read) || !m_view->Read(pos, out, size)) {
            ListFailed(pos);
            return false;
        }
        return true;
    }
    bool Write(uint64_t pos, const uint8_t* in, size_t size) override {
        if (Fails(MaskFileAccess::Write) || !m_view->Write(pos, in, size)) {
            return Fail(std::string(kCauseWriteError) + " (the mask pass could not rewrite the movie at offset " +
                        std::to_string(pos) + ")");
        }
        return true;
    }
    void ListFailed(uint64_t pos) override {
        Fail(std::string(kCauseReadError) + " (the mask pass could not read the movie at offset " +
             std::to_string(pos) + ")");
    }
    // Back to where the pass found the stream, which then reads what the pass wrote.
    bool Restore(uint64_t pos) {
        if (Fails(MaskFileAccess::Seek) || !m_view.Resync(pos)) {
            return Fail(std::string(kCauseReadError) + " (the mask pass could not reach offset " +
                        std::to_string(pos) + " of the movie)");
        }
        return true;
    }
    std::string Failure() const override { return m_failure; }

private:
    bool Fails(MaskFileAccess access) const { return m_fault && m_fault(access); }
    bool Fail(std::string cause) {
        if (m_failure.empty()) m_failure = std::move(cause);
        return false;
    }

    StreamView& m_view;
    const std::function<bool(MaskFileAccess)>& m_fault;
    std::string m_failure;
};

struct TagRef {
    uint16_t code = 0;
    uint64_t headerPos = 0;
    uint64_t bodyPos = 0;
    uint32_t length = 0;
    uint32_t frame = 1;  // counted from 1, held at the last frame a layer holds
};

enum class Listing { Ok, PastEnd, Failed };

// The tags the pass looks at, up to the timeline's End tag or `end`, each with its frame: a
// frame costs no row, so a movie of millions of empty frames lists nothing. Nothing is read or
// changed when a tag runs past the end.
Listing ListTags(MaskPassStore& store, uint64_t from, uint64_t end, std::vector<TagRef>& tags,
                 CConverterDlg& dlg) {
    uint32_t frame = 1;
    TagReader reader = store.Tags(from, end);
    while (reader.Pos() < end) {
        dlg.PumpMessages();
        TagHeader header;
        switch (reader.Next(header)) {
            case TagReader::Step::Tag: break;
            case TagReader::Step::Done: return Listing::Ok;
            case TagReader::Step::ReadFailed: store.ListFailed(header.pos); return Listing::Failed;
            case TagReader::Step::Cut:
            case TagReader::Step::PastEnd: return Listing::PastEnd;
        }
        switch (header.code) {
            case tag::kShowFrame: frame = std::min(frame + 1, kLastFrame); break;
            case tag::kDefineButtonSound:
            case tag::kPlaceObject2:
            case tag::kRemoveObject2:
            case tag::kDoInitAction:
                tags.push_back({header.code, header.pos, header.BodyPos(), header.length, frame});
                break;
            default: break;
        }
        if (header.code == tag::kEnd) break;
    }
    return Listing::Ok;
}

struct Collected {
    std::vector<MaskPassRow> rows;
    std::vector<uint64_t> droppedMoves;  // header positions
    std::vector<ComponentActionEntry> componentActions;
    std::vector<ButtonSoundEntry> buttonSounds;
};

// Phase 1's second pass. False when the store could not be read.
bool CollectTags(MaskPassStore& store, const std::vector<TagRef>& tags, bool fileMode, bool timeline,
                 Collected& out, CConverterDlg& dlg) {
    DepthIndex lastRowOfDepth;
    std::vector<uint8_t> body;
    BodyReader reader;
    for (const TagRef& t : tags) {
        dlg.PumpMessages();
        const auto bodyPos = static_cast<uint32_t>(t.bodyPos);
        const uint32_t frame = t.frame;
        switch (t.code) {
            case tag::kDefineButtonSound: {
                if (!fileMode || t.length < 2) break;
                body.resize(t.length);
                if (!store.Read(t.bodyPos, body.data(), body.size())) return false;
                ButtonSoundEntry entry;
                entry.nDataLength = t.length - 2;
                entry.wButtonId = static_cast<uint16_t>(body[0] | (body[1] << 8));
                entry.pData.assign(body.begin() + 2, body.end());
                out.buttonSounds.push_back(std::move(entry));
                break;
            }
            case tag::kDoInitAction: {
                if (!fileMode || t.length < 2) break;
                uint8_t id[2];
                if (!store.Read(t.bodyPos, id, 2)) return false;
                ComponentActionEntry entry;
                entry.wSpriteId = static_cast<uint16_t>(id[0] | (id[1] << 8));
                entry.nIndex = static_cast<uint32_t>(out.componentActions.size());
                entry.nActionsPos = bodyPos + 2;
                entry.nActionsLength = t.length - 2;
                out.componentActions.push_back(std::move(entry));
                break;
            }
            case tag::kRemoveObject2: {
                // Too short for its depth, the handler skips it too.
                if (!timeline || t.length < 2) break;
                uint8_t depth[2];
                if (!store.Read(t.bodyPos, depth, 2)) return false;
                MaskPassRow row;
                row.bRemove = true;
                row.nDepthPos = bodyPos;
                row.wDepth = static_cast<uint32_t>(depth[0] | (depth[1] << 8));
                row.wFrame = frame;
                lastRowOfDepth.Set(static_cast<uint16_t>(row.wDepth), static_cast<uint32_t>(out.rows.size()));
                out.rows.push_back(row);
                break;
            }
            case tag::kPlaceObject2: {
                if (!timeline) break;
                // One reader for every placement: its buffer is allocated once.
                const std::span<uint8_t> placed = reader.Prepare(t.length);
                if (!placed.empty() && !store.Read(t.bodyPos, placed.data(), placed.size())) return false;
                PlaceFields f;
                // A tag the handler skips is not collected: every position lies inside the tag.
                if (!ReadPlaceFields(reader, f).empty()) break;
                MaskPassRow row;
                row.nDepthPos = bodyPos + static_cast<uint32_t>(kPlaceDepthPos);
                row.wDepth = f.depth;
                row.wFrame = frame;
                row.bMove = (f.flags & kPlaceMove) != 0;
                row.bReplace = row.bMove && (f.flags & kPlaceHasCharacter);
                const uint32_t* earlier = lastRowOfDepth.Find(f.depth);
                if (f.flags & kPlaceHasClipDepth) {
                    // A clip depth not above its own depth clips nothing, but the player still
                    // hides the placement as a mask: it is a mask that reaches no depth.
                    if (f.clipDepth != 0) {
                        row.bMask = true;
                        row.wClipDepth = std::max<uint32_t>(f.clipDepth, f.depth);
                        row.bHasClipField = true;
                        row.nClipPos = bodyPos + static_cast<uint32_t>(f.clipDepthPos);
                    }
                } else if (row.bMove && earlier) {
                    const MaskPassRow& last = out.rows[*earlier];
                    row.bMask = last.bMask;
                    row.wClipDepth = last.wClipDepth;
                    row.bClipInherited = true;
                } else if (row.bMove && fileMode) {
                    // A move onto a depth nothing was placed on: never shown, so never converted.
                    out.droppedMoves.push_back(t.headerPos);
                    break;
                }
                lastRowOfDepth.Set(f.depth, static_cast<uint32_t>(out.rows.size()));
                out.rows.push_back(row);
                break;
            }
            default: break;
        }
    }
    return true;
}

// The pass over one timeline; `ends` receives the scheduled ends when it rewrites.
// `rewritten` receives the value each field held before the pass wrote it.
TagStatus RunMaskPass(CConverterDlg& dlg, MaskPassStore& store, uint64_t from, uint64_t end, bool fileMode,
                      std::vector<ScheduledEnd>& ends, std::vector<RewrittenField>& rewritten) {
    ends.clear();
    rewritten.clear();
    std::vector<TagRef> tags;
    switch (ListTags(store, from, end, tags, dlg)) {
        case Listing::Failed: return TagStatus::Fail(store.Failure());
        case Listing::PastEnd: return {};
        case Listing::Ok: break;
    }
    Collected got;
    if (!CollectTags(store, tags, fileMode, dlg.m_bOptionTimeline != 0, got, dlg)) {
        return TagStatus::Fail(store.Failure());
    }
    if (fileMode) {
        dlg.m_pComponentActions = std::move(got.componentActions);
        dlg.m_nComponentActions = static_cast<uint32_t>(dlg.m_pComponentActions.size());
        dlg.m_pButtonSounds = std::move(got.buttonSounds);
        dlg.m_nButtonSounds = static_cast<uint32_t>(dlg.m_pButtonSounds.size());
    }
    for (const uint64_t header : got.droppedMoves) {
        if (!store.Write(header + 1, &kDroppedTagMark, 1)) return TagStatus::Fail(store.Failure());
    }
    if (!got.rows.empty()) {
        const std::function<void()> pump = [&] { dlg.PumpMessages(); };
        const std::function<void()> announce = [&] { dlg.AppendLogLine(kOptimizingLine); };
        MaskPassResult result = ResolveMaskLayers(std::move(got.rows), dlg.m_maskPassLimits, pump, announce);
        if (result.outcome == MaskPassOutcome::GaveUp) {
            dlg.m_strMessages += std::string(kGaveUpLine) + "\n";
            dlg.AppendLogLine(kGaveUpLine);
        } else if (result.outcome == MaskPassOutcome::Rewritten) {
            std::sort(result.writes.begin(), result.writes.end(),
                      [](const MaskFieldWrite& a, const MaskFieldWrite& b) { return a.pos < b.pos; });
            rewritten.reserve(result.writes.size());
            for (const MaskFieldWrite& w : result.writes) {
                uint8_t was[2];
                if (!store.Read(w.pos, was, 2)) return TagStatus::Fail(store.Failure());
                rewritten.push_back({w.pos, static_cast<uint16_t>(was[0] | (was[1] << 8))});
                const uint8_t bytes[2] = {static_cast<uint8_t>(w.value & 0xFF), static_cast<uint8_t>(w.value >> 8)};
                if (!store.Write(w.pos, bytes, 2)) return TagStatus::Fail(store.Failure());
            }
            ends = std::move(result.ends);
            for (const MaskCrossing& c : result.crossings) {
                const std::string line = "the mask at depth " + std::to_string(c.depth) + " from frame " +
                                         std::to_string(c.frame) + " crosses the mask at depth " +
                                         std::to_string(c.crossedDepth) + ": depths " + std::to_string(c.low) +
                                         " to " + std::to_string(c.high) + " shown without it";
                dlg.m_strMessages += line + "\n";
                dlg.AppendLogLine(line);
            }
        }
    }
    return {};
}

}  // namespace

TagStatus CConverterDlg::OptimizeMaskLayers() {
    m_pComponentActions.clear();
    m_nComponentActions = 0;
    m_pButtonSounds.clear();
    m_nButtonSounds = 0;
    m_pMaskRows.clear();
    m_nMaskRows = 0;
    if (!m_fpSwf) return {};
    const off_t start = ftello(m_fpSwf);
    if (start < 0) return TagStatus::Fail(std::string(kCauseReadError) + " (the mask pass could not tell its position)");
    StreamView view(m_fpSwf);
    if (!view) return TagStatus::Fail(std::string(kCauseReadError) + " (the mask pass could not read the movie)");
    WorkFileStore file(view, m_maskFileFault);
    std::vector<ScheduledEnd> ends;
    std::vector<RewrittenField> rewritten;
    TagStatus status = RunMaskPass(*this, file, static_cast<uint64_t>(start), m_nSwfSize, true, ends, rewritten);
    if (!file.Restore(static_cast<uint64_t>(start)) && status) status = TagStatus::Fail(file.Failure());
    if (!status) {
        // Tables of a pass that failed are not used.
        m_pComponentActions.clear();
        m_nComponentActions = 0;
        m_pButtonSounds.clear();
        m_nButtonSounds = 0;
        return status;
    }
    m_pMaskRows = std::move(ends);
    m_nMaskRows = static_cast<uint32_t>(m_pMaskRows.size());
    m_mainClips.Clear();
    if (!rewritten.empty()) m_mainClips.Begin(std::move(rewritten));
    return status;
}

void CConverterDlg::OptimizeSpriteMaskLayers(std::span<uint8_t> body, std::vector<ScheduledEnd>& ends,
                                             std::vector<RewrittenField>* rewritten) {
    ends.clear();
    if (rewritten) rewritten->clear();
    if (body.size() < kSpriteTagsStart) return;
    BodyStore store(body);
    std::vector<RewrittenField> fields;
    // A body store cannot fail: every position it is given lies inside the body.
    (void)RunMaskPass(*this, store, kSpriteTagsStart, body.size(), false, ends, fields);
    if (rewritten) *rewritten = std::move(fields);
}

}  // namespace tarq
