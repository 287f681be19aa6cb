// Stream sounds of the main timeline: the "StreamSound" layer read back from "Page 1" by the
// page walker, the stored sizes through the decoding seam, and the read-ahead's failures.
#include <sys/stat.h>

#include <filesystem>

#include "sound_fixture.h"

namespace tarq::test {
namespace {

using Frames = std::vector<std::vector<Tag>>;

// Each frame's tags followed by ShowFrame; End after the last unless `end` is false.
Bytes FramesMovie(const Frames& frames, bool end = true) {
    SwfBuilder b;
    b.FrameCount(static_cast<uint16_t>(frames.size()));
    for (const auto& frame : frames) {
        for (const Tag& t : frame) b.Add(t);
        b.Add(ShowFrameTag());
    }
    if (end) b.Add(EndTag());
    return b.Build();
}

Tag Block(uint8_t fill, uint16_t samples = kAheadSamples) { return StreamBlockTag(Bytes(20, fill), samples); }

// Samples of one frame at 22,050 Hz and the builder's 12 fps, rounded up: blocks that keep up
// with the clock and no more.
constexpr uint16_t kFrameSamples = 1838;

class StreamSoundTest : public SoundTest {};

TEST_F(StreamSoundTest, LayerTable) {
    struct Case {
        const char* name;
        Frames frames;
        std::vector<uint32_t> spans;  // the "StreamSound" layer's records; empty: no layer
        std::vector<uint16_t> ids;    // each record's sound, 0 for a silent record
    };
    constexpr uint16_t kFirst = kFirstStreamSoundId;
    const Tag head = StreamHeadTag();
    auto blocks = [&](size_t silentBefore, size_t withBlocks, size_t silentAfter, bool headFirst = true) {
        Frames f;
        for (size_t i = 0; i < silentBefore; ++i) f.push_back({});
        for (size_t i = 0; i < withBlocks; ++i) f.push_back({Block(static_cast<uint8_t>(i))});
        for (size_t i = 0; i < silentAfter; ++i) f.push_back({});
        if (headFirst) f[0].insert(f[0].begin(), head);
        return f;
    };
    Frames secondHead = blocks(0, 6, 1);
    secondHead[3].insert(secondHead[3].begin(), head);
    Frames headWithoutBlocks = blocks(0, 0, 4);
    headWithoutBlocks[2].push_back(SetBackgroundColorTag(1, 2, 3));
    Frames smallBlocks = {{head, StreamBlockOfSize(4)}, {StreamBlockOfSize(5)}, {StreamBlockOfSize(6)}, {}};
    // A head in frame 1 and one in frame 4 with blocks: the blocks are the second head's.
    Frames twoHeads = blocks(4, 3, 1, false);
    twoHeads[1].push_back(head);
    twoHeads[4].insert(twoHeads[4].begin(), head);
    // Frames without a block between frames with blocks lie inside the stream; those after
    // the last block do not.
    const Frames gaps = {{head, Block(1)}, {Block(2)}, {}, {Block(3)}, {}, {}, {Block(4)}, {}, {}};
    Frames gapsFromFrame2 = {{head}, {}, {Block(1)}, {}, {Block(2)}, {}};
    // A gap, then a second head whose blocks are its own: the first stream ends at the head.
    Frames gapThenHead = {{head, Block(1)}, {Block(2)}, {}, {head, Block(3)}, {Block(4)}, {}};
    // A block before the second head in the head's frame still belongs to the first stream;
    // the second takes the frame after.
    Frames blockBeforeHead = {{head, Block(1)}, {}, {Block(2), head, Block(3)}, {Block(4)}, {}};
    // Blocks that keep up with the clock, then none from frame 10 to 29: the clock runs ahead
    // and the blocks from frame 30 on start again there.
    Frames paused;
    for (size_t i = 0; i < 40; ++i) paused.push_back(i < 10 || i >= 30 ? std::vector<Tag>{Block(1, kFrameSamples)} : std::vector<Tag>{});
    paused[0].insert(paused[0].begin(), head);
    // One frame without a block, then a block in frame 3, whose clock (5,512.5 samples) runs
    // ahead of the blocks by a little less or a little more than one MP3 frame (576 samples).
    auto oneFrameWithout = [&](uint16_t firstSamples) {
        return Frames{{head, Block(1, firstSamples)}, {Block(2, kFrameSamples)}, {}, {Block(3, kFrameSamples)}, {}};
    };
    // A pause, then a second head in the silence, its first block two frames later.
    Frames pauseThenHead = {{head, Block(1, kFrameSamples)}, {}, {}, {}, {head}, {}, {Block(2)}, {Block(3)}};
    const Case cases[] = {
        {"blocks in frames 0-9, none in 10", blocks(0, 10, 1), {10}, {kFirst}},
        {"first block in frame 2", [&] {
             Frames f = blocks(2, 3, 2, false);
             f[0].insert(f[0].begin(), head);
             return f;
         }(), {2, 3}, {0, kFirst}},
        {"blocks to the last frame, then End", blocks(0, 5, 0), {5}, {kFirst}},
        {"a second head starts a stream of its own", secondHead, {3, 3}, {kFirst, kFirst + 1}},
        {"a head without blocks", headWithoutBlocks, {}, {}},
        {"blocks of 5 bytes or fewer count their frame", smallBlocks, {3}, {kFirst}},
        {"a head without blocks in frame 1, a head with blocks in frame 4", twoHeads, {4, 3}, {0, kFirst + 1}},
        {"frames without blocks inside the stream", gaps, {7}, {kFirst}},
        {"first block in frame 2, a gap inside", gapsFromFrame2, {2, 3}, {0, kFirst}},
        {"a gap, then a second head", gapThenHead, {2, 1, 2}, {kFirst, 0, kFirst + 1}},
        {"a block before the second head in its frame", blockBeforeHead, {3, 1}, {kFirst, kFirst + 1}},
        {"blocks in frames 0-9 and 30-39", paused, {10, 20, 10}, {kFirst, 0, kFirst + 1}},
        {"the clock ahead by less than one MP3 frame", oneFrameWithout(3099), {4}, {kFirst}},
        {"the clock ahead by more than one MP3 frame", oneFrameWithout(3098), {2, 1, 1}, {kFirst, 0, kFirst + 1}},
        {"a pause, then a second head", pauseThenHead, {1, 5, 2}, {kFirst, 0, kFirst + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDecoder({4096});
        decodes = 0;
        decodedMp3.clear();
        ConvertAndWalk(FramesMovie(c.frames));
        const auto layers = Layers("StreamSound");
        std::vector<uint16_t> sounds;
        for (uint16_t id : c.ids)
            if (id != 0) sounds.push_back(id);
        EXPECT_EQ(dlg.m_nSoundCount, sounds.size());
        EXPECT_EQ(decodes, sounds.size());
        if (c.spans.empty()) {
            EXPECT_TRUE(layers.empty());
            // The tags after the head still converted.
            EXPECT_EQ(dlg.m_rgbBackground, 0x030201u);
            continue;
        }
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(Spans(*layers[0]), c.spans);
        ASSERT_EQ(layers[0]->frames.size(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            const WalkedFrame& record = layers[0]->frames[i];
            EXPECT_EQ(record.sound, c.ids[i] != 0) << i;
            if (!record.sound) continue;
            EXPECT_EQ(record.soundId, c.ids[i]);
            EXPECT_EQ(record.sync, 3u);
            EXPECT_EQ(record.loopCount, 0u);
        }
        EXPECT_EQ(std::vector<uint16_t>(dlg.m_pSoundIds.begin(), dlg.m_pSoundIds.end()), sounds);
        // The stream layer is joined last and carries the page tail.
        EXPECT_EQ(&walked.layers.back(), layers[0]);
        EXPECT_EQ(walked.end, page.size());
    }
}

// The read-ahead of a head without blocks lengthens the leading record at every frame; the
// walk lengthens it again, so the read-ahead must leave it as it found it.
TEST_F(StreamSoundTest, HeadWithoutBlocksLeavesTheLeadingRecordAsItWas) {
    Bytes tags;
    for (int i = 0; i < 3; ++i) {
        const Bytes frame = EncodeTag(ShowFrameTag());
        tags.insert(tags.end(), frame.begin(), frame.end());
    }
    const Bytes end = EncodeTag(EndTag());
    tags.insert(tags.end(), end.begin(), end.end());
    const std::string movie = Movie(tags, "tags.bin");
    for (uint8_t leading : {0, 1}) {
        SCOPED_TRACE(int(leading));
        dlg.m_run = ConversionRun{};
        dlg.m_fpSwf = std::fopen(movie.c_str(), "rb");
        ASSERT_NE(dlg.m_fpSwf, nullptr);
        dlg.m_nSwfSize = static_cast<uint32_t>(tags.size());
        dlg.m_fpMainStreamSoundLayer = std::tmpfile();
        dlg.m_pageRecords.WriteLayerStreamHead(dlg.m_fpMainStreamSoundLayer);
        dlg.m_run.nStreamSoundLayerFramePos = dlg.m_pageRecords.WriteShortPrologue(dlg.m_fpMainStreamSoundLayer);
        ASSERT_EQ(ExtendFrameSpan(dlg.m_fpMainStreamSoundLayer, dlg.m_run.nStreamSoundLayerFramePos, 1), SpanResult::Ok);
        dlg.m_run.bStreamSoundLeadingFrame = leading;
        const long before = std::ftell(dlg.m_fpMainStreamSoundLayer);

        TagContext head;
        head.code = kStreamHead2Code;
        const TagStatus st = dlg.HandleSoundStreamHead(head);
        EXPECT_TRUE(st) << st.cause;
        uint32_t span = 0;
        EXPECT_TRUE(ReadFrameSpan(dlg.m_fpMainStreamSoundLayer, dlg.m_run.nStreamSoundLayerFramePos, span));
        EXPECT_EQ(span, 2u);
        EXPECT_EQ(dlg.m_run.bStreamSoundLeadingFrame, leading);
        EXPECT_EQ(std::ftell(dlg.m_fpMainStreamSoundLayer), before);
        EXPECT_EQ(std::ftell(dlg.m_fpSwf), 0);
        EXPECT_FALSE(dlg.m_run.bMainStreamSound);
        EXPECT_EQ(dlg.m_run.bMainStreamSoundLayerUsed, 0);
        EXPECT_EQ(dlg.m_run.wNextStreamSoundId, kFirstStreamSoundId + 1);
        EXPECT_EQ(dlg.m_nSoundCount, 0u);
        EXPECT_FALSE(std::filesystem::exists(work.Path() + "/tmp.mp3"));
        std::fclose(dlg.m_fpSwf);
        std::fclose(dlg.m_fpMainStreamSoundLayer);
        dlg.m_fpSwf = dlg.m_fpMainStreamSoundLayer = nullptr;
    }
}

TEST_F(StreamSoundTest, GathersTheBlocksFramesInTagOrder) {
    FakeDecoder({8});
    ConvertAndWalk(FramesMovie({{StreamHeadTag(), StreamBlockTag({1, 2, 3})},
                                {StreamBlockOfSize(5)},
                                {StreamBlockTag({4}), StreamBlockTag({5, 6})},
                                {},
                                {StreamBlockTag({7, 8})},
                                {StreamHeadTag(), StreamBlockTag({9, 10})},
                                {}}));
    ASSERT_EQ(decodedMp3.size(), 2u);
    // The block of frame 2 with one byte of data is 5 bytes long and adds nothing; the block
    // after the gap of frame 3 joins the stream, the one after the second head is the next
    // stream's.
    EXPECT_EQ(decodedMp3[0], (Bytes{1, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(decodedMp3[1], (Bytes{9, 10}));
    EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{5, 1}));
}

TEST_F(StreamSoundTest, HeadsThatAreNotMp3AreNotTaken) {
    for (uint16_t code : {kStreamHeadCode, kStreamHead2Code}) {
        for (uint8_t compression : {0, 1, 3, 6, 10, 11, 14, 15}) {
            SCOPED_TRACE(std::to_string(code) + " / " + std::to_string(compression));
            FakeDecoder({4});
            decodes = 0;
            ConvertAndWalk(FramesMovie({{StreamHeadTag(compression, code), Block(1)}, {Block(2)}}));
            EXPECT_EQ(decodes, 0u);
            EXPECT_EQ(dlg.m_nSoundCount, 0u);
            EXPECT_TRUE(Layers("StreamSound").empty());
        }
    }
}

TEST_F(StreamSoundTest, StoredSizesThroughTheSeam) {
    struct Case {
        uint32_t pcm;
        bool inSectors;
    };
    for (const Case& c : {Case{0, false}, Case{4, false}, Case{4092, false}, Case{4096, true}}) {
        SCOPED_TRACE(c.pcm);
        FakeDecoder({c.pcm});
        madePcm.clear();
        ConvertAndWalk(FramesMovie({{StreamHeadTag(), Block(1)}, {Block(2)}, {}}));
        ASSERT_EQ(dlg.m_nSoundCount, 1u);
        EXPECT_EQ(dlg.m_pSoundSizes[0], c.pcm);
        EXPECT_EQ(dlg.m_pSoundMediaNumbers[0], 1u);
        const StoredStream* media = nullptr;
        for (const StoredStream& s : dlg.m_storage.m_pStoredStreams)
            if (s.kind == StreamKind::Media) media = &s;
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->size, c.pcm);
        EXPECT_EQ(media->inSectors, c.inSectors);
        if (c.pcm == 0) {
            EXPECT_EQ(media->start, kEndOfChain);
        }
        ASSERT_EQ(streams.count("Media 1"), 1u);
        EXPECT_EQ(streams.at("Media 1"), madePcm.at(0));
        const auto media_ = Media();
        ASSERT_EQ(media_.size(), 1u);
        EXPECT_EQ(media_[0].id, kFirstStreamSoundId);
        EXPECT_EQ(media_[0].soundFrames, c.pcm / 4);
    }
}

TEST_F(StreamSoundTest, BlocksWithoutFrameSyncGiveAnEmptyMedia) {
    ConvertAndWalk(FramesMovie({{StreamHeadTag(), StreamBlockTag(Bytes(400, 0))}, {StreamBlockTag(Bytes(400, 0x55))}}));
    ASSERT_EQ(dlg.m_nSoundCount, 1u);
    EXPECT_EQ(dlg.m_pSoundSizes[0], 0u);
    ASSERT_EQ(streams.count("Media 1"), 1u);
    EXPECT_TRUE(streams.at("Media 1").empty());
    EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{2}));
}

TEST_F(StreamSoundTest, BlockPastTheEndFailsAndKeepsTheOldFla) {
    FakeDecoder({4});
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFileBytes(Fla(), old));
    Tag cut = Block(3);
    cut.declaredLength = 5000;
    SwfBuilder b;
    b.Add(StreamHeadTag()).Add(Block(1)).Add(ShowFrameTag());
    const size_t cutAt = b.Build().size();
    b.Add(cut);
    const ConvertStatus st = Convert(b.Build());
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(st.cause, "SoundStreamBlock at byte " + std::to_string(cutAt) + ": it runs past the end of the movie");
    EXPECT_EQ(decodes, 0u);
    std::FILE* in = std::fopen(Fla().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Bytes now(16);
    now.resize(std::fread(now.data(), 1, now.size(), in));
    std::fclose(in);
    EXPECT_EQ(now, old);
    // Nothing but the movie and the old FLA in the target folder.
    EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"in.swf", "out.fla"}));
}

TEST_F(StreamSoundTest, UnwritableSampleFileFails) {
    FakeDecoder({4});
    BlockWorkFileOfTheRun("extrSOU.tmp");
    const ConvertStatus st = Convert(FramesMovie({{StreamHeadTag(), Block(1)}, {}}));
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    EXPECT_NE(st.cause.find(kCauseWriteError), std::string::npos) << st.cause;
    EXPECT_FALSE(std::filesystem::exists(Fla()));
}

TEST_F(StreamSoundTest, FailingDecoderSeamFails) {
    dlg.m_driverServices.decodeMp3Sound = [](CConverterDlg&, const std::string&, std::FILE*, const std::string&) {
        return std::optional<WaveCopyReport>();
    };
    const ConvertStatus st = Convert(FramesMovie({{StreamHeadTag(), Block(1)}, {}}));
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    EXPECT_NE(st.cause.find(kCauseWriteError), std::string::npos) << st.cause;
}

}  // namespace
}  // namespace tarq::test
