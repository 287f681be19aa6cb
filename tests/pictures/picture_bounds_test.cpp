// Pictures bounded by their data: a header that states far more pixels than its data holds is
// skipped with its line, under a file-size limit that shows no file of the run (the FLA, the
// copies, the work files) ever grew large; one short by a little is still filled in.
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <filesystem>
#include <optional>

#include "pictures/picture_fixture.h"

namespace tarq::test {
namespace {

using namespace picture_code;

constexpr uint64_t kTenMegabytes = 10u << 20;
constexpr uint16_t kAtTheCap = 16384;  // 16384 x 16384 is 2^28 pixels, the most a picture may have

// Writes past `bytes` fail (EFBIG) while it lives, instead of growing a file.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes) {
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (m_set) ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
    void (*m_oldHandler)(int) = SIG_DFL;
};

uint64_t BytesUnder(const std::string& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (e.is_regular_file(ec)) total += e.file_size(ec);
    }
    return total;
}

// zlib's own deflate, for data too large to pass through python.
Bytes Deflated(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

class PictureBounds : public PictureTest {};

TEST_F(PictureBounds, PicturesStatingMoreThanTheirDataHoldsAreSkippedWithTheirLines) {
    Extract(true);
    const Bytes bytes400 = ZlibCompress(Bytes(400, 0x7F), tools);
    const Bytes bytes1000 = ZlibCompress(Bytes(1000, 0x01), tools);
    const Bytes small = CJpeg(tools, Gradient(16, 16));
    const Bytes alpha = ZlibCompress(Bytes(16 * 16, 0xFF), tools);
    // The least a 16384 x 16384 picture of cjpeg's sampling (Y at 2 x 2, Cb and Cr at 1 x 1) takes:
    // a bit for each block of 8 x 8, 2048 x 2048 of Y and 1024 x 1024 of each of the others.
    const std::string leastAtTheCap = ": its JPEG data holds * bytes of scans, and its 16384 x 16384 picture needs 786432 at the least\n";
    struct Case {
        const char* what;
        Tag tag;
        std::string line;  // "*" stands for a number the movie's bytes give
        bool kept;
    };
    const Case cases[] = {
        {"32-bit at the cap, 400 bytes of data", PictureTag(kDefineBitsLossless2, LosslessBody(1, 5, kAtTheCap, kAtTheCap, std::nullopt, bytes400)),
         "skipped DefineBitsLossless2 1: its pixel data gives 400 of the 1073741824 bytes its 16384 x 16384 picture needs\n", false},
        {"colour table at the cap", PictureTag(kDefineBitsLossless, LosslessBody(2, 3, kAtTheCap, kAtTheCap, 255, bytes1000)),
         "skipped DefineBitsLossless 2: its pixel data gives 1000 of the 268436224 bytes its 16384 x 16384 picture needs\n", false},
        {"15-bit at the cap", PictureTag(kDefineBitsLossless, LosslessBody(3, 4, kAtTheCap, kAtTheCap, std::nullopt, bytes1000)),
         "skipped DefineBitsLossless 3: its pixel data gives 1000 of the 536870912 bytes its 16384 x 16384 picture needs\n", false},
        {"small, missing more than it gave", PictureTag(kDefineBitsLossless2, LosslessBody(4, 5, 64, 64, std::nullopt, ZlibCompress(Bytes(8000, 9), tools))),
         "skipped DefineBitsLossless2 4: its pixel data gives 8000 of the 16384 bytes its 64 x 64 picture needs\n", false},
        {"small, missing less than it gave", PictureTag(kDefineBitsLossless2, LosslessBody(5, 5, 64, 64, std::nullopt, ZlibCompress(Bytes(8400, 9), tools))),
         "DefineBitsLossless2 5: its pixel data is damaged or short; 7984 missing bytes are 0\n", true},
        {"baseline JPEG stating the cap", PictureTag(kDefineBitsJpeg3, Jpeg3Body(6, WithFrameSize(small, kAtTheCap, kAtTheCap), alpha)),
         "skipped DefineBitsJPEG3 6" + leastAtTheCap, false},
        {"progressive JPEG stating the cap",
         PictureTag(kDefineBitsJpeg3, Jpeg3Body(7, WithFrameSize(CJpeg(tools, Gradient(16, 16), {"-progressive"}), kAtTheCap, kAtTheCap), alpha)),
         "skipped DefineBitsJPEG3 7" + leastAtTheCap, false},
        // Arithmetic coding sets no least size: its data runs out in the first row of blocks.
        {"arithmetic JPEG stating the cap",
         PictureTag(kDefineBitsJpeg3, Jpeg3Body(8, WithFrameSize(CJpeg(tools, Gradient(16, 16), {"-arithmetic"}), kAtTheCap, kAtTheCap), alpha)),
         "skipped DefineBitsJPEG3 8: its JPEG data ends after 16 of the 16384 rows of its 16384 x 16384 picture\n", false},
        {"a JPEG its data fills", PictureTag(kDefineBitsJpeg3, Jpeg3Body(9, small, alpha)), "", true},
    };
    std::vector<Tag> tags;
    for (const Case& c : cases) tags.push_back(c.tag);
    const Bytes movie = MovieOf(tags);
    ASSERT_LT(movie.size(), 16u * 1024);

    ConvertStatus status;
    {
        FileSizeLimit limit(kTenMegabytes);
        ASSERT_TRUE(limit.Set());
        status = Convert(movie);
    }
    ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause << "\n" << dlg.m_strMessages;
    size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kept += c.kept ? 1 : 0;
        if (c.line.empty()) continue;
        const size_t star = std::min(c.line.find('*'), c.line.size());
        const size_t at = dlg.m_strMessages.find(c.line.substr(0, star));
        ASSERT_NE(at, std::string::npos) << dlg.m_strMessages;
        if (star == c.line.size()) continue;
        const size_t digits = dlg.m_strMessages.find_first_not_of("0123456789", at + star);
        EXPECT_GT(digits, at + star) << dlg.m_strMessages;
        EXPECT_EQ(dlg.m_strMessages.compare(digits, c.line.size() - star - 1, c.line.substr(star + 1)), 0)
            << dlg.m_strMessages;
    }
    EXPECT_EQ(dlg.m_nBitmapCount, kept);
    EXPECT_EQ(dlg.m_anElementCounts[kCountPictures], kept);
    EXPECT_EQ(dlg.m_pBitmapIds[0], 5);
    EXPECT_EQ(dlg.m_pBitmapIds[1], 9);
    // Nothing asked for an answer: the skipped JPEG data said nothing in a box.
    EXPECT_TRUE(platform.Boxes().empty());
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    EXPECT_LT(ReadAll(Fla()).size(), kTenMegabytes);
    EXPECT_LT(BytesUnder(dlg.m_strPicturesFolder), kTenMegabytes);
    EXPECT_EQ(FolderEntries(dlg.m_strPicturesFolder), (std::vector<std::string>{"Media 1.bmp", "Media 2.bmp"}));
    EXPECT_EQ(FolderEntries(work.Path()), std::vector<std::string>{});
}

// Short data is filled in up to 16 MiB of missing bytes, however much the data gave.
TEST_F(PictureBounds, MoreThan16MiBMissingIsSkippedThoughTheDataGaveMore) {
    constexpr uint16_t kWidth = 5120, kHeight = 2048;  // 40 MiB of 32-bit pixels
    constexpr uint64_t kTotal = uint64_t(kWidth) * kHeight * 4;
    constexpr uint64_t kSixteen = 16u << 20;
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsLossless2, LosslessBody(1, 5, kWidth, kHeight, std::nullopt, Deflated(Bytes(kTotal - kSixteen, 0)))),
        PictureTag(kDefineBitsLossless2, LosslessBody(2, 5, kWidth, kHeight, std::nullopt, Deflated(Bytes(kTotal - kSixteen - 1, 0)))),
    }));
    EXPECT_EQ(dlg.m_strMessages,
              "DefineBitsLossless2 1: its pixel data is damaged or short; 16777216 missing bytes are 0\n"
              "skipped DefineBitsLossless2 2: its pixel data gives 25165823 of the 41943040 bytes its 5120 x 2048 picture "
              "needs\n");
    ASSERT_EQ(dlg.m_nBitmapCount, 1u);
    EXPECT_EQ(dlg.m_pBitmapIds[0], 1);
    const PixelStream p = ParsePixelStream(Media(s, 1));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(p.height, kHeight);
    EXPECT_TRUE(Media(s, 2).empty());
}

}  // namespace
}  // namespace tarq::test
