// The event-sound and stream-sound layers of a sprite, read back from its "Symbol N".
#include "sound_fixture.h"

namespace tarq::test {
namespace {

// The sprite's character id, apart from the sound ids 5 and 6.
constexpr uint16_t kSpriteId = 30;

using Frames = std::vector<std::vector<Tag>>;

// Both sounds, then a sprite of these frames (each followed by ShowFrame), placed on the main
// timeline.
Bytes SpriteMovie(const Frames& frames, const std::vector<Tag>& before = {}) {
    // The two PCM sounds come first. Sounds are media, not symbols, so the sprite is still "Symbol
    // 1". The `before` tags go on the main timeline ahead of the sprite.
    SwfBuilder b;
    b.Add(PcmSound(kSoundA)).Add(PcmSound(kSoundB));
    for (const Tag& t : before) b.Add(t);
    std::vector<Tag> tags;
    for (const auto& frame : frames) {
        for (const Tag& t : frame) tags.push_back(t);
        tags.push_back(ShowFrameTag());
    }
    // The declared frame count is the number of frames given, each one ended by the ShowFrame
    // added above.
    b.Add(DefineSpriteTag(kSpriteId, static_cast<uint16_t>(frames.size()), tags));
    b.Add(ShowFrameTag()).Add(EndTag());
    return b.Build();
}

// ConvertSprite works like ConvertAndWalk but reads "Symbol 1", and it also requires the walk to
// consume the whole page.
class SpriteSoundsTest : public SoundTest {
protected:
    // Converts and walks the sprite's symbol (the first one: sounds are media).
    void ConvertSprite(const Bytes& movie) {
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        ASSERT_EQ(CompoundFileProblems(Fla()), "");
        streams = ReadStreams(Fla());
        ASSERT_EQ(streams.count("Symbol 1"), 1u);
        page.assign(streams.at("Symbol 1").begin(), streams.at("Symbol 1").end());
        walked = WalkedPage{};
        ElementPageWalker walker(page);
        ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
        EXPECT_EQ(walked.end, page.size());
    }
    // The byte length of a layer runs from its offset to the next layer's offset, or to the page's
    // end. When headLead is false one byte is added, so a layer joined without its first byte
    // still compares with the full layer sizes.
    size_t LayerLength(const WalkedLayer* layer) const {
        const size_t index = static_cast<size_t>(layer - walked.layers.data());
        const size_t end = index + 1 < walked.layers.size() ? walked.layers[index + 1].offset : page.size();
        return end - layer->offset + (layer->headLead ? 0 : 1);
    }
};

// Each layer gets its spans, and each record its sound id, or 0 for silence. The back layer
// carries the first sound of each frame, with silent records around it. Each further sound of a
// frame gets a layer of its own in front, silent up to that frame. In "two in frame 0", B is alone
// in front, and A is followed by a silent frame behind it. A StartSound of an undefined id makes
// no layer.
TEST_F(SpriteSoundsTest, EventSoundLayerTable) {
    struct Case {
        const char* name;
        Frames frames;
        // The "EventSound" layers front to back: spans, and the sound id of each record (0: none).
        std::vector<std::vector<uint32_t>> spans;
        std::vector<std::vector<uint16_t>> sounds;
    };
    const std::vector<Case> cases = {
        {"frame 0 only", {{StartSoundTag(kSoundA)}, {}, {}}, {{1, 2}}, {{kSoundA, 0}}},
        {"first sound in frame 2", {{}, {}, {StartSoundTag(kSoundA)}}, {{2, 1}}, {{0, kSoundA}}},
        {"two in frame 0", {{StartSoundTag(kSoundA), StartSoundTag(kSoundB)}, {}}, {{1}, {1, 1}}, {{kSoundB}, {kSoundA, 0}}},
        {"two in frame 3, later sound on its frame",
         {{}, {}, {}, {StartSoundTag(kSoundA), StartSoundTag(kSoundB)}, {}, {StartSoundTag(kSoundA)}},
         {{3, 1}, {3, 1, 1, 1}},
         {{0, kSoundB}, {0, kSoundA, 0, kSoundA}}},
        {"unknown id", {{StartSoundTag(99)}, {}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertSprite(SpriteMovie(c.frames));
        const auto layers = Layers("EventSound");
        ASSERT_EQ(layers.size(), c.spans.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            EXPECT_EQ(Spans(*layers[i]), c.spans[i]);
            std::vector<uint16_t> ids;
            for (const WalkedFrame& f : layers[i]->frames) ids.push_back(f.sound ? f.soundId : 0);
            EXPECT_EQ(ids, c.sounds[i]);
        }
        // With two layers the front one is an extra layer. One record gives kExtraEventLayerSize,
        // and a silent lead record gives kExtraEventLayerLaterSize.
        if (c.spans.size() == 2) {
            EXPECT_EQ(LayerLength(layers[0]), c.spans[0].size() == 1 ? kExtraEventLayerSize : kExtraEventLayerLaterSize);
        }
    }
}

// Flag 0x04 followed by the bytes {3, 0} gives B in frame 0 a loop count of 3. Flag 0x20 gives B
// in frame 1 stop sync. A plays first in both frames, so each B gets an extra layer, and the one
// from frame 1 is in front.
TEST_F(SpriteSoundsTest, FurtherSoundsOfAFrameKeepLoopCountAndSync) {
    ConvertSprite(SpriteMovie({{StartSoundTag(kSoundA), StartSoundTag(kSoundB, 0x04, {3, 0})},
                               {StartSoundTag(kSoundA), StartSoundTag(kSoundB, 0x20)}}));
    const auto layers = Layers("EventSound");
    ASSERT_EQ(layers.size(), 3u);
    // The latest in front.
    const WalkedFrame& stop = layers[0]->frames.back();
    ASSERT_TRUE(stop.sound);
    EXPECT_EQ(stop.sync, kSoundSyncStop);
    const WalkedFrame& loops = layers[1]->frames.back();
    ASSERT_TRUE(loops.sound);
    EXPECT_EQ(loops.loopCount, 3u);
}

// The sprite declares one frame. The StartSound before its ShowFrame opens the layer, and the
// placement after it, with no ShowFrame following, adds no second record, so the span stays 1.
TEST_F(SpriteSoundsTest, SoundBeforeAPlacementAndEndLeavesNoFrameEndBehind) {
    SwfBuilder b;
    b.Add(PcmSound(kSoundA));
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = kSoundA;  // not a symbol: placed as nothing
    b.Add(DefineSpriteTag(kSpriteId, 1, {StartSoundTag(kSoundA), ShowFrameTag(), PlaceObject2Tag(p)}));
    b.Add(ShowFrameTag()).Add(EndTag());
    ConvertSprite(b.Build());
    const auto layers = Layers("EventSound");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(Spans(*layers[0]), (std::vector<uint32_t>{1}));
}

// Two StartSound tags sit on the main timeline ahead of the sprite. The sprite's layer still shows
// only its own sound in its frame 1, after a silent frame 0.
TEST_F(SpriteSoundsTest, MainTimelineSoundsHaveNoInfluence) {
    ConvertSprite(SpriteMovie({{}, {StartSoundTag(kSoundA)}}, {StartSoundTag(kSoundB), StartSoundTag(kSoundA)}));
    const auto layers = Layers("EventSound");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(Spans(*layers[0]), (std::vector<uint32_t>{1, 1}));
}

// Every decode yields 3,000 bytes of PCM. Blocks default to 4,410 samples, more than the 1,837.5 a
// frame needs at 22,050 Hz and 12 fps, so frames without blocks stay inside a stream. Frames
// before the first block become a silent record. A second head, or a pause, starts a new sound.
TEST_F(SpriteSoundsTest, StreamSoundLayerTable) {
    FakeDecoder({3000});
    const Bytes mp3(40, 0x55);
    struct Case {
        const char* name;
        Frames frames;
        std::vector<uint32_t> spans;
        bool leadingBreak;
        size_t sounds = 1;
    };
    const std::vector<Case> cases = {
        {"head and blocks from frame 3",
         {{}, {}, {}, {StreamHeadTag(), StreamBlockTag(mp3)}, {StreamBlockTag(mp3)}},
         {3, 2},
         true},
        {"head in frame 0, first block in frame 2",
         {{StreamHeadTag()}, {}, {StreamBlockTag(mp3)}, {StreamBlockTag(mp3)}},
         {2, 2},
         true},
        {"from frame 0", {{StreamHeadTag(), StreamBlockTag(mp3)}, {StreamBlockTag(mp3)}}, {2}, false},
        {"frames without blocks inside the stream",
         {{StreamHeadTag(), StreamBlockTag(mp3)}, {}, {StreamBlockTag(mp3)}, {}, {}, {StreamBlockTag(mp3)}, {}},
         {6},
         false},
        {"first block in frame 1, a gap inside, a second head",
         {{StreamHeadTag()}, {StreamBlockTag(mp3)}, {}, {StreamBlockTag(mp3)}, {StreamHeadTag(), StreamBlockTag(mp3)}},
         {1, 3, 1},
         true,
         2},
        // Blocks of one MP3 frame each (576 samples) fall behind the clock of 1,837.5 a frame.
        {"a pause",
         {{StreamHeadTag(), StreamBlockTag(mp3, 576)}, {}, {}, {StreamBlockTag(mp3, 576)}},
         {1, 2, 1},
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertSprite(SpriteMovie(c.frames));
        const auto layers = Layers("StreamSound");
        ASSERT_EQ(layers.size(), 1u);
        // Frames after the last block get no record, so the seven frames of the fourth case give
        // one span of 6.
        EXPECT_EQ(Spans(*layers[0]), c.spans);
        ASSERT_TRUE(layers[0]->frames.back().sound);
        EXPECT_EQ(layers[0]->frames.back().sync, kSoundSyncStream);
        EXPECT_EQ(walked.tailValue, 2u);
        // "Contents" lists the two event sounds plus one media for each stream sound.
        EXPECT_EQ(Media().size(), 2u + c.sounds);
    }
}

// A head with no block makes no layer, yet the counter of stream sound ids ends at 20000.
TEST_F(SpriteSoundsTest, HeadWithoutBlocksLeavesTheLayerOutAndUsesItsId) {
    FakeDecoder({3000});
    const Bytes mp3(40, 0x55);
    ConvertSprite(SpriteMovie({{StreamHeadTag()}, {}}));
    EXPECT_TRUE(Layers("StreamSound").empty());
    EXPECT_EQ(dlg.m_run.wNextStreamSoundId, 20000);
}

// A second head ends the first stream and starts a second sound with the next id,
// kFirstStreamSoundId + 1. A frame with no block between the two streams becomes a silent record,
// while heads in adjacent frames leave none.
TEST_F(SpriteSoundsTest, SecondHeadStartsAStreamOfItsOwn) {
    FakeDecoder({3000});
    const Bytes mp3(40, 0x55);
    const Bytes other(40, 0x66);
    struct Case {
        const char* name;
        Frames frames;
        std::vector<uint32_t> spans;
        std::vector<uint16_t> ids;  // each record's sound, 0 for a silent record
    };
    constexpr uint16_t kFirst = kFirstStreamSoundId;
    const Case cases[] = {
        {"a silent frame between",
         {{StreamHeadTag(), StreamBlockTag(mp3)}, {}, {StreamHeadTag(), StreamBlockTag(other)}, {}},
         {1, 1, 1},
         {kFirst, 0, kFirst + 1}},
        {"right after the first stream's last block",
         {{StreamHeadTag(), StreamBlockTag(mp3)}, {StreamHeadTag(), StreamBlockTag(other)}, {}},
         {1, 1},
         {kFirst, kFirst + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives across cases, so the decoded data are cleared, and only this
        // conversion's decodes are compared.
        decodedMp3.clear();
        ConvertSprite(SpriteMovie(c.frames));
        const auto layers = Layers("StreamSound");
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(Spans(*layers[0]), c.spans);
        ASSERT_EQ(layers[0]->frames.size(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(layers[0]->frames[i].sound, c.ids[i] != 0) << i;
            if (c.ids[i] != 0) {
                EXPECT_EQ(layers[0]->frames[i].soundId, c.ids[i]) << i;
            }
        }
        // The second head's blocks are its own sound.
        EXPECT_EQ(decodedMp3, (std::vector<Bytes>{mp3, other}));
        EXPECT_EQ(walked.tailValue, 2u);
    }
}

}  // namespace
}  // namespace tarq::test

namespace tarq::test {
namespace {

// The frames and stream tags of an uncompressed movie, as a sprite body's tags.
Bytes StreamTagsOf(const Bytes& swf) {
    // Only an uncompressed ("F") movie is read. Its header is the 8 signature, version and length
    // bytes, then a rectangle of a 5-bit field size plus four fields rounded up to whole bytes,
    // then 4 bytes of frame rate and count. A field size of 15 gives 65 bits, which is 9 bytes, so
    // the tags start at 21.
    Bytes out;
    if (swf.size() < 9 || swf[0] != 'F') return out;
    const size_t bits = swf[8] >> 3;
    size_t pos = 8 + (5 + 4 * bits + 7) / 8 + 4;
    while (pos + 2 <= swf.size()) {
        // Each tag header is a 16-bit word, low byte first, with the code in the top 10 bits and
        // the length in the low 6. A length of 0x3F means the real length follows in four bytes.
        const uint16_t word = static_cast<uint16_t>(swf[pos] | (swf[pos + 1] << 8));
        const uint16_t code = word >> 6;
        size_t length = word & 0x3F;
        size_t header = 2;
        if (length == 0x3F) {
            if (pos + 6 > swf.size()) break;
            length = swf[pos + 2] | (swf[pos + 3] << 8) | (swf[pos + 4] << 16) | (static_cast<size_t>(swf[pos + 5]) << 24);
            header = 6;
        }
        // A truncated tag, or End, stops the copy.
        if (pos + header + length > swf.size()) break;
        if (code == 0) break;
        // Keeps ShowFrame (1), both stream heads and the blocks, each whole with its header, so
        // they can go straight into a sprite body.
        if (code == 1 || code == kStreamHeadCode || code == kStreamHead2Code || code == kStreamBlockCode) {
            out.insert(out.end(), swf.begin() + static_cast<std::ptrdiff_t>(pos),
                       swf.begin() + static_cast<std::ptrdiff_t>(pos + header + length));
        }
        pos += header + length;
    }
    return out;
}

// Needs ffmpeg and soxi on the path. ffmpeg writes half a second of a 440 Hz sine as 22,050 Hz
// mono MP3 inside an SWF, and its frame and stream tags become the body of a DefineSprite (code
// 39). With sound extraction on, the stream's PCM is also written as a WAV into the sounds folder,
// where soxi must report 44,100 Hz, 2 channels and 16 bits.
TEST_F(SpriteSoundsTest, RealMp3StreamInASpriteIsDecodedAndExtracted) {
    const std::string swf = target.File("ffmpeg.swf");
    int status = 0;
    Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 -c:a libmp3lame -ar 22050 "
          "-ac 1 -f swf '" + swf + "'",
          &status);
    ASSERT_EQ(status, 0);
    const Bytes tags = StreamTagsOf(ReadFile(swf));
    ASSERT_FALSE(tags.empty());
    ByteWriter body;
    body.U16(kSpriteId);
    body.U16(1);
    body.Append(tags);
    body.U16(0);  // End
    SwfBuilder b;
    b.Add(RawTag(39, body.bytes())).Add(ShowFrameTag()).Add(EndTag());
    const std::string folder = target.File("out_sounds");
    dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_SOUNDS, true);
    dlg.m_strSoundsFolder = folder;
    ConvertSprite(b.Build());

    const auto layers = Layers("StreamSound");
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0]->frames.size(), 1u);
    // The real stream plays over several frames, so its one record spans more than one.
    EXPECT_GT(layers[0]->frames[0].span, 1u);
    EXPECT_EQ(static_cast<uint8_t>(page.at(layers[0]->frames[0].countPos + 3)), 0x06);
    EXPECT_EQ(walked.tailValue, 2u);
    ASSERT_EQ(dlg.m_nSoundCount, 1u);
    const std::string media = "Media " + std::to_string(dlg.m_pSoundMediaNumbers[0]);
    ASSERT_EQ(streams.count(media), 1u);
    const std::string wav = folder + "/" + media + ".wav";
    // The WAV is the media stream's bytes plus a 44-byte header.
    EXPECT_EQ(ReadFile(wav).size(), streams.at(media).size() + 44);
    EXPECT_EQ(Shell("soxi -r '" + wav + "'"), "44100\n");
    EXPECT_EQ(Shell("soxi -c '" + wav + "'"), "2\n");
    EXPECT_EQ(Shell("soxi -b '" + wav + "'"), "16\n");
}

}  // namespace
}  // namespace tarq::test

namespace tarq::test {
namespace {

// The value closing a sprite's page depends on which extra layers follow the timeline's layer. The
// table pins it for each mix of layers, and the layers join in the order ActionScript, EventSound,
// StreamSound.
TEST_F(SpriteSoundsTest, PageTailByExtraLayers) {
    FakeDecoder({3000});
    const Bytes mp3(40, 0x55);
    const Tag script = DoActionTag({0x07, 0x00});
    struct Case {
        const char* name;
        Frames frames;
        std::vector<std::string> layers;
        uint32_t tail;
    };
    const std::vector<Case> cases = {
        {"actions and stream", {{script, StreamHeadTag(), StreamBlockTag(mp3)}}, {"Layer 1", "ActionScript", "StreamSound"}, 3},
        {"actions, events and stream",
         {{script, StartSoundTag(kSoundA), StreamHeadTag(), StreamBlockTag(mp3)}},
         {"Layer 1", "ActionScript", "EventSound", "StreamSound"},
         3},
        {"actions and events", {{script, StartSoundTag(kSoundA)}}, {"Layer 1", "ActionScript", "EventSound"}, 2},
        {"actions only", {{script}}, {"Layer 1", "ActionScript"}, 4},
        {"stream only", {{StreamHeadTag(), StreamBlockTag(mp3)}}, {"Layer 1", "StreamSound"}, 2},
        {"events only", {{StartSoundTag(kSoundA)}}, {"Layer 1", "EventSound"}, 4},
        {"none", {{}}, {"Layer 1"}, 3},
    };
    // A timeline whose last layer is masked, then a stream sound only.
    PlaceObject2 mask;
    // Depth 1 clips up to depth 2, so the timeline's last layer is masked rather than plain.
    mask.depth = 1;
    mask.characterId = kSoundA;
    mask.clipDepth = 2;
    PlaceObject2 masked;
    masked.depth = 2;
    masked.characterId = kSoundB;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertSprite(SpriteMovie(c.frames));
        std::vector<std::string> names;
        for (const WalkedLayer& l : walked.layers) names.push_back(l.name);
        EXPECT_EQ(names, c.layers);
        EXPECT_EQ(walked.tailValue, c.tail);
        EXPECT_TRUE(walked.tailLead);
        // The timeline's last layer is plain: the first joined layer keeps its lead byte.
        if (walked.layers.size() > 1) {
            EXPECT_TRUE(walked.layers[1].headLead);
        }
    }
    {
        SCOPED_TRACE("stream only, last timeline layer masked");
        ConvertSprite(SpriteMovie({{PlaceObject2Tag(mask), PlaceObject2Tag(masked), StreamHeadTag(), StreamBlockTag(mp3)}}));
        ASSERT_GE(walked.layers.size(), 2u);
        // The layer just before StreamSound is the timeline's masked one.
        EXPECT_NE(walked.layers[walked.layers.size() - 2].tail, WalkedTail::Plain);
        EXPECT_EQ(walked.layers.back().name, "StreamSound");
        // Behind a masked layer the first joined file is copied without its first byte.
        EXPECT_FALSE(walked.layers.back().headLead);
        EXPECT_TRUE(walked.tailLead);
        EXPECT_EQ(static_cast<uint8_t>(page.at(walked.end - 18)), 0x01);
    }
}

}  // namespace
}  // namespace tarq::test

namespace tarq::test {
namespace {

// Blocks of 4 and 5 bytes carry no MP3 data but still count their frames, so one record spans the
// three frames with blocks, and the last frame trails with none. Only the first block's 40 bytes
// are decoded. The 3,000 bytes of PCM are under the compound file's 4,096-byte cutoff, so that
// stream lands in the mini stream, not in sectors.
TEST_F(SpriteSoundsTest, ShortBlocksCountTheirFramesAndASmallStreamSitsInTheMiniStream) {
    FakeDecoder({3000});
    const Bytes mp3(40, 0x55);
    // Blocks of 4 and 5 bytes hold no MP3 data but still make their frames the stream's.
    ConvertSprite(SpriteMovie({{StreamHeadTag(), StreamBlockTag(mp3)}, {StreamBlockOfSize(4)}, {StreamBlockOfSize(5)}, {}}));
    const auto layers = Layers("StreamSound");
    ASSERT_EQ(layers.size(), 1u);
    // One record over the three frames with blocks (one block alone would span one).
    ASSERT_EQ(layers[0]->frames.size(), 1u);
    EXPECT_EQ(layers[0]->frames[0].span, 3u);
    EXPECT_TRUE(layers[0]->frames[0].sound);
    EXPECT_EQ(static_cast<uint8_t>(page.at(layers[0]->frames[0].countPos + 3)), 0x06);
    ASSERT_EQ(decodedMp3.size(), 1u);
    EXPECT_EQ(decodedMp3[0].size(), mp3.size());

    const StoredStream* media = nullptr;
    // The stored stream is picked out as the Media stream whose size is the 3,000 bytes the fake
    // decoder made.
    for (const StoredStream& s : dlg.m_storage.m_pStoredStreams)
        if (s.kind == StreamKind::Media && s.size == 3000) media = &s;
    ASSERT_NE(media, nullptr);
    EXPECT_FALSE(media->inSectors);
    ASSERT_EQ(dlg.m_nSoundCount, 3u);  // the two event sounds of the movie, then the stream
    // Sound media numbers follow the order in which sounds were counted, so index 2 is the
    // stream's.
    const std::string name = "Media " + std::to_string(dlg.m_pSoundMediaNumbers[2]);
    ASSERT_EQ(streams.count(name), 1u);
    EXPECT_EQ(streams.at(name), madePcm.at(0));
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
}

// The sprite body holds a head, a block, a ShowFrame, a second block, then a cut block, and no
// End. Conversion still succeeds, and a message names the sprite. The stream gathered from the two
// whole blocks, 80 MP3 bytes, stays in one record. Sound B, defined after the sprite, is still
// counted.
TEST_F(SpriteSoundsTest, ReadAheadMeetingABlockPastTheBodyEndsTheSprite) {
    FakeDecoder({3000});
    const Bytes mp3(40, 0x55);
    Bytes tags;
    for (const Tag& t : {StreamHeadTag(), StreamBlockTag(mp3), ShowFrameTag(), StreamBlockTag(mp3)}) {
        const Bytes b = EncodeTag(t);
        tags.insert(tags.end(), b.begin(), b.end());
    }
    // A block whose header claims 40 bytes where 3 are left; no End.
    for (uint8_t b : {0xE8, 0x04, 1, 2, 3}) tags.push_back(b);
    ByteWriter body;
    body.U16(kSpriteId);
    body.U16(2);
    body.Append(tags);
    SwfBuilder b;
    b.Add(PcmSound(kSoundA)).Add(RawTag(39, body.bytes())).Add(PcmSound(kSoundB)).Add(ShowFrameTag()).Add(EndTag());
    ConvertSprite(b.Build());
    EXPECT_NE(dlg.m_strMessages.find("sprite " + std::to_string(kSpriteId)), std::string::npos) << dlg.m_strMessages;
    // The stream the read-ahead gathered up to the cut block is the sprite's.
    const auto layers = Layers("StreamSound");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_TRUE(layers[0]->frames.back().sound);
    ASSERT_EQ(decodedMp3.size(), 1u);
    EXPECT_EQ(decodedMp3[0].size(), 2 * mp3.size());
    // The movie goes on after the sprite.
    EXPECT_EQ(dlg.m_nSoundCount, 3u);
}

}  // namespace
}  // namespace tarq::test
