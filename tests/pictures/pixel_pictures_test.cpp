// DefineBitsLossless, DefineBitsLossless2 and DefineBitsJPEG3 through the whole conversion: the
// `PixelPictureData` stream read apart and its chunks inflated by python3's zlib, the bitmap
// records, and the JPEG-with-alpha rules.
#include <zlib.h>

#include <random>

#include "pictures/picture_fixture.h"

namespace tarq::test {
namespace {

using namespace picture_code;


// Raw deflate at the handler's settings, to size streams exactly.
size_t DeflateLength(const Bytes& raw) {
    // Produces a raw deflate stream (negative window bits, so no zlib header) at level 1 and
    // returns only its length. The output buffer is deflateBound plus slack, so the single
    // Z_FINISH call can finish the stream. The result is only exact if these settings match the
    // ones the converter uses.
    z_stream zs{};
    deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&zs, uLong(raw.size())) + 64);
    zs.next_in = const_cast<Bytef*>(raw.data());
    zs.avail_in = uInt(raw.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    const size_t n = out.size() - zs.avail_out;
    deflateEnd(&zs);
    return n;
}

class PixelPictures : public PictureTest {};

// A 2×2 picture in format 5 runs through the whole conversion, and the test checks each part of
// the stream. There are 8 header bytes, 16 bytes of bounds and 6 lead bytes. A 16-bit length d
// sits at offset 30, then d deflate bytes follow, then two closing zero bytes. That gives 8 + 16 +
// 6 + 2 + d + 2 = d + 34 bytes in all.
TEST_F(PixelPictures, TwoByTwoFormat5Stream) {
    const Bytes pixels = {0xFF, 1, 2, 3, 0x80, 4, 5, 6, 0x00, 0, 0, 0, 0x10, 7, 8, 9};
    const Streams s = ConvertAndRead(
        MovieOf({PictureTag(kDefineBitsLossless2, LosslessBody(4, 5, 2, 2, std::nullopt, ZlibCompress(pixels, tools)))}));
    const Bytes stream = Media(s, 1);
    ASSERT_GE(stream.size(), 36u);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 8), (Bytes{0x03, 0x05, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00}));
    EXPECT_EQ(Bytes(stream.begin() + 8, stream.begin() + 24), BoundsBytes(2, 2));
    EXPECT_EQ(Bytes(stream.begin() + 24, stream.begin() + 30), (Bytes{0x01, 0x01, 0x02, 0x00, 0x78, 0x01}));
    // d is the length of the one deflate chunk; 16 pixel bytes compress to far less than a chunk,
    // so only one length field is expected.
    const size_t d = Le16At(stream, 30);
    EXPECT_EQ(stream.size(), d + 34);
    EXPECT_EQ(Bytes(stream.end() - 2, stream.end()), (Bytes{0, 0}));
    const PixelStream p = ParsePixelStream(stream);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(RawInflate(p.deflate, tools), pixels);
    // The record for the first bitmap must agree with the stream actually written, in size and in
    // its lossless and pixel flags.
    EXPECT_EQ(dlg.m_pBitmapSizes[0], stream.size());
    EXPECT_EQ(dlg.m_pBitmapIsLossless[0], 1);
    EXPECT_EQ(dlg.m_pBitmapIsPixels[0], 1);
    EXPECT_EQ(dlg.m_pBitmapSizeKnown[0], 0);
}

// Lossless colour tables come out in the lead: three bytes, then one four-byte entry per colour. A
// table without alpha gets 0xFF before each RGB triple, so 10,20,30 becomes FF,0A,14,1E. A table
// with alpha moves the alpha to the front, so 1,2,3,4 becomes 4,1,2,3.
TEST_F(PixelPictures, ColourTablesAndRecords) {
    // Colour-count byte 0: one colour.
    const Bytes oneColour = {10, 20, 30, 0, 0, 0, 0};
    const Bytes oneColourAlpha = {10, 20, 30, 40, 0, 0, 0, 0};
    // Each row holds width index bytes padded to a multiple of four. So a 1-wide picture carries
    // four bytes per row, and these sources are the table followed by one such row.
    const Bytes threeColours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 0};
    const Bytes threeColoursAlpha = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1, 2, 0};
    // The last two tags are JPEGs: one DefineBitsJPEG3 with an all-opaque alpha plane and one
    // DefineBitsJPEG2. They give six media streams, and only the first four are checked byte by
    // byte.
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsLossless, LosslessBody(1, 3, 1, 1, 0, ZlibCompress(oneColour, tools))),
        PictureTag(kDefineBitsLossless2, LosslessBody(2, 3, 1, 1, 0, ZlibCompress(oneColourAlpha, tools))),
        PictureTag(kDefineBitsLossless, LosslessBody(3, 3, 4, 1, 2, ZlibCompress(threeColours, tools))),
        PictureTag(kDefineBitsLossless2, LosslessBody(4, 3, 4, 1, 2, ZlibCompress(threeColoursAlpha, tools))),
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(5, jpeg, ZlibCompress(Bytes(6, 0xFF), tools))),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(6), jpeg})),
    }));
    struct Case {
        Bytes lead;
        Bytes pixels;
    };
    const Case cases[] = {
        {{0x01, 0x01, 0x00, 0xFF, 10, 20, 30}, {0, 0, 0, 0}},
        {{0x01, 0x01, 0x00, 40, 10, 20, 30}, {0, 0, 0, 0}},
        {{0x01, 0x03, 0x00, 0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9}, {0, 1, 2, 0}},
        {{0x01, 0x03, 0x00, 4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11}, {0, 1, 2, 0}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PixelStream p = ParsePixelStream(Media(s, int(i) + 1));
        ASSERT_TRUE(p.ok) << i << ": " << p.error;
        EXPECT_EQ(p.format, 3) << i;
        EXPECT_EQ(p.lead, cases[i].lead) << i;
        EXPECT_EQ(RawInflate(p.deflate, tools), cases[i].pixels) << i;
        // lead[1] holds the colour count, which is one more than the tag's count byte: 0 gives 1
        // and 2 gives 3. That count sets how many 4-byte table entries the stream carries.
        const size_t c = cases[i].lead[1];
        // The stream size counts every chunk's 2-byte length, the fixed 34 bytes and the table.
        // For the three-colour cases, 34 + 4 * 3 = 46 plus the deflate bytes and chunk lengths.
        EXPECT_EQ(Media(s, int(i) + 1).size(), p.deflate.size() + 2 * p.chunkSizes.size() + 34 + 4 * c) << i;
    }
    const ContentsWalk w = Walk(s);
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.media.size(), 6u);
    // All four lossless records share one format value and report no size. The JPEG records use a
    // different value.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.media[i].bitmapFormat, 0x01320103u) << i;
        EXPECT_EQ(w.media[i].bitmapSize, 0u) << i;
    }
    EXPECT_EQ(w.media[4].bitmapFormat, 0x01320003u);
    EXPECT_EQ(w.media[4].bitmapSize, 0u);
    EXPECT_EQ(w.media[5].bitmapFormat, 0x01320003u);
    // Only the DefineBitsJPEG2 record reports a size, and it equals its JPEG data's length. The
    // DefineBitsJPEG3 record reports 0 like the pixel streams.
    EXPECT_EQ(w.media[5].bitmapSize, jpeg.size());
    EXPECT_EQ(dlg.m_anElementCounts[kCountPictures], 6u);
}

// Finds two 32×32 pictures whose streams come out at exactly 4095 and 4096 bytes. The test then
// checks that the first stays in the mini stream and the second goes to sectors.
TEST_F(PixelPictures, StreamOf4095BytesInTheMiniStream4096InSectors) {
    // 32 x 32 pixels: the first r bytes random, the rest 0; r picked so the stream is exact.
    std::mt19937 random(3);
    // The fixed seed makes the noise, and so the r values found, the same on every run.
    Bytes noise(32 * 32 * 4);
    for (uint8_t& b : noise) b = uint8_t(random());
    auto pixelsWith = [&](size_t r) {
        Bytes p(noise.size(), 0);
        std::copy(noise.begin(), noise.begin() + static_cast<ptrdiff_t>(r), p.begin());
        return p;
    };
    // The predicted size of a format 5 stream: deflate bytes d, plus a 2-byte length per chunk of
    // at most 2048 bytes, plus 32 bytes. For d = 4000 that is 4000 + 2·2 + 32 = 4036.
    auto streamLength = [](size_t d) { return d + 2 * ((d + 2047) / 2048) + 32; };
    std::optional<size_t> mini, sectors;
    // More random bytes give a longer deflate stream, so scanning r upward passes the 4095 and
    // 4096 sizes. The first r for each is kept, and the loop stops once both are found.
    for (size_t r = 3000; r < noise.size() && (!mini || !sectors); ++r) {
        const size_t l = streamLength(DeflateLength(pixelsWith(r)));
        if (l == 4095 && !mini) mini = r;
        if (l == 4096 && !sectors) sectors = r;
    }
    ASSERT_TRUE(mini && sectors);
    const Bytes a = pixelsWith(*mini), b = pixelsWith(*sectors);
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsLossless2, LosslessBody(1, 5, 32, 32, std::nullopt, ZlibCompress(a, tools))),
        PictureTag(kDefineBitsLossless2, LosslessBody(2, 5, 32, 32, std::nullopt, ZlibCompress(b, tools))),
    }));
    ASSERT_EQ(Media(s, 1).size(), 4095u);
    ASSERT_EQ(Media(s, 2).size(), 4096u);
    EXPECT_EQ(RawInflate(ParsePixelStream(Media(s, 1)).deflate, tools), a);
    EXPECT_EQ(RawInflate(ParsePixelStream(Media(s, 2)).deflate, tools), b);
    std::vector<std::pair<uint32_t, bool>> media;
    // Only media streams are collected, in storage order, so the pair list lines up with Media 1
    // and Media 2.
    for (const StoredStream& st : dlg.m_storage.m_pStoredStreams) {
        if (st.kind == StreamKind::Media) media.push_back({st.size, st.inSectors});
    }
    EXPECT_EQ(media, (std::vector<std::pair<uint32_t, bool>>{{4095, false}, {4096, true}}));
}

// Data a little short is filled out with zeros, with its line; data that gave less than it
// misses is no picture: skipped, with its line. Data beyond the picture is not read.
TEST_F(PixelPictures, ShortDataIsFilledOnlyWhenItGaveMostOfThePicture) {
    // The pixel bytes are 1 through 24, none of them zero, so after inflating, every zero byte
    // must come from the filling.
    Bytes pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i + 1);
    const Bytes zlib = ZlibCompress(pixels, tools);
    ASSERT_GT(zlib.size(), 16u);
    Bytes longer = pixels;
    longer.resize(pixels.size() + 100, 0xEE);
    struct Case {
        const char* what;
        Bytes data;
        bool kept;
    };
    // Of these cases only the first two keep part of the picture. The damaged and empty data
    // inflate to nothing, and the data cut after 8 bytes gives too little. The longer data still
    // gives a kept picture, with its extra bytes ignored.
    const Case cases[] = {
        {"cut near its end", Bytes(zlib.begin(), zlib.end() - 8), true},
        {"cut after its first bytes", Bytes(zlib.begin(), zlib.begin() + 8), false},
        {"damaged", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x13, 0x37}, false},
        {"empty", {}, false},
        {"longer than the picture", ZlibCompress(longer, tools), true},
    };
    std::vector<Tag> tags;
    uint16_t id = 1;
    for (const Case& c : cases) tags.push_back(PictureTag(kDefineBitsLossless2, LosslessBody(id++, 5, 3, 2, std::nullopt, c.data)));
    const Streams s = ConvertAndRead(MovieOf(tags));
    int media = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string name = "DefineBitsLossless2 " + std::to_string(i + 1) + ": ";
        const bool cutNearEnd = i == 0;
        // A kept case gets no "skipped" line, and only the case cut near its end gets the
        // damaged-or-short line. The longer data is kept silently.
        EXPECT_EQ(dlg.m_strMessages.find("skipped " + name) != std::string::npos, !c.kept) << dlg.m_strMessages;
        EXPECT_EQ(dlg.m_strMessages.find(name + "its pixel data is damaged or short") != std::string::npos, cutNearEnd)
            << dlg.m_strMessages;
        if (!c.kept) continue;
        // Kept pictures take media numbers in order, with no gaps for the skipped ones, so a
        // separate counter tracks them.
        const PixelStream p = ParsePixelStream(Media(s, ++media));
        ASSERT_TRUE(p.ok) << p.error;
        const Bytes inflated = RawInflate(p.deflate, tools);
        ASSERT_EQ(inflated.size(), pixels.size());
        // What the data gave comes first; only the missing end is 0.
        const size_t given = cutNearEnd ? pixels.size() - std::count(inflated.begin(), inflated.end(), 0) : pixels.size();
        EXPECT_GE(given * 2, pixels.size());
        EXPECT_EQ(Bytes(inflated.begin(), inflated.begin() + static_cast<ptrdiff_t>(given)),
                  Bytes(pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(given)));
    }
    EXPECT_EQ(dlg.m_nBitmapCount, 2u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountPictures], 2u);
}

// Three tags are skipped for different reasons. The first claims 65535×65535 but carries only 20
// bytes, the second has format 6, and the third body ends too early. Only the fourth is stored.
TEST_F(PixelPictures, SkippedLosslessTags) {
    const Bytes zlib = ZlibCompress(Bytes(16, 1), tools);
    const Bytes twenty(zlib.begin(), zlib.begin() + std::min<size_t>(20, zlib.size()));
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsLossless2, LosslessBody(1, 5, 65535, 65535, std::nullopt, twenty)),
        PictureTag(kDefineBitsLossless, LosslessBody(2, 6, 2, 2, std::nullopt, zlib)),
        PictureTag(kDefineBitsLossless, {0x03, 0x00, 0x03, 0x01, 0x00, 0x01, 0x00}),  // format 3 needs 8
        PictureTag(kDefineBitsLossless2, LosslessBody(4, 5, 2, 2, std::nullopt, zlib)),
    }));
    EXPECT_EQ(MessageCount("skipped"), 3u) << dlg.m_strMessages;
    ASSERT_EQ(dlg.m_nBitmapCount, 1u);
    // The one kept bitmap keeps its tag id 4 but takes media number 1, so skipped tags leave no
    // gaps in the numbering.
    EXPECT_EQ(dlg.m_pBitmapIds[0], 4);
    EXPECT_EQ(dlg.m_pBitmapMediaNumbers[0], 1);
    EXPECT_EQ(dlg.m_anElementCounts[kCountPictures], 1u);
    EXPECT_TRUE(s.count("Media 1"));
    EXPECT_FALSE(s.count("Media 2"));
}

class Jpeg3Pictures : public PictureTest {
protected:
    // ARGB as stored, from the decoded colours and the alpha values.
    static Bytes Argb(const Djpeg& colours, const Bytes& alpha) {
        Bytes out;
        for (size_t i = 0; i < alpha.size(); ++i) {
            const uint8_t a = alpha[i];
            out.insert(out.end(), {a, a ? colours.pixels[3 * i] : uint8_t(0), a ? colours.pixels[3 * i + 1] : uint8_t(0),
                                   a ? colours.pixels[3 * i + 2] : uint8_t(0)});
        }
        return out;
    }
};

// Runs the DefineBitsJPEG3 alpha plane through whole, short, empty, damaged and too-long data.
// Alpha that is missing is taken as 0xFF, and extra alpha is ignored.
TEST_F(Jpeg3Pictures, AlphaPlaneCases) {
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Djpeg colours = DecodeWithDjpeg(tools, jpeg);
    ASSERT_EQ(colours.exitCode, 0);
    const Bytes alpha = {0x00, 0x80, 0xFF, 0x01, 0x00, 0x40};
    const Bytes zlib = ZlibCompress(alpha, tools);
    // Holds only the first row of the 3×2 picture, so the second row is filled with 0xFF.
    const Bytes rowShort = ZlibCompress(Bytes(alpha.begin(), alpha.begin() + 3), tools);
    // A first block of the reserved type: nothing inflates.
    const Bytes damaged = {0x78, 0x9C, 0xFF, 0xFF, 0x00};
    struct Case {
        const char* what;
        Bytes plane;
        Bytes alpha;
        bool line;
    };
    const Case cases[] = {
        {"whole plane", zlib, alpha, false},
        {"one row short", rowShort, {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"empty", {}, Bytes(6, 0xFF), true},
        {"damaged", damaged, Bytes(6, 0xFF), true},
        {"longer than the picture", ZlibCompress(Cat({alpha, Bytes(50, 7)}), tools), alpha, false},
    };
    std::vector<Tag> tags;
    uint16_t id = 1;
    for (const Case& c : cases) tags.push_back(PictureTag(kDefineBitsJpeg3, Jpeg3Body(id++, jpeg, c.plane)));
    const Streams s = ConvertAndRead(MovieOf(tags));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PixelStream p = ParsePixelStream(Media(s, int(i) + 1));
        ASSERT_TRUE(p.ok) << cases[i].what << ": " << p.error;
        EXPECT_EQ(p.format, 5);
        EXPECT_EQ(p.width, 3);
        EXPECT_EQ(p.height, 2);
        EXPECT_EQ(p.bounds, BoundsBytes(3, 2));
        EXPECT_EQ(p.lead, Bytes{0x01});
        EXPECT_EQ(RawInflate(p.deflate, tools), Argb(colours, cases[i].alpha)) << cases[i].what;
    }
    // The three cases with line set (one row short, empty, damaged) each add one "alpha values are
    // missing" line.
    EXPECT_EQ(MessageCount("alpha values are missing"), 3u) << dlg.m_strMessages;
    ASSERT_EQ(dlg.m_nBitmapCount, std::size(cases));
    // Even though a DefineBitsJPEG3 is stored as pixels, its record is not marked lossless and
    // carries no known size.
    EXPECT_EQ(dlg.m_pBitmapIsLossless[0], 0);
    EXPECT_EQ(dlg.m_pBitmapIsPixels[0], 1);
    EXPECT_EQ(dlg.m_pBitmapSizeKnown[0], 0);
}

TEST_F(Jpeg3Pictures, PhotoshopPrefixDecodesFromTheSecondStart) {
    const Bytes jpeg = CJpeg(tools, Gradient(24, 16));
    const Djpeg colours = DecodeWithDjpeg(tools, jpeg);
    // A prefix with a frame header of its own (99 x 99) that the decoder must not see.
    Bytes prefix = {0xFF, 0xD8, 0xFF, 0xED, 0x00, 0x0B};
    for (char c : std::string("Photoshop")) prefix.push_back(uint8_t(c));
    prefix.insert(prefix.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x63, 0x00, 0x63, 0x01, 0x01, 0x11, 0x00});
    // The real image follows a block with its own start marker and a 99×99 frame header. Only the
    // image's 24×16 size may be used, and no message may appear.
    const Bytes data = Cat({PrefixEndStart(), prefix, jpeg});
    const Bytes alpha(24 * 16, 0xFF);
    const Streams s = ConvertAndRead(MovieOf({PictureTag(kDefineBitsJpeg3, Jpeg3Body(1, data, ZlibCompress(alpha, tools)))}));
    const PixelStream p = ParsePixelStream(Media(s, 1));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 24);
    EXPECT_EQ(p.height, 16);
    EXPECT_EQ(RawInflate(p.deflate, tools), Argb(colours, alpha));
    EXPECT_EQ(dlg.m_strMessages, "");
}

TEST_F(Jpeg3Pictures, ExifThumbnailIsNoStartOfTheImage) {
    const Bytes jpeg = CJpeg(tools, Gradient(24, 16));
    // The camera-style file carries a segment that holds a complete 8×8 JPEG thumbnail. The
    // decoder must take the 24×16 frame and not the thumbnail's start.
    const Bytes camera = ReplaceJpegSegment(jpeg, 0xE0, ExifWithThumbnail(CJpeg(tools, Gradient(8, 8))));
    const JpegParts parts = SplitJpeg(camera);
    const Djpeg colours = DecodeWithDjpeg(tools, camera);
    ASSERT_EQ(colours.exitCode, 0);
    Bytes alpha(24 * 16);
    // Varied alpha values, including zeros at i = 0 and every multiple of 256, check the per-pixel
    // alpha handling against Argb.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 37);
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(1, camera, ZlibCompress(alpha, tools))),
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(2, Cat({parts.tables, parts.image}), ZlibCompress(alpha, tools))),
    }));
    for (int n = 1; n <= 2; ++n) {
        const PixelStream p = ParsePixelStream(Media(s, n));
        ASSERT_TRUE(p.ok) << n << ": " << p.error;
        EXPECT_EQ(p.width, 24) << n;
        EXPECT_EQ(p.height, 16) << n;
        EXPECT_TRUE(RawInflate(p.deflate, tools) == Argb(colours, alpha)) << n;
    }
    EXPECT_EQ(dlg.m_strMessages, "");
}

TEST_F(Jpeg3Pictures, UndecodableJpegKeepsAlphaAndNumbering) {
    // A frame header of 3 x 2 and a scan, but no quantisation or Huffman tables.
    const Bytes broken = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x02, 0x00, 0x03, 0x03, 0x01, 0x11, 0x00,
                          0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11,
                          0x03, 0x11, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9};
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    const Bytes alpha = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50};
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(1, broken, ZlibCompress(alpha, tools))),
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(2, png, ZlibCompress(alpha, tools))),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(3), jpeg})),
    }));
    // The broken JPEG still gives a 3×2 picture from its frame header. Every colour byte is 0 and
    // the alpha is kept.
    const PixelStream p = ParsePixelStream(Media(s, 1));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    Bytes expected;
    for (uint8_t a : alpha) expected.insert(expected.end(), {a, 0, 0, 0});
    EXPECT_EQ(RawInflate(p.deflate, tools), expected);
    // A cut PNG is no picture at all: skipped, its number taken by the next.
    EXPECT_EQ(MessageCount("cannot be decoded"), 2u) << dlg.m_strMessages;
    EXPECT_EQ(MessageCount("skipped DefineBitsJPEG3 2: its PNG data cannot be decoded"), 1u) << dlg.m_strMessages;
    EXPECT_TRUE(platform.Boxes().empty());
    ASSERT_EQ(dlg.m_nBitmapCount, 2u);
    // The DefineBitsJPEG2 with tag id 3 becomes bitmap 2 and Media 2, right after the broken JPEG.
    // Its stream is the JPEG data plus 16 bytes.
    EXPECT_EQ(dlg.m_pBitmapIds[1], 3);
    EXPECT_EQ(dlg.m_pBitmapMediaNumbers[1], 2);
    EXPECT_EQ(Media(s, 2).size(), jpeg.size() + 16);
}

constexpr uint8_t kSos[] = {0xFF, 0xDA};

// JPEG data that ends near the end of its scan decodes with libjpeg's warning box, its last rows
// made up; data that ends before it reached half the rows is skipped with its line, no box.
TEST_F(Jpeg3Pictures, CutJpegDecodesWithItsWarningBoxOnlyWhenItReachedMostRows) {
    // The picture is 24×128, so the "most rows" threshold is 64.
    constexpr uint32_t kWidth = 24, kHeight = 128;
    const Bytes jpeg = CJpeg(tools, Gradient(kWidth, kHeight));
    const size_t scan = size_t(std::search(jpeg.begin(), jpeg.end(), std::begin(kSos), std::end(kSos)) - jpeg.begin());
    ASSERT_LT(scan, jpeg.size());
    // Keeps everything up to the scan marker plus tenths/10 of the remaining bytes. With 1000
    // bytes and the scan at 600, cutAt(9) keeps 600 + 400·9/10 = 960 bytes.
    auto cutAt = [&](size_t tenths) {
        return Bytes(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(scan + (jpeg.size() - scan) * tenths / 10));
    };
    const Bytes alpha = ZlibCompress(Bytes(kWidth * kHeight, 0xFF), tools);
    // Exactly one box is scripted, so a second box from the 3/10 cut would show up as a second
    // entry in Boxes().
    platform.QueueBox(ScriptedBox{BoxAnswer::Ok, std::string("JPEG Error"), std::string("Premature end of JPEG file")});
    const Streams s = ConvertAndRead(MovieOf({PictureTag(kDefineBitsJpeg3, Jpeg3Body(1, cutAt(9), alpha)),
                                              PictureTag(kDefineBitsJpeg3, Jpeg3Body(2, cutAt(3), alpha))}));
    ASSERT_EQ(platform.Boxes().size(), 1u);
    EXPECT_EQ(platform.Boxes()[0].title, "JPEG Error");
    ASSERT_EQ(dlg.m_nBitmapCount, 1u);
    EXPECT_EQ(dlg.m_pBitmapIds[0], 1);
    const PixelStream p = ParsePixelStream(Media(s, 1));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(p.height, kHeight);
    EXPECT_EQ(RawInflate(p.deflate, tools).size(), kWidth * kHeight * 4);
    const std::string start = "skipped DefineBitsJPEG3 2: its JPEG data ends after ";
    const std::string end = " of the 128 rows of its 24 x 128 picture\n";
    // The skip line must be the whole message log: it starts at offset 0 and ends the string. The
    // row count between the fixed parts is parsed out.
    ASSERT_EQ(dlg.m_strMessages.rfind(start, 0), 0u) << dlg.m_strMessages;
    const size_t endAt = dlg.m_strMessages.find(end);
    ASSERT_NE(endAt, std::string::npos) << dlg.m_strMessages;
    EXPECT_EQ(endAt + end.size(), dlg.m_strMessages.size()) << dlg.m_strMessages;
    const int rows = std::stoi(dlg.m_strMessages.substr(start.size(), endAt - start.size()));
    EXPECT_LT(rows, 64);
}

TEST_F(Jpeg3Pictures, JpegLengthPastTheTagIsSkipped) {
    const Bytes jpeg = CJpeg(tools, Gradient(3, 2));
    // Both bodies put the 4-byte JPEG length at offsets 2 to 5, after the 2-byte id. The first
    // sets it to 0xFFFFFFFF.
    Bytes lengthAll = Jpeg3Body(1, jpeg, {});
    lengthAll[2] = lengthAll[3] = lengthAll[4] = lengthAll[5] = 0xFF;
    Bytes lengthPlusOne = Jpeg3Body(2, jpeg, {});
    // The body is 2 + 4 + JPEG bytes, so the exact length would be size − 6, and size − 5 claims
    // one byte too many. A 300-byte JPEG gives a 306-byte body and a length of 301.
    const uint32_t a = uint32_t(lengthPlusOne.size() - 5);
    std::copy_n(Le32Bytes(a).begin(), 4, lengthPlusOne.begin() + 2);
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg3, lengthAll),
        PictureTag(kDefineBitsJpeg3, lengthPlusOne),
        PictureTag(kDefineBitsJpeg3, {0x01, 0x00, 0x00, 0x00, 0x00}),
    }));
    EXPECT_EQ(MessageCount("skipped"), 3u) << dlg.m_strMessages;
    EXPECT_EQ(dlg.m_nBitmapCount, 0u);
    EXPECT_EQ(dlg.m_anElementCounts[kCountPictures], 0u);
    EXPECT_FALSE(s.count("Media 1"));
}

}  // namespace
}  // namespace tarq::test
