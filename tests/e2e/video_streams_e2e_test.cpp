// Movies that ffmpeg makes with video, converted through the driver with extraction on: the
// FLV beside the document reads packet for packet like the movie, its key frames are the
// encoder's, and the document carries the stream, its record and its element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../driver/driver_fixture.h"
#include "app/resource_ids.h"
#include "fla/compound_file.h"
#include "support/contents_walker.h"
#include "support/element_page_walker.h"
#include "support/video_media_reader.h"

namespace tarq::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// ffprobe's times of the movie's video packets, rounded to whole milliseconds as FLV keeps them.
std::string MovieTimesInMs(const std::string& swf) {
    std::string out;
    for (const std::string& seconds :
         Lines(Probe({"-select_streams", "v", "-show_entries", "packet=pts_time", "-of", "csv=p=0", swf}))) {
        out += std::to_string(std::llround(std::stod(seconds) * 1000)) + "\n";
    }
    return out;
}

class VideoEndToEnd : public DriverTest {
protected:
    VideoEndToEnd() {
        videos = target.File("out_videos");
        dlg.m_strVideosFolder = videos;
        dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_VIDEOS, true);
    }

    // An ffmpeg movie; false when ffmpeg fails.
    bool MakeMovie(const std::vector<std::string>& args, const std::string& out) {
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(out);
        const ProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0;
    }

    void ConvertFile(const std::string& swf) {
        const ConvertStatus st = dlg.ConvertSwfToFla(swf, Fla());
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    }

    // A 64 x 48 movie at 10 fps of an FLV's video packets, one a frame, in a stream of `codec`.
    static Bytes MovieOfPackets(const FlvRead& packets, uint8_t codec) {
        SwfBuilder b;
        b.FrameRate(10 << 8).FrameSize({0, 64 * 20, 0, 48 * 20, std::nullopt});
        b.Add(DefineVideoStreamTag(1, static_cast<uint16_t>(packets.tags.size()), 64, 48, codec));
        for (size_t i = 0; i < packets.tags.size(); ++i) {
            b.Add(VideoFrameTag(1, static_cast<uint16_t>(i), packets.tags[i].payload)).Add(ShowFrameTag());
        }
        return b.Add(EndTag()).Build();
    }

    // ffmpeg's decoding of a video file, one MD5 line per frame; a decoding error fails.
    std::string FrameHashes(const std::string& file) {
        const ProcessResult r = RunProcess({"ffmpeg", "-v", "error", "-i", file, "-f", "framemd5", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "") << file;
        std::string rows;
        for (const std::string& line : Lines(r.out)) {
            if (!line.empty() && line[0] != '#') rows += line + "\n";
        }
        return rows;
    }

    // The video's "Media N" stream read back from the FLA.
    VideoMediaRead Media() {
        const Streams streams = ReadStreams(Fla());
        EXPECT_EQ(dlg.m_nVideoCount, 1u);
        const std::string name = MakeMediaName(dlg.m_pVideoStreams.at(0).wVideoMediaNumber);
        if (!streams.count(name)) return {};
        return ReadVideoMedia(streams.at(name));
    }

    // The copy of the movie's first video; sounds and pictures share the media numbers.
    std::string Flv() const {
        const uint16_t n = dlg.m_pVideoStreams.empty() ? 1 : dlg.m_pVideoStreams[0].wVideoMediaNumber;
        return videos + "/" + MakeMediaName(n) + ".flv";
    }

    std::string videos;
};

TEST_F(VideoEndToEnd, SorensonMovieBecomesItsFlv) {
    const std::string swf = target.File("out.swf");
    ASSERT_TRUE(MakeMovie({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=12:duration=1.5", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=22050:duration=1.5", "-c:v", "flv1", "-c:a", "libmp3lame",
                           "-ar", "22050", "-ac", "1", "-f", "swf"},
                          swf));
    ConvertFile(swf);
    EXPECT_EQ(CompoundFileProblems(Fla()), "");

    // Packet for packet like the movie.
    const std::vector<std::string> hashes = {"-select_streams", "v", "-show_entries", "packet=size,data_hash",
                                             "-show_data_hash", "MD5", "-of", "csv"};
    std::vector<std::string> ofSwf = hashes, ofFlv = hashes;
    ofSwf.push_back(swf);
    ofFlv.push_back(Flv());
    const std::string swfPackets = Probe(ofSwf);
    ASSERT_EQ(Lines(swfPackets).size(), 18u);
    EXPECT_EQ(Probe(ofFlv), swfPackets);

    EXPECT_EQ(Probe({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", Flv()}), "flv1,160,120\n");
    EXPECT_EQ(Probe({"-show_entries", "packet=pts", "-of", "csv=p=0", Flv()}), MovieTimesInMs(swf));
    EXPECT_EQ(Probe({"-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", Flv()}), "18\n");

    // Key frames: the encoder's I frames, flagged in the FLV and as kind 5 in the index.
    const std::vector<std::string> flags =
        Lines(Probe({"-show_entries", "packet=flags", "-of", "csv=p=0", Flv()}));
    const std::vector<std::string> types =
        Lines(Probe({"-select_streams", "v", "-show_entries", "frame=pict_type", "-of", "csv=p=0", swf}));
    ASSERT_EQ(flags.size(), 18u);
    ASSERT_EQ(types.size(), 18u);
    const Streams streams = ReadStreams(Fla());
    // The movie's stream sound shares the media numbers; the video's is its row's.
    ASSERT_EQ(dlg.m_nVideoCount, 1u);
    const std::string mediaName = MakeMediaName(dlg.m_pVideoStreams[0].wVideoMediaNumber);
    ASSERT_EQ(streams.count(mediaName), 1u);
    const VideoMediaRead media = ReadVideoMedia(streams.at(mediaName));
    ASSERT_TRUE(media.ok) << media.error;
    ASSERT_EQ(media.index.size(), 18u);
    for (size_t i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        const bool key = i == 0 || i == 12;
        EXPECT_EQ(flags[i][0] == 'K', key);
        EXPECT_EQ(types[i] == "I", key);
        EXPECT_EQ(media.index[i].kind, key ? 5u : 4u);
    }

    // The video's media stream: the header, one entry per packet, the packets' bytes.
    EXPECT_EQ(media.width, 160u);
    EXPECT_EQ(media.height, 120u);
    const FlvRead flv = ReadFlv(FileBytes(Flv()));
    ASSERT_TRUE(flv.ok) << flv.error;
    ASSERT_EQ(flv.tags.size(), 18u);
    Bytes packets;
    const std::vector<std::string> sizes = Lines(swfPackets);
    for (size_t i = 0; i < 18; ++i) {
        EXPECT_EQ("packet," + std::to_string(media.index[i].size), sizes[i].substr(0, sizes[i].find(',', 7)));
        packets.insert(packets.end(), flv.tags[i].payload.begin(), flv.tags[i].payload.end());
    }
    EXPECT_EQ(media.data, packets);
    ASSERT_FALSE(dlg.m_storage.m_pStoredStreams.empty());
    const VideoStreamEntry& row = dlg.m_pVideoStreams[0];
    size_t videoStreams = 0;
    for (const auto& stored : dlg.m_storage.m_pStoredStreams) {
        if (stored.size != row.nVideoMediaSize || stored.start != row.nVideoMediaStart) continue;
        ++videoStreams;
        EXPECT_TRUE(stored.inSectors);
    }
    EXPECT_EQ(videoStreams, 1u);

    // The timeline's video element lasts the stream's 18 frames.
    const uint16_t videoId = dlg.m_pVideoStreams[0].wVideoId;
    const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());
    ElementPageWalker walker(page);
    WalkedPage walked;
    ASSERT_TRUE(walker.WalkAndNumber(walked)) << walker.Error();
    const WalkedElement* video = nullptr;
    for (const WalkedElement& e : walker.elements) {
        if (e.className == "CPicVideoStream") video = &e;
    }
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->id, videoId);
    const WalkedFrame* keyFrame = nullptr;
    for (const WalkedLayer& layer : walked.layers) {
        for (const WalkedFrame& frame : layer.frames) {
            if (frame.offset == video->frameOffset) keyFrame = &frame;
        }
    }
    ASSERT_NE(keyFrame, nullptr);
    EXPECT_EQ(keyFrame->span, 18u);

    // "Contents" names the FLV as the video's source.
    const ContentsWalk contents = WalkContents(streams.at("Contents"));
    ASSERT_TRUE(contents.ok) << contents.error;
    const WalkedMedia* record = nullptr;
    for (const WalkedMedia& m : contents.media) {
        if (m.className == "CMediaVideoStream") record = &m;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, videoId);
    EXPECT_EQ(record->name, mediaName);
    EXPECT_EQ(record->source, Flv());
}

TEST_F(VideoEndToEnd, FlvTimesFollowTheExactFrameRate) {
    struct Case {
        const char* rate;
        uint16_t rate88;  // as ffmpeg writes it into the header
        const char* lastPts;
    };
    // The whole rates 29 and 23 would end these 3-second movies at 3068 and 3086 ms.
    const Case cases[] = {
        {"30000/1001", 0x1DF8, "2970"},
        {"24000/1001", 0x17F9, "2962"},
        {"15", 0x0F00, "2933"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string swf = target.File("rate.swf");
        ASSERT_TRUE(MakeMovie({"-f", "lavfi", "-i", std::string("testsrc=size=64x48:duration=3:rate=") + c.rate, "-c:v",
                               "flv1", "-an", "-f", "swf"},
                              swf));
        const Bytes movie = FileBytes(swf);
        const size_t rectBytes = (5 + 4 * size_t(movie.at(8) >> 3) + 7) / 8;
        ASSERT_EQ(movie.at(8 + rectBytes) | movie.at(9 + rectBytes) << 8, c.rate88);
        ConvertFile(swf);
        const std::string flvTimes = Probe({"-show_entries", "packet=pts", "-of", "csv=p=0", Flv()});
        const std::vector<std::string> lines = Lines(flvTimes);
        ASSERT_GT(lines.size(), 40u);
        EXPECT_EQ(flvTimes, MovieTimesInMs(swf));
        EXPECT_EQ(lines.back(), c.lastPts);
        // The document keeps the whole rate.
        EXPECT_EQ(dlg.m_wFrameRate, c.rate88 >> 8);
    }
}

TEST_F(VideoEndToEnd, KeyFramesAreTheEncodersAtEveryPictureSize) {
    // 160 x 120 is PictureSize 6, 96 x 64 a custom 8-bit size, 400 x 300 a custom 16-bit one.
    for (const char* size : {"160x120", "96x64", "400x300"}) {
        SCOPED_TRACE(size);
        const std::string swf = target.File(std::string("kinds_") + size + ".swf");
        ASSERT_TRUE(MakeMovie({"-f", "lavfi", "-i", std::string("testsrc=size=") + size + ":rate=12:duration=3", "-c:v",
                               "flv1", "-an", "-f", "swf"},
                              swf));
        ConvertFile(swf);
        const std::vector<std::string> types =
            Lines(Probe({"-select_streams", "v", "-show_entries", "frame=pict_type", "-of", "csv=p=0", swf}));
        const std::vector<std::string> flags =
            Lines(Probe({"-show_entries", "packet=flags", "-of", "csv=p=0", Flv()}));
        ASSERT_EQ(types.size(), 36u);
        ASSERT_EQ(flags.size(), types.size());
        size_t keys = 0;
        for (size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(flags[i][0] == 'K', types[i] == "I") << i;
            keys += types[i] == "I";
        }
        EXPECT_GE(keys, 2u);
        EXPECT_LT(keys, types.size());
    }
}

TEST_F(VideoEndToEnd, ScreenVideoPacketsDecodeAsTheSource) {
    const std::string source = target.File("screen.flv");
    ASSERT_TRUE(MakeMovie({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "flashsv", "-f", "flv"},
                          source));
    const FlvRead packets = ReadFlv(FileBytes(source), true);
    ASSERT_TRUE(packets.ok) << packets.error;
    ASSERT_EQ(packets.tags.size(), 10u);
    ASSERT_EQ(Convert(MovieOfPackets(packets, 3)).outcome, ConvertOutcome::Converted);
    const FlvRead ours = ReadFlv(FileBytes(Flv()));
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_EQ(ours.tags.size(), 10u);
    for (const FlvTagRead& t : ours.tags) EXPECT_EQ(t.header & 0x0F, 3);

    const std::string expected = FrameHashes(source);
    EXPECT_EQ(Lines(expected).size(), 10u);
    EXPECT_EQ(FrameHashes(Flv()), expected);
}

// Screen video 2 frames carry no frame type: a frame whose blocks all hold their own pixels is
// a key frame, one that keeps a block of the frame before, or draws only its changed rows or
// from the previous frame's dictionary, an inter frame. The copy then decodes as the source.
TEST_F(VideoEndToEnd, ScreenVideo2KeepsTheEncodersKeyFrames) {
    const std::string source = target.File("screen2.flv");
    ASSERT_TRUE(MakeMovie({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3", "-c:v", "flashsv2", "-g", "12",
                           "-f", "flv"},
                          source));
    const FlvRead packets = ReadFlv(FileBytes(source), true);
    ASSERT_TRUE(packets.ok) << packets.error;
    ASSERT_EQ(packets.tags.size(), 30u);
    ASSERT_EQ(Convert(MovieOfPackets(packets, 6)).outcome, ConvertOutcome::Converted);

    const std::string sourceFlags = Probe({"-show_entries", "packet=flags", "-of", "csv=p=0", source});
    const std::vector<std::string> flags = Lines(sourceFlags);
    ASSERT_EQ(flags.size(), 30u);
    EXPECT_EQ(std::count_if(flags.begin(), flags.end(), [](const std::string& f) { return f[0] == 'K'; }), 3);
    EXPECT_EQ(Probe({"-show_entries", "packet=flags", "-of", "csv=p=0", Flv()}), sourceFlags);
    const VideoMediaRead media = Media();
    ASSERT_TRUE(media.ok) << media.error;
    ASSERT_EQ(media.index.size(), 30u);
    for (size_t i = 0; i < 30; ++i) EXPECT_EQ(media.index[i].kind, flags[i][0] == 'K' ? 5u : 4u) << i;

    const std::string expected = FrameHashes(source);
    EXPECT_EQ(Lines(expected).size(), 30u);
    EXPECT_EQ(FrameHashes(Flv()), expected);
}

// The index plays one entry per frame of the timeline from the video's first frame: each frame
// takes the entry of the frame its tag stands in, whatever its number, and a frame that shows
// no new one gets an empty entry; the FLV's times follow the entries.
TEST_F(VideoEndToEnd, VideoFramesPlayWhereTheMovieShowsThem) {
    const std::string source = target.File("sorenson.flv");
    ASSERT_TRUE(MakeMovie({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=12:duration=1", "-c:v", "flv1", "-f", "flv"},
                          source));
    const FlvRead packets = ReadFlv(FileBytes(source), true);
    ASSERT_TRUE(packets.ok) << packets.error;
    ASSERT_GE(packets.tags.size(), 6u);
    struct Shown {
        uint32_t frame;   // of the timeline that holds the tag
        uint16_t number;  // the tag's frame number
    };
    struct Case {
        const char* name;
        std::vector<Shown> tags;  // packets 0, 1, 2, ... in this order
        bool inSprite;
        std::vector<int> entries;  // the packet each entry holds; -1 empty
        std::string times;         // the FLV's, in ms
    };
    const Case cases[] = {
        {"numbers that skip on frames that follow", {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 9}}, false,
         {0, 1, 2, 3, 4, 5}, "0\n83\n167\n250\n333\n417\n"},
        {"the same in a sprite", {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 9}}, true, {0, 1, 2, 3, 4, 5},
         "0\n83\n167\n250\n333\n417\n"},
        {"a frame without a video frame", {{0, 0}, {1, 1}, {3, 2}}, false, {0, 1, -1, 2}, "0\n83\n250\n"},
        {"numbers that skip with the frames", {{0, 0}, {1, 1}, {3, 3}}, false, {0, 1, -1, 2}, "0\n83\n250\n"},
        {"two video frames in one frame", {{0, 0}, {0, 1}, {1, 2}}, false, {0, 1, 2}, "0\n83\n167\n"},
        {"a first number above 0", {{0, 3}, {1, 4}}, false, {-1, -1, -1, 0, 1}, "250\n333\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Tag> frames;
        uint32_t frame = 0;
        for (size_t i = 0; i < c.tags.size(); ++i) {
            for (; frame < c.tags[i].frame; ++frame) frames.push_back(ShowFrameTag());
            frames.push_back(VideoFrameTag(1, c.tags[i].number, packets.tags[i].payload));
        }
        frames.push_back(ShowFrameTag());
        const auto count = static_cast<uint16_t>(frame + 1);
        SwfBuilder b;
        b.FrameRate(12 << 8);
        b.Add(DefineVideoStreamTag(1, 10, 64, 48, 2));
        if (c.inSprite) {
            b.Add(DefineSpriteTag(2, count, frames));
            PlaceObject2 p;
            p.depth = 1;
            p.characterId = 2;
            b.Add(PlaceObject2Tag(p)).Add(ShowFrameTag());
        } else {
            for (const Tag& t : frames) b.Add(t);
        }
        b.Add(EndTag());
        ASSERT_EQ(Convert(b.Build()).outcome, ConvertOutcome::Converted);

        const VideoMediaRead media = Media();
        ASSERT_TRUE(media.ok) << media.error;
        ASSERT_EQ(media.index.size(), c.entries.size());
        Bytes data;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            SCOPED_TRACE(i);
            if (c.entries[i] < 0) {
                EXPECT_EQ(media.index[i].size, 0u);
                EXPECT_EQ(media.index[i].kind, 0u);
                continue;
            }
            const Bytes& packet = packets.tags[static_cast<size_t>(c.entries[i])].payload;
            EXPECT_EQ(media.index[i].size, packet.size());
            EXPECT_NE(media.index[i].kind, 0u);
            data.insert(data.end(), packet.begin(), packet.end());
        }
        EXPECT_EQ(media.data, data);
        EXPECT_EQ(Probe({"-show_entries", "packet=pts", "-of", "csv=p=0", Flv()}), c.times);
    }
}

}  // namespace
}  // namespace tarq::test
