#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "media/jpeg_converter.h"
#include "platform/sound/riff.h"

namespace tarq {
namespace {

constexpr size_t kBmpHeaderBytes = 54;

// One C record: JpegErrorExit finds the jump buffer behind the manager libjpeg points to.
struct JpegErrorRecord {
    jpeg_error_mgr manager;
    jmp_buf recovery;
    Platform* platform;
};
static_assert(offsetof(JpegErrorRecord, manager) == 0);

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrorRecord*>(cinfo->err)->recovery, 1);
}

// libjpeg calls this for the first warning of a picture (its standard emit_message policy).
extern "C" void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    Platform* platform = reinterpret_cast<JpegErrorRecord*>(cinfo->err)->platform;
    try {
        platform->MessageBox(text, kJpegErrorTitle, BoxButtons::Ok, BoxIcon::None);
    } catch (...) {
        // Nothing may unwind through libjpeg; the warning is only lost.
    }
}

struct DecodedImage {
    unsigned char* pixels = nullptr;  // malloc'd, rows of width x 3 bytes
    size_t width = 0;
    size_t height = 0;
};

// Only C objects live between setjmp and a longjmp out of libjpeg.
int DecodeRows(std::FILE* file, Platform* platform, CJpegConverter* converter, uint64_t maxPixels, DecodedImage* image) {
    JpegErrorRecord error;
    jpeg_decompress_struct cinfo;
    unsigned char* volatile pixels = nullptr;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegOutputMessage;
    error.platform = platform;
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        return kJpegFatal;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Defaults apply, so the output size is the frame's own.
    const size_t width = cinfo.image_width;
    const size_t height = cinfo.image_height;
    if (width == 0 || height == 0 || uint64_t(width) * height > maxPixels ||
        kBmpHeaderBytes + BmpStride(width) * height > UINT32_MAX) {
        jpeg_destroy_decompress(&cinfo);
        return kJpegNoMemory;
    }
    jpeg_start_decompress(&cinfo);
    const size_t outWidth = cinfo.output_width;
    const size_t outHeight = cinfo.output_height;
    // Channels of no known colour (2, or 5 and more) are no picture to show.
    const bool colours = cinfo.out_color_components == 3 || cinfo.out_color_components == 1 ||
                         (cinfo.out_color_space == JCS_CMYK && cinfo.out_color_components == 4);
    if (outWidth != width || outHeight != height || !colours) {
        jpeg_destroy_decompress(&cinfo);
        return kJpegFatal;
    }
    pixels = static_cast<unsigned char*>(std::calloc(outWidth * outHeight, 3));
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return kJpegNoMemory;
    }
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                JDIMENSION(outWidth * cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
        const uint32_t y = cinfo.output_scanline - 1;
        if (cinfo.out_color_components == 3)
            converter->CopyRgbRow(row[0], int(outWidth), pixels, y);
        else if (cinfo.out_color_components == 1)
            converter->CopyGreyRowAsRgb(row[0], int(outWidth), pixels, y);
        else if (cinfo.out_color_space == JCS_CMYK && cinfo.out_color_components == 4)
            converter->CopyCmykRowAsRgb(row[0], int(outWidth), cinfo.saw_Adobe_marker != FALSE, pixels, y);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    image->pixels = pixels;
    image->width = outWidth;
    image->height = outHeight;
    return kJpegBitmapWritten;
}

}  // namespace

void CJpegConverter::CopyRgbRow(const uint8_t* row, int width, uint8_t* image, uint32_t rowIndex) {
    std::memcpy(image + size_t(rowIndex) * size_t(width) * 3, row, size_t(width) * 3);
}

void CJpegConverter::CopyGreyRowAsRgb(const uint8_t* row, int width, uint8_t* image, uint32_t rowIndex) {
    uint8_t* out = image + size_t(rowIndex) * size_t(width) * 3;
    for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = row[x];
}

void CJpegConverter::CopyCmykRowAsRgb(const uint8_t* row, int width, bool inverted, uint8_t* image,
                                      uint32_t rowIndex) {
    uint8_t* out = image + size_t(rowIndex) * size_t(width) * 3;
    const uint32_t flip = inverted ? 0 : 0xFF;
    for (int x = 0; x < width; ++x, row += 4, out += 3) {
        const uint32_t k = row[3] ^ flip;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(((row[c] ^ flip) * k + 127) / 255);
    }
}

bool CJpegConverter::WriteBmp24(const char* path, const uint8_t* rgb, int width, int height) {
    using sound::StoreLe16;
    using sound::StoreLe32;
    sound::FilePtr out(std::fopen(path, "wb"));
    if (!out) return false;
    const size_t stride = BmpStride(size_t(width));
    uint8_t h[kBmpHeaderBytes] = {'B', 'M'};
    StoreLe32(h + 2, uint32_t(kBmpHeaderBytes + stride * size_t(height)));
    StoreLe32(h + 10, kBmpHeaderBytes);
    StoreLe32(h + 14, 40);
    StoreLe32(h + 18, uint32_t(width));
    StoreLe32(h + 22, uint32_t(height));  // positive, yet the rows go top first
    StoreLe16(h + 26, 1);
    StoreLe16(h + 28, 24);
    bool ok = std::fwrite(h, 1, sizeof h, out.get()) == sizeof h;
    const size_t rowBytes = size_t(width) * 3;
    const uint8_t zeros[3] = {};
    for (int y = 0; ok && y < height; ++y) {
        ok = std::fwrite(rgb + size_t(y) * rowBytes, 1, rowBytes, out.get()) == rowBytes &&
             std::fwrite(zeros, 1, stride - rowBytes, out.get()) == stride - rowBytes;
    }
    return std::fclose(out.release()) == 0 && ok;
}

int CJpegConverter::DecodeJpegToRgb(std::span<const uint8_t> data, Platform& platform, DecodedPicture& picture,
                                    uint64_t maxPixels) {
    if (data.empty()) return kJpegFatal;
    sound::FilePtr file(fmemopen(const_cast<uint8_t*>(data.data()), data.size(), "rb"));
    if (!file) return kJpegNotOpened;
    DecodedImage image;
    const int result = DecodeRows(file.get(), &platform, this, maxPixels, &image);
    if (result != kJpegBitmapWritten) return result;
    picture.width = uint32_t(image.width);
    picture.height = uint32_t(image.height);
    picture.channels = 3;
    picture.rgba.reset(image.pixels);
    return result;
}

int CJpegConverter::DecodeJpegToBitmap(const char* path, int /*quality*/, int /*bmpMode*/, const char* /*bmpPath*/,
                                       int /*headMode*/, const std::string& bmpFile, Platform& platform,
                                       uint64_t maxPixels) {
    // A bitmap of an earlier picture must never stand in for this one.
    std::remove(bmpFile.c_str());
    sound::FilePtr file(std::fopen(path, "rb"));
    if (!file) return kJpegNotOpened;
    DecodedImage image;
    const int result = DecodeRows(file.get(), &platform, this, maxPixels, &image);
    file.reset();
    if (result != kJpegBitmapWritten) return result;
    const bool written = WriteBmp24(bmpFile.c_str(), image.pixels, int(image.width), int(image.height));
    std::free(image.pixels);
    if (!written) {
        std::remove(bmpFile.c_str());
        return kJpegNotWritten;
    }
    return kJpegBitmapWritten;
}

}  // namespace tarq
