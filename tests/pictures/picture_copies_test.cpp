// The ".bmp" copies of the pixel kinds, read by ffmpeg and by netpbm's bmptopnm and compared
// with the pixels the test knows; and the copies that cannot be made.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "pictures/picture_fixture.h"
#include "platform/work_folder.h"

namespace tarq::test {
namespace {

using namespace picture_code;

// RGBA from the top row, as ffmpeg gives it.
Bytes FfmpegRgba(const std::string& bmp) {
    // ffmpeg decodes the BMP to raw RGBA, top row first, on stdout.
    const ProcessResult r =
        RunProcess({"ffmpeg", "-v", "error", "-i", bmp, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Bytes(r.out.begin(), r.out.end());
}

// RGB from the top row, through bmptopnm's PPM.
Bytes NetpbmRgb(const std::string& bmp) {
    const ProcessResult r = RunProcess({"bmptopnm", bmp});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // "P6\nW H\n255\n" then the pixels.
    size_t at = 0;
    // This skips the four whitespace-separated header fields: magic, width, height and maxval.
    for (int fields = 0; fields < 4 && at < r.out.size(); ++fields) {
        while (at < r.out.size() && std::isspace(static_cast<unsigned char>(r.out[at]))) ++at;
        while (at < r.out.size() && !std::isspace(static_cast<unsigned char>(r.out[at]))) ++at;
    }
    // This steps over the single whitespace byte after maxval, where the pixels begin. If the
    // header ran off the end, the result is empty.
    ++at;
    return at <= r.out.size() ? Bytes(r.out.begin() + static_cast<ptrdiff_t>(at), r.out.end()) : Bytes{};
}

Bytes RgbOf(const Bytes& rgba) {
    Bytes out;
    // Dropping every fourth byte turns RGBA into RGB; a trailing partial pixel is ignored.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

class PictureCopies : public PictureTest {
protected:
    // Copies are on for every test unless a test turns them off again.
    PictureCopies() { Extract(true); }
};

TEST_F(PictureCopies, LosslessAndJpeg3Table) {
    // Format 3, three colours, width 3 (rows of 4 bytes).
    const Bytes table3 = {200, 0, 0, 0, 200, 0, 0, 0, 200};
    // Width 3 is padded to 4-byte rows, so the 9s are padding and never read. Rows 0 1 2 and 2 2 0
    // give the first expected RGBA.
    const Bytes indices3 = {0, 1, 2, 9, 2, 2, 0, 9};
    // Format 4: 7FFF, 7C00, 03E0, 001F, 0000 and one pad pixel to the 4-byte row.
    const Bytes words4 = {0x7F, 0xFF, 0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00};
    // Format 5, 3 x 2: X R G B.
    const Bytes xrgb = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18};
    // Lossless2 format 3: two entries R G B A, and an index past the table.
    const Bytes table2 = {10, 20, 30, 40, 50, 60, 70, 80};
    // Index 5 lies past the two-entry table and is expected as 0 0 0 0.
    const Bytes indices2 = {1, 0, 5, 0};
    // Lossless2 format 5, 2 x 1: A R G B.
    const Bytes argb = {0x80, 1, 2, 3, 0xFF, 4, 5, 6};
    // JPEG3 3 x 2 with one transparent pixel.
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Djpeg colours = DecodeWithDjpeg(tools, jpeg);
    const Bytes alpha = {0xFF, 0x00, 0x80, 0xFF, 0x10, 0xFF};

    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsLossless, LosslessBody(1, 3, 3, 2, 2, ZlibCompress(Cat({table3, indices3}), tools))),
        PictureTag(kDefineBitsLossless, LosslessBody(2, 4, 5, 1, std::nullopt, ZlibCompress(words4, tools))),
        PictureTag(kDefineBitsLossless, LosslessBody(3, 5, 3, 2, std::nullopt, ZlibCompress(xrgb, tools))),
        PictureTag(kDefineBitsLossless2, LosslessBody(4, 3, 4, 1, 1, ZlibCompress(Cat({table2, indices2}), tools))),
        PictureTag(kDefineBitsLossless2, LosslessBody(5, 5, 2, 1, std::nullopt, ZlibCompress(argb, tools))),
        PictureTag(kDefineBitsJpeg3, Cat({Le16Bytes(6), Le32Bytes(uint32_t(jpeg.size())), jpeg, ZlibCompress(alpha, tools)})),
    }));
    Bytes jpeg3;
    for (size_t i = 0; i < alpha.size(); ++i) {
        const uint8_t a = alpha[i];
        // A pixel whose alpha is 0 is expected with black colour. Every other pixel keeps djpeg's
        // colour, with its alpha beside it.
        jpeg3.insert(jpeg3.end(), {a ? colours.pixels[3 * i] : uint8_t(0), a ? colours.pixels[3 * i + 1] : uint8_t(0),
                                   a ? colours.pixels[3 * i + 2] : uint8_t(0), a});
    }
    struct Case {
        const char* what;
        uint16_t bits;
        uint32_t fileSize;
        Bytes rgba;
        bool alphaKept;
    };
    const Case cases[] = {
        {"format 3, 8 bits", 8, 54 + 12 + 8,
         {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255, 200, 0, 0, 255},
         false},
        {"format 4, 24 bits", 24, 54 + 16,
         {255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255},
         false},
        {"format 5, 24 bits, padded rows", 24, 54 + 24,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255},
         false},
        {"Lossless2 format 3 through its table", 32, 54 + 16,
         {50, 60, 70, 80, 10, 20, 30, 40, 0, 0, 0, 0, 10, 20, 30, 40},
         true},
        {"Lossless2 format 5", 32, 54 + 8, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}, true},
        {"JPEG3 3 x 2", 32, 78, jpeg3, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string path = CopyPath("Media " + std::to_string(i + 1) + ".bmp");
        const Bytes file = ReadAll(path);
        ASSERT_GE(file.size(), 54u) << c.what;
        EXPECT_EQ(file.size(), c.fileSize) << c.what;
        EXPECT_EQ(Le32At(file, 2), file.size()) << c.what;
        EXPECT_EQ(Le16At(file, 28), c.bits) << c.what;
        const Bytes rgba = FfmpegRgba(path);
        // Only the 32-bit copies carry alpha. The 8- and 24-bit copies are compared on colour
        // alone.
        if (c.alphaKept) {
            EXPECT_EQ(rgba, c.rgba) << c.what;
        } else {
            EXPECT_EQ(RgbOf(rgba), RgbOf(c.rgba)) << c.what;
        }
        EXPECT_EQ(NetpbmRgb(path), RgbOf(c.rgba)) << c.what;
    }
    const Bytes eight = ReadAll(CopyPath("Media 1.bmp"));
    // For the 8-bit copy, the BMP header's colours-used field must read 3 and its pixel offset
    // must sit after the 12-byte table.
    EXPECT_EQ(Le32At(eight, 46), 3u);
    EXPECT_EQ(Le32At(eight, 10), 54u + 12);
    const ContentsWalk w = Walk(s);
    ASSERT_TRUE(w.ok) << w.error;
    for (const WalkedMedia& m : w.media) EXPECT_EQ(m.source, CopyPath(m.name + ".bmp"));
    EXPECT_EQ(dlg.m_strMessages, "");
}

TEST_F(PictureCopies, FolderThatIsAFileGivesNoCopyButThePicture) {
    // A file occupies the pictures folder's path. Both pictures must still reach the FLA, the file
    // must stay unchanged, and each picture gets a "no copy" line.
    ASSERT_TRUE(WriteWholeFile(dlg.m_strPicturesFolder, "not a folder"));
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), jpeg})),
        PictureTag(kDefineBitsLossless2, LosslessBody(2, 5, 1, 1, std::nullopt, ZlibCompress({1, 2, 3, 4}, tools))),
    }));
    EXPECT_EQ(s.at("Media 1"), Cat({jpeg, BoundsBytes(3, 2)}));
    EXPECT_TRUE(s.count("Media 2"));
    EXPECT_EQ(ReadWholeFile(dlg.m_strPicturesFolder), "not a folder");
    EXPECT_EQ(MessageCount("no copy"), 2u) << dlg.m_strMessages;
    EXPECT_EQ(dlg.m_nBitmapCount, 2u);
}

// A PNG of one colour: its copy is large, every other file of its conversion small.
Bytes PlainPng(const ScratchFolder& folder, uint32_t side) {
    const std::string out = folder.File("plain.png");
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const ProcessResult r = RunProcess({"convert", "-size", size, "xc:#336699", "png24:" + out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadAll(out);
}

TEST_F(PictureCopies, CopiesTheFolderHasNoRoomForAreSaidAndNotWritten) {
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Bytes png = PlainPng(tools, 5);
    const Bytes movie = MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), jpeg})),
        PictureTag(kDefineBitsJpeg3, Cat({Le16Bytes(2), Le32Bytes(uint32_t(jpeg.size())), jpeg,
                                          ZlibCompress(Bytes(6, 0xFF), tools)})),
        PictureTag(kDefineBitsLossless2, LosslessBody(3, 5, 1, 1, std::nullopt, ZlibCompress({1, 2, 3, 4}, tools))),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(4), png})),
    });
    // The copies' lengths: the JPEG data, and 54-byte BMPs of 4, 4 and 3 bytes a pixel (rows of
    // the last padded to 16 bytes).
    const uint64_t sizes[] = {jpeg.size(), 54 + 6 * 4, 54 + 4, 54 + 5 * 16};
    ASSERT_GT(sizes[0], sizes[1]);
    uint64_t room = 0;
    // Only the pictures folder reports the chosen free space; every other folder reports its real
    // space.
    dlg.m_freeSpaceIn = [&](const std::string& folder) {
        return folder == dlg.m_strPicturesFolder ? std::optional<uint64_t>(room) : FreeSpaceIn(folder);
    };
    // Three rounds: room 0 fits nothing. Room sizes[1] fits the 78- and 58-byte BMPs but not the
    // larger JPEG or the 134-byte BMP. Room sizes[0] fits every copy no larger than the JPEG data.
    for (const uint64_t r : {uint64_t(0), sizes[1], sizes[0]}) {
        SCOPED_TRACE("room for " + std::to_string(r) + " bytes");
        room = r;
        // Clearing the folder and the messages lets each round be judged on its own.
        std::filesystem::remove_all(dlg.m_strPicturesFolder);
        dlg.m_strMessages.clear();
        ConvertAndRead(movie);
        ASSERT_EQ(dlg.m_nBitmapCount, 4u);
        std::vector<std::string> written;
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "Media " + std::to_string(n) + (n == 1 ? ".jpg" : ".bmp");
            const std::string line = "no copy " + CopyPath(name) + ": it needs " + std::to_string(sizes[n - 1]) +
                                     " bytes and the folder " + dlg.m_strPicturesFolder + " has " + std::to_string(r) +
                                     " bytes free\n";
            const bool fits = sizes[n - 1] <= r;
            EXPECT_EQ(dlg.m_strMessages.find(line) != std::string::npos, !fits) << name << ": " << dlg.m_strMessages;
            if (fits) {
                written.push_back(name);
                EXPECT_EQ(ReadAll(CopyPath(name)).size(), sizes[n - 1]) << name;
            }
        }
        EXPECT_EQ(FolderEntries(dlg.m_strPicturesFolder), written);
    }
}

// A copy whose writing fails on the way (here at the file-size limit, which the FLA stays under).
TEST_F(PictureCopies, ACopyThatFailsIsSaidAndLeavesNoFile) {
    const Bytes png = PlainPng(tools, 300);
    const Bytes movie = MovieOf({PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), png}))});
    const std::string swf = Movie(movie);
    // A 300 x 300 24-bit copy has 900-byte rows with no padding, so it needs 270054 bytes, well
    // past the 64 KiB limit.
    const uint64_t copy = 54 + uint64_t(900) * 300;
    const uint64_t limit = 65536;
    ASSERT_LT(limit, copy);
    const std::string path = CopyPath("Media 1.bmp");
    // The limit and the ignored SIGXFSZ apply only to the child. Its exit code tells which check
    // failed, and the parent then sees the same folder.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        // Soft and hard limits are both set, so the child cannot raise its limit again.
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
        const ConvertStatus status = dlg.ConvertSwfToFla(swf, Fla());
        if (status.outcome != ConvertOutcome::Converted) _exit(4);
        if (dlg.m_strMessages.find("no copy " + path + ": ") == std::string::npos) _exit(5);
        _exit(FolderEntries(dlg.m_strPicturesFolder).empty() ? 0 : 6);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "3: no limit, 4: failed, 5: no line, 6: a file is left";
    EXPECT_TRUE(PathExists(Fla()));
    EXPECT_EQ(FolderEntries(dlg.m_strPicturesFolder), std::vector<std::string>{});
}

TEST_F(PictureCopies, NoCopiesWithoutTheMenuMark) {
    // With copies off, the pictures folder is never created.
    Extract(false);
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    ConvertAndRead(MovieOf({PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), jpeg}))}));
    EXPECT_FALSE(PathExists(dlg.m_strPicturesFolder));
}

}  // namespace
}  // namespace tarq::test
