// SoundStreamHead (18) and SoundStreamHead2 (45) of the main timeline: the blocks that follow,
// up to the next head, are gathered by reading ahead and become sound items under made-up ids,
// one for every stretch the movie plays without a pause; each has a record of the "StreamSound"
// layer in "m.g14" from its first frame with a block to its last, silent records between.
#include <unistd.h>

#include <algorithm>

#include "app/ConverterDlg.h"
#include "media/mp3_wave.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

constexpr uint32_t kBlockHeadSize = 4;  // SampleCount, SeekSamples
constexpr size_t kMp3HeaderSize = 4;

TagStatus SpanFailure(bool overflow) {
    return TagStatus::Fail(WriteCause(overflow ? "a stream-sound record spans more frames than it can count"
                                               : "the stream-sound layer could not be written"));
}

// One read-ahead over the tags after a stream head: the sound being gathered into "tmp.mp3",
// the timeline frame being read, and the layer the sound's records go into.
class StreamSoundGathering {
public:
    StreamSoundGathering(CConverterDlg& dlg, StreamSoundLayer into, const StreamSoundClock& frameClock, uint16_t id,
                         StreamSoundGathered& result, const std::string& path, std::FILE* file)
        : d(dlg), layer(into), clock(frameClock), found(result), mp3Path(path), mp3(file), frame(frameClock.headFrame) {
        sound.id = id;
    }

    // Reads up to the next head or the End, gathering the blocks met on the way.
    TagStatus ReadTags(StreamTagSource& source);
    // Stores the sound still being gathered, or closes "tmp.mp3" after a failure.
    TagStatus Finish(TagStatus status);

private:
    TagStatus WriteRecord();
    TagStatus FinishSound();
    TagStatus TakeBlock(StreamTagSource& source, const TagHeader& header);
    TagStatus TakeShowFrame();

    CConverterDlg& d;
    StreamSoundLayer layer;
    const StreamSoundClock& clock;
    StreamSoundGathered& found;
    const std::string& mp3Path;
    std::FILE* mp3;
    uint32_t frame;  // the timeline frame being read
    bool frameHasBlock = false;
    // The sound being gathered. Frames without a block after one with a block lie inside it
    // (an MP3 frame may outlast a movie frame) while its blocks keep up with the frame clock;
    // blocks that come after the clock ran ahead are a sound of their own, from their frame.
    struct Sound {
        uint16_t id = 0;
        bool blocks = false;
        bool recordWritten = false;
        uint32_t first = 0;  // its first frame with a block
        uint32_t start = 0;  // the frame its record starts at
        uint32_t last = 0;   // its last frame with a block
        uint64_t delivered = 0;
        uint32_t sampleRate = 0;  // of its first MP3 frame, once a block has shown one
    } sound;
    StreamSoundClock SoundClock() const {
        StreamSoundClock soundClock = clock;
        soundClock.sampleRate = sound.sampleRate;
        return soundClock;
    }
};

TagStatus StreamSoundGathering::WriteRecord() {
    if (!layer.soundWritten) {
        // A stream from the first frame on takes the layer's first record.
        if (!layer.leadingFrame) layer.framePos = d.m_pageRecords.WriteFrameBreak(layer.file);
        sound.start = frame;
    } else {
        // A frame already taken by the sound before moves this one to the next frame.
        sound.start = std::max(frame, layer.endFrame);
        std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, layer.file);
        const int64_t silentPos = d.m_pageRecords.WriteShortPrologue(layer.file);
        if (sound.start > layer.endFrame) {
            const uint32_t silent = sound.start - layer.endFrame;
            if (!SetFrameSpan(layer.file, silentPos, silent)) return SpanFailure(silent > kMaxFrameSpan);
            layer.framePos = d.m_pageRecords.WriteFrameBreak(layer.file);
        } else {
            layer.framePos = silentPos;
        }
    }
    WriteSoundFrameFields(layer.file, {sound.id, 0, kSoundSyncStream});
    d.m_pageRecords.WriteEmptyFrameTail(layer.file);
    layer.soundWritten = 1;
    sound.recordWritten = true;
    found.recordWritten = true;
    return {};
}

// Sets the record's span, stores the sound and ends it.
TagStatus StreamSoundGathering::FinishSound() {
    const bool closed = std::fclose(mp3) == 0;
    mp3 = nullptr;
    if (!closed) return TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be written"));
    if (sound.recordWritten) {
        const uint32_t span = std::max(sound.last, sound.start) - sound.start + 1;
        if (!SetFrameSpan(layer.file, layer.framePos, span)) return SpanFailure(span > kMaxFrameSpan);
        layer.endFrame = sound.start + span;
    }
    sound.blocks = false;
    ++found.sounds;
    return d.StoreMp3Sound(sound.id);
}

TagStatus StreamSoundGathering::TakeBlock(StreamTagSource& source, const TagHeader& header) {
    // SampleCount, SeekSamples and the header of the block's first MP3 frame.
    uint8_t start[kBlockHeadSize + kMp3HeaderSize] = {};
    const size_t startSize = std::min<size_t>(header.length, sizeof start);
    if (startSize >= 2 && !source.ReadBodyStart(start, startSize)) {
        return TagStatus::Fail("the movie could not be read");
    }
    if (sound.blocks && !frameHasBlock && frame > sound.last + 1 &&
        StreamHasPaused(SoundClock(), frame - sound.first, sound.delivered)) {
        if (TagStatus finished = FinishSound(); !finished) return finished;
        sound = Sound{};
        sound.id = d.m_run.wNextStreamSoundId++;
        mp3 = std::fopen(mp3Path.c_str(), "wb");
        if (!mp3) return TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be created"));
    }
    if (!sound.blocks) sound.first = frame;
    sound.blocks = true;
    sound.delivered += static_cast<uint32_t>(start[0] | (start[1] << 8));
    if (sound.sampleRate == 0 && startSize == sizeof start) sound.sampleRate = Mp3FrameSampleRate(start + kBlockHeadSize);
    found.blocksSeen = true;
    frameHasBlock = true;
    if (header.length > kBlockHeadSize + 1 && !source.CopyBody(kBlockHeadSize, mp3)) {
        return TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be written"));
    }
    return {};
}

TagStatus StreamSoundGathering::TakeShowFrame() {
    TagStatus status;
    if (frameHasBlock) {
        if (!sound.recordWritten) status = WriteRecord();
        sound.last = frame;
    } else if (found.blocksSeen || layer.soundWritten) {
        // Frames after a sound, or before a later one, are counted by the frame clock.
    } else if (layer.leadingFrame) {
        layer.leadingFrame = 0;
    } else if (const SpanResult grown = ExtendFrameSpan(layer.file, layer.framePos, 1); grown != SpanResult::Ok) {
        status = SpanFailure(grown == SpanResult::CountOverflow);
    }
    frameHasBlock = false;
    ++frame;
    return status;
}

TagStatus StreamSoundGathering::ReadTags(StreamTagSource& source) {
    TagStatus status;
    for (bool reading = true; reading && status;) {
        d.PumpMessages();
        TagHeader header;
        uint64_t at = 0;
        const StreamTagSource::Step step = source.Next(header, at);
        if (step == StreamTagSource::Step::Done) break;
        if (step == StreamTagSource::Step::PastEnd) {
            status = source.PastEndFailure(at);
            break;
        }
        if (step == StreamTagSource::Step::ReadError) {
            status = TagStatus::Fail("the movie could not be read");
            break;
        }
        switch (header.code) {
            case tag::kEnd: reading = false; break;
            case tag::kSoundStreamHead:
            case tag::kSoundStreamHead2:
                // The blocks that follow belong to the next stream, in its own format; a
                // block already in this frame still plays with it.
                if (frameHasBlock && !sound.recordWritten) status = WriteRecord();
                if (frameHasBlock) sound.last = frame;
                reading = false;
                break;
            case tag::kSoundStreamBlock: status = TakeBlock(source, header); break;
            case tag::kShowFrame: status = TakeShowFrame(); break;
            default: break;
        }
        if (status && reading && !source.SkipBody()) status = TagStatus::Fail("the movie could not be read");
    }
    return status;
}

TagStatus StreamSoundGathering::Finish(TagStatus status) {
    if (status && sound.blocks) {
        status = FinishSound();
    } else if (mp3) {
        const bool closed = std::fclose(mp3) == 0;
        if (status && !closed) status = TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be written"));
    }
    return status;
}

}  // namespace

TagStatus CConverterDlg::GatherStreamSound(StreamTagSource& source, StreamSoundLayer layer,
                                           const StreamSoundClock& clock, uint16_t id, StreamSoundGathered& found) {
    found = StreamSoundGathered{};
    uint32_t spanBefore = 0;
    const bool spanKnown = ReadFrameSpan(layer.file, layer.framePos, spanBefore);
    const uint8_t leadingBefore = layer.leadingFrame;
    const std::string mp3Path = WorkPath(kMp3Frames);
    std::FILE* mp3 = std::fopen(mp3Path.c_str(), "wb");
    if (!mp3) return TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be created"));

    StreamSoundGathering gathering(*this, layer, clock, id, found, mp3Path, mp3);
    TagStatus status = gathering.Finish(gathering.ReadTags(source));
    if (status && !found.blocksSeen) {
        // The frames counted ahead are counted again as the walk meets them.
        layer.leadingFrame = leadingBefore;
        if (spanKnown && !SetFrameSpan(layer.file, layer.framePos, spanBefore)) {
            status = TagStatus::Fail(WriteCause("the stream-sound layer could not be written"));
        }
    }
    if (!status || !found.blocksSeen) ::unlink(mp3Path.c_str());
    return status;
}

TagStatus CConverterDlg::HandleSoundStreamHead(TagContext& tag) {
    ++m_anElementCounts[kCountSounds];
    AppendLogLine("adding stream sound...");
    // The id is used up even when no block follows.
    const uint16_t id = m_run.wNextStreamSoundId++;
    if (!m_fpSwf || !m_fpMainStreamSoundLayer) return {};
    // Every sound file goes by its full path, so nothing below needs the current folder: the
    // work folder is only made current again, and a failure to enter it changes nothing.
    (void)EnterWorkFolder();
    const uint64_t afterHead = tag.bodyPos + tag.length;
    FileTagSource source(m_fpSwf, afterHead, m_nSwfSize);
    const StreamSoundClock clock = MakeStreamSoundClock(m_run.nFrame, tag.body.Size() > 1 ? tag.body.Body()[1] : 0,
                                                        m_run.wFrameRate88);
    StreamSoundGathered found;
    // The walk goes on with the tag after the head and passes over the blocks.
    const TagStatus status = GatherStreamSound(source,
                                               {m_fpMainStreamSoundLayer, m_run.nStreamSoundLayerFramePos,
                                                m_run.bStreamSoundLeadingFrame, m_run.bMainStreamSoundLayerUsed,
                                                m_run.nStreamSoundLayerEnd},
                                               clock, id, found);
    if (status && found.blocksSeen) m_run.bMainStreamSound = true;
    return status;
}

}  // namespace tarq
