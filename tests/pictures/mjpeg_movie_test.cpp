// A movie ffmpeg writes from motion JPEG frames: every frame a DefineBitsJPEG2 whose data are
// FF D8 FF D9 and a JPEG. Converted with pictures and their copies, every picture must be
// ffprobe's packet, decodable, with its own bounds.
#include "pictures/picture_fixture.h"

namespace tarq::test {
namespace {

// Holds one video packet as ffprobe reports it: its byte count and its MD5 in hex.
struct Packet {
    size_t size = 0;
    std::string md5;
};

// Parses ffprobe's key=value lines. Each "size=" is paired with the next "data_hash=MD5:", and the
// 32 hex digits after that 14-character prefix are taken. The search resumes at the hash, so the
// next "size=" found belongs to the next packet. A size with no hash after it ends the list.
std::vector<Packet> ProbePackets(const std::string& swf) {
    const ProcessResult r = RunProcess({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                        "packet=size,data_hash", "-show_data_hash", "MD5", swf});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Packet> packets;
    size_t at = 0;
    while ((at = r.out.find("size=", at)) != std::string::npos) {
        Packet p;
        p.size = std::stoul(r.out.substr(at + 5));
        const size_t hash = r.out.find("data_hash=MD5:", at);
        if (hash == std::string::npos) break;
        p.md5 = r.out.substr(hash + 14, 32);
        packets.push_back(p);
        at = hash;
    }
    return packets;
}

// Writes the bytes to a scratch file and runs md5sum. The first 32 characters of its output are
// the hex digest that ffprobe's hashes are compared with.
std::string Md5(const ScratchFolder& folder, const Bytes& bytes) {
    const std::string path = folder.File("md5.bin");
    EXPECT_TRUE(WriteWholeFile(path, std::string(bytes.begin(), bytes.end())));
    const ProcessResult r = RunProcess({"md5sum", path});
    return r.out.substr(0, 32);
}

class MjpegMovie : public PictureTest {};

TEST_F(MjpegMovie, EveryFrameIsItsPacket) {
    const std::string swf = tools.File("mj.swf");
    // 1.5 seconds at 12 frames a second gives the 18 frames checked below.
    const ProcessResult made = RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=160x120:rate=12:duration=1.5", "-c:v", "mjpeg", "-f", "swf",
                                           swf});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::vector<Packet> packets = ProbePackets(swf);
    ASSERT_EQ(packets.size(), 18u);
    const Bytes movie = ReadAll(swf);
    // The fixture is what this test is about: every JPEG2 body after its id begins FF D8 FF D9 FF D8.
    size_t jpeg2 = 0;
    // After the 8-byte SWF file header comes the frame rectangle. Its first 5 bits give the width
    // of its four fields, rounded up to whole bytes; for example, 15-bit fields take (5 + 60 + 7)
    // / 8 = 9 bytes. The 4 bytes after it, frame rate and count, are skipped too.
    const size_t rectBytes = (5 + 4 * size_t(movie.at(8) >> 3) + 7) / 8;
    for (size_t at = 8 + rectBytes + 4; at + 6 <= movie.size();) {
        const uint16_t word = Le16At(movie, at);
        size_t length = word & 0x3F;
        size_t body = at + 2;
        // The tag word holds the code in its upper 10 bits and a 6-bit length. 0x3F means the real
        // length follows in 4 more bytes.
        if (length == 0x3F) length = Le32At(movie, at + 2), body += 4;
        if (word >> 6 == picture_code::kDefineBitsJpeg2) {
            ++jpeg2;
            // body + 2 skips the 2-byte character id.
            EXPECT_EQ(Bytes(movie.begin() + body + 2, movie.begin() + body + 8),
                      (Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xD8}));
        }
        at = body + length;
    }
    ASSERT_EQ(jpeg2, 18u);

    Extract(true);
    const ConvertStatus status = dlg.ConvertSwfToFla(swf, Fla());
    ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    const Streams s = ReadStreams(Fla());
    const ContentsWalk w = Walk(s);
    ASSERT_TRUE(w.ok) << w.error;
    size_t bitmaps = 0;
    for (const WalkedMedia& m : w.media) bitmaps += m.className == "CMediaBits";
    EXPECT_EQ(bitmaps, 18u);
    for (size_t i = 0; i < packets.size(); ++i) {
        const std::string name = "Media " + std::to_string(i + 1);
        ASSERT_TRUE(s.count(name)) << name;
        const Bytes& stream = s.at(name);
        ASSERT_GT(stream.size(), 16u);
        // The stream without its bounds must equal ffprobe's packet in length and MD5, so the FF
        // D8 FF D9 in front is not stored.
        const Bytes jpeg(stream.begin(), stream.end() - 16);
        EXPECT_EQ(jpeg.size(), packets[i].size) << name;
        EXPECT_EQ(Md5(tools, jpeg), packets[i].md5) << name;
        EXPECT_EQ(Bytes(stream.end() - 16, stream.end()), BoundsBytes(160, 120)) << name;
        const Djpeg d = DecodeWithDjpeg(tools, jpeg);
        EXPECT_EQ(d.exitCode, 0) << name;
        EXPECT_EQ(d.width, 160u) << name;
        EXPECT_EQ(d.height, 120u) << name;
        EXPECT_EQ(ReadAll(CopyPath(name + ".jpg")), jpeg) << name;
    }
}

}  // namespace
}  // namespace tarq::test
