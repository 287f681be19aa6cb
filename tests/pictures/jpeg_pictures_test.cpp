// JPEGTables, DefineBits and DefineBitsJPEG2 through the whole conversion: the stored JPEG data
// decodes with djpeg, carries its own bounds, and the copies equal the streams.
#include "pictures/picture_fixture.h"

namespace tarq::test {
namespace {

using namespace picture_code;

// Drops the trailing 16 bytes every stored picture stream ends with (the part compared against
// BoundsBytes), leaving only the JPEG data. A stream shorter than 16 bytes gives an empty result
// instead of an invalid range.
Bytes WithoutBounds(const Bytes& stream) {
    return stream.size() < 16 ? Bytes{} : Bytes(stream.begin(), stream.end() - 16);
}

// Takes the final n bytes. A stream shorter than n gives nothing instead of reading before
// begin(), so a missing or short Media stream fails the comparison it feeds.
Bytes LastBytes(const Bytes& stream, size_t n) {
    return stream.size() < n ? Bytes{} : Bytes(stream.end() - static_cast<ptrdiff_t>(n), stream.end());
}

// Each test starts from one 24 x 16 gradient that cjpeg encodes. SplitJpeg then cuts that same
// stream into a tables part and an image part, so a test can feed them as JPEGTables and
// DefineBits and compare the result with the whole encoding.
class JpegPictures : public PictureTest {
protected:
    JpegPictures() : source(Gradient(24, 16)), jpeg(CJpeg(tools, source)), parts(SplitJpeg(jpeg)) {}
    // The declaration order source, jpeg, parts is required, because members initialize in
    // declaration order and each initializer reads the member before it.
    Rgb source;
    Bytes jpeg;
    JpegParts parts;
};

TEST_F(JpegPictures, DefineBitsWithTablesWithAndWithoutEndStartInFront) {
    // This turns the copies on, so the Media n.jpg files checked below are written.
    Extract(true);
    const Bytes tablesPrefixed = Cat({PrefixEndStart(), parts.tables});
    const Bytes imagePrefixed = Cat({PrefixEndStart(), parts.image});
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kJpegTables, parts.tables),
        PictureTag(kDefineBits, Cat({Le16Bytes(1), parts.image})),
        PictureTag(kDefineBits, Cat({Le16Bytes(2), imagePrefixed})),
        PictureTag(kJpegTables, tablesPrefixed),
        PictureTag(kDefineBits, Cat({Le16Bytes(3), parts.image})),
        PictureTag(kDefineBits, Cat({Le16Bytes(4), imagePrefixed})),
    }));
    const Djpeg expected = DecodeWithDjpeg(tools, jpeg);
    ASSERT_EQ(expected.exitCode, 0);
    const Bytes first = Media(s, 1);
    ASSERT_FALSE(first.empty());
    // The merge keeps the image whole and drops 4 bytes, the tables' own start and end markers,
    // then appends the 16 bounds bytes. For example, 200 bytes of tables and 600 of image give a
    // 812-byte stream.
    EXPECT_EQ(first.size(), parts.image.size() + parts.tables.size() - 4 + 16);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 2), (Bytes{0xFF, 0xD8}));
    EXPECT_EQ(LastBytes(first, 16), BoundsBytes(24, 16));
    // The prefixed image, the prefixed tables, and both combined all yield the same bytes as the
    // plain pair, so the prefix leaves no trace in the stream.
    for (int n = 2; n <= 4; ++n) EXPECT_EQ(Media(s, n), first) << "Media " << n;
    // The merged data must decode to exactly the pixels djpeg gives for cjpeg's unsplit stream.
    const Djpeg decoded = DecodeWithDjpeg(tools, WithoutBounds(first));
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.pixels, expected.pixels);
    for (int n = 1; n <= 4; ++n) {
        // Every copy is the stream without its bounds, so the prefixed forms also give identical
        // files.
        EXPECT_EQ(ReadAll(CopyPath("Media " + std::to_string(n) + ".jpg")), WithoutBounds(first)) << n;
    }
    const ContentsWalk w = Walk(s);
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.media.size(), 4u);
    for (const WalkedMedia& m : w.media) {
        EXPECT_EQ(m.bitmapFormat, 0x01320003u);
        // The size the contents record keeps excludes the 16 bounds bytes, and each entry's source
        // names its own .jpg copy.
        EXPECT_EQ(m.bitmapSize, first.size() - 16);
        EXPECT_EQ(m.source, CopyPath(m.name + ".jpg"));
    }
    EXPECT_EQ(dlg.m_anElementCounts[kCountPictures], 4u);
}

TEST_F(JpegPictures, Jpeg2Forms) {
    const Bytes image = parts.image;
    struct Case {
        const char* what;
        Bytes data;
        Bytes stored;
    };
    const Case cases[] = {
        {"single stream stored whole", jpeg, jpeg},
        {"end-start in front, stored from the second start", Cat({PrefixEndStart(), jpeg}), jpeg},
        {"tables then image, merged", Cat({parts.tables, image}), Bytes{}},
    };
    std::vector<Tag> tags;
    uint16_t id = 1;
    // Ids 1, 2 and 3 in order become Media 1, 2 and 3, which the loop below reads as i + 1.
    for (const Case& c : cases) tags.push_back(PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(id++), c.data})));
    const Streams s = ConvertAndRead(MovieOf(tags));
    const Djpeg expected = DecodeWithDjpeg(tools, jpeg);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Bytes stream = Media(s, int(i) + 1);
        // Only the first two forms have a fixed expected byte sequence. The merged form is checked
        // by decoding and, after the loop, by the same length rule as the DefineBits merge.
        if (!cases[i].stored.empty()) {
            EXPECT_EQ(WithoutBounds(stream), cases[i].stored) << cases[i].what;
        }
        EXPECT_EQ(LastBytes(stream, 16), BoundsBytes(24, 16)) << cases[i].what;
        const Djpeg d = DecodeWithDjpeg(tools, WithoutBounds(stream));
        EXPECT_EQ(d.exitCode, 0) << cases[i].what;
        EXPECT_EQ(d.pixels, expected.pixels) << cases[i].what;
    }
    EXPECT_EQ(Media(s, 3).size(), parts.tables.size() + image.size() - 4 + 16);
}

// The tables are inserted before the first FF found from byte 4 on. In Media 1 the frame header
// starts at byte 2, and bytes 4 to 20 hold no FF, so the first one is rest's FF DA at byte 21 and
// the tables land between frame and rest. In Media 2 the 402-byte APP0 holds no FF past its
// marker, so the tables land before the frame header at byte 404.
TEST_F(JpegPictures, TablesSplicedAtTheFirstMarkerFromOffset4) {
    const Bytes soi = {0xFF, 0xD8};
    // A frame header of 24 x 16 whose 15 bytes hold no 0xFF.
    const Bytes frame = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x18, 0x03,
                         0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    const Bytes rest = {0xFF, 0xDA, 0x00, 0x02, 0x55, 0xFF, 0xD9};
    Bytes tables130(130);
    // The tables are filled with i * 3 just to make them distinctive. They are inserted with only
    // their outer markers removed.
    for (size_t i = 0; i < tables130.size(); ++i) tables130[i] = uint8_t(i * 3);
    Bytes app = {0xFF, 0xE0, 0x01, 0x90};
    app.resize(2 + 400, 0x41);
    const Bytes noMarker = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    const Bytes tables = {0xFF, 0xDB, 0x00, 0x03, 0x07};
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kJpegTables, Cat({soi, tables130, {0xFF, 0xD9}})),
        PictureTag(kDefineBits, Cat({Le16Bytes(1), soi, frame, rest})),
        PictureTag(kJpegTables, Cat({soi, tables, {0xFF, 0xD9}})),
        PictureTag(kDefineBits, Cat({Le16Bytes(2), soi, app, frame, rest})),
        PictureTag(kDefineBits, Cat({Le16Bytes(3), soi, noMarker})),
    }));
    EXPECT_EQ(Media(s, 1), Cat({soi, frame, tables130, rest, BoundsBytes(24, 16)}));
    // The recorded size is the stream without bounds: 2 + 19 + 7 + 130 = 158.
    EXPECT_EQ(dlg.m_pBitmapSizes[0], 2 + frame.size() + rest.size() + 130);
    EXPECT_EQ(Media(s, 2), Cat({soi, app, tables, frame, rest, BoundsBytes(24, 16)}));
    // With no FF from byte 4 on, the tables go straight after the start marker. With no frame
    // header, the bounds are 0 x 0.
    EXPECT_EQ(Media(s, 3), Cat({soi, tables, noMarker, BoundsBytes(0, 0)}));
}

TEST_F(JpegPictures, ExifThumbnailIsNoStartOfTheImage) {
    // The 8 x 8 thumbnail is a complete JPEG with its own FF D8, placed inside the camera stream's
    // APP1 segment before the real frame.
    const Bytes thumbnail = CJpeg(tools, Gradient(8, 8));
    const Bytes exif = ExifWithThumbnail(thumbnail);
    const Bytes camera = ReplaceJpegSegment(jpeg, 0xE0, exif);
    const JpegParts cameraParts = SplitJpeg(camera);
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), camera})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(2), cameraParts.tables, cameraParts.image})),
        PictureTag(kJpegTables, cameraParts.tables),
        PictureTag(kDefineBits, Cat({Le16Bytes(3), cameraParts.image})),
    }));
    const Djpeg expected = DecodeWithDjpeg(tools, camera);
    ASSERT_EQ(expected.exitCode, 0);
    // Swapping APP0 for the Exif segment must not change the picture, so the same expected pixels
    // serve both streams.
    ASSERT_EQ(expected.pixels, DecodeWithDjpeg(tools, jpeg).pixels);
    EXPECT_EQ(WithoutBounds(Media(s, 1)), camera) << "a single stream is stored whole";
    const Bytes merged = Media(s, 2);
    EXPECT_EQ(merged.size(), cameraParts.tables.size() + cameraParts.image.size() - 4 + 16);
    const Bytes spliced = Media(s, 3);
    // The min guards against a spliced stream shorter than the prefix being compared.
    EXPECT_EQ(Bytes(spliced.begin(), spliced.begin() + std::min(spliced.size(), 2 + exif.size())),
              Cat({{0xFF, 0xD8}, exif}))
        << "the tables follow the APP1 segment";
    for (int n = 1; n <= 3; ++n) {
        const Bytes stream = Media(s, n);
        EXPECT_EQ(LastBytes(stream, 16), BoundsBytes(24, 16)) << n;
        const Djpeg d = DecodeWithDjpeg(tools, WithoutBounds(stream));
        EXPECT_EQ(d.exitCode, 0) << n;
        EXPECT_EQ(d.pixels, expected.pixels) << n;
    }
    // None of the three forms may produce a message line.
    EXPECT_EQ(dlg.m_strMessages, "");
}

TEST_F(JpegPictures, DefineBitsWithTheFrameHeaderFirstAtSizesHoldingFF) {
    // No APP0: the frame header follows the start marker, its size bytes 00 FF, 01 00, 01 FF, FF FF.
    // libjpeg makes and reads at most 65,500 pixels a side: the 65,535 rows carry a smaller
    // picture's data under their frame header, so they are checked by their bytes alone.
    struct Case {
        uint32_t width;
        uint32_t height;
        bool decodes;
    };
    const Case cases[] = {{255, 255, true}, {256, 256, true}, {511, 511, true}, {65535, 2, false}, {3, 65535, false}};
    std::vector<Tag> tags;
    std::vector<JpegParts> stored;
    std::vector<Djpeg> expected;
    uint16_t id = 1;
    for (const Case& c : cases) {
        // Streams that cannot decode are encoded at 16 x 16 and only relabelled by their frame
        // header, since libjpeg cannot make them at full size.
        const Bytes plain = CJpeg(tools, Gradient(c.decodes ? c.width : 16, c.decodes ? c.height : 16));
        expected.push_back(DecodeWithDjpeg(tools, plain));
        JpegParts noApp0 = SplitJpeg(ReplaceJpegSegment(plain, 0xE0));
        // This confirms the frame header directly follows the start marker, so bytes 7 to 10 are
        // its height and width.
        ASSERT_EQ(noApp0.image.at(3), 0xC0) << c.width << " x " << c.height;
        // The size is written big-endian. For example, 511 becomes 01 FF and 65535 becomes FF FF,
        // which puts an FF inside the header that a marker search must skip.
        noApp0.image.at(7) = uint8_t(c.height >> 8), noApp0.image.at(8) = uint8_t(c.height);
        noApp0.image.at(9) = uint8_t(c.width >> 8), noApp0.image.at(10) = uint8_t(c.width);
        tags.push_back(PictureTag(kJpegTables, noApp0.tables));
        tags.push_back(PictureTag(kDefineBits, Cat({Le16Bytes(id++), noApp0.image})));
        stored.push_back(noApp0);
    }
    const Streams s = ConvertAndRead(MovieOf(tags));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Bytes& image = stored[i].image;
        const Bytes& tables = stored[i].tables;
        // The start marker and the frame header, the tables without their own markers, the rest.
        const size_t frameEnd = 4 + (size_t(image.at(4)) << 8 | image.at(5));
        // Bytes 2 to end minus 2 of the tables drop their own start and end markers, so the tables
        // go whole after the frame header.
        const Bytes spliced = Cat({Bytes(image.begin(), image.begin() + static_cast<ptrdiff_t>(frameEnd)),
                                   Bytes(tables.begin() + 2, tables.end() - 2),
                                   Bytes(image.begin() + static_cast<ptrdiff_t>(frameEnd), image.end())});
        const Bytes stream = Media(s, int(i) + 1);
        EXPECT_TRUE(stream == Cat({spliced, BoundsBytes(c.width, c.height)}));
        if (!c.decodes) continue;
        const Djpeg d = DecodeWithDjpeg(tools, WithoutBounds(stream));
        ASSERT_EQ(d.exitCode, 0);
        // djpeg must report the size written into the header, not the size cjpeg encoded.
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_TRUE(d.pixels == expected[i].pixels);
    }
    EXPECT_EQ(dlg.m_strMessages, "");
}

TEST_F(JpegPictures, DefineBitsBeforeAnyTablesIsStoredWithout) {
    // With no JPEGTables seen yet, the image part is stored untouched, with only its bounds added.
    const Streams s = ConvertAndRead(MovieOf({PictureTag(kDefineBits, Cat({Le16Bytes(9), parts.image}))}));
    EXPECT_EQ(Media(s, 1), Cat({parts.image, BoundsBytes(24, 16)}));
}

TEST_F(JpegPictures, BoundsComeFromThePictureItself) {
    // FF D8 FF D9: no frame header. The next picture gets its own size, times 20 once.
    const Bytes small = CJpeg(tools, Gradient(5, 3));
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), jpeg})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(2), {0xFF, 0xD8, 0xFF, 0xD9}})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(3), small})),
    }));
    EXPECT_EQ(LastBytes(Media(s, 1), 16), BoundsBytes(24, 16));
    EXPECT_EQ(Media(s, 2), Cat({{0xFF, 0xD8, 0xFF, 0xD9}, BoundsBytes(0, 0)}));
    // The third picture gets its own 5 x 3, unaffected by the 0 x 0 picture before it.
    EXPECT_EQ(LastBytes(Media(s, 3), 16), BoundsBytes(5, 3));
    EXPECT_EQ(MessageCount("no frame size"), 1u);
}

TEST_F(JpegPictures, ShortBodiesAreSkippedWithALine) {
    // Three bodies are too short. The tables give 3 bytes; the DefineBits gives an id and one
    // byte; the JPEG2 gives one byte, less than an id. The first is named by its own line, the
    // other two by the DefineBits line.
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kJpegTables, {0xFF, 0xD8, 0xFF}),
        PictureTag(kDefineBits, {0x01, 0x00, 0xFF}),
        PictureTag(kDefineBitsJpeg2, {0x01}),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(7), jpeg})),
    }));
    EXPECT_EQ(MessageCount("skipped a DefineBits"), 2u) << dlg.m_strMessages;
    EXPECT_EQ(MessageCount("JPEG tables of 3 bytes"), 1u);
    EXPECT_EQ(dlg.m_nBitmapCount, 1u);
    EXPECT_EQ(dlg.m_pBitmapIds[0], 7);
    // The skipped tags take no media number, so id 7 becomes Media 1.
    EXPECT_EQ(dlg.m_pBitmapMediaNumbers[0], 1);
    EXPECT_EQ(dlg.m_anElementCounts[kCountPictures], 1u);
    EXPECT_EQ(WithoutBounds(Media(s, 1)), jpeg);
}

TEST_F(JpegPictures, SharedNumberingWithSounds) {
    // A stand-in for the sound handler: a 4-byte stream under the current number.
    dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::DefineSound)] = [](CConverterDlg& d, TagContext&) {
        static const uint8_t kSound[] = {1, 2, 3, 4};
        // This stores a 4-byte Media stream under whatever number the shared counter holds when
        // the tag comes.
        const StoreResult stored = d.m_storage.StoreStream(StreamKind::Media, kSound);
        if (!stored.status) return TagStatus::Fail(kCauseWriteError);
        // Advancing the counter here gives the sound Media 2, so the next picture becomes Media 3.
        ++d.m_storage.m_wNextMediaNumber;
        return TagStatus{};
    };
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), jpeg})),
        PictureTag(kDefineSound, {0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00}),
        PictureTag(kJpegTables, parts.tables),
        PictureTag(kDefineBits, Cat({Le16Bytes(3), parts.image})),
    }));
    ASSERT_EQ(dlg.m_nBitmapCount, 2u);
    EXPECT_EQ(dlg.m_pBitmapMediaNumbers[0], 1);
    EXPECT_EQ(dlg.m_pBitmapMediaNumbers[1], 3);
    EXPECT_EQ(Media(s, 2), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(WithoutBounds(Media(s, 1)), jpeg);
    EXPECT_EQ(Media(s, 3).size(), parts.image.size() + parts.tables.size() - 4 + 16);
    // Neither the pictures nor the sound used a symbol number.
    EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, 1);
    const ContentsWalk w = Walk(s);
    ASSERT_TRUE(w.ok) << w.error;
    // The walk lists only the two pictures, skipping the sound's Media 2. The second keeps its tag
    // id 3.
    ASSERT_EQ(w.media.size(), 2u);
    EXPECT_EQ(w.media[0].name, "Media 1");
    EXPECT_EQ(w.media[1].name, "Media 3");
    EXPECT_EQ(w.media[1].id, 3);
}

TEST_F(JpegPictures, StreamOf4095BytesInTheMiniStream4096InSectors) {
    Bytes mini = {0xFF, 0xD8};
    // Each body is sized so that, with its 16 bounds bytes, the streams total 4095 and 4096 bytes.
    // These sit either side of the compound file format's 4096-byte cutoff below which a stream
    // goes into the mini stream.
    mini.resize(4095 - 16, 0x11);
    Bytes sectors = {0xFF, 0xD8};
    sectors.resize(4096 - 16, 0x22);
    const Streams s = ConvertAndRead(MovieOf({
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(1), mini})),
        PictureTag(kDefineBitsJpeg2, Cat({Le16Bytes(2), sectors})),
    }));
    // The filler holds no frame header, so both streams end in 0 x 0 bounds.
    EXPECT_EQ(Media(s, 1), Cat({mini, BoundsBytes(0, 0)}));
    EXPECT_EQ(Media(s, 2), Cat({sectors, BoundsBytes(0, 0)}));
    std::vector<std::pair<uint32_t, bool>> media;
    for (const StoredStream& st : dlg.m_storage.m_pStoredStreams) {
        if (st.kind == StreamKind::Media) media.push_back({st.size, st.inSectors});
    }
    EXPECT_EQ(media, (std::vector<std::pair<uint32_t, bool>>{{4095, false}, {4096, true}}));
    // The recorded size excludes the bounds: 4079.
    EXPECT_EQ(dlg.m_pBitmapSizes[0], 4095u - 16);
}

}  // namespace
}  // namespace tarq::test
