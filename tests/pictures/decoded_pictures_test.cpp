// Pictures the JPEG tags carry in forms the FLA cannot hold as JPEG data, through the whole
// conversion: CMYK (ImageMagick) and YCCK (libjpeg) pictures, PNG and GIF data, and JPEG data
// followed by a second picture. Stored pixels are checked against an outside decode.
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "pictures/picture_fixture.h"

namespace tarq::test {
namespace {

using namespace picture_code;

constexpr uint8_t kStartOfScan[] = {0xFF, 0xDA};

struct JpegFailure {
    jpeg_error_mgr manager;
    jmp_buf recovery;
};

extern "C" void JumpOnJpegError(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->recovery, 1); }

// libjpeg's own encoder: `pixels` of `components` channels in `given`, stored as `stored`
// (with Adobe's marker when four colours are stored).
Bytes EncodeWithLibjpeg(uint32_t width, uint32_t height, int components, const Bytes& pixels, J_COLOR_SPACE given,
                        J_COLOR_SPACE stored) {
    JpegFailure error;
    jpeg_compress_struct cinfo;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnJpegError;
    if (setjmp(error.recovery)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = given;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * width * size_t(components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// C M Y K stored as `colours` (CMYK or YCCK).
Bytes EncodeFourColours(uint32_t width, uint32_t height, const Bytes& cmyk, J_COLOR_SPACE colours) {
    return EncodeWithLibjpeg(width, height, 4, cmyk, JCS_CMYK, colours);
}

struct CmykDecode {
    J_COLOR_SPACE stored = JCS_UNKNOWN;
    bool adobe = false;
    Bytes cmyk;
};

// libjpeg's C M Y K output of a four-colour picture, and what the file says it holds.
CmykDecode DecodeCmyk(const Bytes& jpeg) {
    CmykDecode d;
    JpegFailure error;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnJpegError;
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    d.stored = cinfo.jpeg_color_space;
    d.adobe = cinfo.saw_Adobe_marker;
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    d.cmyk.resize(size_t(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.cmyk.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

// R = C x K / 255 and so on, over values inverted as Adobe's pictures store them.
Bytes RgbOfCmyk(const CmykDecode& d) {
    Bytes rgb;
    for (size_t i = 0; i + 3 < d.cmyk.size(); i += 4) {
        auto v = [&](size_t k) { return d.adobe ? d.cmyk[i + k] : 255 - d.cmyk[i + k]; };
        for (size_t c = 0; c < 3; ++c) rgb.push_back(uint8_t(std::lround(v(c) * v(3) / 255.0)));
    }
    return rgb;
}

// An RGBA picture of a few colours and alphas, the same for every fixture.
Bytes TestRgba(uint32_t width, uint32_t height, bool translucent) {
    Bytes rgba;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            rgba.insert(rgba.end(), {uint8_t(x * 60), uint8_t(y * 80), uint8_t(200 - x * 30)});
            rgba.push_back(!translucent ? 0xFF : (x + y) % 3 == 0 ? 0x00 : (x + y) % 3 == 1 ? 0x80 : 0xFF);
        }
    return rgba;
}

// ImageMagick's convert of raw RGBA into the format and options given.
Bytes Magick(const ScratchFolder& folder, uint32_t width, uint32_t height, const Bytes& rgba,
             const std::vector<std::string>& options, const std::string& out) {
    const std::string in = folder.File("magick_in.rgba");
    const std::string outPath = folder.File("magick_out");
    WriteAll(in, rgba);
    std::vector<std::string> argv = {"convert", "-size", std::to_string(width) + "x" + std::to_string(height),
                                     "-depth", "8", "rgba:" + in};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out + ":" + outPath);
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadAll(outPath);
}

// ImageMagick's decode of a picture file, R G B A from the top row.
Bytes MagickRgba(const ScratchFolder& folder, const Bytes& picture) {
    const std::string in = folder.File("decode_in");
    const std::string out = folder.File("decode_out.rgba");
    WriteAll(in, picture);
    const ProcessResult r = RunProcess({"convert", in + "[0]", "-depth", "8", "rgba:" + out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadAll(out);
}

// The words a lossless picture of the pixels holds: FF R G B when all are opaque, else A and
// the colours premultiplied.
Bytes LosslessWords(const Bytes& rgba) {
    bool translucent = false;
    for (size_t i = 3; i < rgba.size(); i += 4) translucent = translucent || rgba[i] != 0xFF;
    Bytes words;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const uint8_t a = rgba[i + 3];
        words.push_back(translucent ? a : 0xFF);
        for (size_t c = 0; c < 3; ++c) words.push_back(translucent ? uint8_t(std::lround(rgba[i + c] * a / 255.0)) : rgba[i + c]);
    }
    return words;
}

Bytes OpaqueRgba(const Bytes& rgb) {
    Bytes rgba;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0xFF});
    return rgba;
}

// Each byte within one of the expected; the first that is not, or a length that differs.
std::string Differs(const Bytes& got, const Bytes& expected) {
    if (got.size() != expected.size()) {
        return "length " + std::to_string(got.size()) + ", expected " + std::to_string(expected.size());
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::abs(int(got[i]) - int(expected[i])) > 1) {
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", expected " +
                   std::to_string(expected[i]);
        }
    }
    return "";
}

class DecodedPictures : public PictureTest {
protected:
    Bytes StoredPixels(const Streams& s, int n) {
        const PixelStream p = ParsePixelStream(Media(s, n));
        EXPECT_TRUE(p.ok) << "Media " << n << ": " << p.error;
        return p.ok ? RawInflate(p.deflate, tools) : Bytes{};
    }
};

TEST_F(DecodedPictures, CmykAndYcckPicturesDecodeToColour) {
    const uint32_t w = 6, h = 4;
    // ImageMagick's CMYK JPEG (which it stores as YCCK), and its C M Y K through libjpeg's
    // encoder stored as CMYK and as YCCK; and a CMYK JPEG without Adobe's marker, whose values
    // are then not inverted.
    const Rgb picture = Gradient(w, h);
    const Bytes magick = Magick(tools, w, h, OpaqueRgba(picture.pixels), {"-colorspace", "CMYK", "-quality", "95"}, "jpg");
    const CmykDecode magickDecode = DecodeCmyk(magick);
    ASSERT_EQ(magickDecode.cmyk.size(), size_t(w) * h * 4);
    ASSERT_TRUE(magickDecode.adobe);
    const Bytes cmyk = EncodeFourColours(w, h, magickDecode.cmyk, JCS_CMYK);
    const Bytes ycck = EncodeFourColours(w, h, magickDecode.cmyk, JCS_YCCK);
    const Bytes plain = ReplaceJpegSegment(cmyk, 0xEE);
    const CmykDecode cmykDecode = DecodeCmyk(cmyk);
    const CmykDecode ycckDecode = DecodeCmyk(ycck);
    const CmykDecode plainDecode = DecodeCmyk(plain);
    ASSERT_EQ(cmykDecode.stored, JCS_CMYK);
    ASSERT_EQ(ycckDecode.stored, JCS_YCCK);
    ASSERT_EQ(plainDecode.stored, JCS_CMYK);
    ASSERT_FALSE(plainDecode.adobe);
    const Bytes alpha(size_t(w) * h, 0xFF);

    struct Case {
        const char* what;
        const Bytes& jpeg;
        const CmykDecode& decode;
    };
    const Case cases[] = {{"ImageMagick", magick, magickDecode},
                          {"CMYK", cmyk, cmykDecode},
                          {"YCCK", ycck, ycckDecode},
                          {"CMYK without Adobe's marker", plain, plainDecode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegParts parts = SplitJpeg(c.jpeg);
        const Streams s = ConvertAndRead(MovieOf({
            PictureTag(kJpegTables, parts.tables),
            PictureTag(kDefineBits, Cat({Le16Bytes(1), parts.image})),
            PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(2), c.jpeg})),
            PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(3), parts.tables, parts.image})),
            PictureTag(kDefineBitsJpeg3, Jpeg3Body(4, c.jpeg, ZlibCompress(alpha, tools))),
        }));
        ASSERT_EQ(dlg.m_nBitmapCount, 4u) << dlg.m_strMessages;
        const Bytes rgb = RgbOfCmyk(c.decode);
        ASSERT_NE(rgb, Bytes(rgb.size(), 0)) << "the fixture is no picture";
        const Bytes words = LosslessWords(OpaqueRgba(rgb));
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE("Media " + std::to_string(n));
            const PixelStream p = ParsePixelStream(Media(s, n));
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(p.width, w);
            EXPECT_EQ(p.height, h);
            EXPECT_EQ(p.bounds, BoundsBytes(w, h));
            EXPECT_EQ(Differs(RawInflate(p.deflate, tools), words), "");
            // The JPEG kinds become lossless pictures; the JPEG3 stays one with its alpha.
            EXPECT_EQ(dlg.m_pBitmapIsLossless[size_t(n - 1)], n < 4 ? 1 : 0);
            EXPECT_EQ(p.lead, Bytes{uint8_t(n < 4 ? 0 : 1)});
        }
        EXPECT_EQ(dlg.m_strMessages, "");
    }
}

// The same picture with its scan naming a component its frame does not have: libjpeg gives up.
Bytes WithScanOfUnknownComponent(Bytes jpeg) {
    for (size_t i = 2; i + 5 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            jpeg[i + 5] = 0x77;
            break;
        }
    }
    return jpeg;
}

TEST_F(DecodedPictures, FourColourPicturesLibjpegCannotDecodeAreSaid) {
    const uint32_t w = 6, h = 4;
    const Bytes cmyk = Magick(tools, w, h, OpaqueRgba(Gradient(w, h).pixels), {"-colorspace", "CMYK"}, "jpg");
    const Bytes broken = WithScanOfUnknownComponent(cmyk);
    ASSERT_NE(broken, cmyk);
    ASSERT_TRUE(DecodeCmyk(broken).cmyk.empty()) << "libjpeg decodes the broken fixture";
    const JpegParts parts = SplitJpeg(broken);
    Extract(true);
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kJpegTables, parts.tables),
        PictureTag(kDefineBits, Cat({Le16Bytes(1), parts.image})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(2), broken})),
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(3, broken, ZlibCompress(Bytes(size_t(w) * h, 0x80), tools))),
    }));
    EXPECT_EQ(dlg.m_strMessages, "DefineBits 1: its CMYK JPEG data cannot be decoded; it is stored as it stands\n"
                                 "DefineBitsJPEG2 2: its CMYK JPEG data cannot be decoded; it is stored as it stands\n"
                                 "DefineBitsJPEG3 3: its JPEG data cannot be decoded; its colours are black\n");
    ASSERT_EQ(dlg.m_nBitmapCount, 3u);
    // The JPEG kinds keep their data and bounds, and their copies; the JPEG3 is black with its alpha.
    EXPECT_EQ(Media(s, 2), Cat({broken, BoundsBytes(w, h)}));
    EXPECT_EQ(ReadAll(CopyPath("Media 2.jpg")), broken);
    const Bytes bits = Media(s, 1);
    EXPECT_EQ(Bytes(bits.end() - std::min<size_t>(bits.size(), 16), bits.end()), BoundsBytes(w, h));
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(dlg.m_pBitmapIsLossless[size_t(n - 1)], 0) << n;
    Bytes black;
    for (size_t i = 0; i < size_t(w) * h; ++i) black.insert(black.end(), {0x80, 0, 0, 0});
    EXPECT_EQ(StoredPixels(s, 3), black);
}

// A four-colour picture is decoded: one whose size its data cannot reach, or whose data ends
// before half its rows, is skipped with its line instead of made up.
TEST_F(DecodedPictures, FourColourPicturesTheirDataCannotFillAreSkippedWithALine) {
    const uint32_t w = 16, h = 128;
    Bytes cmykPixels;
    for (uint8_t v : Gradient(w, h).pixels) cmykPixels.insert(cmykPixels.end(), {v, uint8_t(255 - v)});
    cmykPixels.resize(size_t(w) * h * 4);
    const Bytes cmyk = EncodeFourColours(w, h, cmykPixels, JCS_CMYK);
    ASSERT_FALSE(cmyk.empty());
    const size_t scan = size_t(std::search(cmyk.begin(), cmyk.end(), std::begin(kStartOfScan), std::end(kStartOfScan)) -
                               cmyk.begin());
    ASSERT_LT(scan, cmyk.size());
    const Bytes third(cmyk.begin(), cmyk.begin() + static_cast<ptrdiff_t>(scan + (cmyk.size() - scan) / 3));
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), WithFrameSize(cmyk, 16384, 16384)})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(2), third})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(3), cmyk})),
    }));
    // Four components at 1 x 1: 4 x 2048 x 2048 blocks of a bit at the least.
    const std::string first = "skipped DefineBitsJPEG2 1: its JPEG data holds ";
    const std::string firstEnd = " bytes of scans, and its 16384 x 16384 picture needs 2097152 at the least\n";
    const std::string second = "skipped DefineBitsJPEG2 2: its JPEG data ends after ";
    const std::string secondEnd = " of the 128 rows of its 16 x 128 picture\n";
    const std::string& m = dlg.m_strMessages;
    ASSERT_EQ(m.rfind(first, 0), 0u) << m;
    const size_t firstLine = m.find('\n');
    ASSERT_EQ(m.compare(firstLine + 1 - firstEnd.size(), firstEnd.size(), firstEnd), 0) << m;
    ASSERT_EQ(m.compare(firstLine + 1, second.size(), second), 0) << m;
    const size_t rowsAt = firstLine + 1 + second.size();
    EXPECT_LT(std::stoi(m.substr(rowsAt)), 64) << m;
    EXPECT_EQ(m.compare(m.size() - secondEnd.size(), secondEnd.size(), secondEnd), 0) << m;
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 2) << m;
    ASSERT_EQ(dlg.m_nBitmapCount, 1u);
    EXPECT_EQ(dlg.m_pBitmapIds[0], 3);
    EXPECT_FALSE(Media(s, 1).empty());
    EXPECT_TRUE(platform.Boxes().empty());
}

TEST_F(DecodedPictures, AJpegFollowedByAnotherIsTheFirst) {
    const Bytes first = CJpeg(tools, Gradient(5, 3));
    Rgb other = Gradient(7, 9);
    for (uint8_t& b : other.pixels) b = uint8_t(255 - b);
    const Bytes second = CJpeg(tools, other);
    const Djpeg firstPixels = DecodeWithDjpeg(tools, first);
    ASSERT_EQ(firstPixels.exitCode, 0);
    const JpegParts parts = SplitJpeg(first);
    Extract(true);
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), first, second})),
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(2, Cat({first, second}), ZlibCompress(Bytes(15, 0xFF), tools))),
        PictureTag(kJpegTables, parts.tables),
        PictureTag(kDefineBits, Cat({Le16Bytes(3), parts.image, second})),
    }));
    ASSERT_EQ(dlg.m_nBitmapCount, 3u);
    EXPECT_EQ(dlg.m_strMessages, "");
    // JPEG2: the first picture's bytes, its bounds, and a copy of them.
    EXPECT_EQ(Media(s, 1), Cat({first, BoundsBytes(5, 3)}));
    EXPECT_EQ(ReadAll(CopyPath("Media 1.jpg")), first);
    // JPEG3: the first picture's colours.
    Bytes argb;
    for (size_t i = 0; i < 15; ++i) {
        argb.insert(argb.end(), {0xFF, firstPixels.pixels[3 * i], firstPixels.pixels[3 * i + 1], firstPixels.pixels[3 * i + 2]});
    }
    EXPECT_EQ(StoredPixels(s, 2), argb);
    // DefineBits: the first picture with the tables, which decodes to its colours.
    const Bytes bits = Media(s, 3);
    ASSERT_GT(bits.size(), 16u);
    const Bytes stored(bits.begin(), bits.end() - 16);
    EXPECT_EQ(Bytes(bits.end() - 16, bits.end()), BoundsBytes(5, 3));
    EXPECT_EQ(stored.size(), first.size());
    const Djpeg decoded = DecodeWithDjpeg(tools, stored);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.pixels, firstPixels.pixels);
}

TEST_F(DecodedPictures, PngAndGifPicturesWithTheirOwnTransparency) {
    const uint32_t w = 5, h = 4;
    const Bytes translucent = TestRgba(w, h, true);
    Bytes fewColours = translucent;
    for (size_t i = 0; i < fewColours.size(); i += 4) {
        // Three colours, one of them clear: a palette with a transparency entry, and a GIF.
        const uint8_t a = fewColours[i + 3];
        fewColours[i] = a == 0 ? 0 : a == 0x80 ? 200 : 20;
        fewColours[i + 1] = 90;
        fewColours[i + 2] = a == 0 ? 0 : 160;
        fewColours[i + 3] = a == 0 ? 0 : 0xFF;
    }
    struct Case {
        const char* what;
        Bytes data;
        const char* signature;
        bool clear;
    };
    const Case cases[] = {
        {"PNG with alpha", Magick(tools, w, h, translucent, {}, "png32"), "\x89PNG", true},
        {"PNG without alpha", Magick(tools, w, h, TestRgba(w, h, false), {}, "png24"), "\x89PNG", false},
        {"PNG palette", Magick(tools, w, h, fewColours, {}, "png8"), "\x89PNG", true},
        // Without a gamma chunk 16-bit samples are sRGB, as ImageMagick reads them.
        {"PNG of 16 bits", Magick(tools, w, h, translucent, {"-depth", "16", "-strip"}, "png64"), "\x89PNG", true},
        {"GIF with a transparent colour", Magick(tools, w, h, fewColours, {}, "gif"), "GIF89a", true},
        // The first version's signature; giflib reads the rest of the file alike.
        {"GIF87a", [&] {
             Bytes gif = Magick(tools, w, h, TestRgba(w, h, false), {}, "gif");
             if (gif.size() > 6) gif[4] = '7';
             return gif;
         }(), "GIF87a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::string(c.data.begin(), c.data.begin() + std::strlen(c.signature)), c.signature);
        const Bytes expected = LosslessWords(MagickRgba(tools, c.data));
        ASSERT_EQ(expected.size(), size_t(w) * h * 4);
        Extract(true);
        // The JPEG3's alpha table is for JPEG data: all 0 here, and not applied.
        const Streams s = ConvertAndRead(MovieOf({
            PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), c.data})),
            PictureTag(kDefineBitsJpeg3, Jpeg3Body(2, c.data, ZlibCompress(Bytes(size_t(w) * h, 0), tools))),
        }));
        ASSERT_EQ(dlg.m_nBitmapCount, 2u) << dlg.m_strMessages;
        EXPECT_EQ(dlg.m_strMessages, "");
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE("Media " + std::to_string(n));
            const PixelStream p = ParsePixelStream(Media(s, n));
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(p.format, 5);
            EXPECT_EQ(p.width, w);
            EXPECT_EQ(p.height, h);
            EXPECT_EQ(p.bounds, BoundsBytes(w, h));
            EXPECT_EQ(p.lead, Bytes{uint8_t(c.clear ? 1 : 0)});
            const Bytes words = RawInflate(p.deflate, tools);
            EXPECT_EQ(Differs(words, expected), "");
            for (size_t i = 0; i < words.size() && i < expected.size(); i += 4) {
                EXPECT_EQ(words[i], expected[i]) << "alpha of pixel " << i / 4;
            }
            EXPECT_EQ(dlg.m_pBitmapIsLossless[size_t(n - 1)], 1);
            EXPECT_EQ(dlg.m_pBitmapIsPixels[size_t(n - 1)], 1);
            // The copy: a BMP from the bottom row, B G R (A) of the stored words.
            const Bytes copy = ReadAll(CopyPath("Media " + std::to_string(n) + ".bmp"));
            const size_t bytesPerPixel = c.clear ? 4 : 3;
            const size_t stride = (w * bytesPerPixel + 3) / 4 * 4;
            ASSERT_EQ(copy.size(), 54 + stride * h);
            EXPECT_EQ(Le32At(copy, 2), copy.size());
            EXPECT_EQ(Le16At(copy, 28), c.clear ? 32 : 24);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* word = words.data() + 4 * (size_t(y) * w + x);
                    const uint8_t* bmp = copy.data() + 54 + (h - 1 - y) * stride + bytesPerPixel * x;
                    EXPECT_EQ(bmp[0], word[3]);
                    EXPECT_EQ(bmp[1], word[2]);
                    EXPECT_EQ(bmp[2], word[1]);
                    if (c.clear) {
                        EXPECT_EQ(bmp[3], word[0]);
                    }
                }
        }
    }
}

// Under a cap of 64 pixels every kind stores its 8 x 8 picture and skips its 9 x 8 one with a
// line that names the cap; the decoding kinds refuse before decoding.
TEST_F(DecodedPictures, EveryKindAboveThePixelCapIsSkippedWithALine) {
    dlg.m_maxPicturePixels = 64;
    const char* const tooLarge = ": its picture has more than 2^6 pixels";
    const char* const orNoMemory = " or no memory is left for it";
    struct Case {
        const char* kind;
        std::function<Tag(uint16_t id, uint32_t w, uint32_t h)> tag;
        const char* rest;
    };
    auto jpeg = [&](uint32_t w, uint32_t h) { return CJpeg(tools, Gradient(w, h)); };
    auto magick = [&](uint32_t w, uint32_t h, std::vector<std::string> options, const char* format) {
        return Magick(tools, w, h, TestRgba(w, h, false), options, format);
    };
    auto lossless = [&](uint16_t code, uint16_t id, uint32_t w, uint32_t h) {
        return PictureTag(code, LosslessBody(id, 5, uint16_t(w), uint16_t(h), std::nullopt,
                                             ZlibCompress(Bytes(size_t(w) * h * 4, 0xFF), tools)));
    };
    const Case cases[] = {
        {"DefineBits", [&](uint16_t id, uint32_t w, uint32_t h) {
             return PictureTag(kDefineBits, Cat({Le16Bytes(id), SplitJpeg(jpeg(w, h)).image}));
         }, ""},
        {"DefineBitsJPEG2", [&](uint16_t id, uint32_t w, uint32_t h) {
             return PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(id), jpeg(w, h)}));
         }, ""},
        {"DefineBitsJPEG2", [&](uint16_t id, uint32_t w, uint32_t h) {
             return PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(id), magick(w, h, {"-colorspace", "CMYK"}, "jpg")}));
         }, orNoMemory},
        {"DefineBitsJPEG2", [&](uint16_t id, uint32_t w, uint32_t h) {
             return PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(id), magick(w, h, {}, "png24")}));
         }, ""},
        {"DefineBitsJPEG3", [&](uint16_t id, uint32_t w, uint32_t h) {
             return PictureTag(kDefineBitsJpeg3, Jpeg3Body(id, magick(w, h, {}, "gif"), {}));
         }, ""},
        {"DefineBitsJPEG3", [&](uint16_t id, uint32_t w, uint32_t h) {
             return PictureTag(kDefineBitsJpeg3, Jpeg3Body(id, jpeg(w, h), ZlibCompress(Bytes(size_t(w) * h, 0x80), tools)));
         }, orNoMemory},
        {"DefineBitsLossless", [&](uint16_t id, uint32_t w, uint32_t h) { return lossless(kDefineBitsLossless, id, w, h); }, ""},
        {"DefineBitsLossless2", [&](uint16_t id, uint32_t w, uint32_t h) { return lossless(kDefineBitsLossless2, id, w, h); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + std::string(c.rest));
        const Tag tables = PictureTag(kJpegTables, SplitJpeg(jpeg(8, 8)).tables);
        const ConvertStatus status = Convert(MovieOf({tables, c.tag(1, 8, 8), c.tag(2, 9, 8)}));
        ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
        ASSERT_EQ(dlg.m_nBitmapCount, 1u) << dlg.m_strMessages;
        EXPECT_EQ(dlg.m_pBitmapIds[0], 1);
        EXPECT_EQ(dlg.m_strMessages, "skipped " + std::string(c.kind) + " 2" + tooLarge + c.rest + "\n");
    }
}

TEST_F(DecodedPictures, UndecodablePngAndGifDataAreSkippedWithALine) {
    const Bytes png = Magick(tools, 3, 2, TestRgba(3, 2, true), {}, "png32");
    const Bytes gif = Magick(tools, 3, 2, TestRgba(3, 2, false), {}, "gif");
    const Bytes cutPng(png.begin(), png.begin() + 40);
    const Bytes cutGif(gif.begin(), gif.begin() + 20);
    const ConvertStatus status = Convert(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), cutPng})),
        PictureTag(kDefineBitsJpeg3, Jpeg3Body(2, cutGif, {})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(3), png})),
    }));
    ASSERT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
    ASSERT_EQ(dlg.m_nBitmapCount, 1u);
    EXPECT_EQ(dlg.m_pBitmapIds[0], 3);
    EXPECT_EQ(dlg.m_pBitmapMediaNumbers[0], 1);
    EXPECT_NE(dlg.m_strMessages.find("skipped DefineBitsJPEG2 1: its PNG data cannot be decoded"), std::string::npos)
        << dlg.m_strMessages;
    EXPECT_NE(dlg.m_strMessages.find("skipped DefineBitsJPEG3 2: its GIF data cannot be decoded"), std::string::npos)
        << dlg.m_strMessages;
}

}  // namespace
}  // namespace tarq::test

namespace tarq::test {
namespace {

// libjpeg's encoder given `components` channels of no colour space: the frame header states
// that count, and libjpeg decodes it back to as many channels of no known colour.
Bytes EncodeChannels(uint32_t width, uint32_t height, int components) {
    const size_t rowBytes = size_t(width) * size_t(components);
    Bytes pixels(rowBytes * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(40 + 30 * (i % rowBytes));
    return EncodeWithLibjpeg(width, height, components, pixels, JCS_UNKNOWN, JCS_UNKNOWN);
}

// What libjpeg makes of a picture: its colour space and channels out, 0 when it refuses it.
std::pair<J_COLOR_SPACE, int> LibjpegOutput(const Bytes& jpeg) {
    JpegFailure error;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnJpegError;
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        return {JCS_UNKNOWN, 0};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const std::pair<J_COLOR_SPACE, int> result{cinfo.out_color_space, cinfo.out_color_components};
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

// The same picture with its frame header's component count set to `count`.
Bytes WithFrameComponents(Bytes jpeg, uint8_t count) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 9] = count;
            break;
        }
    }
    return jpeg;
}

TEST_F(DecodedPictures, JpegsOfChannelsWithoutColoursAreSkippedWithALine) {
    const uint32_t w = 8, h = 8;
    const Bytes twoChannels = EncodeChannels(w, h, 2);
    ASSERT_FALSE(twoChannels.empty());
    struct Case {
        const char* what;
        Bytes jpeg;
        int components;
        std::pair<J_COLOR_SPACE, int> libjpeg;  // what libjpeg decodes it to; 0 channels: it refuses it
    };
    const Case cases[] = {
        // libjpeg reads it whole, as two channels it knows no colours of.
        {"two channels", twoChannels, 2, {JCS_UNKNOWN, 2}},
        {"a frame of five", WithFrameComponents(twoChannels, 5), 5, {JCS_UNKNOWN, 0}},
        {"a frame of none", WithFrameComponents(twoChannels, 0), 0, {JCS_UNKNOWN, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LibjpegOutput(c.jpeg), c.libjpeg);
        const JpegParts parts = SplitJpeg(c.jpeg);
        Extract(true);
        ConvertAndRead(MovieOf({
            PictureTag(kJpegTables, parts.tables),
            PictureTag(kDefineBits, Cat({Le16Bytes(1), parts.image})),
            PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(2), c.jpeg})),
            PictureTag(kDefineBitsJpeg3, Jpeg3Body(3, c.jpeg, ZlibCompress(Bytes(size_t(w) * h, 0x80), tools))),
            // A grey picture beside them is still stored.
            PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(4), EncodeChannels(w, h, 1)})),
        }));
        const std::string why = ": its JPEG data cannot be decoded (its frame has " + std::to_string(c.components) +
                                " colour components, not 1, 3 or 4)\n";
        EXPECT_EQ(dlg.m_strMessages,
                  "skipped DefineBits 1" + why + "skipped DefineBitsJPEG2 2" + why + "skipped DefineBitsJPEG3 3" + why);
        ASSERT_EQ(dlg.m_nBitmapCount, 1u);
        EXPECT_EQ(dlg.m_pBitmapIds[0], 4);
        // No copy of a skipped picture either: the grey one's only.
        size_t copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dlg.m_strPicturesFolder)) {
            EXPECT_EQ(entry.path().filename(), "Media 1.jpg");
            ++copies;
        }
        EXPECT_EQ(copies, 1u);
    }
}

}  // namespace
}  // namespace tarq::test
