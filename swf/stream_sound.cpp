// SoundStreamHead (18) and SoundStreamHead2 (45) of the main timeline: the blocks that follow,
// up to the next head, are gathered by reading ahead and become one sound item under a made-up
// id; one record of the "StreamSound" layer in "m.g14" spans the frames from the first block to
// the last, frames without a block between them included.
#include <unistd.h>

#include "app/ConverterDlg.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

constexpr uint32_t kBlockHeadSize = 4;  // SampleCount, SeekSamples

std::string WriteCause(const std::string& what) { return std::string(kCauseWriteError) + " (" + what + ")"; }

}  // namespace

TagStatus CConverterDlg::GatherStreamSound(StreamTagSource& source, StreamSoundLayer layer, uint16_t id,
                                           StreamSoundGathered& found) {
    found = StreamSoundGathered{};
    uint32_t spanBefore = 0;
    const bool spanKnown = ReadFrameSpan(layer.file, layer.framePos, spanBefore);
    const uint8_t leadingBefore = layer.leadingFrame;
    const std::string mp3Path = WorkPath(kMp3Frames);
    std::FILE* mp3 = std::fopen(mp3Path.c_str(), "wb");
    if (!mp3) return TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be created"));

    TagStatus status;
    bool frameHasBlock = false;
    // Frames without a block since the last one with a block: an MP3 frame may outlast a movie
    // frame, so they lie inside the stream when a later frame carries a block again.
    uint32_t framesSinceBlock = 0;
    uint32_t spanFrames = 0;  // from the first frame with a block to the last, both included
    auto frameWithBlock = [&] {
        if (!found.recordWritten) {
            // A stream from the first frame on takes the layer's first record.
            if (!layer.leadingFrame) layer.framePos = m_pageRecords.WriteFrameBreak(layer.file);
            WriteSoundFrameFields(layer.file, {id, 0, kSoundSyncStream});
            m_pageRecords.WriteEmptyFrameTail(layer.file);
            // The layer file is joined with its own lead byte: the page being
            // written keeps its lead-byte state.
            const uint8_t omit = m_pageRecords.g_bOmitNextLeadByte;
            m_pageRecords.WriteLayerRecord(layer.file, "StreamSound", true, false, false, 0, false);
            m_pageRecords.g_bOmitNextLeadByte = omit;
            found.recordWritten = true;
        }
        ++found.framesWithBlocks;
        spanFrames += framesSinceBlock + 1;
        framesSinceBlock = 0;
    };
    for (bool reading = true; reading && status;) {
        PumpMessages();
        TagHeader header;
        uint64_t at = 0;
        const StreamTagSource::Step step = source.Next(header, at);
        if (step == StreamTagSource::Step::Done) break;
        if (step == StreamTagSource::Step::PastEnd) {
            status = TagStatus::Fail("a tag runs past the end at offset " + std::to_string(at));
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
                if (frameHasBlock) frameWithBlock();
                reading = false;
                break;
            case tag::kSoundStreamBlock:
                found.blocksSeen = true;
                frameHasBlock = true;
                if (header.length > kBlockHeadSize + 1 && !source.CopyBody(kBlockHeadSize, mp3)) {
                    status = TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be written"));
                }
                break;
            case tag::kShowFrame:
                if (frameHasBlock) {
                    frameWithBlock();
                } else if (found.blocksSeen) {
                    ++framesSinceBlock;
                } else if (layer.leadingFrame) {
                    layer.leadingFrame = 0;
                } else if (const SpanResult grown = ExtendFrameSpan(layer.file, layer.framePos, 1); grown != SpanResult::Ok) {
                    status = TagStatus::Fail(WriteCause(grown == SpanResult::CountOverflow
                                                            ? "a stream-sound record spans more frames than it can count"
                                                            : "the stream-sound layer could not be written"));
                }
                frameHasBlock = false;
                break;
            default: break;
        }
        if (status && reading && !source.SkipBody()) status = TagStatus::Fail("the movie could not be read");
    }
    const bool closed = std::fclose(mp3) == 0;
    if (status && !closed) status = TagStatus::Fail(WriteCause("\"tmp.mp3\" could not be written"));
    if (status && found.recordWritten && !SetFrameSpan(layer.file, layer.framePos, spanFrames)) {
        status = TagStatus::Fail(WriteCause(spanFrames > kMaxFrameSpan
                                                ? "a stream-sound record spans more frames than it can count"
                                                : "the stream-sound layer could not be written"));
    }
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
    // Every sound file goes by its full path: the folder is entered again only as the old
    // walk did, and a failure to enter it changes nothing below.
    (void)EnterWorkFolder();
    const uint64_t afterHead = tag.bodyPos + tag.length;
    FileTagSource source(m_fpSwf, afterHead, m_nSwfSize);
    StreamSoundGathered found;
    TagStatus status = GatherStreamSound(
        source, {m_fpMainStreamSoundLayer, m_run.nStreamSoundLayerFramePos, m_run.bStreamSoundLeadingFrame}, id, found);
    // The walk goes on with the tag after the head and passes over the blocks.
    if (fseeko(m_fpSwf, static_cast<off_t>(afterHead), SEEK_SET) != 0 && status) {
        status = TagStatus::Fail("the movie could not be read");
    }
    if (!status || !found.blocksSeen) return status;
    m_run.bMainStreamSound = true;
    m_run.bMainStreamSoundLayerUsed = found.recordWritten ? 1 : 0;
    return StoreMp3Sound(id);
}

}  // namespace tarq
