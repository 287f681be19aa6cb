// Video streams from builder movies: the "Media N" stream read back from the FLA and by the
// test-side reader, the video table, and the FLV beside the document.
#include <sys/stat.h>

#include "app/resource_ids.h"
#include "driver_fixture.h"
#include "support/video_media_reader.h"

namespace tarq::test {
namespace {

// The stream's character id in every test with a single stream.
// UnwritableTemporaryFileFailsTheConversion expects the cause text "DefineVideoStream 5", so the
// two must change together.
constexpr uint16_t kVideoId = 5;

// Every byte is equal, so a frame's value shows where its bytes land in the collected data.
// MissingFrameNumbersGetEmptyEntries and FramesInSpritesBelongAndOtherStreamsDoNot give each frame
// its own value for that reason.
Bytes Filled(size_t n, uint8_t value = 0x11) { return Bytes(n, value); }

// Data of `n` bytes whose body bytes 8, 9 and 10 (data bytes 4, 5 and 6) are given.
Bytes Sampled(uint8_t b8, uint8_t b9 = 0, uint8_t b10 = 0, size_t n = 12) {
    // The 0x77 filler is the same in every frame, so only the three given bytes can differ between
    // frames. The default 12 data bytes give a tag body long enough to reach body byte 10.
    Bytes d(n, 0x77);
    d[4] = b8;
    d[5] = b9;
    d[6] = b10;
    return d;
}

class VideoStreamTest : public DriverTest {
protected:
    // Every test starts with extraction on and FLVs going to out_videos under the target folder.
    // FlvPath and the later folder checks read `videos` too.
    VideoStreamTest() {
        videos = target.File("out_videos");
        dlg.m_strVideosFolder = videos;
        Extract(true);
    }

    // Adds the extract-videos menu item with `on` as its state. NoFlvWithExtractionOff calls it
    // again with false after the constructor's true.
    void Extract(bool on) { dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_VIDEOS, on); }

    // The definition, the tags given, one frame and End.
    static Bytes Movie(const Tag& definition, const std::vector<Tag>& tags, uint16_t rate88 = 12 << 8) {
        SwfBuilder b;
        // rate88 is the 8.8 fixed-point frame rate, so the default 12 << 8 = 3072 means 12 fps.
        // The definition comes first so that every tag after it can refer to it.
        b.FrameRate(rate88).Add(definition);
        for (const Tag& t : tags) b.Add(t);
        b.Add(ShowFrameTag()).Add(EndTag());
        return b.Build();
    }

    static Bytes StreamMovie(uint8_t codec, const std::vector<std::pair<uint16_t, Bytes>>& frames,
                             uint16_t rate88 = 12 << 8) {
        // All frames go into the one movie frame that Movie closes, in the order given, and the
        // definition claims as many frames as are listed. EarlierFrameNumbersAreAppended passes
        // the numbers out of order.
        std::vector<Tag> tags;
        for (const auto& [n, data] : frames) tags.push_back(VideoFrameTag(kVideoId, n, data));
        return Movie(DefineVideoStreamTag(kVideoId, static_cast<uint16_t>(frames.size()), 160, 120, codec), tags,
                     rate88);
    }

    // Each frame in the movie frame of its number (the numbers ascending), as a movie plays them.
    static Bytes FramesOnTheirFrames(uint8_t codec, const std::vector<std::pair<uint16_t, Bytes>>& frames) {
        std::vector<Tag> tags;
        // shown counts the ShowFrame tags written so far; before frame n, ShowFrames are added
        // until n of them are written. For {0, 1, 3} the tags are frame 0, one ShowFrame, frame 1,
        // two ShowFrames, frame 3, then Movie's closing ShowFrame. A number below shown adds no
        // ShowFrame, so the numbers must ascend.
        uint32_t shown = 0;
        for (const auto& [n, data] : frames) {
            for (; shown < n; ++shown) tags.push_back(ShowFrameTag());
            tags.push_back(VideoFrameTag(kVideoId, n, data));
        }
        return Movie(DefineVideoStreamTag(kVideoId, static_cast<uint16_t>(frames.size()), 160, 120, codec), tags);
    }

    // Converts and reads "Media 1" back; the FLA must pass every container check.
    VideoMediaRead ConvertAndRead(const Bytes& movie) {
        // Failures are recorded with EXPECT, not ASSERT, because gtest's ASSERT cannot return a
        // value from a helper. Callers stop on r.ok themselves.
        const ConvertStatus st = Convert(movie);
        EXPECT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        const Streams streams = ReadStreams(Fla());
        // Without Media 1 a default VideoMediaRead is returned, and media keeps the bytes of any
        // earlier call.
        if (!streams.count("Media 1")) {
            ADD_FAILURE() << "no Media 1";
            return {};
        }
        // The raw stream is kept so tests can compare its byte size with the video table and the
        // storage checks.
        media = streams.at("Media 1");
        VideoMediaRead r = ReadVideoMedia(media);
        EXPECT_TRUE(r.ok) << r.error;
        return r;
    }

    // Media 1 is the first media number, so this is the FLV of the first stream. Single-stream
    // tests use only this one.
    std::string FlvPath() const { return videos + "/Media 1.flv"; }
    FlvRead ReadOurFlv() const {
        FlvRead r = ReadFlv(FileBytes(FlvPath()));
        EXPECT_TRUE(r.ok) << r.error;
        return r;
    }

    // kind is the index value of the frame. CheckKinds maps 5 to FLV frame type 1 (key frame) and
    // any other kind to frame type 2 (inter frame). Missing entries elsewhere have kind 0.
    struct KindRow {
        const char* name;
        Bytes data;
        uint32_t kind;
    };
    // One stream of the rows' frames in one movie frame: each frame's kind in the index and its
    // header byte in the FLV (frame type and codec).
    void CheckKinds(uint8_t codec, const std::vector<KindRow>& rows) {
        // Frame numbers follow the row order, all in one movie frame, so rows 0 and 1 are the
        // first two frames the converter samples.
        std::vector<std::pair<uint16_t, Bytes>> frames;
        for (size_t i = 0; i < rows.size(); ++i) frames.push_back({static_cast<uint16_t>(i), rows[i].data});
        const VideoMediaRead r = ConvertAndRead(StreamMovie(codec, frames));
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.index.size(), rows.size());
        const FlvRead flv = ReadOurFlv();
        ASSERT_EQ(flv.tags.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(r.index[i].kind, rows[i].kind);
            // The FLV header byte holds the frame type in its high nibble and the codec in its low
            // one. With codec 2, a kind 5 row expects 0x12 and any other row 0x22.
            EXPECT_EQ(flv.tags[i].header, (rows[i].kind == 5 ? 0x10 : 0x20) | codec);
            // For codecs 2 and 6, the ones CheckKinds is called with, the payload is the frame
            // data unchanged, with the header byte kept apart from it.
            EXPECT_EQ(flv.tags[i].payload, rows[i].data);
        }
    }

    // Collects each index entry's kind in order, so a whole stream's kinds compare in one
    // EXPECT_EQ.
    static std::vector<uint32_t> Kinds(const VideoMediaRead& r) {
        std::vector<uint32_t> k;
        for (const VideoIndexRow& e : r.index) k.push_back(e.kind);
        return k;
    }

    // The folder the FLVs go to. UnwritableFolderSkipsTheFlvWithOneLine puts a file at this path.
    std::string videos;
    // The bytes of the last Media 1 read by ConvertAndRead.
    Bytes media;
};

// Frames 0, 1 and 3 sit in movie frames 0, 1 and 3. Entry 2 is added with no data, so the index
// has four entries while the table keeps the definition's three frames.
TEST_F(VideoStreamTest, MissingFrameNumbersGetEmptyEntries) {
    const Bytes a = Filled(30, 0xA1), b = Filled(40, 0xB2), c = Filled(50, 0xC3);
    const VideoMediaRead r = ConvertAndRead(FramesOnTheirFrames(3, {{0, a}, {1, b}, {3, c}}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 160u);
    EXPECT_EQ(r.height, 120u);
    ASSERT_EQ(r.index.size(), 4u);
    // Each row is size, kind, more, end. end is the running data offset: 30, then 30 + 40 = 70,
    // then 70 again for the empty entry, then 70 + 50 = 120. more is 1 on every entry but the
    // last, and the missing frame has size 0 and kind 0.
    const std::vector<std::array<uint32_t, 4>> expected = {{30, 5, 1, 30}, {40, 5, 1, 70}, {0, 0, 1, 70}, {50, 5, 0, 120}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.index[i].size, expected[i][0]);
        EXPECT_EQ(r.index[i].kind, expected[i][1]);
        EXPECT_EQ(r.index[i].more, expected[i][2]);
        EXPECT_EQ(r.index[i].end, expected[i][3]);
    }
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    // The gap adds no bytes: the data is the three frames back to back.
    EXPECT_EQ(r.data, all);

    ASSERT_EQ(dlg.m_nVideoCount, 1u);
    const VideoStreamEntry& row = dlg.m_pVideoStreams[0];
    EXPECT_EQ(row.wVideoId, kVideoId);
    EXPECT_EQ(row.wVideoFrames, 3);
    EXPECT_EQ(row.wVideoWidth, 160);
    EXPECT_EQ(row.wVideoHeight, 120);
    EXPECT_EQ(row.wVideoMediaNumber, 1);
    // The table's media size covers the whole Media 1 stream, not only the frame data.
    EXPECT_EQ(row.nVideoMediaSize, media.size());
    // Only a stream with frames counts here; StreamsWithoutFramesGetTheEmptyForm expects 0 for the
    // empty form.
    EXPECT_EQ(dlg.m_anElementCounts[kCountVideos], 1u);
    EXPECT_NE(dlg.m_strLogText.find("adding stream video..."), std::string::npos);
}

// Frame 0 before the definition and the frames of stream 6, which no tag defines, are left out.
// Frames 1 and 2 inside sprite 30 are taken, as is frame 3 after it, so entries 0 to 3 hold 8, 9,
// 10 and 11 bytes.
TEST_F(VideoStreamTest, FramesInSpritesBelongAndOtherStreamsDoNot) {
    SwfBuilder b;
    // A frame before the definition is no part of the stream.
    b.Add(VideoFrameTag(kVideoId, 0, Filled(5, 0xDD)))
        .Add(DefineVideoStreamTag(kVideoId, 4, 32, 16, 3))
        .Add(VideoFrameTag(kVideoId, 0, Filled(8, 0x01)))
        .Add(DefineSpriteTag(30, 2, {VideoFrameTag(kVideoId, 1, Filled(9, 0x02)), VideoFrameTag(6, 1, Filled(99, 0xEE)),
                                     ShowFrameTag(), VideoFrameTag(kVideoId, 2, Filled(10, 0x03)), ShowFrameTag()}))
        .Add(VideoFrameTag(6, 3, Filled(77, 0xEE)))
        .Add(VideoFrameTag(kVideoId, 3, Filled(11, 0x04)))
        .Add(ShowFrameTag())
        .Add(EndTag());
    const VideoMediaRead r = ConvertAndRead(b.Build());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.index.size(), 4u);
    Bytes expected;
    // Sizes 8 to 11 with values 1 to 4, in frame-number order.
    for (const auto& [n, v] : {std::pair{8, 0x01}, {9, 0x02}, {10, 0x03}, {11, 0x04}}) {
        const Bytes f = Filled(static_cast<size_t>(n), static_cast<uint8_t>(v));
        expected.insert(expected.end(), f.begin(), f.end());
    }
    EXPECT_EQ(r.data, expected);
}

// A frame count of 0 with frames present, and a count of 7 with no frames met, both give the empty
// form.
TEST_F(VideoStreamTest, StreamsWithoutFramesGetTheEmptyForm) {
    struct Case {
        const char* name;
        uint16_t frameCount;
        bool withFrames;
    };
    for (const Case& c : {Case{"frame count 0, frames present", 0, true}, Case{"no frames met", 7, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<Tag> tags;
        if (c.withFrames) tags = {VideoFrameTag(kVideoId, 0, Filled(20)), VideoFrameTag(kVideoId, 1, Filled(20))};
        const VideoMediaRead r = ConvertAndRead(Movie(DefineVideoStreamTag(kVideoId, c.frameCount, 64, 48, 2), tags));
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.empty);
        // 89 = the 80 header bytes plus the 9 end bytes counted in
        // StoredInTheMiniStreamOrInSectorsBySize, with no entry and no data.
        EXPECT_EQ(media.size(), 89u);
        EXPECT_EQ(r.width, 64u);
        EXPECT_EQ(r.height, 48u);
        ASSERT_FALSE(dlg.m_storage.m_pStoredStreams.empty());
        // Below 4096 bytes a stream is not placed in sectors, as the size test below shows.
        EXPECT_FALSE(dlg.m_storage.m_pStoredStreams.front().inSectors);
        // The stream still takes a table row, yet it is not counted among the videos and no FLV is
        // written.
        EXPECT_EQ(dlg.m_nVideoCount, 1u);
        EXPECT_EQ(dlg.m_anElementCounts[kCountVideos], 0u);
        EXPECT_FALSE(std::filesystem::exists(FlvPath()));
    }
}

TEST_F(VideoStreamTest, EarlierFrameNumbersAreAppended) {
    // Frame numbers 2, 1 and 3 in one movie frame, with 3, 4 and 5 bytes.
    const VideoMediaRead r = ConvertAndRead(StreamMovie(3, {{2, Filled(3)}, {1, Filled(4)}, {3, Filled(5)}}));
    ASSERT_TRUE(r.ok);
    std::vector<uint32_t> sizes;
    for (const VideoIndexRow& e : r.index) sizes.push_back(e.size);
    // 0 and 1 missing, 2, then the frames after it in one movie frame, in their order.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{0, 0, 3, 4, 5}));
    EXPECT_EQ(Kinds(r), (std::vector<uint32_t>{0, 0, 5, 5, 5}));
}

TEST_F(VideoStreamTest, StoredInTheMiniStreamOrInSectorsBySize) {
    // 80 header bytes, one entry, the data, the 9 end bytes.
    for (const size_t total : {size_t{4095}, size_t{4096}}) {
        SCOPED_TRACE(total);
        // The data is total - 106 bytes: 3989 for 4095 and 3990 for 4096, so Media 1 lands one
        // byte either side of 4096.
        const Bytes data = Filled(total - 80 - 17 - 9, 0x5A);
        const VideoMediaRead r = ConvertAndRead(StreamMovie(3, {{0, data}}));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(media.size(), total);
        EXPECT_EQ(r.data, data);
        // Media 1 is stored before Page 1, so index 0 is the media.
        ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), 2u);  // Media 1, Page 1
        // 4096 is the compound file's mini stream cutoff: smaller streams go to the mini stream,
        // the rest to sectors.
        EXPECT_EQ(dlg.m_storage.m_pStoredStreams[0].inSectors, total >= 4096);
        // The table's start is the one the storage gave Media 1, in whichever area it went.
        EXPECT_EQ(dlg.m_pVideoStreams[0].nVideoMediaStart, dlg.m_storage.m_pStoredStreams[0].start);
    }
}

// With extraction off the Media stream is still written, but the videos folder is never created.
TEST_F(VideoStreamTest, NoFlvWithExtractionOff) {
    Extract(false);
    const VideoMediaRead r = ConvertAndRead(StreamMovie(2, {{0, Filled(30)}}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.index.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(videos));
}

// --- frame kinds ---

TEST_F(VideoStreamTest, FrameTypeByteDecidesOtherCodecs) {
    // Codec 3 has no header rule, so a frame's kind comes from one sampled byte. Among body bytes
    // 8 to 10, the byte that frames differ in by 0x20 alone becomes the frame-type byte: bit 0x20
    // set gives 4, clear gives 5. When no such byte is found every frame is 5.
    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        std::vector<uint32_t> kinds;
    };
    // In the second case byte 8 goes from 00 to 21, two bits, so byte 9 (41 to 61) is chosen. In
    // the third, bytes 8 and 9 differ by 0x02 and 0x04, and byte 10 by 0x20.
    const std::vector<Case> cases = {
        {"byte 8 from 00 to 20", {Sampled(0x00), Sampled(0x20), Sampled(0x00), Sampled(0x20)}, {5, 4, 5, 4}},
        {"byte 8 differs in more bits, byte 9 in 0x20 alone",
         {Sampled(0x00, 0x41), Sampled(0x21, 0x61), Sampled(0x00, 0x41)},
         {5, 4, 5}},
        {"byte 10 decides", {Sampled(0x01, 0x02, 0x10), Sampled(0x03, 0x06, 0x30)}, {5, 4}},
        {"no byte differs in 0x20 alone", {Sampled(0x00), Sampled(0x60), Sampled(0x01)}, {5, 5, 5}},
        // A short first frame gives no sample; its own byte 8 lies past its body.
        {"short frames are not sampled", {Bytes(4, 0x20), Sampled(0x20), Sampled(0x00)}, {5, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<uint16_t, Bytes>> frames;
        for (size_t i = 0; i < c.frames.size(); ++i) frames.push_back({static_cast<uint16_t>(i), c.frames[i]});
        const VideoMediaRead r = ConvertAndRead(StreamMovie(3, frames));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(Kinds(r), c.kinds);
        const FlvRead flv = ReadOurFlv();
        ASSERT_EQ(flv.tags.size(), c.kinds.size());
        // 0x13 is frame type 1 with codec 3, and 0x23 is frame type 2.
        for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(flv.tags[i].header, c.kinds[i] == 5 ? 0x13 : 0x23) << i;
    }
}

// 1001 frames have byte 8 at 00, except one at 20. At frame 999, within the first 1000 sampled,
// the byte is found and frame 999 is 4. At frame 1000 sampling has already stopped, no byte is
// found, and that frame stays 5.
TEST_F(VideoStreamTest, OnlyTheFirstThousandFramesAreSampled) {
    for (const size_t interAt : {size_t{999}, size_t{1000}}) {
        SCOPED_TRACE(interAt);
        std::vector<std::pair<uint16_t, Bytes>> frames;
        for (size_t i = 0; i <= 1000; ++i) frames.push_back({static_cast<uint16_t>(i), Sampled(i == interAt ? 0x20 : 0x00)});
        const VideoMediaRead r = ConvertAndRead(StreamMovie(3, frames));
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.index.size(), 1001u);
        EXPECT_EQ(r.index[interAt].kind, interAt < 1000 ? 4u : 5u);
    }
}

// Sorenson data: start code, version 0, temporal reference 0, then PictureSize and the fields
// behind it; `tail` are the bytes from data byte 4 on.
Bytes Sorenson(uint8_t pictureSize, const Bytes& tail) {
    // Byte 3's low two bits take PictureSize's upper two bits, and the rest of the first four
    // bytes is zero apart from the start code. Size 6 gives byte 3 = 3 with the top bit of data
    // byte 4 clear. Size 7 gives byte 3 = 3 with that bit set, so a tail starting 0x40 becomes
    // 0xC0.
    Bytes d = {0x00, 0x00, 0x80, static_cast<uint8_t>(pictureSize >> 1)};
    // Bit 0 of PictureSize is the top bit of the tail's first byte. Built byte by byte: GCC 12
    // sees an empty tail in an insert followed by d[4] and warns falsely about the bounds.
    for (size_t i = 0; i < tail.size(); ++i)
        d.push_back(i == 0 ? static_cast<uint8_t>((tail[0] & 0x7F) | ((pictureSize & 1) << 7)) : tail[i]);
    return d;
}

// For size 6 or 7 the picture type is read from bits 0x60 of data byte 4 (body byte 8): type 0
// gives 5, types 1 to 3 give 4. Size 0 moves it to body byte 10 and size 1 to body byte 12, past
// 8-bit and 16-bit dimensions. A frame without the start code, or too short to reach its type,
// falls back to the byte-8 rule; the last row's byte 8 is 0x80, with 0x20 clear, so it is 5.
TEST_F(VideoStreamTest, SorensonFramesTellTheirOwnKind) {
    // Rows 0 and 1 make byte 8 the frame-type byte (00, then 20): frames whose header cannot
    // tell take that rule.
    CheckKinds(2, {
        {"size 6, type 0", Sorenson(6, {0x00, 1, 2, 3, 4, 5, 6}), 5},
        {"no start code", {0x00, 0x01, 0x80, 0x03, 0x20, 1, 2, 3}, 4},
        {"size 7", Sorenson(7, {0x40, 1, 2, 3, 4, 5}), 5},
        {"type 3", Sorenson(6, {0x60, 1, 2, 3}), 4},
        {"type 2 without bit 0x20", Sorenson(6, {0x40, 9, 9, 9}), 4},
        {"type 1", Sorenson(6, {0x20, 9, 9, 9}), 4},
        {"size 0, type 0 at byte 10, bit 0x20 of byte 8 set", Sorenson(0, {0x20, 0x00, 0x00, 7, 7}), 5},
        {"size 1, type 1 at byte 12", Sorenson(1, {0x00, 0x00, 0x00, 0x00, 0x20, 7}), 4},
        {"size 1, too short for its type", Sorenson(1, {0x00, 0x00, 0x00, 0x00}), 5},
    });
}

// Screen video 2 data of a 64 x 48 image in 32 x 32 blocks (four of them) whose flags byte is
// `head`: each block the bytes after its size (empty: a block of size 0), or `cut` bytes short.
Bytes ScreenVideo2(uint8_t head, const std::vector<Bytes>& blocks, size_t cut = 0) {
    // Each of the first two byte pairs joins a 4-bit block-size code to a 12-bit dimension. 0x10
    // then 64 gives 32-wide blocks of a 64-wide image, and 0x10 then 48 gives 32-high blocks of a
    // 48-high image, hence 2 by 2 blocks. Each block gets a 16-bit big-endian size before its
    // bytes.
    Bytes d = {0x10, 64, 0x10, 48, head};
    for (const Bytes& b : blocks) {
        d.push_back(static_cast<uint8_t>(b.size() >> 8));
        d.push_back(static_cast<uint8_t>(b.size()));
        d.insert(d.end(), b.begin(), b.end());
    }
    // cut drops bytes from the end, leaving the last blocks shorter than their sizes say.
    d.resize(d.size() - cut);
    return d;
}

// A frame whose every block carries its own pixels is 5 whatever the flags byte says. A kept
// block, changed rows or priming from the frame before make it 4. When a palette comes first, the
// blocks are cut or the image is 0 wide, the kind follows bit 0x20 of the flags byte, unless a
// kept block was met before the cut.
TEST_F(VideoStreamTest, ScreenVideo2FramesTellTheirOwnKind) {
    const Bytes full = {0x10, 1, 2, 3};  // 15/7 colours, pixels of its own
    // Rows 0 and 1 make byte 8 (the flags byte) the frame-type byte, 00 then 20: frames whose
    // blocks cannot tell take that rule.
    CheckKinds(6, {
        {"every block its own, bit 0x20 clear", ScreenVideo2(0x00, {full, full, full, full}), 5},
        {"every block its own, bit 0x20 set", ScreenVideo2(0x20, {full, full, full, full}), 5},
        {"a block kept from the frame before", ScreenVideo2(0x00, {full, full, {}, full}), 4},
        {"a block of changed rows", ScreenVideo2(0x00, {full, full, full, {0x14, 0, 8, 1}}), 4},
        {"a block primed by the frame before", ScreenVideo2(0x00, {full, {0x11, 5, 6}, full, full}), 4},
        {"blocks primed by their own frame", ScreenVideo2(0x00, {{0x12, 1}, {0x12, 2}, {0x12, 3}, {0x12, 4}}), 5},
        {"a palette first, bit 0x20 set", ScreenVideo2(0x21, {full, full, full, full}), 4},
        {"a palette first, bit 0x20 clear", ScreenVideo2(0x01, {full, {}, full, full}), 5},
        {"cut in its last block, bit 0x20 set", ScreenVideo2(0x20, {full, full, full, full}, 2), 4},
        {"a kept block before the cut", ScreenVideo2(0x00, {full, {}, full, full}, 6), 4},
        {"an image 0 wide, bit 0x20 set", {0x10, 0, 0x10, 48, 0x20, 0, 4}, 4},
    });
}

// --- the FLV ---

TEST_F(VideoStreamTest, FlvTagsFollowTheFormat) {
    // Frames 0, 3 and 195 at the default 12 fps: 3 x 1000 / 12 = 250 ms and 195 x 1000 / 12 =
    // 16250 ms.
    const Bytes big = Filled(300, 0x3C);
    ASSERT_TRUE(ConvertAndRead(FramesOnTheirFrames(3, {{0, big}, {3, Filled(5)}, {195, Filled(6)}})).ok);
    const Bytes file = FileBytes(FlvPath());
    // 13 bytes are the 9-byte FLV header and the first 4-byte previous-tag size. Each tag then has
    // an 11-byte header, its data, and a 4-byte size.
    ASSERT_GE(file.size(), 13u + 11 + 301 + 4);
    // Data size 301 (the header byte and 300 bytes), closing size 312.
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 25),
              (Bytes{0x09, 0x00, 0x01, 0x2D, 0, 0, 0, 0, 0, 0, 0, 0x13}));
    // After the 301 data bytes comes the tag's own size, 0x0138, covering header and data
    // together.
    EXPECT_EQ(Bytes(file.begin() + 13 + 11 + 301, file.begin() + 13 + 11 + 301 + 4), (Bytes{0, 0, 0x01, 0x38}));
    const FlvRead flv = ReadOurFlv();
    ASSERT_EQ(flv.tags.size(), 3u);
    EXPECT_EQ(flv.tags[0].payload, big);
    EXPECT_EQ(flv.tags[1].timestamp, 250u);
    EXPECT_EQ(flv.tags[2].timestamp, 16250u);
    const ProcessResult probe = RunProcess(
        {"ffprobe", "-v", "error", "-show_entries", "packet=pts,size", "-of", "csv=p=0", FlvPath()});
    // ffprobe counts only the frame data in a packet's size, so it reports 300 and not 301.
    EXPECT_EQ(probe.out, "0,300\n250,5\n16250,6\n") << probe.err;
}

// Worked cases: 0x0080 is 0.5 fps, so 7 x 256000 / 128 = 14000. 30 fps is 7680, so 1000 x 256000 /
// 7680 = 33333.3, rounded to 33333. Halves round up, so 62.5 becomes 63. 0x0001 at frame 65535
// gives 16,776,960,000, beyond 32 bits, so 0xFFFFFFFF.
TEST_F(VideoStreamTest, TimestampsOfSlowAndRatelessMovies) {
    struct Case {
        const char* name;
        uint16_t rate88;
        uint16_t frame;
        uint32_t timestamp;
    };
    // Frame n at round(n x 256,000 / rate88) ms: the 8.8 rate, not its whole part.
    const Case cases[] = {
        {"half a frame per second (whole rate 0)", 0x0080, 7, 14000},
        {"rate 0 counts as 1 fps", 0x0000, 7, 7000},
        {"1 fps, frame 65535", 0x0100, 65535, 65535000},
        {"30 fps", 30 << 8, 1000, 33333},
        {"29.97 fps as 7672", 7672, 2, 67},
        {"29.97 fps as 7672, frame 1000", 7672, 1000, 33368},
        {"3 fps, 666.7 rounds up", 3 << 8, 2, 667},
        {"16 fps, 62.5 rounds up", 16 << 8, 1, 63},
        {"1/256 fps past 32 bits stays at the largest time", 0x0001, 65535, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ConvertAndRead(StreamMovie(3, {{c.frame, Filled(4)}}, c.rate88)).ok);
        const FlvRead flv = ReadOurFlv();
        ASSERT_EQ(flv.tags.size(), 1u);
        EXPECT_EQ(flv.tags[0].timestamp, c.timestamp);
    }
    // 65535000 = 0x03E7FC18: the low 24 bits big-endian, then the extension byte. ffprobe
    // takes only a file of some size for FLV.
    ASSERT_TRUE(ConvertAndRead(StreamMovie(3, {{65534, Filled(40)}, {65535, Filled(40)}}, 0x0100)).ok);
    const Bytes slow = FileBytes(FlvPath());
    // Two 40-byte frames make tags of 11 + 41 + 4 = 56 bytes, so the second tag starts at 13 + 56
    // = 69 and its timestamp is tag bytes 4 to 7.
    ASSERT_EQ(slow.size(), 13u + 2 * 56);
    EXPECT_EQ(Bytes(slow.begin() + 69 + 4, slow.begin() + 69 + 8), (Bytes{0xE7, 0xFC, 0x18, 0x03}));
    const ProcessResult probe = RunProcess(
        {"ffprobe", "-v", "error", "-show_entries", "packet=pts", "-of", "csv=p=0", FlvPath()});
    EXPECT_EQ(probe.out, "65534000\n65535000\n") << probe.err;
}

// Codec 4 is written with frame type 1 and one 0x00 byte before the data. Each tag's data size is
// the frame size plus 2, for the header byte and that byte. ffprobe reads the codec as vp6f and
// gives packet sizes without either byte.
TEST_F(VideoStreamTest, Vp6FramesGetTheAdjustmentByte) {
    const std::vector<Bytes> data = {Filled(40, 0x81), Filled(17, 0x42), Filled(25, 0x93)};
    ASSERT_TRUE(ConvertAndRead(StreamMovie(4, {{0, data[0]}, {1, data[1]}, {2, data[2]}})).ok);
    const FlvRead flv = ReadOurFlv();
    ASSERT_EQ(flv.tags.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(flv.tags[i].header, 0x14);
        EXPECT_EQ(flv.tags[i].dataSize, data[i].size() + 2);
        ASSERT_FALSE(flv.tags[i].payload.empty());
        EXPECT_EQ(flv.tags[i].payload[0], 0x00);
        EXPECT_EQ(Bytes(flv.tags[i].payload.begin() + 1, flv.tags[i].payload.end()), data[i]);
    }
    const ProcessResult codec = RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                                            "csv=p=0", FlvPath()});
    EXPECT_EQ(codec.out, "vp6f\n") << codec.err;
    const ProcessResult sizes = RunProcess({"ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0",
                                            FlvPath()});
    EXPECT_EQ(sizes.out, "40\n17\n25\n") << sizes.err;
}

TEST_F(VideoStreamTest, CodecsWithoutFlvFormGetNoFlv) {
    // Codecs 0, 7 and 255 still get a Media stream with both entries, but no FLV and exactly one
    // message line naming the codec.
    for (const uint8_t codec : {uint8_t{0}, uint8_t{7}, uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(codec));
        dlg.m_strMessages.clear();
        const VideoMediaRead r = ConvertAndRead(StreamMovie(codec, {{0, Filled(20)}, {1, Filled(20)}}));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.index.size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(FlvPath()));
        EXPECT_EQ(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'), 1) << dlg.m_strMessages;
        EXPECT_NE(dlg.m_strMessages.find("codec " + std::to_string(codec)), std::string::npos);
    }
}

TEST_F(VideoStreamTest, FrameTooLargeForFlvIsLeftOut) {
    // 16777215 is the largest 24-bit size, and the header byte would need one more. So only this
    // frame is left out of the FLV: it keeps its index entry, and one message line says why.
    const Bytes huge = Filled(16777215, 0x01);
    const VideoMediaRead r = ConvertAndRead(StreamMovie(3, {{0, Filled(10)}, {1, huge}, {2, Filled(12)}}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.index.size(), 3u);
    EXPECT_EQ(r.index[1].size, 16777215u);
    const FlvRead flv = ReadOurFlv();
    ASSERT_EQ(flv.tags.size(), 2u);
    EXPECT_EQ(flv.tags[0].payload.size(), 10u);
    EXPECT_EQ(flv.tags[1].payload.size(), 12u);
    EXPECT_EQ(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'), 1) << dlg.m_strMessages;
    EXPECT_NE(dlg.m_strMessages.find("too large"), std::string::npos);
}

TEST_F(VideoStreamTest, UnwritableFolderSkipsTheFlvWithOneLine) {
    // The FLV cannot be written, yet the conversion succeeds and Media 1 still reads back; the
    // single message line names the file.
    ASSERT_TRUE(WriteFileBytes(videos, Bytes{1}));  // a file where the folder should be
    const VideoMediaRead r = ConvertAndRead(StreamMovie(3, {{0, Filled(10)}}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'), 1) << dlg.m_strMessages;
    EXPECT_NE(dlg.m_strMessages.find("Media 1.flv"), std::string::npos);
}

// --- hostile input ---

TEST_F(VideoStreamTest, DefinitionCutAtEveryByte) {
    // Tag code 60 is DefineVideoStream. Bodies cut below 10 bytes are skipped with a message and
    // the conversion still succeeds without a stream. From 10 bytes on, a stream whose Media 1
    // reads back is expected.
    const Bytes whole = DefineVideoStreamTag(kVideoId, 1, 16, 16, 3).body;
    for (size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(n);
        dlg.m_strMessages.clear();
        const Bytes movie = Movie(RawTag(60, Bytes(whole.begin(), whole.begin() + static_cast<long>(n))),
                                  {VideoFrameTag(kVideoId, 0, Filled(12))});
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        const Streams streams = ReadStreams(Fla());
        if (n < 10) {
            EXPECT_EQ(dlg.m_nVideoCount, 0u);
            EXPECT_EQ(streams.count("Media 1"), 0u);
            EXPECT_NE(dlg.m_strMessages.find("shorter than 10 bytes"), std::string::npos);
        } else {
            EXPECT_EQ(dlg.m_nVideoCount, 1u);
            ASSERT_EQ(streams.count("Media 1"), 1u);
            EXPECT_TRUE(ReadVideoMedia(streams.at("Media 1")).ok);
        }
    }
}

TEST_F(VideoStreamTest, ShortVideoFramesAndSprites) {
    std::vector<Tag> tags;
    // Frames of 0 to 13 bytes: under 4 they belong to no stream.
    Bytes full = {kVideoId, 0, 0, 0, 0x00, 0x00, 0x84, 0x03, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    // Tag code 61 is VideoFrame. For n of 4 or more, body byte 2 sets the frame number to n - 4,
    // which is also how many data bytes the body carries, so frames 0 to 9 carry 0 to 9 bytes.
    // Shorter bodies are frames of no stream.
    for (size_t n = 0; n <= 13; ++n) {
        Bytes body(full.begin(), full.begin() + static_cast<long>(n));
        if (n >= 4) body[2] = static_cast<uint8_t>(n - 4);
        tags.push_back(RawTag(61, body));
    }
    tags.push_back(RawTag(39, {1, 0}));  // a sprite too short for its head
    tags.push_back(VideoFrameTag(kVideoId, 10, Filled(12)));
    const VideoMediaRead r = ConvertAndRead(Movie(DefineVideoStreamTag(kVideoId, 11, 16, 16, 2), tags));
    ASSERT_TRUE(r.ok);
    // Ten short frames, plus frame 10 after the broken sprite, which does not stop the walk.
    ASSERT_EQ(r.index.size(), 11u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(r.index[i].size, i) << i;
    EXPECT_EQ(r.index[10].size, 12u);
}

TEST_F(VideoStreamTest, FirstFrameNumbered65535) {
    // A lone frame numbered 65535: entries 0 to 65534 are empty with kind 0, and the data is only
    // its 7 bytes.
    const VideoMediaRead r = ConvertAndRead(StreamMovie(3, {{65535, Filled(7, 0x42)}}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.index.size(), 65536u);
    EXPECT_EQ(r.index[0].kind, 0u);
    EXPECT_EQ(r.index[65534].kind, 0u);
    EXPECT_EQ(r.index[65535].kind, 5u);
    EXPECT_EQ(r.data, Filled(7, 0x42));
}

// Entries go as far as frame numbers reach: a frame shown after 70,000 frames takes the last
// entry there is, 65,535, and one shown later still the next.
TEST_F(VideoStreamTest, AFrameFarAlongTakesTheLastEntry) {
    // Frame 0 sits in movie frame 0, frame 1 after 70000 ShowFrames, and frame 2 one movie frame
    // later.
    std::vector<Tag> tags = {VideoFrameTag(kVideoId, 0, Filled(6, 0x01))};
    tags.insert(tags.end(), 70000, ShowFrameTag());
    tags.push_back(VideoFrameTag(kVideoId, 1, Filled(7, 0x02)));
    tags.push_back(ShowFrameTag());
    tags.push_back(VideoFrameTag(kVideoId, 2, Filled(8, 0x03)));
    const VideoMediaRead r = ConvertAndRead(Movie(DefineVideoStreamTag(kVideoId, 3, 160, 120, 3), tags));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.index.size(), 65537u);
    EXPECT_EQ(r.index[0].size, 6u);
    // The entries between stay empty.
    EXPECT_EQ(r.index[65534].kind, 0u);
    EXPECT_EQ(r.index[65535].size, 7u);
    EXPECT_EQ(r.index[65536].size, 8u);
}

TEST_F(VideoStreamTest, FrameRunningPastTheEndFailsAndKeepsTheOldFla) {
    const Bytes old = {'o', 'l', 'd', ' ', 'F', 'L', 'A'};
    // The cut frame lies in a sprite, which the passes before the walk pass over whole. After
    // 1001 frames the sampling has stopped before it: only the collecting pass meets it, with
    // the FLV half written.
    for (const uint16_t before : {uint16_t{1}, uint16_t{1001}}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(WriteFileBytes(Fla(), old));
        SwfBuilder b;
        b.Add(DefineVideoStreamTag(kVideoId, before, 16, 16, 2));
        for (uint16_t f = 0; f < before; ++f) b.Add(VideoFrameTag(kVideoId, f, Filled(30)));
        Tag cut = VideoFrameTag(kVideoId, before, Filled(40));
        // The frame claims 400 bytes, more than it carries, and nothing follows the sprite but
        // End.
        cut.declaredLength = 400;
        b.Add(DefineSpriteTag(30, 1, {cut})).Add(EndTag());
        const ConvertStatus st = Convert(b.Build());
        EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
        EXPECT_NE(st.cause.find("runs past the end"), std::string::npos) << st.cause;
        // The old FLA stays as written, and the videos and work folders are both left with no
        // entries, whatever FLV was begun.
        EXPECT_EQ(FileBytes(Fla()), old);
        EXPECT_EQ(FolderEntries(videos), std::vector<std::string>{});
        EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
    }
}

TEST_F(VideoStreamTest, UnwritableTemporaryFileFailsTheConversion) {
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFileBytes(Fla(), old));
    BlockWorkFileOfTheRun(kVideoHeader);  // "head.vst" cannot be opened as a file
    const ConvertStatus st = Convert(StreamMovie(2, {{0, Filled(30)}}));
    EXPECT_EQ(st.outcome, ConvertOutcome::Failed);
    // The walk names the stream's definition, the movie's first tag, before the handler's cause.
    const std::string place = "DefineVideoStream 5 at byte " + std::to_string(SwfBuilder().Build().size()) + ": ";
    // The cause must start with the place and then the write-error text; anything may follow.
    EXPECT_EQ(st.cause.rfind(place + kCauseWriteError, 0), 0u) << st.cause;
    EXPECT_EQ(FileBytes(Fla()), old);
    EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
}

TEST_F(VideoStreamTest, TwoStreamsTakeTwoMediaNumbers) {
    // Stream 2's frame comes first, yet Media 1 holds stream 1's 10 bytes: media numbers follow
    // the order of the definitions, not of the frames. Each stream gets its own FLV.
    SwfBuilder b;
    b.Add(DefineVideoStreamTag(1, 1, 8, 8, 3))
        .Add(DefineVideoStreamTag(2, 1, 8, 8, 2))
        .Add(VideoFrameTag(2, 0, Filled(20, 0x22)))
        .Add(VideoFrameTag(1, 0, Filled(10, 0x11)))
        .Add(ShowFrameTag())
        .Add(EndTag());
    const ConvertStatus st = Convert(b.Build());
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Media 1") + streams.count("Media 2"), 2u);
    EXPECT_EQ(ReadVideoMedia(streams.at("Media 1")).data, Filled(10, 0x11));
    EXPECT_EQ(ReadVideoMedia(streams.at("Media 2")).data, Filled(20, 0x22));
    ASSERT_EQ(dlg.m_nVideoCount, 2u);
    EXPECT_EQ(dlg.m_pVideoStreams[1].wVideoMediaNumber, 2);
    EXPECT_EQ(FolderEntries(videos), (std::vector<std::string>{"Media 1.flv", "Media 2.flv"}));
}

}  // namespace
}  // namespace tarq::test
