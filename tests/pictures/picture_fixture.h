// Pictures made by the real JPEG tools, cut into tables and image at test time, movies holding
// them, and the FLA's media streams read back and checked with outside readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/resource_ids.h"
#include "driver/driver_fixture.h"
#include "media/jpeg_tables.h"
#include "support/contents_walker.h"
#include "support/process_runner.h"

namespace tarq::test {

// The pixels of a small picture as a binary PPM, R G B from the top row.
struct Rgb {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;
};

inline Rgb Gradient(uint32_t width, uint32_t height) {
    Rgb p{width, height, {}};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            p.pixels.push_back(static_cast<uint8_t>(x * 255 / std::max(1u, width - 1)));
            p.pixels.push_back(static_cast<uint8_t>(y * 255 / std::max(1u, height - 1)));
            p.pixels.push_back(static_cast<uint8_t>((x + y) * 7));
        }
    return p;
}

inline Bytes Ppm(const Rgb& p) {
    const std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

inline Bytes ReadAll(const std::string& path) {
    const std::string s = ReadWholeFile(path);
    return Bytes(s.begin(), s.end());
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
    ASSERT_TRUE(WriteWholeFile(path, std::string(bytes.begin(), bytes.end()))) << path;
}

// cjpeg of the picture with the extra options.
inline Bytes CJpeg(const ScratchFolder& folder, const Rgb& p, std::vector<std::string> options = {}) {
    const std::string in = folder.File("cj_in.ppm");
    const std::string out = folder.File("cj_out.jpg");
    WriteAll(in, Ppm(p));
    std::vector<std::string> argv = {"cjpeg", "-quality", "90"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-outfile", out, in});
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadAll(out);
}

struct Djpeg {
    int exitCode = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;  // R G B from the top row
};

// Decodes with djpeg into a PPM and reads its size and pixels.
inline Djpeg DecodeWithDjpeg(const ScratchFolder& folder, const Bytes& jpeg) {
    const std::string in = folder.File("dj_in.jpg");
    const std::string out = folder.File("dj_out.ppm");
    WriteAll(in, jpeg);
    std::remove(out.c_str());
    Djpeg d;
    const ProcessResult r = RunProcess({"djpeg", "-pnm", "-outfile", out, in});
    d.exitCode = r.exitCode;
    if (r.exitCode != 0) return d;
    const Bytes ppm = ReadAll(out);
    // "P6\nW H\n255\n" or "P5..." from djpeg: three header fields after the magic.
    size_t at = 2;
    auto field = [&] {
        while (at < ppm.size() && std::isspace(ppm[at])) ++at;
        uint32_t v = 0;
        while (at < ppm.size() && std::isdigit(ppm[at])) v = v * 10 + (ppm[at++] - '0');
        return v;
    };
    d.width = field();
    d.height = field();
    field();
    ++at;
    const bool grey = ppm.size() > 1 && ppm[1] == '5';
    for (size_t i = at; i < ppm.size(); ++i) {
        for (int k = 0; k < (grey ? 3 : 1); ++k) d.pixels.push_back(ppm[i]);
    }
    return d;
}

// A JPEG cut as SWF tables carry it: FF D8, its DQT and DHT segments, FF D9; and the image:
// FF D8 and every other segment, the scan and the end.
struct JpegParts {
    Bytes tables;
    Bytes image;
};

inline JpegParts SplitJpeg(const Bytes& jpeg) {
    JpegParts parts;
    parts.tables = {0xFF, 0xD8};
    parts.image = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA) break;
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        Bytes& into = (marker == 0xDB || marker == 0xC4) ? parts.tables : parts.image;
        into.insert(into.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    parts.image.insert(parts.image.end(), jpeg.begin() + at, jpeg.end());
    parts.tables.insert(parts.tables.end(), {0xFF, 0xD9});
    return parts;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Le16Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// The segments of a JPEG before its scan, each from its marker to its end, and the rest.
struct JpegSegments {
    std::vector<Bytes> segments;
    Bytes rest;
};

inline JpegSegments CutJpegSegments(const Bytes& jpeg) {
    JpegSegments cut;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xDA) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        cut.segments.emplace_back(jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    cut.rest.assign(jpeg.begin() + at, jpeg.end());
    return cut;
}

// The JPEG with its segments of the marker (an APP0: 0xE0) replaced by `with`.
inline Bytes ReplaceJpegSegment(const Bytes& jpeg, uint8_t marker, const Bytes& with = {}) {
    const JpegSegments cut = CutJpegSegments(jpeg);
    Bytes out = {0xFF, 0xD8};
    for (const Bytes& segment : cut.segments) {
        const Bytes& keep = segment[1] == marker ? with : segment;
        out.insert(out.end(), keep.begin(), keep.end());
    }
    out.insert(out.end(), cut.rest.begin(), cut.rest.end());
    return out;
}

// An Exif APP1 segment as cameras write it: a little-endian TIFF header, an empty IFD0 and an
// IFD1 that points at the thumbnail, a whole JPEG of its own, inside the segment.
inline Bytes ExifWithThumbnail(const Bytes& thumbnail) {
    auto le16 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; };
    auto le32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    constexpr uint32_t kIfd1 = 14, kThumbnailAt = kIfd1 + 2 + 2 * 12 + 4;
    Bytes tiff = {'I', 'I', 0x2A, 0x00};
    for (const Bytes& part : {le32(8), le16(0), le32(kIfd1), le16(2),
                              // JPEGInterchangeFormat and JPEGInterchangeFormatLength, LONG
                              le16(0x0201), le16(4), le32(1), le32(kThumbnailAt), le16(0x0202), le16(4), le32(1),
                              le32(uint32_t(thumbnail.size())), le32(0), thumbnail}) {
        tiff.insert(tiff.end(), part.begin(), part.end());
    }
    const size_t length = 2 + 6 + tiff.size();
    Bytes segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}
inline Bytes Le32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline uint32_t Le32At(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}
inline uint16_t Le16At(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

inline Bytes PrefixEndStart() { return {0xFF, 0xD9, 0xFF, 0xD8}; }

// The JPEG with the size its first frame header states replaced.
inline Bytes WithFrameSize(Bytes jpeg, uint16_t width, uint16_t height) {
    JpegMarkerWalk walk(jpeg);
    while (const std::optional<JpegMarker> marker = walk.Next()) {
        if (!IsJpegFrameHeader(marker->code)) continue;
        jpeg.at(marker->at + 5) = uint8_t(height >> 8);
        jpeg.at(marker->at + 6) = uint8_t(height);
        jpeg.at(marker->at + 7) = uint8_t(width >> 8);
        jpeg.at(marker->at + 8) = uint8_t(width);
        return jpeg;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// python3's zlib, as an independent deflater and inflater.
inline Bytes Python(const std::string& script, const Bytes& input, const ScratchFolder& folder) {
    const std::string in = folder.File("py_in.bin");
    WriteAll(in, input);
    const ProcessResult r = RunProcess({"/usr/bin/python3", "-c",
                                        "import sys, zlib\nd = open(sys.argv[1], 'rb').read()\n" + script +
                                            "\nsys.stdout.write(r.hex())\n",
                                        in});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Bytes out;
    for (size_t i = 0; i + 1 < r.out.size(); i += 2) out.push_back(uint8_t(std::stoi(r.out.substr(i, 2), nullptr, 16)));
    return out;
}
inline Bytes ZlibCompress(const Bytes& raw, const ScratchFolder& folder) {
    return Python("r = zlib.compress(d, 9)", raw, folder);
}
inline Bytes RawInflate(const Bytes& deflate, const ScratchFolder& folder) {
    return Python("r = zlib.decompressobj(-15).decompress(d)", deflate, folder);
}

// A pixel stream cut apart: header, palette or flag, and the deflate data of its chunks.
struct PixelStream {
    bool ok = false;
    std::string error;
    uint8_t format = 0;
    uint16_t width = 0, height = 0;
    Bytes bounds;
    Bytes lead;  // from offset 24 to the chunks' byte 1
    std::vector<size_t> chunkSizes;  // after the first chunk 02 00 78 01
    Bytes deflate;
};

inline PixelStream ParsePixelStream(const Bytes& s) {
    PixelStream p;
    if (s.size() < 24) return p.error = "short", p;
    p.format = s[1];
    p.width = Le16At(s, 4);
    p.height = Le16At(s, 6);
    p.bounds.assign(s.begin() + 8, s.begin() + 24);
    size_t at = 24;
    const size_t leadEnd = s[24] == 1 && p.format == 3 ? 27 + 4 * size_t(Le16At(s, 25)) : 25;
    if (leadEnd + 5 > s.size()) return p.error = "short lead", p;
    p.lead.assign(s.begin() + at, s.begin() + leadEnd);
    at = leadEnd;
    if (!(s[at] == 1 && s[at + 1] == 2 && s[at + 2] == 0 && s[at + 3] == 0x78 && s[at + 4] == 1)) {
        return p.error = "no first chunk at " + std::to_string(at), p;
    }
    at += 5;
    for (;;) {
        if (at + 2 > s.size()) return p.error = "chunks run past the stream", p;
        const size_t n = Le16At(s, at);
        at += 2;
        if (n == 0) break;
        if (at + n > s.size()) return p.error = "chunk past the stream", p;
        p.chunkSizes.push_back(n);
        p.deflate.insert(p.deflate.end(), s.begin() + at, s.begin() + at + n);
        at += n;
    }
    if (at != s.size()) return p.error = "bytes after the end of the chunks", p;
    p.ok = true;
    return p;
}

inline Bytes BoundsBytes(uint32_t width, uint32_t height) {
    return Cat({Le32Bytes(0), Le32Bytes(width * 20), Le32Bytes(0), Le32Bytes(height * 20)});
}

inline Tag PictureTag(uint16_t code, const Bytes& body) { return RawTag(code, body); }

// A DefineBitsJPEG3 body: id, the image data's length, the data, then the zlib alpha table.
inline Bytes Jpeg3Body(uint16_t id, const Bytes& data, const Bytes& alphaZlib) {
    return Cat({Le16Bytes(id), Le32Bytes(uint32_t(data.size())), data, alphaZlib});
}

namespace picture_code {
constexpr uint16_t kDefineBits = 6;
constexpr uint16_t kJpegTables = 8;
constexpr uint16_t kDefineSound = 14;
constexpr uint16_t kDefineBitsLossless = 20;
constexpr uint16_t kDefineBitsJpeg2 = 21;
constexpr uint16_t kDefineBitsJpeg3 = 35;
constexpr uint16_t kDefineBitsLossless2 = 36;
}  // namespace picture_code

// A movie of the given tags, then ShowFrame and End.
inline Bytes MovieOf(const std::vector<Tag>& tags) {
    SwfBuilder b;
    for (const Tag& t : tags) b.Add(t);
    b.Add(ShowFrameTag()).Add(EndTag());
    return b.Build();
}

class PictureTest : public DriverTest {
protected:
    PictureTest() {
        dlg.m_strPicturesFolder = target.File("Pictures_out.fla");
        dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_PICTURES, false);
    }
    void Extract(bool on) { dlg.m_menu.AddItem(ID_OPTIONS_EXTRACT_PICTURES, on); }

    // Converts and reads every stream back; the FLA must pass every Compound File check.
    Streams ConvertAndRead(const Bytes& movie) {
        const ConvertStatus status = Convert(movie);
        EXPECT_EQ(status.outcome, ConvertOutcome::Converted) << status.cause;
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        return ReadStreams(Fla());
    }
    std::string CopyPath(const std::string& name) const { return dlg.m_strPicturesFolder + "/" + name; }
    ContentsWalk Walk(const Streams& s) {
        auto it = s.find("Contents");
        EXPECT_NE(it, s.end());
        return it == s.end() ? ContentsWalk{} : WalkContents(it->second);
    }
    size_t MessageCount(const std::string& part) const {
        size_t n = 0;
        for (size_t at = dlg.m_strMessages.find(part); at != std::string::npos;
             at = dlg.m_strMessages.find(part, at + 1)) {
            ++n;
        }
        return n;
    }

    ScratchFolder tools;
};

// The "Media N" stream of a converted FLA, empty when it has none.
inline Bytes Media(const Streams& s, int n) {
    auto it = s.find("Media " + std::to_string(n));
    return it == s.end() ? Bytes{} : it->second;
}

// A DefineBitsLossless(2) body: id, format, size, the colour-table byte of the palette formats,
// then the zlib data.
inline Bytes LosslessBody(uint16_t id, uint8_t format, uint16_t w, uint16_t h, std::optional<uint8_t> colourByte,
                   const Bytes& zlib) {
    Bytes b = Cat({Le16Bytes(id), {format}, Le16Bytes(w), Le16Bytes(h)});
    if (colourByte) b.push_back(*colourByte);
    return Cat({b, zlib});
}

}  // namespace tarq::test
