// Hostile picture tags and failing writes: cut headers, and a file-size limit hit while a
// JPEG with alpha is written, which must fail the conversion and keep the old FLA.
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "pictures/picture_fixture.h"
#include "swf/temp_files.h"

namespace tarq::test {
namespace {

using namespace picture_code;

class PictureFailures : public PictureTest {};

TEST_F(PictureFailures, EveryPictureTagCutInItsHeader) {
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Bytes zlib = ZlibCompress(Bytes(24, 9), tools);
    struct Case {
        uint16_t code;
        Bytes body;
        size_t header;
    };
    const Case cases[] = {
        {kJpegTables, SplitJpeg(jpeg).tables, 4},
        {kDefineBits, Cat({Le16Bytes(1), SplitJpeg(jpeg).image}), 4},
        {kDefineBitsJpeg2, Cat({Le16Bytes(1), jpeg}), 4},
        {kDefineBitsJpeg3, Cat({Le16Bytes(1), Le32Bytes(uint32_t(jpeg.size())), jpeg, zlib}), 6},
        {kDefineBitsLossless, Cat({Le16Bytes(1), {3}, Le16Bytes(2), Le16Bytes(2), {1}, zlib}), 8},
        {kDefineBitsLossless2, Cat({Le16Bytes(1), {5}, Le16Bytes(3), Le16Bytes(2), zlib}), 7},
    };
    for (const Case& c : cases) {
        for (size_t cut = 0; cut <= c.header + 2 && cut <= c.body.size(); ++cut) {
            const Bytes body(c.body.begin(), c.body.begin() + static_cast<ptrdiff_t>(cut));
            dlg.m_strMessages.clear();
            const ConvertStatus status = Convert(MovieOf({PictureTag(c.code, body), PictureTag(c.code, c.body)}));
            ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << c.code << " cut at " << cut << ": " << status.cause;
            // The whole tag after the cut one is always stored (JPEGTables stores nothing).
            const uint32_t whole = c.code == kJpegTables ? 0 : 1;
            EXPECT_GE(dlg.m_nBitmapCount, whole) << c.code << " cut at " << cut;
            if (cut < c.header && c.code != kJpegTables) {
                EXPECT_EQ(dlg.m_nBitmapCount, whole) << c.code << " cut at " << cut;
                EXPECT_NE(dlg.m_strMessages.find("skipped"), std::string::npos) << c.code << " cut at " << cut;
            }
        }
        EXPECT_EQ(CompoundFileProblems(Fla()), "") << c.code;
    }
}

// A random picture with random alpha: its merged pixels outgrow the decoded bitmap, so a file
// limit between the two is hit while the JPEG3 stream is written.
TEST_F(PictureFailures, WriteFailingDuringAJpeg3KeepsTheOldFla) {
    std::mt19937 random(11);
    Rgb noise{160, 160, {}};
    for (uint32_t i = 0; i < noise.width * noise.height * 3; ++i) noise.pixels.push_back(uint8_t(random()));
    const Bytes jpeg = CJpeg(tools, noise, {"-quality", "40"});
    Bytes alpha(noise.width * noise.height);
    for (uint8_t& a : alpha) a = uint8_t(random() | 1);
    const Bytes movie = MovieOf({PictureTag(
        kDefineBitsJpeg3, Cat({Le16Bytes(1), Le32Bytes(uint32_t(jpeg.size())), jpeg, ZlibCompress(alpha, tools)}))});

    // A first run without a limit gives the sizes.
    const ConvertStatus first = Convert(movie);
    ASSERT_EQ(first.outcome, ConvertOutcome::Converted) << first.cause;
    ASSERT_EQ(dlg.m_nBitmapCount, 1u);
    const uint64_t stream = dlg.m_pBitmapSizes[0];
    const uint64_t bitmap = 54 + uint64_t(noise.width) * 3 * noise.height;
    const uint64_t fla = ReadAll(Fla()).size();
    ASSERT_GT(stream, std::max<uint64_t>({bitmap, movie.size()}) + 4096) << "the test needs a larger stream";
    const Bytes old = {'o', 'l', 'd', ' ', 'F', 'L', 'A'};
    WriteAll(Fla(), old);
    const std::string swf = Movie(movie);
    const uint64_t limit = std::max<uint64_t>({bitmap, movie.size()}) + 2048;
    ASSERT_LT(limit, fla);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
        dlg.m_strMessages.clear();
        const ConvertStatus status = dlg.ConvertSwfToFla(swf, Fla());
        // The write that fails is the picture's or the FLA's: the line names the tag only for the first.
        const size_t line = dlg.m_strMessages.find("Conversion failed: ");
        const bool said = line != std::string::npos &&
                          dlg.m_strMessages.find(kCauseWriteError, line) != std::string::npos;
        _exit(status.outcome == ConvertOutcome::Failed && said ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(ReadAll(Fla()), old);
}

TEST_F(PictureFailures, UnwritableDecodedBitmapFailsTheConversionAndKeepsTheOldFla) {
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Bytes movie = MovieOf({PictureTag(
        kDefineBitsJpeg3, Cat({Le16Bytes(1), Le32Bytes(uint32_t(jpeg.size())), jpeg, ZlibCompress(Bytes(6, 0xFF), tools)}))});
    // A folder that holds a file, in the run's own folder, cannot be replaced by the decoded bitmap.
    dlg.m_driverServices.optimizeMaskLayers = [](CConverterDlg& d) {
        const std::string bitmap = d.WorkPath(kDecodedBitmap);
        EXPECT_EQ(::mkdir(bitmap.c_str(), 0700), 0) << bitmap;
        WriteAll(bitmap + "/keep", {1});
        return d.OptimizeMaskLayers();
    };
    const Bytes old = {'o', 'l', 'd', ' ', 'F', 'L', 'A'};
    WriteAll(Fla(), old);
    const ConvertStatus status = Convert(movie);
    EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
    EXPECT_NE(status.cause.find("the decoded picture cannot be written"), std::string::npos) << status.cause;
    EXPECT_NE(dlg.m_strMessages.find("Conversion failed: DefineBitsJPEG3 1 at byte 21: file error while writing"),
              std::string::npos)
        << dlg.m_strMessages;
    EXPECT_EQ(dlg.m_strMessages.find("cannot be decoded"), std::string::npos) << dlg.m_strMessages;
    EXPECT_EQ(ReadAll(Fla()), old);

    // The run's folder went with the folder in it; without one the same movie converts, its
    // colours decoded.
    EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
    dlg.m_driverServices.optimizeMaskLayers = nullptr;
    const Streams s = ConvertAndRead(movie);
    const PixelStream p = ParsePixelStream(Media(s, 1));
    ASSERT_TRUE(p.ok) << p.error;
    const Djpeg colours = DecodeWithDjpeg(tools, jpeg);
    Bytes argb;
    for (size_t i = 0; i < 6; ++i) argb.insert(argb.end(), {0xFF, colours.pixels[3 * i], colours.pixels[3 * i + 1], colours.pixels[3 * i + 2]});
    EXPECT_EQ(RawInflate(p.deflate, tools), argb);
}

TEST_F(PictureFailures, CopiesMadeBeforeAFailureStayAndNoFlaIsWritten) {
    Extract(true);
    std::mt19937 random(5);
    // Random pixels: every file of the run stays under the limit but the assembled FLA, which
    // holds them all.
    const Bytes small = CJpeg(tools, Gradient(3, 2));
    Bytes pixels(200 * 200 * 4);
    for (uint8_t& b : pixels) b = uint8_t(random());
    const Bytes movie = MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), small})),
        PictureTag(kDefineBitsLossless, Cat({Le16Bytes(2), {5}, Le16Bytes(200), Le16Bytes(200), ZlibCompress(pixels, tools)})),
    });
    const std::string swf = Movie(movie);
    const uint64_t limit = movie.size() + 4096;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
        const ConvertStatus status = dlg.ConvertSwfToFla(swf, Fla());
        _exit(status.outcome == ConvertOutcome::Failed ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_FALSE(PathExists(Fla()));
    EXPECT_EQ(FolderEntries(dlg.m_strPicturesFolder), (std::vector<std::string>{"Media 1.jpg", "Media 2.bmp"}));
    EXPECT_EQ(ReadAll(CopyPath("Media 1.jpg")), small);
    EXPECT_EQ(ReadAll(CopyPath("Media 2.bmp")).size(), 54u + 600 * 200);
}

}  // namespace
}  // namespace tarq::test
