// The byte rules of the JPEG kinds and of the pixel stream's chunks, one table per rule.
#include <gtest/gtest.h>

#include <random>

#include "pictures/picture_fixture.h"
#include "swf/picture_data.h"

namespace tarq::test {
namespace {

// The expected tables are the body with its leading FF D8 and trailing FF D9 taken off, after a
// leading FF D9 FF D8 pair is dropped; bodies of four bytes or fewer, counted after that pair,
// give no tables.
TEST(JpegTables, BodiesAsKept) {
    struct Case {
        const char* what;
        Bytes body;
        Bytes tables;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one byte", {0xFF}, {}},
        {"two bytes", {0xFF, 0xD8}, {}},
        {"three bytes", {0xFF, 0xD8, 0xFF}, {}},
        {"markers only", {0xFF, 0xD8, 0xFF, 0xD9}, {}},
        {"plain", {0xFF, 0xD8, 0xFF, 0xDB, 0x01, 0xFF, 0xD9}, {0xFF, 0xDB, 0x01}},
        {"end-start in front", {0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xDB, 0x01, 0xFF, 0xD9}, {0xFF, 0xDB, 0x01}},
        {"end-start and too short after it", {0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8}, {}},
    };
    // The case's name is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases) EXPECT_EQ(JpegTablesFromBody(c.body), c.tables) << c.what;
}

// The cases show the tables going after the first segment that follows the start marker. They go
// straight after FF D8 when that segment is a scan, runs past the data or cannot be read, and they
// are appended when the data is too short to hold a start marker.
TEST(JpegTables, SplicePoint) {
    // A frame header of 17 bytes without 0xFF, then the next marker: the tables go before it.
    Bytes frame = {0xFF, 0xC0, 0x00, 0x11};
    // Payload bytes 1 to 15 hold no 0xFF, and the stated length 0x11 = 17 counts the two length
    // bytes plus these 15, so the segment is 19 bytes.
    for (int i = 0; i < 15; ++i) frame.push_back(uint8_t(i + 1));
    const Bytes rest = {0xFF, 0xDA, 0x00, 0x02, 0x55, 0xFF, 0xD9};
    Bytes tables130(130);
    // Values 0 to 129, so none of the 130 bytes is 0xFF.
    for (size_t i = 0; i < tables130.size(); ++i) tables130[i] = uint8_t(i);
    // An APP segment of length 400 without 0xFF in its body.
    Bytes app = {0xFF, 0xE0, 0x01, 0x90};
    // Length 0x0190 = 400 covers the two length bytes, so the segment is 2 + 400 bytes: its four
    // header bytes plus 398 filler bytes of 0x41.
    app.resize(2 + 400, 0x41);
    const Bytes soi = {0xFF, 0xD8};
    const Bytes tables = {0xFF, 0xDB, 0x00, 0x03, 0x07};
    // 255 x 255: height and width 00 FF.
    const Bytes frame255 = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xFF, 0x00, 0xFF, 0x03,
                            0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    // The thumbnail is a whole JPEG with its own FF D8 and segments, so the splice must step over
    // this APP1 by its stated length and not by searching for markers.
    const Bytes exif = ExifWithThumbnail(Cat({soi, tables, frame255, rest}));

    struct Case {
        const char* what;
        Bytes data;
        Bytes tables;
        Bytes expected;
    };
    const Case cases[] = {
        {"after the frame header", Cat({soi, frame, rest}), tables130, Cat({soi, frame, tables130, rest})},
        {"after an APP segment", Cat({soi, app, rest}), tables, Cat({soi, app, tables, rest})},
        {"no 0xFF from offset 4: after the start marker", Cat({soi, {0x00, 0x01, 0x02, 0x03, 0x04}}), tables,
         Cat({soi, tables, {0x00, 0x01, 0x02, 0x03, 0x04}})},
        {"end-start in front goes first", Cat({PrefixEndStart(), soi, frame, rest}), tables,
         Cat({soi, frame, tables, rest})},
        {"no tables", Cat({soi, frame, rest}), {}, Cat({soi, frame, rest})},
        {"0xFF inside the frame header", Cat({soi, frame255, rest}), tables, Cat({soi, frame255, tables, rest})},
        {"after an APP1 holding a thumbnail", Cat({soi, exif, frame, rest}), tables,
         Cat({soi, exif, tables, frame, rest})},
        {"a scan first: before it", Cat({soi, rest}), tables, Cat({soi, tables, rest})},
        {"a first segment running past the data: after the start marker", Cat({soi, {0xFF, 0xE0, 0x00, 0x40, 1}}),
         tables, Cat({soi, tables, {0xFF, 0xE0, 0x00, 0x40, 1}})},
        {"data of two bytes", {0x01, 0x02}, tables, Cat({{0x01, 0x02}, tables})},
        {"empty data", {}, tables, tables},
    };
    // Each case calls the splice with its own data and tables and compares the whole result.
    for (const Case& c : cases) EXPECT_EQ(SpliceJpegTables(c.data, c.tables), c.expected) << c.what;
}

// Repair drops a leading FF D9 FF D8 and merges a tables stream with the image stream that follows
// it. Here 9 + 12 bytes become 17: the tables' FF D9 and the image's FF D8 go, and the DQT lands
// after the image's frame header.
TEST(JpegTables, RepairedStreams) {
    const Bytes image = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0xFF, 0xDA, 0x09, 0xFF, 0xD9};
    const Bytes tables = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x02, 0xFF, 0xD9};
    // The image without its FF D8, so a case can put an APP1 between the start marker and the
    // frame.
    const Bytes imageAfterStart(image.begin() + 2, image.end());
    struct Case {
        const char* what;
        Bytes data;
        Bytes expected;
    };
    const Case cases[] = {
        {"end-start in front", Cat({PrefixEndStart(), image}), image},
        {"single stream stays whole", image, image},
        {"two streams merged 4 bytes shorter",
         Cat({tables, image}),
         Cat({{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01}, {0xFF, 0xDB, 0x00, 0x03, 0x02}, {0xFF, 0xDA, 0x09, 0xFF, 0xD9}})},
        {"empty tables in front (SOI EOI)", Cat({{0xFF, 0xD8, 0xFF, 0xD9}, image}), image},
        {"not a JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, {0x89, 'P', 'N', 'G', 0x0D, 0x0A}},
        {"a thumbnail in APP1 is no second stream", Cat({{0xFF, 0xD8}, ExifWithThumbnail(tables), imageAfterStart}),
         Cat({{0xFF, 0xD8}, ExifWithThumbnail(tables), imageAfterStart})},
        {"two streams, the image's APP1 holding a thumbnail",
         Cat({tables, {0xFF, 0xD8}, ExifWithThumbnail(tables), {0xFF, 0xDA, 0x09, 0xFF, 0xD9}}),
         Cat({{0xFF, 0xD8}, ExifWithThumbnail(tables), {0xFF, 0xDB, 0x00, 0x03, 0x02}, {0xFF, 0xDA, 0x09, 0xFF, 0xD9}})},
        {"empty", {}, {}},
    };
    // Streams that are not JPEG, or are empty, are expected back unchanged.
    for (const Case& c : cases) EXPECT_EQ(RepairJpegStream(c.data), c.expected) << c.what;
}

// The expected lengths end a picture at the FF D9 that follows a scan. A second picture starting
// right after it is left out, while junk or a lone FF after it is counted in, and an FF D9 with no
// scan before it does not end the picture.
TEST(PictureData, FirstJpegPictureLength) {
    // The scan segment states its length 00 02, so segment lengths can be followed up to the end
    // marker.
    const Bytes image = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0xFF, 0xDA, 0x00, 0x02, 0x09, 0xFF, 0xD9};
    const Bytes tables = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x02, 0xFF, 0xD9};
    const Bytes noScan = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0xFF, 0xD9};
    struct Case {
        const char* what;
        Bytes data;
        size_t expected;
    };
    const Case cases[] = {
        {"one picture", image, image.size()},
        {"a picture and another", Cat({image, image}), image.size()},
        {"a picture and junk", Cat({image, {0x00, 0xFF, 0xD8}}), image.size() + 3},
        {"a picture and a start cut short", Cat({image, {0xFF}}), image.size() + 1},
        {"tables, then the image", Cat({tables, image}), tables.size() + image.size()},
        {"a frame without a scan, then a picture", Cat({noScan, image}), noScan.size() + image.size()},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstJpegPictureLength(c.data), c.expected) << c.what;
}

TEST(PixelChunks, ChunksOfFullSizeThenTheRest) {
    ScratchFolder folder;
    std::mt19937 random(7);
    // Random bytes deflate to stored blocks a few bytes longer than the input; find the input
    // that gives exactly 4096 deflate bytes.
    bool found = false;
    // The fixed seed makes this search the same on every run; only a deflate length of 4096 fills
    // exactly two chunks of 2048.
    for (size_t n = 4070; n < 4100 && !found; ++n) {
        Bytes pixels(n);
        for (uint8_t& b : pixels) b = uint8_t(random());
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        PixelChunkWriter chunks(out);
        ASSERT_TRUE(chunks.Write(pixels));
        ASSERT_TRUE(chunks.Finish());
        if (chunks.DeflateLength() != 4096) {
            std::fclose(out);
            continue;
        }
        found = true;
        // The buffer is larger than the expected file, so fread shows any surplus bytes and the
        // size check below catches them.
        Bytes written(2 + 4096 + 2 * 2 + 5 + 10);
        std::rewind(out);
        written.resize(std::fread(written.data(), 1, written.size(), out));
        std::fclose(out);
        // Five lead bytes, two chunks of a 2-byte length plus 2048 bytes each, then a zero length:
        // 5 + 2 + 2048 + 2 + 2048 + 2 = 4107.
        ASSERT_EQ(written.size(), 5 + 2 + 2048 + 2 + 2048 + 2u);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 5), (Bytes{0x01, 0x02, 0x00, 0x78, 0x01}));
        EXPECT_EQ(Le16At(written, 5), 2048);
        EXPECT_EQ(Le16At(written, 5 + 2 + 2048), 2048);
        EXPECT_EQ(Le16At(written, written.size() - 2), 0);
        // The deflate data is rebuilt from the two chunk bodies, leaving out their lengths and the
        // closing zero.
        Bytes deflate(written.begin() + 7, written.begin() + 7 + 2048);
        deflate.insert(deflate.end(), written.begin() + 7 + 2048 + 2, written.end() - 2);
        EXPECT_EQ(RawInflate(deflate, folder), pixels);
    }
    EXPECT_TRUE(found);
}

// The chunked output must match byte for byte a raw deflate (window bits -15) at level 1 from
// python3's zlib.
TEST(PixelChunks, SameBytesAsZlibLevelOne) {
    ScratchFolder folder;
    Bytes pixels;
    for (int i = 0; i < 300000; ++i) pixels.push_back(uint8_t((i * 31) ^ (i >> 7)));
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    PixelChunkWriter chunks(out);
    // Fed in uneven pieces, as rows arrive.
    for (size_t at = 0; at < pixels.size(); at += 777) {
        // Pieces of 777 bytes; 386 of them cover 299922 bytes, so the last piece is 78 bytes.
        ASSERT_TRUE(chunks.Write({pixels.data() + at, std::min<size_t>(777, pixels.size() - at)}));
    }
    ASSERT_TRUE(chunks.Finish());
    // 1000 spare bytes leave room for the lead and the 2-byte chunk lengths around the deflate
    // data.
    Bytes written(chunks.DeflateLength() + 1000);
    std::rewind(out);
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    Bytes deflate;
    // Chunk lengths start after the five lead bytes.
    size_t at = 5;
    for (size_t n; (n = Le16At(written, at)) != 0; at += 2 + n) {
        EXPECT_LE(n, 2048u);
        deflate.insert(deflate.end(), written.begin() + at + 2, written.begin() + at + 2 + n);
    }
    // The zero length must be the last two bytes of the file.
    EXPECT_EQ(at + 2, written.size());
    EXPECT_EQ(deflate.size(), chunks.DeflateLength());
    const Bytes expected =
        Python("c = zlib.compressobj(1, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)\nr = c.compress(d) + c.flush()",
               pixels, folder);
    EXPECT_EQ(deflate, expected);
}

TEST(PixelChunks, Widen5Bits) {
    EXPECT_EQ(Widen5(0), 0);
    // The expected values fit (v << 3) | (v >> 2): 16 gives 128 | 4 = 0x84, and 31 gives 248 | 7 =
    // 255.
    EXPECT_EQ(Widen5(31), 255);
    EXPECT_EQ(Widen5(16), 0x84);
}

TEST(PictureData, PixelCapText) {
    // Powers of two are expected as 2^k, with 1 as 2^0. Other counts, and 0, are expected in
    // decimal.
    EXPECT_EQ(PixelCapText(kMaxPicturePixels), "2^28");
    EXPECT_EQ(PixelCapText(uint64_t(1) << 16), "2^16");
    EXPECT_EQ(PixelCapText(1), "2^0");
    EXPECT_EQ(PixelCapText(1000), "1000");
    EXPECT_EQ(PixelCapText(0), "0");
}

}  // namespace
}  // namespace tarq::test
