// The bytes of a movie's pictures as the FLA stores them: the repaired JPEG data of the JPEG
// kinds with their `PictureBounds`, the `PixelPictureData` stream of the pixel kinds, and the
// BMP header of an extraction copy. Pure functions over memory and open files; the tag
// handlers (swf/jpeg_pictures.cpp, swf/pixel_pictures.cpp) decide what to store and report.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "media/decoded_picture.h"

namespace tarq {

// Pictures above this many pixels are refused: the decoder has the same cap.
inline constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 28;

// A pixel cap as the messages write it: "2^28" for a power of two, else the number.
std::string PixelCapText(uint64_t cap);
inline constexpr size_t kPictureBoundsSize = 16;
inline constexpr uint32_t kTwipsPerPixel = 20;
// Deflate data of a pixel picture is cut into chunks of at most this many bytes.
inline constexpr size_t kPixelChunkSize = 2048;
inline constexpr size_t kPixelHeaderSize = 24;  // up to the palette or alpha flag
inline constexpr uint32_t kBmpHeaderSize = 54;
inline constexpr uint8_t kPixelFormatColourTable = 3;
inline constexpr uint8_t kPixelFormat15Bit = 4;
inline constexpr uint8_t kPixelFormat32Bit = 5;

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t Pixels() const { return uint64_t(width) * height; }
};

// i32 0, width x 20, 0, height x 20: the picture's frame in twips.
std::array<uint8_t, kPictureBoundsSize> PictureBounds(PictureSize size);

// The four bytes FF D9 FF D8 that some encoders put in front of a JPEG stream.
bool BeginsWithEndStart(std::span<const uint8_t> data);

// A JPEGTables body as kept: without a leading FF D9 FF D8, its start-of-image and its
// end-of-image marker. Bodies too short to hold both markers give no tables.
std::vector<uint8_t> JpegTablesFromBody(std::span<const uint8_t> body);

// DefineBits data after the id: the tables spliced in after the first segment that follows the
// start-of-image marker, found by walking the markers (before it when it is a scan; right after
// the start-of-image marker when there is none). A leading FF D9 FF D8 goes first.
std::vector<uint8_t> SpliceJpegTables(std::span<const uint8_t> data, std::span<const uint8_t> tables);

// The JPEG data of a DefineBitsJPEG2 or of the JPEG part of a DefineBitsJPEG3: from the
// second start-of-image marker when the data begins FF D9 FF D8 FF D8; merged 4 bytes shorter
// when it holds tables and image as two streams; otherwise whole.
std::vector<uint8_t> RepairJpegStream(std::span<const uint8_t> data);

// The length of the first picture of JPEG data that holds another JPEG stream after it: up to
// the end-of-image marker of a first stream with a frame header and a scan, when a
// start-of-image marker follows at once. Otherwise the whole length.
size_t FirstJpegPictureLength(std::span<const uint8_t> data);

// The component count of the first frame header: 4 for CMYK and YCCK pictures; -1 without one.
int JpegFrameComponents(std::span<const uint8_t> data);
// The line of a JPEG picture whose frame header gives it neither 1 (grey), 3 (colour) nor 4
// (CMYK, YCCK) components: libjpeg decodes those to channels of no known colour. Empty otherwise.
std::string OddJpegComponentsLine(const std::string& name, std::span<const uint8_t> data);

// The first frame header's size of JPEG data in memory; none without FF D8 or a frame header
// (or a height of 0).
std::optional<PictureSize> JpegFrameSize(std::span<const uint8_t> data);

// The line of a JPEG picture whose scans are too few bytes to hold the size its frame header
// states: a Huffman-coded block takes a bit at the least, a lossless frame's sample too.
// Arithmetic coding can take less, so its frames are not judged here. Empty otherwise.
std::string UnreachableJpegSizeLine(const std::string& name, std::span<const uint8_t> data);

// The fixed 24 bytes of a `PixelPictureData` stream.
std::array<uint8_t, kPixelHeaderSize> PixelPictureHeader(uint8_t format, PictureSize size);

// Raw deflate at level 1 (window bits -15, memory level 8, default strategy) of the pixels fed
// to it, written to `out` in chunks: the byte 1, the first chunk 02 00 78 01, chunks of at most
// 2048 bytes each after its u16 length, and u16 0 at Finish.
class PixelChunkWriter {
public:
    explicit PixelChunkWriter(std::FILE* out);
    ~PixelChunkWriter();
    PixelChunkWriter(const PixelChunkWriter&) = delete;
    PixelChunkWriter& operator=(const PixelChunkWriter&) = delete;

    [[nodiscard]] bool Write(std::span<const uint8_t> pixels);
    // Ends the deflate data and the chunks; false when zlib or a write failed on the way.
    [[nodiscard]] bool Finish();
    uint64_t DeflateLength() const { return m_deflated; }
    const std::string& Error() const { return m_error; }

private:
    [[nodiscard]] bool Deflate(int flush);
    [[nodiscard]] bool EmitChunk(const uint8_t* bytes, size_t size);

    std::FILE* m_out;
    z_stream m_zs{};
    bool m_started = false;
    bool m_failed = false;
    std::vector<uint8_t> m_block;
    std::vector<uint8_t> m_pending;  // deflate bytes not yet cut into a chunk
    uint64_t m_deflated = 0;
    std::string m_error;
};

// A BMP file header and info header: "BM", file size, pixel offset, 40, width, height (rows
// from the bottom), 1 plane, bits per pixel, colours used at offset 46.
std::array<uint8_t, kBmpHeaderSize> BmpHeader(uint32_t fileSize, uint32_t pixelOffset, PictureSize size,
                                              uint16_t bitsPerPixel, uint32_t coloursUsed);

// Bytes of one row of a lossless bitmap as the SWF stores it: 4-byte aligned for formats 3
// and 4, 4 bytes a pixel for format 5.
uint64_t LosslessRowBytes(uint8_t format, uint32_t width);

// One channel of a 15-bit pixel widened to 8 bits.
inline uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

}  // namespace tarq
