// A movie that ffmpeg writes with FLV video and an MP3 stream sound, converted with sounds and
// their extraction on: one "StreamSound" record over its 18 frames, and the sound decoded by
// the real decoder, checked by sox and by its zero crossings.
#include <cmath>
#include <fstream>
#include <iterator>

#include "sound_fixture.h"

namespace tarq::test {
namespace {



int16_t Sample(const Bytes& pcm, size_t frame, int channel) {
    return static_cast<int16_t>(pcm[frame * 4 + 2 * channel] | (pcm[frame * 4 + 2 * channel + 1] << 8));
}

class StreamSoundEndToEnd : public SoundTest {};

TEST_F(StreamSoundEndToEnd, FfmpegMovieWithMp3StreamSound) {
    const std::string swf = target.File("ffmpeg.swf");
    int status = 0;
    Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=12:duration=1.5 -f lavfi -i "
        "sine=frequency=440:sample_rate=22050:duration=1.5 -c:v flv1 -c:a libmp3lame -ar 22050 -ac 1 -f swf '" +
            swf + "'",
        &status);
    ASSERT_EQ(status, 0);
    const std::string folder = target.File("out_sounds");
    dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_SOUNDS, true);
    dlg.m_strSoundsFolder = folder;
    ConvertAndWalk(ReadFile(swf));

    const auto layers = Layers("StreamSound");
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0]->frames.size(), 1u);
    const WalkedFrame& record = layers[0]->frames[0];
    EXPECT_EQ(record.span, 18u);
    // The byte 06 after the frame count (the walker reads it as the sound frame's).
    EXPECT_EQ(static_cast<uint8_t>(page.at(record.countPos + 3)), 0x06);
    EXPECT_TRUE(record.sound);
    EXPECT_EQ(record.soundId, kFirstStreamSoundId);
    EXPECT_EQ(record.sync, 3u);

    ASSERT_EQ(dlg.m_nSoundCount, 1u);
    const std::string media = "Media " + std::to_string(dlg.m_pSoundMediaNumbers[0]);
    ASSERT_EQ(streams.count(media), 1u);
    const Bytes& pcm = streams.at(media);
    const std::string wav = folder + "/" + media + ".wav";
    const Bytes copy = ReadFile(wav);
    ASSERT_EQ(copy.size(), pcm.size() + 44);
    EXPECT_EQ(Bytes(copy.begin() + 44, copy.end()), pcm);
    EXPECT_EQ(Shell("soxi -r '" + wav + "'"), "44100\n");
    EXPECT_EQ(Shell("soxi -c '" + wav + "'"), "2\n");
    EXPECT_EQ(Shell("soxi -b '" + wav + "'"), "16\n");
    EXPECT_NEAR(std::stod(Shell("soxi -D '" + wav + "'")), 1.5, 0.05);

    const size_t frames = pcm.size() / 4;
    ASSERT_GT(frames, 44100u);
    bool equal = true;
    for (size_t f = 0; f < frames && equal; ++f) equal = Sample(pcm, f, 0) == Sample(pcm, f, 1);
    EXPECT_TRUE(equal);
    const size_t from = frames / 10;
    const size_t to = frames - frames / 10;
    size_t crossings = 0;
    for (size_t f = from + 1; f < to; ++f) crossings += (Sample(pcm, f - 1, 0) < 0) != (Sample(pcm, f, 0) < 0);
    EXPECT_NEAR(crossings * 44100.0 / double(to - from), 880.0, 44.0);

    // The movie's video is a media item too; only the sound is looked at here.
    std::vector<WalkedMedia> items;
    for (const WalkedMedia& m : Media()) {
        if (m.className == "CMediaSound") items.push_back(m);
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, kFirstStreamSoundId);
    EXPECT_EQ(items[0].soundFrames, pcm.size() / 4);
    EXPECT_EQ(items[0].source, wav);
}

}  // namespace
}  // namespace tarq::test
