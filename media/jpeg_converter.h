// Repairs and decodes the JPEG pictures of a movie. Holds no data; the dialog owns one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "media/decoded_picture.h"

#include "platform/Platform.h"

namespace tarq {

// Results of DecodeJpegToBitmap.
constexpr int kJpegBitmapWritten = 2;
constexpr int kJpegNotOpened = 0;
constexpr int kJpegFatal = -7;
constexpr int kJpegNoMemory = -8;
// Decoded, but the bitmap file cannot be written: a failed write, not a bad picture.
constexpr int kJpegNotWritten = -9;
// The data ran out after too few rows for the rest to be filled in (PictureDataTooShort).
constexpr int kJpegDataShort = -10;

constexpr const char* kJpegErrorTitle = "JPEG Error";
// The most pixels a picture is decoded to unless the caller sets fewer.
constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 28;

class CJpegConverter {
public:
    static constexpr size_t kPrefixBlock = 10000;

    // When the 9 bytes at offset 6 read "Photoshop", writes the file from its next SOI on to
    // outPath and deletes inPath: 1. Otherwise 0, and inPath stays.
    int StripPhotoshopPrefix(const char* inPath, const char* outPath);
    // Writes block[offset, count) (after an FF when prefixFF) and the rest of in to outPath.
    [[nodiscard]] bool CopyFileTail(const char* outPath, std::FILE* in, uint8_t* block, int offset, uint32_t count, bool prefixFF);

    // Decodes path into bmpFile (the work folder's kDecodedBitmap); warnings go to a "JPEG Error"
    // box of platform. Only quality 101, bmpMode 0 and headMode 0 are built: the other values
    // select modes no caller uses, and are treated alike. bmpPath is not used in this mode.
    // A frame of more than maxPixels pixels gives kJpegNoMemory before any row is decoded.
    // Data that runs out gives kJpegDataShort, without a box, when the rows it reached
    // (`rowsGiven`) are too few to fill in the rest; a picture short by a little is filled in
    // as libjpeg does, and its warning shows.
    int DecodeJpegToBitmap(const char* path, int quality, int bmpMode, const char* bmpPath, int headMode,
                           const std::string& bmpFile, Platform& platform, uint64_t maxPixels = kMaxJpegPixels,
                           uint32_t* rowsGiven = nullptr);
    // Decodes JPEG data in memory to R G B rows, as DecodeJpegToBitmap would write them; its
    // results but kJpegNotWritten.
    int DecodeJpegToRgb(std::span<const uint8_t> data, Platform& platform, DecodedPicture& picture,
                        uint64_t maxPixels = kMaxJpegPixels, uint32_t* rowsGiven = nullptr);
    [[nodiscard]] bool WriteBmp24(const char* path, const uint8_t* rgb, int width, int height);
    void CopyRgbRow(const uint8_t* row, int width, uint8_t* image, uint32_t rowIndex);
    void CopyGreyRowAsRgb(const uint8_t* row, int width, uint8_t* image, uint32_t rowIndex);
    // C M Y K as libjpeg gives them (YCCK too), to R = C x K / 255 and so on, rounded. Adobe's
    // pictures store them inverted, which libjpeg reports by its Adobe marker; others are
    // inverted first.
    void CopyCmykRowAsRgb(const uint8_t* row, int width, bool inverted, uint8_t* image, uint32_t rowIndex);
};

// Bytes of one bitmap row: width x 3 rounded up to a multiple of 4.
inline size_t BmpStride(size_t width) { return (width * 24 + 31) / 32 * 4; }

}  // namespace tarq
