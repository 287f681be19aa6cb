// Movies that ffmpeg writes with an MP3 stream sound, some of them with frames that carry no
// block because an MP3 frame outlasts a movie frame: the whole stream is stored, as long as
// ffmpeg's own decoding of the movie, and its "StreamSound" record spans every frame from the
// first block to the last; on the main timeline and with the same tags inside a sprite.
#include <algorithm>

#include "sound_fixture.h"

namespace tarq::test {
namespace {

constexpr uint16_t kGapSpriteId = 40;

// The tags of an uncompressed movie: code and whole bytes (header included).
struct MovieTag {
    uint16_t code = 0;
    Bytes bytes;
};

std::vector<MovieTag> TagsOfMovie(const Bytes& swf) {
    std::vector<MovieTag> tags;
    if (swf.size() < 9 || swf[0] != 'F') return tags;
    const size_t bits = swf[8] >> 3;
    size_t pos = 8 + (5 + 4 * bits + 7) / 8 + 4;
    while (pos + 2 <= swf.size()) {
        const uint16_t word = static_cast<uint16_t>(swf[pos] | (swf[pos + 1] << 8));
        size_t length = word & 0x3F;
        size_t header = 2;
        if (length == 0x3F) {
            if (pos + 6 > swf.size()) break;
            length = swf[pos + 2] | (swf[pos + 3] << 8) | (swf[pos + 4] << 16) | (static_cast<size_t>(swf[pos + 5]) << 24);
            header = 6;
        }
        if (pos + header + length > swf.size()) break;
        const auto from = swf.begin() + static_cast<std::ptrdiff_t>(pos);
        tags.push_back({static_cast<uint16_t>(word >> 6), Bytes(from, from + static_cast<std::ptrdiff_t>(header + length))});
        pos += header + length;
    }
    return tags;
}

// The header's 8.8 frame rate of an uncompressed movie.
uint16_t FrameRate88(const Bytes& swf) {
    if (swf.size() < 9) return 0;
    const size_t at = 8 + (5 + 4 * (swf[8] >> 3) + 7) / 8;
    return at + 2 <= swf.size() ? static_cast<uint16_t>(swf[at] | (swf[at + 1] << 8)) : 0;
}

// Which frames carry a block, frame by frame up to the last ShowFrame.
std::vector<bool> FramesWithBlocks(const std::vector<MovieTag>& tags) {
    std::vector<bool> frames;
    bool block = false;
    for (const MovieTag& t : tags) {
        if (t.code == kStreamBlockCode) block = true;
        if (t.code == 1) {
            frames.push_back(block);
            block = false;
        }
    }
    return frames;
}

// The records of a "StreamSound" layer whose stream plays from the first frame with a block
// to the last.
std::vector<uint32_t> ExpectedStreamSpans(const std::vector<bool>& frames) {
    size_t first = frames.size();
    size_t last = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i]) continue;
        first = std::min(first, i);
        last = i;
    }
    if (first == frames.size()) return {};
    std::vector<uint32_t> spans;
    if (first > 0) spans.push_back(static_cast<uint32_t>(first));
    spans.push_back(static_cast<uint32_t>(last - first + 1));
    return spans;
}

bool HasFrameWithoutBlockInside(const std::vector<bool>& frames) {
    const std::vector<uint32_t> spans = ExpectedStreamSpans(frames);
    if (spans.empty()) return false;
    const size_t first = spans.size() == 2 ? spans[0] : 0;
    for (size_t i = first; i < first + spans.back(); ++i)
        if (!frames[i]) return true;
    return false;
}

struct GapMovieCase {
    const char* name;
    const char* video;  // ffmpeg's inputs for the video, empty: sound only
    int sampleRate;
    int channels;
    double seconds;
    bool gaps;  // frames without a block lie inside the stream
};

class StreamGapsEndToEnd : public SoundTest {
protected:
    // The movie ffmpeg writes for the case.
    Bytes MakeMovie(const GapMovieCase& c) {
        const std::string swf = target.File("ffmpeg.swf");
        const std::string duration = std::to_string(c.seconds);
        std::string command = "ffmpeg -v error -y ";
        if (*c.video) command += std::string("-f lavfi -i ") + c.video + ":duration=" + duration + " ";
        command += "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.sampleRate) +
                   ":duration=" + duration + " ";
        if (*c.video) command += "-c:v flv1 ";
        command += "-c:a libmp3lame -ar " + std::to_string(c.sampleRate) + " -ac " + std::to_string(c.channels) +
                   " -f swf '" + swf + "'";
        int status = -1;
        Shell(command, &status);
        EXPECT_EQ(status, 0) << command;
        return ReadFile(swf);
    }

    // Sample frames of ffmpeg's decoding of the movie's sound at 44,100 Hz, stereo.
    size_t FfmpegSampleFrames() {
        const std::string pcm = target.File("ffmpeg.pcm");
        int status = -1;
        Shell("ffmpeg -v error -y -i '" + target.File("ffmpeg.swf") + "' -map 0:a -f s16le -ar 44100 -ac 2 '" + pcm + "'",
              &status);
        EXPECT_EQ(status, 0);
        return ReadFile(pcm).size() / 4;
    }

    // The stored stream's sample frames; the page's "StreamSound" layer against `spans`.
    void CheckStream(const std::vector<uint32_t>& spans, size_t reference, size_t mp3Frame) {
        const auto layers = Layers("StreamSound");
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(Spans(*layers[0]), spans);
        ASSERT_TRUE(layers[0]->frames.back().sound);
        EXPECT_EQ(layers[0]->frames.back().sync, kSoundSyncStream);
        ASSERT_EQ(dlg.m_nSoundCount, 1u);
        const std::string media = "Media " + std::to_string(dlg.m_pSoundMediaNumbers[0]);
        ASSERT_EQ(streams.count(media), 1u);
        const size_t stored = streams.at(media).size() / 4;
        EXPECT_LE(stored, reference + mp3Frame) << "ffmpeg decodes " << reference;
        EXPECT_GE(stored + mp3Frame, reference) << "ffmpeg decodes " << reference;
    }
};

const GapMovieCase kGapMovies[] = {
    {"25 fps, 11,025 Hz mono", "testsrc=size=160x120:rate=25", 11025, 1, 1.3, true},
    {"50 fps, 22,050 Hz mono", "testsrc=size=160x120:rate=50", 22050, 1, 2.0, true},
    {"8 fps, 44,100 Hz stereo", "testsrc=size=160x120:rate=8", 44100, 2, 2.0, false},
    {"sound without video", "", 22050, 1, 1.5, false},
};

// One MP3 frame in sample frames at 44,100 Hz: 1,152 samples from 32 kHz on, else 576.
size_t Mp3FrameAt44100(int sampleRate) {
    const size_t samples = sampleRate >= 32000 ? 1152 : 576;
    return samples * 44100 / static_cast<size_t>(sampleRate);
}

TEST_F(StreamGapsEndToEnd, MainTimelineKeepsTheWholeStream) {
    for (const GapMovieCase& c : kGapMovies) {
        SCOPED_TRACE(c.name);
        const Bytes movie = MakeMovie(c);
        const std::vector<bool> frames = FramesWithBlocks(TagsOfMovie(movie));
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(HasFrameWithoutBlockInside(frames), c.gaps);
        const size_t reference = FfmpegSampleFrames();
        ASSERT_GT(reference, 0u);
        ConvertAndWalk(movie);
        CheckStream(ExpectedStreamSpans(frames), reference, Mp3FrameAt44100(c.sampleRate));
    }
}

TEST_F(StreamGapsEndToEnd, SpriteKeepsTheWholeStream) {
    for (const GapMovieCase& c : kGapMovies) {
        SCOPED_TRACE(c.name);
        const Bytes movie = MakeMovie(c);
        const std::vector<MovieTag> tags = TagsOfMovie(movie);
        const std::vector<bool> frames = FramesWithBlocks(tags);
        ASSERT_FALSE(frames.empty());
        const size_t reference = FfmpegSampleFrames();
        // The movie's frames with their stream tags, as the body of a sprite.
        ByteWriter body;
        body.U16(kGapSpriteId);
        body.U16(static_cast<uint16_t>(frames.size()));
        for (const MovieTag& t : tags) {
            if (t.code == 1 || t.code == kStreamHeadCode || t.code == kStreamHead2Code || t.code == kStreamBlockCode) {
                body.Append(t.bytes);
            }
        }
        body.U16(0);  // End
        // The blocks keep the clock of the movie they were written for.
        SwfBuilder b;
        b.FrameRate(FrameRate88(movie));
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
        CheckStream(ExpectedStreamSpans(frames), reference, Mp3FrameAt44100(c.sampleRate));
    }
}

}  // namespace
}  // namespace tarq::test
