// StartSound of the main timeline: the "EventSound" layers read back from "Page 1".
#include "sound_fixture.h"

namespace tarq::test {
namespace {

using Frames = std::vector<std::vector<Tag>>;

// Both sounds defined first; each frame's tags followed by ShowFrame; then End.
Bytes EventMovie(const Frames& frames) {
    SwfBuilder b;
    b.FrameCount(static_cast<uint16_t>(frames.size()));
    b.Add(PcmSound(kSoundA)).Add(PcmSound(kSoundB));
    for (const auto& frame : frames) {
        for (const Tag& t : frame) b.Add(t);
        b.Add(ShowFrameTag());
    }
    b.Add(EndTag());
    return b.Build();
}

class StartSoundTest : public SoundTest {
protected:
    // The layer's length as it stood in its part file (with its lead byte).
    size_t LayerLength(size_t index) const {
        const WalkedLayer& layer = walked.layers.at(index);
        const size_t end = index + 1 < walked.layers.size() ? walked.layers[index + 1].offset : page.size();
        return end - layer.offset + (layer.headLead ? 0 : 1);
    }
    size_t LayerIndex(const WalkedLayer* layer) const { return static_cast<size_t>(layer - walked.layers.data()); }
};

TEST_F(StartSoundTest, FlagsGiveSyncAndLoopCount) {
    struct Case {
        uint8_t flags;
        Bytes rest;
        uint32_t sync;
        uint16_t loops;
    };
    const Case cases[] = {
        {0x30, {}, 2, 0},
        {0x10, {}, 1, 0},
        {0x00, {}, 0, 0},
        // In point, then the loop count at body offset 7.
        {0x05, {1, 2, 3, 4, 9, 0}, 0, 9},
        {0x07, {1, 2, 3, 4, 5, 6, 7, 8, 0x34, 0x12}, 0, 0x1234},
        // The envelope is passed over.
        {0x0C, {3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        ConvertAndWalk(EventMovie({{}, {StartSoundTag(kSoundA, c.flags, c.rest)}, {}}));
        const auto layers = Layers("EventSound");
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(Spans(*layers[0]), (std::vector<uint32_t>{1, 1, 1}));
        const WalkedFrame& f = layers[0]->frames[1];
        ASSERT_TRUE(f.sound);
        EXPECT_EQ(f.soundId, kSoundA);
        EXPECT_EQ(f.sync, c.sync);
        EXPECT_EQ(f.loopCount, c.loops);
        EXPECT_FALSE(layers[0]->frames[0].sound);
        EXPECT_FALSE(layers[0]->frames[2].sound);
    }
}

TEST_F(StartSoundTest, LayerTable) {
    struct Sound {
        uint16_t id;
        uint32_t span;  // of the record before it; 0 when it is the layer's first
    };
    struct Case {
        const char* name;
        Frames frames;
        // The layers "EventSound", front to back: each its records' spans and which is the sound.
        std::vector<std::vector<uint32_t>> spans;
        std::vector<size_t> lengths;  // of the extra layers in front
    };
    const Case cases[] = {
        {"a sound in frame 0 only", {{StartSoundTag(kSoundA)}}, {{1}}, {}},
        {"a first sound in frame 2", {{}, {}, {StartSoundTag(kSoundA)}, {}}, {{2, 1, 1}}, {}},
        {"sounds in frames 1 and 2", {{}, {StartSoundTag(kSoundA)}, {StartSoundTag(kSoundB)}, {}, {}},
         {{1, 1, 1, 2}}, {}},
        {"two sounds in frame 0", {{StartSoundTag(kSoundA), StartSoundTag(kSoundB, 0x30)}, {}},
         {{1}, {1, 1}}, {185}},
        {"two sounds in frame 3", {{}, {}, {}, {StartSoundTag(kSoundA), StartSoundTag(kSoundB, 0x30)}, {}},
         {{3, 1}, {3, 1, 1}}, {312}},
        {"three sounds in frame 1", {{}, {StartSoundTag(kSoundA), StartSoundTag(kSoundB), StartSoundTag(kSoundA)}},
         {{1, 1}, {1, 1}, {1, 1}}, {312, 312}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertAndWalk(EventMovie(c.frames));
        const auto layers = Layers("EventSound");
        ASSERT_EQ(layers.size(), c.spans.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Spans(*layers[i]), c.spans[i]);
            const bool extra = i + 1 < layers.size();
            if (extra) {
                EXPECT_EQ(LayerLength(LayerIndex(layers[i])), c.lengths.at(i));
                // Extra layers take neither loop count nor sync; the latest comes first.
                const WalkedFrame& f = layers[i]->frames.back();
                ASSERT_TRUE(f.sound);
                EXPECT_EQ(f.sync, 0u);
                EXPECT_EQ(f.loopCount, 0u);
            }
        }
        // The page ends at its tail: no frame end stands behind a sound record.
        EXPECT_EQ(walked.end, page.size());
        EXPECT_EQ(dlg.m_anElementCounts[kCountSounds], 2u + [&] {
            size_t n = 0;
            for (const auto& frame : c.frames) n += frame.size();
            return n;
        }());
    }
}

TEST_F(StartSoundTest, SoundIdsOfTheLayers) {
    ConvertAndWalk(EventMovie({{}, {StartSoundTag(kSoundA, 0x10), StartSoundTag(kSoundB), StartSoundTag(kSoundA)}}));
    const auto layers = Layers("EventSound");
    ASSERT_EQ(layers.size(), 3u);
    // The latest extra layer first, the frame's first sound in the main layer.
    EXPECT_EQ(layers[0]->frames.back().soundId, kSoundA);
    EXPECT_EQ(layers[1]->frames.back().soundId, kSoundB);
    EXPECT_EQ(layers[2]->frames[1].soundId, kSoundA);
    EXPECT_EQ(layers[2]->frames[1].sync, 1u);
}

TEST_F(StartSoundTest, SoundNotConvertedIsCountedAndLoggedOnly) {
    SwfBuilder b;
    b.Add(DefineSoundTag(7, SoundFormatByte(1, 3, true, true), 4, Bytes(40, 1)))
        .Add(DefineSoundTag(8, SoundFormatByte(6, 1, true, false), 4, Bytes(40, 1)))
        .Add(StartSoundTag(7))
        .Add(StartSoundTag(8))
        .Add(StartSoundTag(99))
        .Add(ShowFrameTag())
        .Add(EndTag());
    ConvertAndWalk(b.Build());
    EXPECT_TRUE(Layers("EventSound").empty());
    EXPECT_EQ(dlg.m_anElementCounts[kCountSounds], 3u);
    EXPECT_EQ(dlg.m_nSoundCount, 0u);
    // Said three times, kept once with its count.
    size_t lines = 0;
    for (size_t at = 0; (at = dlg.m_strLogText.find("adding start sound...", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_NE(dlg.m_strLogText.find("adding start sound... \xC3\x97" "3\n"), std::string::npos) << dlg.m_strLogText;
    EXPECT_EQ(dlg.m_strLogText.find("adding sound..."), std::string::npos);
}

TEST_F(StartSoundTest, BodiesCutAfterEachField) {
    struct Case {
        Bytes body;
        const char* field;
    };
    const Case cases[] = {
        {{}, "sound id"},
        {{5}, "sound id"},
        {{5, 0}, "sound flags"},
        {{5, 0, 0x01, 1, 2, 3}, "in point"},
        {{5, 0, 0x02, 1, 2, 3}, "out point"},
        {{5, 0, 0x03, 1, 2, 3, 4, 5}, "out point"},
        {{5, 0, 0x04, 1}, "loop count"},
        {{5, 0, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "loop count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        dlg.m_strMessages.clear();
        ConvertAndWalk(EventMovie({{RawTag(kStartSoundCode, c.body)}, {}}));
        EXPECT_NE(dlg.m_strMessages.find(std::string("skipped: too short for its ") + c.field + "\n"), std::string::npos)
            << dlg.m_strMessages;
        EXPECT_TRUE(Layers("EventSound").empty());
        EXPECT_EQ(dlg.m_anElementCounts[kCountSounds], 3u);
    }
}

// All three extra layers of the main timeline in one page: scripts, event sounds with a layer
// in front, the stream sound joined last with the page tail.
TEST_F(StartSoundTest, EventAndStreamLayersTogether) {
    FakeDecoder({400});
    const Tag block = StreamBlockTag(Bytes(10, 1));
    ConvertAndWalk(EventMovie({{StreamHeadTag(), block, DoActionTag({0x07, 0x00})},
                               {block, StartSoundTag(kSoundA), StartSoundTag(kSoundB)},
                               {block},
                               {}}));
    std::vector<std::string> names;
    for (const WalkedLayer& layer : walked.layers) names.push_back(layer.name);
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"ActionScript", "EventSound", "EventSound", "StreamSound"}));
    EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{3}));
    EXPECT_EQ(Spans(*Layers("EventSound").at(1)), (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(walked.end, page.size());
    EXPECT_EQ(dlg.m_nSoundCount, 3u);
    EXPECT_EQ(dlg.m_pSoundMediaNumbers, (std::vector<uint16_t>{1, 2, 3}));
}

}  // namespace
}  // namespace tarq::test
