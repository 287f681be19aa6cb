// Stream sounds that pause or start again under a second head, built from MP3 that ffmpeg
// encodes and blocks that the builder places: every sound the FLA holds starts at the frame of
// its first block and, decoded, is as long as ffmpeg's decoding of its MP3 within one MP3
// frame; on the main timeline and in a sprite.
#include <cmath>

#include "sound_fixture.h"

namespace tarq::test {
namespace {

constexpr uint16_t kPauseSpriteId = 41;
constexpr uint16_t kFrameRate12 = 12 << 8;

// An MP3 that ffmpeg encodes: a mono tone, its frames one by one, each frame's samples.
struct EncodedTone {
    std::vector<Bytes> frames;
    uint32_t samplesPerFrame = 0;
    int sampleRate = 0;
    int frequency = 0;
    std::string path;
};

// The frames of an MPEG audio file from its first sync on; empty on a header it cannot read.
std::vector<Bytes> SplitMp3Frames(const Bytes& mp3, uint32_t& samplesPerFrame) {
    static constexpr uint32_t kLowBitrates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr uint32_t kHighBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr uint32_t kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    std::vector<Bytes> frames;
    size_t at = 0;
    while (at + 1 < mp3.size() && !(mp3[at] == 0xFF && (mp3[at + 1] & 0xE0) == 0xE0)) ++at;
    while (at + 4 <= mp3.size()) {
        const uint8_t* h = &mp3[at];
        const int version = (h[1] >> 3) & 3;
        const int bitrateIndex = h[2] >> 4;
        const int rateIndex = (h[2] >> 2) & 3;
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
            rateIndex == 3) {
            return {};
        }
        const bool mpeg1 = version == 3;
        const uint32_t rate = kRates[version][rateIndex];
        const uint32_t kbps = mpeg1 ? kHighBitrates[bitrateIndex] : kLowBitrates[bitrateIndex];
        const size_t length = (mpeg1 ? 144000 : 72000) * kbps / rate + ((h[2] >> 1) & 1);
        if (at + length > mp3.size()) break;
        frames.emplace_back(mp3.begin() + static_cast<std::ptrdiff_t>(at),
                            mp3.begin() + static_cast<std::ptrdiff_t>(at + length));
        samplesPerFrame = mpeg1 ? 1152 : 576;
        at += length;
    }
    return frames;
}

// A mono stream head of the given StreamSoundRate (1: 11 kHz, 2: 22 kHz, 3: 44 kHz), MP3.
Tag Mp3HeadOfRate(uint8_t rateCode) {
    ByteWriter w;
    w.U8(static_cast<uint8_t>(rateCode << 2 | 2));
    w.U8(static_cast<uint8_t>(2 << 4 | rateCode << 2 | 2));
    w.U16(576);
    w.U16(0);
    return RawTag(kStreamHead2Code, w.bytes());
}

// A stream of one timeline: where its heads stand, and the frames each tone's blocks fill.
struct PlacedTone {
    const EncodedTone* tone;
    uint32_t firstFrame;  // its first block
    uint32_t frames;      // frames with blocks, the tone's MP3 frames spread over them
};
struct StreamPlan {
    std::vector<std::pair<uint32_t, uint8_t>> heads;  // frame, StreamSoundRate
    std::vector<PlacedTone> tones;
    uint32_t frames = 0;
};

// The tone's MP3 frames [first, second) that start in `frame`, MP3 frame i starting at
// i x frames / n of its frames.
std::pair<size_t, size_t> BlockShare(const PlacedTone& p, uint32_t frame) {
    if (frame < p.firstFrame || frame >= p.firstFrame + p.frames) return {0, 0};
    const size_t n = p.tone->frames.size();
    return {(n * (frame - p.firstFrame) + p.frames - 1) / p.frames,
            (n * (frame - p.firstFrame + 1) + p.frames - 1) / p.frames};
}

// The frames from the tone's first block to its last.
uint32_t FramesWithBlocks(const PlacedTone& p) {
    uint32_t last = p.firstFrame;
    for (uint32_t frame = p.firstFrame; frame < p.firstFrame + p.frames; ++frame) {
        const auto [from, to] = BlockShare(p, frame);
        if (from < to) last = frame;
    }
    return last - p.firstFrame + 1;
}

// The tags of the plan's frames, each followed by ShowFrame; as an encoder does, a frame in
// which no MP3 frame of a tone starts has no block of it.
std::vector<Tag> PlanTags(const StreamPlan& plan) {
    std::vector<Tag> tags;
    for (uint32_t frame = 0; frame < plan.frames; ++frame) {
        for (const auto& [at, rate] : plan.heads)
            if (at == frame) tags.push_back(Mp3HeadOfRate(rate));
        for (const PlacedTone& p : plan.tones) {
            const auto [from, to] = BlockShare(p, frame);
            if (from == to) continue;
            Bytes data;
            for (size_t i = from; i < to; ++i) data.insert(data.end(), p.tone->frames[i].begin(), p.tone->frames[i].end());
            tags.push_back(StreamBlockTag(data, static_cast<uint16_t>((to - from) * p.tone->samplesPerFrame)));
        }
        tags.push_back(ShowFrameTag());
    }
    return tags;
}

int16_t Sample(const Bytes& pcm, size_t frame) {
    return static_cast<int16_t>(pcm[frame * 4] | (pcm[frame * 4 + 1] << 8));
}

// The tone's frequency from the zero crossings of the left channel over its middle 80 %.
double Frequency(const Bytes& pcm) {
    const size_t frames = pcm.size() / 4;
    size_t crossings = 0;
    for (size_t f = frames / 10 + 1; f < frames - frames / 10; ++f) crossings += (Sample(pcm, f - 1) < 0) != (Sample(pcm, f) < 0);
    return crossings * 44100.0 / 2 / static_cast<double>(frames - 2 * (frames / 10));
}

class StreamPausesEndToEnd : public SoundTest {
protected:
    EncodedTone Encode(int frequency, int sampleRate, double seconds) {
        EncodedTone tone;
        tone.frequency = frequency;
        tone.sampleRate = sampleRate;
        tone.path = target.File("tone" + std::to_string(frequency) + ".mp3");
        int status = -1;
        Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=" +
                  std::to_string(sampleRate) + ":duration=" + std::to_string(seconds) + " -ac 1 -c:a libmp3lame -b:a 32k "
                  "-write_xing 0 -id3v2_version 0 -f mp3 '" + tone.path + "'",
              &status);
        EXPECT_EQ(status, 0);
        tone.frames = SplitMp3Frames(ReadFile(tone.path), tone.samplesPerFrame);
        EXPECT_GT(tone.frames.size(), 10u);
        return tone;
    }

    // A mono tone that lame encodes at 16 kbit/s from a WAVE that ffmpeg makes.
    EncodedTone EncodeWithLame(int frequency, int sampleRate, double seconds) {
        EncodedTone tone;
        tone.frequency = frequency;
        tone.sampleRate = sampleRate;
        tone.path = target.File("lame" + std::to_string(frequency) + ".mp3");
        const std::string wav = target.File("lame" + std::to_string(frequency) + ".wav");
        int status = -1;
        Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=" +
                  std::to_string(sampleRate) + ":duration=" + std::to_string(seconds) + " -ac 1 '" + wav + "'",
              &status);
        EXPECT_EQ(status, 0);
        Shell("lame -t --quiet -m m -b 16 '" + wav + "' '" + tone.path + "'", &status);
        EXPECT_EQ(status, 0);
        tone.frames = SplitMp3Frames(ReadFile(tone.path), tone.samplesPerFrame);
        EXPECT_GT(tone.frames.size(), 10u);
        return tone;
    }

    // Sample frames of ffmpeg's decoding of the tone at 44,100 Hz, stereo.
    size_t FfmpegSampleFrames(const EncodedTone& tone) {
        const std::string pcm = target.File("reference.pcm");
        int status = -1;
        Shell("ffmpeg -v error -y -i '" + tone.path + "' -f s16le -ar 44100 -ac 2 '" + pcm + "'", &status);
        EXPECT_EQ(status, 0);
        return ReadFile(pcm).size() / 4;
    }

    void ConvertInSprite(const StreamPlan& plan) {
        ByteWriter body;
        body.U16(kPauseSpriteId);
        body.U16(static_cast<uint16_t>(plan.frames));
        for (const Tag& t : PlanTags(plan)) body.Append(EncodeTag(t));
        body.U16(0);  // End
        SwfBuilder b;
        b.FrameRate(frameRate88);
        b.Add(RawTag(39, body.bytes())).Add(ShowFrameTag()).Add(EndTag());
        const ConvertStatus st = Convert(b.Build());
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        ASSERT_EQ(CompoundFileProblems(Fla()), "");
        streams = ReadStreams(Fla());
        ASSERT_EQ(streams.count("Symbol 1"), 1u);
        page.assign(streams.at("Symbol 1").begin(), streams.at("Symbol 1").end());
        walked = WalkedPage{};
        ElementPageWalker walker(page);
        ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    }

    void ConvertOnMain(const StreamPlan& plan) {
        SwfBuilder b;
        b.FrameRate(frameRate88).FrameCount(static_cast<uint16_t>(plan.frames));
        for (const Tag& t : PlanTags(plan)) b.Add(t);
        b.Add(EndTag());
        ConvertAndWalk(b.Build());
    }

    // Each tone of the plan is a sound of its own whose record starts at its first block and
    // whose samples are ffmpeg's within one MP3 frame; silent records between.
    void CheckSounds(const StreamPlan& plan) {
        const auto layers = Layers("StreamSound");
        ASSERT_EQ(layers.size(), 1u);
        std::vector<std::pair<uint32_t, const WalkedFrame*>> sounds;  // start frame, record
        uint32_t start = 0;
        for (const WalkedFrame& record : layers[0]->frames) {
            if (record.sound) sounds.emplace_back(start, &record);
            start += record.span;
        }
        ASSERT_EQ(sounds.size(), plan.tones.size());
        ASSERT_EQ(dlg.m_nSoundCount, plan.tones.size());
        for (size_t i = 0; i < plan.tones.size(); ++i) {
            const PlacedTone& p = plan.tones[i];
            SCOPED_TRACE(std::to_string(p.tone->frequency) + " Hz from frame " + std::to_string(p.firstFrame));
            const auto& [at, record] = sounds[i];
            EXPECT_EQ(at, p.firstFrame);
            EXPECT_EQ(record->span, FramesWithBlocks(p));
            EXPECT_EQ(record->sync, kSoundSyncStream);
            size_t row = 0;
            while (row < dlg.m_nSoundCount && dlg.m_pSoundIds[row] != record->soundId) ++row;
            ASSERT_LT(row, dlg.m_nSoundCount);
            const Bytes& pcm = streams.at("Media " + std::to_string(dlg.m_pSoundMediaNumbers[row]));
            const size_t reference = FfmpegSampleFrames(*p.tone);
            const size_t mp3Frame = p.tone->samplesPerFrame * 44100 / static_cast<size_t>(p.tone->sampleRate);
            const size_t stored = pcm.size() / 4;
            EXPECT_LE(stored, reference + mp3Frame) << "ffmpeg decodes " << reference;
            EXPECT_GE(stored + mp3Frame, reference) << "ffmpeg decodes " << reference;
            EXPECT_NEAR(Frequency(pcm), p.tone->frequency, p.tone->frequency * 0.05);
        }
    }

    uint16_t frameRate88 = kFrameRate12;
};

TEST_F(StreamPausesEndToEnd, PausedStreamStartsAgainAtItsFrame) {
    // Ten frames at 12 fps and 22,050 Hz: 18,375 samples; a little more MP3 than that.
    const EncodedTone first = Encode(440, 22050, 0.85);
    const EncodedTone second = Encode(660, 22050, 0.85);
    const StreamPlan plan{{{0, 2}}, {{&first, 0, 10}, {&second, 30, 10}}, 40};
    {
        SCOPED_TRACE("main timeline");
        ConvertOnMain(plan);
        CheckSounds(plan);
        EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{10, 20, 10}));
    }
    {
        SCOPED_TRACE("sprite");
        ConvertInSprite(plan);
        CheckSounds(plan);
        EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{10, 20, 10}));
    }
}

TEST_F(StreamPausesEndToEnd, SecondHeadStartsItsOwnSound) {
    // The second stream in a format of its own: 11,025 Hz, its head in frame 12, its first
    // block in frame 15.
    const EncodedTone first = Encode(440, 22050, 0.85);
    const EncodedTone second = Encode(330, 11025, 0.85);
    const StreamPlan plan{{{0, 2}, {12, 1}}, {{&first, 0, 10}, {&second, 15, 10}}, 27};
    {
        SCOPED_TRACE("main timeline");
        ConvertOnMain(plan);
        CheckSounds(plan);
        EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{10, 5, 10}));
    }
    {
        SCOPED_TRACE("sprite");
        ConvertInSprite(plan);
        CheckSounds(plan);
        EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{10, 5, 10}));
    }
}

// 8 kHz MP3 under a head that says 11 kHz: the blocks play at their own rate, 333 samples a
// frame at 24 fps, so frames without a block (an MP3 frame holds 576 samples) lie inside the
// stream, which stays one sound whose record runs from its first block to its last.
TEST_F(StreamPausesEndToEnd, BlocksKeepTheClockOfTheirOwnRate) {
    const EncodedTone tone = EncodeWithLame(440, 8000, 1.5);
    ASSERT_EQ(tone.samplesPerFrame, 576u);
    frameRate88 = 24 << 8;
    const auto frames = static_cast<uint32_t>(tone.frames.size() * tone.samplesPerFrame * 24 / 8000);
    const StreamPlan plan{{{0, 1}}, {{&tone, 0, frames}}, frames + 3};
    const uint32_t recordFrames = FramesWithBlocks(plan.tones[0]);
    ASSERT_GE(recordFrames + 2, frames);
    for (const bool inSprite : {false, true}) {
        SCOPED_TRACE(inSprite ? "sprite" : "main timeline");
        if (inSprite) {
            ConvertInSprite(plan);
        } else {
            ConvertOnMain(plan);
        }
        CheckSounds(plan);
        EXPECT_EQ(Spans(*Layers("StreamSound").at(0)), (std::vector<uint32_t>{recordFrames}));
    }
}

}  // namespace
}  // namespace tarq::test
