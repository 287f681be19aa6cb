/*
 * Tests the JPEG side of the media code: CJpegConverter decoding into the 24-bit "tmp.bmp" of the
 * dialog's work folder, compared row by row with djpeg, and its result codes on truncated, broken,
 * huge, missing and unwritable input; then MergeJpegTables on the two-stream form, JpegMarkerWalk,
 * ReadJpegSize and StripPhotoshopPrefix. Input pictures come from cjpeg run on generated PNM
 * files, or from libjpeg directly for CMYK, and some are then cut or patched byte by byte at
 * marker offsets. The dialog tests go through an ExpectingPlatform, so each message box a decode
 * shows has to be announced with ExpectBox first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include "app/ConverterDlg.h"
#include "media/jpeg_converter.h"
#include "media/jpeg_tables.h"
#include "media_files.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/scripted_expect.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

using namespace tarq::testing;

// Width, height and samples of a PNM as ParsePnm reads it; pixels stays empty when the header runs
// past the data.
struct Pnm {
    int width = 0;
    int height = 0;
    Bytes pixels;
};

// P5/P6 as djpeg and our fixtures write them: magic, width, height, maxval, one blank, samples.
Pnm ParsePnm(const Bytes& b) {
    Pnm p;
    // Starts after the two-byte magic; the three numbers read are width, height and maxval, then
    // one byte after maxval is skipped. Comment lines are not handled.
    size_t at = 2;
    int fields[3] = {};
    for (int& f : fields) {
        while (at < b.size() && std::isspace(b[at])) ++at;
        while (at < b.size() && std::isdigit(b[at])) f = f * 10 + (b[at++] - '0');
    }
    ++at;
    p.width = fields[0];
    p.height = fields[1];
    // After that skip at can lie one past the end; the check then leaves pixels empty.
    if (at <= b.size()) p.pixels.assign(b.begin() + long(at), b.end());
    return p;
}

Bytes MakePnm(bool colour, int width, int height) {
    const std::string head = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n255\n";
    Bytes b(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < (colour ? 3 : 1); ++c) b.push_back(uint8_t((x * 37 + y * 71 + c * 90) % 256));
    return b;
}

// Rows of "tmp.bmp" without their padding, after checking the header.
Bytes BmpRows(const Bytes& bmp, uint32_t width, uint32_t height) {
    EXPECT_GE(bmp.size(), 54u);
    if (bmp.size() < 54) return {};
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // BmpStride is width x 3 rounded up to a multiple of 4. The checks follow the standard 54-byte
    // header: file size at 2, pixel offset 54 at 10, info size 40 at 14, width, height, 1 plane
    // and 24 bits.
    const size_t stride = BmpStride(width);
    EXPECT_EQ(Le32(bmp, 2), 54 + stride * height);
    EXPECT_EQ(bmp.size(), 54 + stride * height);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), width);
    EXPECT_EQ(Le32(bmp, 22), height);
    EXPECT_EQ(Le16(bmp, 26), 1);
    EXPECT_EQ(Le16(bmp, 28), 24);
    Bytes rows;
    // Stops at a row the file cuts short, so a short file yields fewer rows instead of reads past
    // its end; rows are taken in file order and compared with djpeg's rows just as they are.
    for (uint32_t y = 0; y < height && 54 + y * stride + stride <= bmp.size(); ++y) {
        const size_t row = 54 + y * stride;
        rows.insert(rows.end(), bmp.begin() + long(row), bmp.begin() + long(row + width * 3));
        for (size_t k = row + width * 3; k < row + stride; ++k) EXPECT_EQ(bmp[k], 0) << "padding of row " << y;
    }
    return rows;
}

class JpegTest : public MediaFolderTest {
protected:
    void SetUp() override {
        MediaFolderTest::SetUp();
        // Points the dialog's work folder at the test folder, so WorkPath(kDecodedBitmap) lands
        // beside the inputs.
        dialog.m_szWorkFolder = dir_.string();
    }
    // Makes a JPEG with cjpeg from a generated picture.
    std::string MakeJpeg(const std::string& name, bool colour, int width, int height, const std::string& options = "") {
        const std::string pnm = Path(name + (colour ? ".ppm" : ".pgm"));
        WriteBytes(pnm, MakePnm(colour, width, height));
        const std::string jpg = Path(name + ".jpg");
        int status = 0;
        RunCommand("cjpeg " + options + " -outfile '" + jpg + "' '" + pnm + "'", &status);
        EXPECT_EQ(status, 0);
        return jpg;
    }
    Pnm Djpeg(const std::string& jpg) { return ParsePnm(RunBytes("djpeg -rgb -ppm '" + jpg + "' 2>/dev/null")); }
    // As the driver calls it: the dialog's converter, "tmp.bmp" in the work folder.
    int Decode(const std::string& jpg) {
        return dialog.m_jpegConverter.DecodeJpegToBitmap(jpg.c_str(), 101, 0, "", 0, dialog.WorkPath(kDecodedBitmap),
                                                         dialog.m_platform);
    }

    ExpectingPlatform platform;  // any box not expected fails the test
    // Declared after platform, so platform is already constructed when the dialog is given it.
    CConverterDlg dialog{platform};
};

TEST_F(JpegTest, RowsMatchAnIndependentDecoder) {
    struct Case {
        const char* name;
        bool colour;
        int width;
        int height;
        const char* options;
    };
    const Case cases[] = {
        {"odd", true, 13, 7, ""},
        {"grey", false, 13, 7, "-grayscale"},
        {"progressive", true, 21, 9, "-progressive"},
        {"wide", true, 300, 2, "-quality 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpg = MakeJpeg(c.name, c.colour, c.width, c.height, c.options);
        // Widths 13 and 21 give padded rows (39 bytes in 40, 63 in 64); 300 gives 900 and needs
        // none. Grey pictures are compared with djpeg -rgb output, so each grey sample must appear
        // three times.
        ASSERT_EQ(Decode(jpg), kJpegBitmapWritten);
        const Pnm expected = Djpeg(jpg);
        ASSERT_EQ(expected.width, c.width);
        ASSERT_EQ(expected.pixels.size(), size_t(c.width * c.height * 3));
        EXPECT_EQ(BmpRows(ReadBytes(Path("tmp.bmp")), c.width, c.height), expected.pixels);
    }
}

TEST_F(JpegTest, StrideAndFileSizeFollowTheWidth) {
    struct Case {
        int width;
        int height;
        size_t stride;
        size_t fileSize;
    };
    // Width 1 needs 3 bytes, stride 4; 3 needs 9, stride 12; 10 needs 30, stride 32, file 54 + 32
    // = 86; 4 needs 12, already aligned, file 66.
    const Case cases[] = {{1, 2, 4, 54 + 8}, {3, 2, 12, 54 + 24}, {10, 1, 32, 86}, {4, 1, 12, 66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(BmpStride(size_t(c.width)), c.stride);
        ASSERT_EQ(Decode(MakeJpeg("s", true, c.width, c.height)), kJpegBitmapWritten);
        const Bytes bmp = ReadBytes(Path("tmp.bmp"));
        EXPECT_EQ(bmp.size(), c.fileSize);
        EXPECT_EQ(Le32(bmp, 2), c.fileSize);
        EXPECT_EQ(Le32(bmp, 22), uint32_t(c.height));
    }
}

// Data that ends after most of the picture's rows warns once (a box) and the bitmap is written,
// its last rows made up; data that ends before half of them gives kJpegDataShort with the rows it
// reached, and neither a box nor a bitmap. A progressive picture is read whole before its first
// row: it reached every row once its first scans are in.
TEST_F(JpegTest, TruncatedPictureIsFilledInOnlyWhenItReachedMostRows) {
    struct Case {
        const char* what;
        const char* options;
        size_t keptPercent;  // of the file
        bool written;
    };
    const Case cases[] = {
        {"sequential, cut near its end", "-quality 95", 95, true},
        {"sequential, cut at a third", "-quality 95", 33, false},
        {"progressive, cut in its last scan", "-quality 95 -progressive", 97, true},
        {"progressive, cut in its first scan", "-quality 95 -progressive", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 128 rows, so half of them is the 64 that the short cases must stay below.
        Bytes jpg = ReadBytes(MakeJpeg("t", true, 64, 128, c.options));
        // 0: a few bytes into the first scan's data.
        size_t keep = jpg.size() * c.keptPercent / 100;
        // For the 0 case the cut is found from the first FF DA: i + 2 passes the marker, the
        // big-endian length covers the scan header, and 8 bytes of scan data are kept.
        if (c.keptPercent == 0) {
            for (size_t i = 0; i + 1 < jpg.size(); ++i) {
                if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) {
                    keep = i + 2 + (size_t(jpg[i + 2]) << 8 | jpg[i + 3]) + 8;
                    break;
                }
            }
        }
        jpg.resize(keep);
        WriteBytes(Path("cut.jpg"), jpg);
        ::unlink(Path("tmp.bmp").c_str());
        // The box is announced only for the written cases; VerifyAllUsed then fails the case if it
        // was never shown.
        if (c.written) platform.ExpectBox("JPEG Error", "Premature end of JPEG file", BoxAnswer::Ok);
        // Starting at 12345 tells a decode that leaves rows alone apart from one that sets it.
        uint32_t rows = 12345;
        const int result = dialog.m_jpegConverter.DecodeJpegToBitmap(Path("cut.jpg").c_str(), 101, 0, "", 0,
                                                                     dialog.WorkPath(kDecodedBitmap), dialog.m_platform,
                                                                     kMaxJpegPixels, &rows);
        platform.VerifyAllUsed();
        if (c.written) {
            EXPECT_EQ(result, kJpegBitmapWritten);
            EXPECT_EQ(ReadBytes(Path("tmp.bmp")).size(), 54u + 64 * 128 * 3);
            EXPECT_EQ(rows, 12345u) << "said only of data too short";
        } else {
            EXPECT_EQ(result, kJpegDataShort);
            EXPECT_FALSE(std::filesystem::exists(Path("tmp.bmp")));
            EXPECT_LT(rows, 64u);
        }
    }
    // One box from each of the two written cases and none from the others.
    EXPECT_EQ(platform.Boxes().size(), 2u);
}

// Whole pictures of every coding the decoder takes are never taken for data that ran out,
// whatever their height against the rows of blocks (the end of their data is reached while the
// last row of blocks is decoded, or one ahead of the rows put out).
TEST_F(JpegTest, WholePicturesOfEveryCodingAreNeverShort) {
    // Default cjpeg colour, full 1x1 sampling, progressive and arithmetic coding and their mix,
    // and a restart interval of one block, plain and arithmetic.
    const char* const codings[] = {"",           "-sample 1x1", "-progressive",       "-arithmetic",
                                   "-arithmetic -progressive", "-restart 1B", "-arithmetic -restart 1B"};
    for (const char* coding : codings) {
        // Heights sit on and one off multiples of 8 and 16, so the last row of blocks is full,
        // barely begun or nearly full.
        for (const int height : {1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40, 47, 64}) {
            SCOPED_TRACE(std::string(coding) + ", height " + std::to_string(height));
            const std::string jpg = MakeJpeg("whole", true, 19, height, coding);
            uint32_t rows = 12345;
            const int result = dialog.m_jpegConverter.DecodeJpegToBitmap(jpg.c_str(), 101, 0, "", 0,
                                                                         dialog.WorkPath(kDecodedBitmap),
                                                                         dialog.m_platform, kMaxJpegPixels, &rows);
            EXPECT_EQ(result, kJpegBitmapWritten);
            EXPECT_EQ(rows, 12345u);
            EXPECT_EQ(BmpRows(ReadBytes(Path("tmp.bmp")), 19, uint32_t(height)), Djpeg(jpg).pixels);
        }
    }
    EXPECT_TRUE(platform.Boxes().empty());
}

// Offset of the SOF0 segment's marker in a cjpeg file.
size_t FindSof0(const Bytes& jpg) {
    // The search starts past SOI at 2, so a return of 0 can only mean none was found.
    for (size_t i = 2; i + 1 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) return i;
    return 0;
}

TEST_F(JpegTest, FatalErrorsGiveMinusSevenWithoutBoxOrBitmap) {
    const Bytes good = ReadBytes(MakeJpeg("g", true, 16, 16));
    const size_t sof = FindSof0(good);
    ASSERT_GT(sof, 0u);
    Bytes badPrecision = good;
    // Byte sof + 4 is the sample precision and sof + 9 the component count; byte 1 of the file is
    // the second byte of SOI.
    badPrecision[sof + 4] = 5;
    Bytes notJpeg = good;
    notJpeg[1] = 0x00;
    Bytes noComponents = good;
    noComponents[sof + 9] = 0;
    for (const Bytes& bytes : {badPrecision, notJpeg, noComponents}) {
        WriteBytes(Path("bad.jpg"), bytes);
        WriteBytes(Path("tmp.bmp"), {1, 2, 3});  // a stale bitmap must not survive
        // Each must give kJpegFatal and remove the stale bitmap, and show no box, since none is
        // announced.
        EXPECT_EQ(Decode(Path("bad.jpg")), kJpegFatal);
        EXPECT_FALSE(Exists(Path("tmp.bmp")));
    }
    EXPECT_EQ(Decode(Path("missing.jpg")), kJpegNotOpened);
}

TEST_F(JpegTest, UnwritableBitmapIsAFailure) {
    const std::string jpg = MakeJpeg("u", true, 8, 8);
    // A ScriptedPlatform of its own, so the boxes it records can be checked for none.
    ScriptedPlatform boxes;
    // The bitmap is to go into a folder that does not exist.
    EXPECT_EQ(CJpegConverter().DecodeJpegToBitmap(jpg.c_str(), 101, 0, "", 0, Path("no/dir/tmp.bmp"), boxes),
              kJpegNotWritten);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(JpegTest, HugeFrameIsRefusedBeforeDecoding) {
    Bytes jpg = ReadBytes(MakeJpeg("h", true, 16, 16));
    const size_t sof = FindSof0(jpg);
    ASSERT_GT(sof, 0u);
    // Height sits at sof + 5 and width at sof + 7, both big-endian; FF DC is 65500.
    for (size_t k : {sof + 5, sof + 7}) jpg[k] = 0xFF, jpg[k + 1] = 0xDC;  // 65500 x 65500
    WriteBytes(Path("huge.jpg"), jpg);
    EXPECT_EQ(Decode(Path("huge.jpg")), kJpegNoMemory);
    EXPECT_FALSE(Exists(Path("tmp.bmp")));
}

TEST_F(JpegTest, FourComponentPictureDecodesByTheCmykFormula) {
    const std::string path = Path("cmyk.jpg");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, f);
        // A 5 x 3 CMYK picture whose three rows are the same 20 bytes, 40 to 211 in steps of 9.
        cinfo.image_width = 5;
        cinfo.image_height = 3;
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        uint8_t row[5 * 4];
        for (size_t i = 0; i < sizeof row; ++i) row[i] = uint8_t(40 + i * 9);
        JSAMPROW rows[1] = {row};
        while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
    }
    ASSERT_EQ(Decode(path), kJpegBitmapWritten);
    const Bytes rows = BmpRows(ReadBytes(Path("tmp.bmp")), 5, 3);
    // libjpeg's C M Y K of the file, which carries Adobe's marker: R = C x K / 255 and so on.
    const Bytes jpeg = ReadBytes(path);
    jpeg_decompress_struct dinfo;
    jpeg_error_mgr derr;
    dinfo.err = jpeg_std_error(&derr);
    jpeg_create_decompress(&dinfo);
    jpeg_mem_src(&dinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&dinfo, TRUE);
    // The expected values are read back through libjpeg from the coded file, since lossy coding
    // changes them; the Adobe marker is asserted because the formula below is stated for a file
    // that carries it.
    ASSERT_TRUE(dinfo.saw_Adobe_marker);
    jpeg_start_decompress(&dinfo);
    ASSERT_EQ(dinfo.out_color_space, JCS_CMYK);
    Bytes expected;
    uint8_t cmyk[5 * 4];
    while (dinfo.output_scanline < dinfo.output_height) {
        JSAMPROW out[1] = {cmyk};
        jpeg_read_scanlines(&dinfo, out, 1);
        for (size_t x = 0; x < 5; ++x)
            for (size_t c = 0; c < 3; ++c) expected.push_back(uint8_t((cmyk[4 * x + c] * cmyk[4 * x + 3] + 127) / 255));
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    EXPECT_EQ(rows, expected);
    EXPECT_NE(rows, Bytes(5 * 3 * 3, 0));
}

// Splits a plain cjpeg stream into the SWF two-stream form: SOI, DQT and DHT, EOI, then SOI
// and everything else.
Bytes TwoStreamForm(const Bytes& plain) {
    Bytes tables = {0xFF, 0xD8};
    Bytes image = {0xFF, 0xD8};
    size_t at = 2;
    // Walks whole segments up to the first FF DA: DQT (DB) and DHT (C4) go to the tables stream,
    // every other segment, such as APP0 and SOF0, to the image stream, and the scan onward is
    // copied to the image unchanged.
    while (at + 4 <= plain.size() && plain[at] == 0xFF && plain[at + 1] != 0xDA) {
        const size_t len = size_t(plain[at + 2] << 8 | plain[at + 3]);
        Bytes& into = (plain[at + 1] == 0xDB || plain[at + 1] == 0xC4) ? tables : image;
        into.insert(into.end(), plain.begin() + long(at), plain.begin() + long(at + 2 + len));
        at += 2 + len;
    }
    image.insert(image.end(), plain.begin() + long(at), plain.end());
    tables.push_back(0xFF);
    tables.push_back(0xD9);
    // The result is SOI, tables, EOI, SOI, the rest: the plain stream's bytes plus one extra EOI
    // and SOI, hence four bytes longer.
    tables.insert(tables.end(), image.begin(), image.end());
    return tables;
}

TEST_F(JpegTest, MergedTablesDecodeLikeThePlainStream) {
    const std::string plainPath = MakeJpeg("m", true, 13, 7);
    const Bytes plain = ReadBytes(plainPath);
    Bytes data = TwoStreamForm(plain);
    ASSERT_EQ(data.size(), plain.size() + 4);
    ASSERT_TRUE(MergeJpegTables(data.data(), uint32_t(data.size())));
    const Bytes head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
    // cjpeg's APP0 has length 16, so that segment fills bytes 2 to 19 and the first table starts
    // at 20.
    EXPECT_TRUE(std::equal(plain.begin() + 2, plain.begin() + 20, data.begin() + 2)) << "the APP0 segment";
    EXPECT_EQ(data[20], 0xFF);
    EXPECT_EQ(data[21], 0xDB) << "the tables follow";
    // The last four bytes, the size of the EOI and SOI pair that merging removes, are dropped
    // before djpeg reads the result.
    data.resize(data.size() - 4);
    WriteBytes(Path("merged.jpg"), data);
    const Pnm merged = Djpeg(Path("merged.jpg"));
    EXPECT_EQ(merged.pixels, Djpeg(plainPath).pixels);
    EXPECT_EQ(merged.pixels.size(), 13u * 7 * 3);
}

// Each Found records where a marker starts, its code and where the walk says it ends: a segment
// ends 2 + its length past its marker, SOI, EOI and restarts end 2 bytes on, and SOS ends after
// its header.
TEST(JpegMarkerWalk, SegmentsByTheirLengthsAndScansByTheirMarkers) {
    struct Found {
        size_t at;
        uint8_t code;
        size_t end;
        bool operator==(const Found&) const = default;
    };
    struct Case {
        const char* why;
        Bytes data;
        std::vector<Found> markers;
    };
    // In the first case SOF0 at 2 with length 11 ends at 15 and its FF bytes are never read as
    // markers; SOS at 15 with length 8 ends at 25; in the scan FF 00 and the restart FF D3 are
    // passed over and the fill FF at 32 is skipped, so EOI is found at 33.
    const Case cases[] = {
        {"0xFF in a frame header of 255 x 255; a stuffed zero, a restart and fill bytes in the scan",
         {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0xFF, 0x00, 0xFF, 0x01, 0x01, 0x11, 0x00,
          0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,
          0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF, 0xFF, 0xD9},
         {{0, 0xD8, 2}, {2, 0xC0, 15}, {15, 0xDA, 25}, {33, 0xD9, 35}}},
        {"a thumbnail's markers inside an APP1 segment",
         {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x0C, 'E', 'x', 'i', 'f', 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9,
          0xFF, 0xDB, 0x00, 0x03, 0x07, 0xFF, 0xD9},
         {{0, 0xD8, 2}, {2, 0xE1, 16}, {16, 0xDB, 21}, {21, 0xD9, 23}}},
        {"outside a scan: stray bytes and a stuffed zero passed over, a restart is a marker",
         {0xFF, 0xD8, 0x00, 0xFF, 0x00, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD0, 0xFF, 0xD9},
         {{0, 0xD8, 2}, {5, 0xE0, 9}, {9, 0xD0, 11}, {11, 0xD9, 13}}},
        {"a scan to the end without a marker", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF, 0x00, 0x22},
         {{0, 0xD8, 2}, {2, 0xDA, 6}}},
        {"a length below 2 ends the walk", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9}, {{0, 0xD8, 2}}},
        {"a length past the data ends the walk", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 1, 2, 0xFF, 0xD9},
         {{0, 0xD8, 2}}},
        {"a length field cut by the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, {{0, 0xD8, 2}}},
        {"fill bytes to the end", {0xFF, 0xD8, 0xFF, 0xFF}, {{0, 0xD8, 2}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JpegMarkerWalk walk(c.data);
        std::vector<Found> found;
        while (const auto m = walk.Next()) found.push_back({m->at, m->code, m->end});
        EXPECT_TRUE(found == c.markers);
        EXPECT_FALSE(walk.Next().has_value()) << "a walk that ended stays ended";
    }
}

Bytes Cat2(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST_F(JpegTest, MergeLeavesEverythingElseUntouched) {
    const Bytes plain = ReadBytes(MakeJpeg("p", true, 8, 8));
    struct Case {
        const char* why;
        Bytes data;
    };
    Bytes tail = plain;
    tail.insert(tail.end(), {0xFF, 0xD8, 0xFF, 0xE0});
    Bytes longSegment = {0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 1, 2, 3};
    // A single stream whose APP1 holds a thumbnail (SOI DQT EOI) and whose scan holds FF D8
    // after a stuffed FF 00.
    const Bytes thumbnailInApp1 = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x11, 'E', 'x', 'i', 'f', 0x00, 0x00, 0xFF,
                                   0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x07, 0xFF, 0xD9, 0xFF, 0xDA, 0x00, 0x02,
                                   0x12, 0xFF, 0x00, 0xD8, 0xFF, 0xD9};
    // A camera's layout: a whole picture, then its preview, each with its own tables.
    const Bytes twoPictures = Cat2(plain, plain);
    // A first part with a frame header but no scan is no tables part either.
    const Bytes frameOnly = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00,
                             0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 9};
    // Every case must be refused, and a refused merge must leave the buffer byte for byte as it
    // was.
    const Case cases[] = {
        {"single stream", plain},
        {"a picture followed by another", twoPictures},
        {"a frame header before the first end", frameOnly},
        {"thumbnail inside APP1", thumbnailInApp1},
        {"EOI at a segment's place, no SOI right after it",
         {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x07, 0xFF, 0xD9, 0x00, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02}},
        {"second SOI at 2", {0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 9, 9}},
        {"second SOI at 3", {0xFF, 0xD8, 0x00, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 9}},
        {"segment length past the end", longSegment},
        {"SOI in the last 5 bytes", tail},
        {"three bytes", {0xFF, 0xD8, 0xFF}},
        {"empty", {}},
        {"not starting FF D8", {0x00, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes data = c.data;
        EXPECT_FALSE(MergeJpegTables(data.data(), uint32_t(data.size())));
        EXPECT_EQ(data, c.data);
    }
}

uint32_t SizeOf(const Bytes& bytes, uint32_t* width, uint32_t* height) {
    // ReadJpegSize takes a FILE, so the bytes go through a temporary file rewound to its start;
    // the empty case writes nothing.
    std::FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    const uint32_t result = ReadJpegSize(f, width, height);
    std::fclose(f);
    return result;
}

TEST(ReadJpegSize, FindsTheFrameHeaderBehindOtherSegments) {
    const Bytes app0of16 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    // A progressive frame header (C2): length 17, precision 8, height 0x012C = 300, width 0x00C8 =
    // 200, three components. The cases expect the height back as the result.
    const Bytes sof = {0xFF, 0xC2, 0x00, 0x11, 0x08, 0x01, 0x2C, 0x00, 0xC8, 0x03};
    struct Case {
        const char* why;
        Bytes bytes;
        uint32_t height;
        uint32_t width;
    };
    Bytes withApp16 = app0of16;
    withApp16.insert(withApp16.end(), sof.begin(), sof.end());
    // An APP0 of length 8, then a fill FF before the frame header.
    Bytes withApp8 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 0xFF, 0xFF};
    withApp8.insert(withApp8.end(), sof.begin(), sof.end());
    // The DHT payload holds FF C0, which only its segment length keeps from being taken as a frame
    // header, and a stray AA sits before the real one.
    Bytes dhtFirst = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x04, 0xFF, 0xC0, 0xAA};
    dhtFirst.insert(dhtFirst.end(), sof.begin(), sof.end());
    const Case cases[] = {
        {"APP0 of 16", withApp16, 300, 200},
        {"APP0 of 8", withApp8, 300, 200},
        {"C4 is no frame header", dhtFirst, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        uint32_t width = 7, height = 7;
        EXPECT_EQ(SizeOf(c.bytes, &width, &height), c.height);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(width, c.width);
    }
}

TEST(ReadJpegSize, FailuresLeaveTheOutValues) {
    const Bytes cases[] = {
        {0xFF, 0xD9, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x2C, 0x00, 0xC8},  // no FF D8
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x2C, 0x00, 0xC8},  // length 1
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1, 2},                                                 // ends inside
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01},                                           // short SOF
        {0xFF, 0xD8, 0xFF, 0xFF, 0xFF},
        {},
    };
    for (const Bytes& bytes : cases) {
        uint32_t width = 7, height = 9;
        // Each bad stream gives 0 and leaves both out values as they were.
        EXPECT_EQ(SizeOf(bytes, &width, &height), 0u);
        EXPECT_EQ(width, 7u);
        EXPECT_EQ(height, 9u);
    }
}

class PhotoshopTest : public MediaFolderTest {
protected:
    Bytes PhotoshopFile(size_t soiAt, size_t length) {
        // The 0x11 filler also fills the length field; "Photoshop" sits at 6, after SOI, the APP13
        // marker FF ED and that length, and an SOI is planted at soiAt only when both its bytes
        // fit.
        Bytes b(length, 0x11);
        b[0] = 0xFF, b[1] = 0xD8, b[2] = 0xFF, b[3] = 0xED;
        std::memcpy(b.data() + 6, "Photoshop", 9);
        if (soiAt + 1 < length) b[soiAt] = 0xFF, b[soiAt + 1] = 0xD8;
        return b;
    }
    CJpegConverter converter;
};

TEST_F(PhotoshopTest, KeepsTheFileFromItsNextSoi) {
    struct Case {
        const char* why;
        size_t soiAt;
        size_t length;
    };
    // Positions count from 15, the byte after "Photoshop", in steps of 10000: 15 + 9999 puts FF on
    // the last byte of one step and D8 on the first of the next.
    const Case cases[] = {
        {"inside the first block", 400, 1000},
        {"split across the 10000-byte boundary", 15 + 9999, 30000},
        {"at the start of the second block", 15 + 10000, 30000},
        {"in the third block", 15 + 20000 + 7, 30022},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes file = PhotoshopFile(c.soiAt, c.length);
        WriteBytes(Path("chimp.jpg"), file);
        // On success it returns 1, removes the source and writes the file from that SOI on.
        EXPECT_EQ(converter.StripPhotoshopPrefix(Path("chimp.jpg").c_str(), Path("chimp_.jpg").c_str()), 1);
        EXPECT_FALSE(Exists(Path("chimp.jpg")));
        EXPECT_EQ(ReadBytes(Path("chimp_.jpg")), Bytes(file.begin() + long(c.soiAt), file.end()));
    }
}

TEST_F(PhotoshopTest, WithoutPrefixOrFurtherSoiTheInputStays) {
    Bytes noPrefix = PhotoshopFile(400, 1000);
    noPrefix[6] = 'p';
    // No SOI after the first (soiAt 0 rewrites the one at the start), a lowercase 'p' in the name,
    // 14 bytes, and a 15-byte header with nothing after it; each must return 0, keep the source
    // and write no target.
    const Bytes cases[] = {PhotoshopFile(0, 20000), noPrefix, Bytes(14, 0x20), PhotoshopFile(0, 15)};
    for (const Bytes& file : cases) {
        WriteBytes(Path("chimp.jpg"), file);
        EXPECT_EQ(converter.StripPhotoshopPrefix(Path("chimp.jpg").c_str(), Path("chimp_.jpg").c_str()), 0);
        EXPECT_EQ(ReadBytes(Path("chimp.jpg")), file);
        EXPECT_FALSE(Exists(Path("chimp_.jpg")));
    }
    EXPECT_EQ(converter.StripPhotoshopPrefix(Path("none.jpg").c_str(), Path("chimp_.jpg").c_str()), 0);
}

TEST_F(PhotoshopTest, UnwritableTargetKeepsTheSource) {
    const Bytes file = PhotoshopFile(400, 1000);
    WriteBytes(Path("chimp.jpg"), file);
    // An unwritable target returns 0 and leaves the source in place.
    EXPECT_EQ(converter.StripPhotoshopPrefix(Path("chimp.jpg").c_str(), Path("no/such/dir/x.jpg").c_str()), 0);
    EXPECT_EQ(ReadBytes(Path("chimp.jpg")), file);
}

}  // namespace
}  // namespace tarq
