// The shared sound pieces on their own: the extra event layer read back by the page walker,
// layers put in front of a file, frame spans set in place, the tag sources of the read-ahead
// and its failures.
#include <unistd.h>

#include <filesystem>

#include "sound_fixture.h"

namespace tarq::test {
namespace {

// Reads the whole file from its start and then seeks back to where it was, so a test can still
// check the position the code under test left behind.
std::string FileBytes(std::FILE* fp) {
    const long at = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    std::string out;
    int c;
    while ((c = std::fgetc(fp)) != EOF) out.push_back(static_cast<char>(c));
    std::fseek(fp, at, SEEK_SET);
    return out;
}

// At frame 0 the layer holds one record of span 1 and is 185 bytes. At any later frame a silent
// record spanning up to that frame comes first, then the sound record of span 1, for 312 bytes;
// frame 3 gives spans {3, 1}. Frame 65534 checks that a large span still reads back.
TEST(ExtraEventLayer, ReadsBackAsOneLayer) {
    struct Case {
        uint32_t frame;
        size_t size;
        std::vector<uint32_t> spans;
    };
    for (const Case& c : {Case{0, 185, {1}}, Case{1, 312, {1, 1}}, Case{3, 312, {3, 1}}, Case{65534, 312, {65534, 1}}}) {
        SCOPED_TRACE(c.frame);
        const std::string layer = BuildExtraEventLayer(0x1234, c.frame);
        ASSERT_EQ(layer.size(), c.size);
        // The first seven bytes are the same for every frame, so the walker starts right after
        // them, at the first frame record.
        EXPECT_EQ(layer.substr(0, 7), std::string("\x01\x03\x80\x01\x00\x05\x80", 7));
        ElementPageWalker walker(std::string_view(layer).substr(7));
        WalkedLayer walked;
        // Frame records are read until one reports no next one. The layer record must follow, and
        // it must end the buffer.
        for (bool next = true; next;) {
            WalkedFrame frame;
            ASSERT_TRUE(walker.ReadFrame(frame)) << walker.Error();
            walked.frames.push_back(frame);
            next = frame.next;
        }
        ASSERT_TRUE(walker.ReadLayerRecord(walked)) << walker.Error();
        EXPECT_TRUE(walker.AtEnd());
        EXPECT_EQ(walked.name, "EventSound");
        EXPECT_EQ(walked.tail, WalkedTail::Plain);
        std::vector<uint32_t> spans;
        for (const WalkedFrame& f : walked.frames) spans.push_back(f.span);
        EXPECT_EQ(spans, c.spans);
        // The sound is on the last record, with no loop count and no sync set.
        const WalkedFrame& sound = walked.frames.back();
        ASSERT_TRUE(sound.sound);
        EXPECT_EQ(sound.soundId, 0x1234);
        EXPECT_EQ(sound.loopCount, 0u);
        EXPECT_EQ(sound.sync, 0u);
        if (walked.frames.size() > 1) {
            EXPECT_FALSE(walked.frames[0].sound);
        }
    }
}

// The record is a fixed 19 bytes, and the id opens it, low byte first.
TEST(SoundFrameFields, Bytes) {
    EXPECT_EQ(SoundFrameFieldsBytes({0xABCD, 0x0102, 3}),
              std::string("\xCD\xAB\x01\x00\x00\x00\x00\x00\x00\x80\x00\x80\x02\x01\x03\x00\x00\x00\x00", 19));
}

// Only the high four bits decide. Each of the 16 compression values is tried with the low four
// bits all clear and all set, and only compression 2 counts as MP3.
TEST(Mp3StreamHead, OnlyCompressionTwo) {
    for (unsigned compression = 0; compression < 16; ++compression) {
        for (unsigned low : {0u, 0xFu}) {
            EXPECT_EQ(IsMp3StreamHead(static_cast<uint8_t>(compression << 4 | low)), compression == 2) << compression;
        }
    }
}

// A stream counts as paused when the samples delivered fall behind the samples the clock expects
// by the given frame by more than one MP3 frame. At 22,050 Hz and 12 fps the clock expects 3,675
// samples by frame 2. Less 576 for one MP3 frame, that leaves 3,099, so 3,099 plays on and 3,098
// is paused. The frame rate is 8.8 fixed point: 12 << 8 is 12 fps, and 0x0C80 is 12.5.
TEST(StreamClock, PausedWhenTheClockRunsAheadByMoreThanOneMp3Frame) {
    struct Case {
        uint8_t headByte1;  // its bits 2 and 3: 5.5, 11, 22, 44 kHz
        uint16_t frameRate88;
        uint32_t frame;
        uint64_t delivered;
        bool paused;
        uint32_t sampleRate = 0;  // of the sound's first MP3 frame; 0: not known
    };
    const Case cases[] = {
        // 22,050 Hz at 12 fps: 3,675 samples by frame 2; MP3 frames of 576 samples.
        {2 << 2, 12 << 8, 2, 3099, false},
        {2 << 2, 12 << 8, 2, 3098, true},
        // 44,100 Hz: MP3 frames of 1,152 samples; 7,350 by frame 2.
        {3 << 2, 12 << 8, 2, 6198, false},
        {3 << 2, 12 << 8, 2, 6197, true},
        // 5,512.5 Hz at 12.5 fps: 441 samples a frame.
        {0, 0x0C80, 2, 306, false},
        {0, 0x0C80, 2, 305, true},
        // Blocks ahead of the clock never pause.
        {1 << 2, 25 << 8, 10, 100000, false},
        // Without a frame rate there is no clock.
        {2 << 2, 0, 1000, 0, false},
        // 8,000 Hz MP3 under an 11 kHz head at 24 fps: 3,333 samples by frame 10, not 4,594.
        {1 << 2, 24 << 8, 10, 2758, false, 8000},
        {1 << 2, 24 << 8, 10, 2757, true, 8000},
        {1 << 2, 24 << 8, 10, 2758, true},
        // 48,000 Hz is MPEG-1: frames of 1,152 samples; 8,000 by frame 2 at 12 fps.
        {3 << 2, 12 << 8, 2, 6848, false, 48000},
        {3 << 2, 12 << 8, 2, 6847, true, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.headByte1) + " / " + std::to_string(c.frameRate88) + " / " +
                     std::to_string(c.frame) + " / " + std::to_string(c.delivered));
        // The clock takes its rate from bits 2 and 3 of the head byte, and a nonzero sampleRate
        // replaces that rate. At 24 fps by frame 10, 8,000 Hz expects 3,333 samples, so 2,758 is
        // not paused. The head's 11,025 Hz would expect 4,594 and pause it.
        StreamSoundClock clock = MakeStreamSoundClock(0, c.headByte1, c.frameRate88);
        clock.sampleRate = c.sampleRate;
        EXPECT_EQ(StreamHasPaused(clock, c.frame, c.delivered), c.paused);
    }
}

// The old bytes move behind the inserted text whatever the position was, here 3. The return is the
// inserted length, and the position ends at the file's end, 6 + 11 = 17. An empty insert returns 0
// and leaves the file unchanged.
TEST(PutLayersInFront, MovesTheOldContentBehind) {
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fputs("old content", fp);
    std::fseek(fp, 3, SEEK_SET);
    EXPECT_EQ(PutLayersInFront(fp, "front:"), 6);
    EXPECT_EQ(FileBytes(fp), "front:old content");
    EXPECT_EQ(std::ftell(fp), 17);
    EXPECT_EQ(PutLayersInFront(fp, ""), 0);
    EXPECT_EQ(FileBytes(fp), "front:old content");
    std::fclose(fp);
}

// On a file opened only for reading the insert fails with -1, and the file keeps its two bytes.
TEST(PutLayersInFront, ReadOnlyFileFails) {
    // The process id keeps the file name apart from other test runs going on at the same time.
    const std::string path = std::filesystem::temp_directory_path() / ("tarq_front_" + std::to_string(::getpid()));
    ASSERT_TRUE(WriteFileBytes(path, {'a', 'b'}));
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(PutLayersInFront(fp, "x"), -1);
    std::fclose(fp);
    EXPECT_EQ(ReadFile(path), (Bytes{'a', 'b'}));
    std::filesystem::remove(path);
}

// A frame span is three bytes, low byte first, so 01 02 03 reads as 0x030201. Writing 0xABCDEF
// replaces only those three bytes and leaves 06 07 after them. A value above 24 bits or a negative
// offset is refused and writes nothing, and the position stays at 5.
TEST(FrameSpan, SetInPlaceKeepsTheByteAfter) {
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fwrite("\x01\x02\x03\x06\x07", 1, 5, fp);
    uint32_t frames = 0;
    ASSERT_TRUE(ReadFrameSpan(fp, 0, frames));
    EXPECT_EQ(frames, 0x030201u);
    EXPECT_TRUE(SetFrameSpan(fp, 0, 0xABCDEF));
    EXPECT_FALSE(SetFrameSpan(fp, 0, 0x1000000));
    EXPECT_FALSE(SetFrameSpan(fp, -1, 1));
    EXPECT_EQ(FileBytes(fp), std::string("\xEF\xCD\xAB\x06\x07", 5));
    EXPECT_EQ(std::ftell(fp), 5);
    // From offset 4 only one byte is left, fewer than the three a span needs.
    EXPECT_FALSE(ReadFrameSpan(fp, 4, frames));
    std::fclose(fp);
}

// BodyTagSource walks the tag headers of a byte buffer from a start offset. Next reports each tag
// and its start offset, and SkipBody moves on to the next header. CopyBody(4, ...) writes the body
// past its first four bytes, here the three MP3 bytes after SampleCount and SeekSamples. A tag
// whose body runs past the buffer yields PastEnd with its own offset, and a start at the buffer's
// end yields Done.
TEST(BodyTagSource, WalksTagsAndStopsAtACutOne) {
    Bytes tags;
    for (const Tag& t : {StreamBlockTag({1, 2, 3}), RawTag(7, Bytes(70, 9)), ShowFrameTag()}) {
        const Bytes b = EncodeTag(t);
        tags.insert(tags.end(), b.begin(), b.end());
    }
    const size_t cutAt = tags.size();
    tags.insert(tags.end(), {0xC4, 0x04, 1});  // tag 19 announcing 4 bytes, one there
    BodyTagSource source(tags, 0);
    std::FILE* out = std::tmpfile();
    TagHeader h;
    // The value 99 shows that Next sets the offset even for the first tag, which is at 0.
    uint64_t at = 99;
    ASSERT_EQ(source.Next(h, at), StreamTagSource::Step::Tag);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(h.code, tag::kSoundStreamBlock);
    EXPECT_TRUE(source.CopyBody(4, out));
    EXPECT_TRUE(source.SkipBody());
    ASSERT_EQ(source.Next(h, at), StreamTagSource::Step::Tag);
    EXPECT_EQ(h.code, 7);
    EXPECT_EQ(h.length, 70u);
    EXPECT_TRUE(source.SkipBody());
    ASSERT_EQ(source.Next(h, at), StreamTagSource::Step::Tag);
    EXPECT_EQ(h.code, tag::kShowFrame);
    EXPECT_TRUE(source.SkipBody());
    EXPECT_EQ(source.Pos(), cutAt);
    EXPECT_EQ(source.Next(h, at), StreamTagSource::Step::PastEnd);
    EXPECT_EQ(at, cutAt);
    EXPECT_EQ(FileBytes(out), std::string("\x01\x02\x03", 3));
    std::fclose(out);
    BodyTagSource empty(tags, tags.size());
    EXPECT_EQ(empty.Next(h, at), StreamTagSource::Step::Done);
}

// Sets up the dialog state that HandleSoundStreamHead reads before its read-ahead: the movie file
// and its size, a stream layer file holding its head and short prologue, and begun storage. The
// offset the prologue returns is where the layer's frame span sits, and the tests read it back
// there with ReadFrameSpan.
class ReadAheadTest : public SoundTest {
protected:
    // The dialog reads `tags` as the movie after a head at offset 0 of length 0.
    TagStatus Head(const Bytes& tags) {
        movie = Movie(tags, "tags.bin");
        dlg.m_fpSwf = std::fopen(movie.c_str(), "rb");
        EXPECT_NE(dlg.m_fpSwf, nullptr);
        dlg.m_nSwfSize = static_cast<uint32_t>(tags.size());
        dlg.m_fpMainStreamSoundLayer = std::tmpfile();
        dlg.m_pageRecords.WriteLayerStreamHead(dlg.m_fpMainStreamSoundLayer);
        dlg.m_run.nStreamSoundLayerFramePos = dlg.m_pageRecords.WriteShortPrologue(dlg.m_fpMainStreamSoundLayer);
        EXPECT_TRUE(dlg.m_storage.Begin(work.Path(), work.File("out.fla")));
        TagContext head;
        head.code = kStreamHead2Code;
        return dlg.HandleSoundStreamHead(head);
    }
    // Closes the files this fixture opened, nulls the pointers and discards the storage begun in
    // Head.
    ~ReadAheadTest() override {
        for (std::FILE** fp : {&dlg.m_fpSwf, &dlg.m_fpMainStreamSoundLayer}) {
            if (*fp) std::fclose(*fp);
            *fp = nullptr;
        }
        dlg.m_storage.Discard();
    }
    static Bytes Encode(std::vector<Tag> tags) {
        Bytes out;
        for (const Tag& t : tags) {
            const Bytes b = EncodeTag(t);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    std::string movie;
};

// The bytes 0xC4 0x04 make a block that announces 4 bytes while only 2 are present. The failure
// names that block and its offset. Nothing is decoded, the main stream flag stays clear and no
// tmp.mp3 is left in the work folder.
TEST_F(ReadAheadTest, TagPastTheEndFailsNamingThatTag) {
    FakeDecoder({4});
    Bytes tags = Encode({StreamBlockTag({1, 2, 3}), ShowFrameTag()});
    const size_t cut = tags.size();
    tags.insert(tags.end(), {0xC4, 0x04, 1, 2});
    const TagStatus st = Head(tags);
    EXPECT_FALSE(st);
    EXPECT_EQ(st.cause, "SoundStreamBlock at byte " + std::to_string(cut) + ": it runs past the end of the movie");
    EXPECT_TRUE(st.placed);  // the walk does not name the head in front of it
    EXPECT_EQ(decodes, 0u);
    EXPECT_FALSE(dlg.m_run.bMainStreamSound);
    EXPECT_FALSE(std::filesystem::exists(work.Path() + "/tmp.mp3"));
}

// Blocks sit in frames 1, 2 and 4, with two in frame 1. Frame 3 has none but lies between blocks,
// so the span is 4, while frames 5 and 6 after the last block are left out. All MP3 bytes go to
// one decode in tag order, and afterwards the movie file is back at the head's offset 0.
TEST_F(ReadAheadTest, GoesOnAcrossFramesWithoutABlockAndReturnsToTheHead) {
    FakeDecoder({4});
    const TagStatus st = Head(Encode({StreamBlockTag({1, 1}), StreamBlockTag({2, 2}), ShowFrameTag(), StreamBlockTag({3, 3}),
                                      ShowFrameTag(), ShowFrameTag(), StreamBlockTag({9, 9}), ShowFrameTag(),
                                      ShowFrameTag(), ShowFrameTag(), EndTag()}));
    ASSERT_TRUE(st) << st.cause;
    EXPECT_EQ(std::ftell(dlg.m_fpSwf), 0);
    ASSERT_EQ(decodedMp3.size(), 1u);
    EXPECT_EQ(decodedMp3[0], (Bytes{1, 1, 2, 2, 3, 3, 9, 9}));
    // The frame without a block between blocks is inside; the two after the last are not.
    uint32_t span = 0;
    ASSERT_TRUE(ReadFrameSpan(dlg.m_fpMainStreamSoundLayer, dlg.m_run.nStreamSoundLayerFramePos, span));
    EXPECT_EQ(span, 4u);
    EXPECT_TRUE(dlg.m_run.bMainStreamSound);
    EXPECT_EQ(dlg.m_run.bMainStreamSoundLayerUsed, 1);
    EXPECT_EQ(dlg.m_nSoundCount, 1u);
}

// A block followed straight by End still yields a decoded and counted sound, but with no ShowFrame
// no record is begun.
TEST_F(ReadAheadTest, BlocksWithoutAFrameEndAreStoredButNotPlaced) {
    FakeDecoder({4});
    const std::string before = [&] {
        const TagStatus st = Head(Encode({StreamBlockTag({1}), EndTag()}));
        EXPECT_TRUE(st) << st.cause;
        return FileBytes(dlg.m_fpMainStreamSoundLayer);
    }();
    EXPECT_EQ(dlg.m_nSoundCount, 1u);
    EXPECT_TRUE(dlg.m_run.bMainStreamSound);
    // No record was begun: the layer stays unused and as it was.
    EXPECT_EQ(dlg.m_run.bMainStreamSoundLayerUsed, 0);
    // The layer file holds only what Head wrote before the call.
    EXPECT_EQ(before.size(), 7u + 58u);
}

}  // namespace
}  // namespace tarq::test
