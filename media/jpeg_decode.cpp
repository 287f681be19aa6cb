#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "media/jpeg_converter.h"
#include "platform/sound/riff.h"

namespace tarq {
namespace {

constexpr size_t kBmpHeaderBytes = 54;

// One C record: JpegErrorExit finds the jump buffer behind the manager libjpeg points to, and
// the progress monitor the record behind it. What the callbacks set before a jump out is
// volatile, so that it is read back after the jump.
struct JpegErrorRecord {
    jpeg_error_mgr manager;
    jmp_buf recovery;
    Platform* platform;
    void (*standardEmit)(j_common_ptr, int);
    volatile bool outputting;  // the first row may come out
    volatile bool readWhole;   // every scan was read before the first row: no more data is read
    volatile bool dataShort;
    volatile uint32_t rowsGiven;
};
static_assert(offsetof(JpegErrorRecord, manager) == 0);

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrorRecord*>(cinfo->err)->recovery, 1);
}

uint64_t RowsOfIMcuRow(j_decompress_ptr d) { return uint64_t(unsigned(d->max_v_samp_factor)) * DCTSIZE; }

// The rows of the picture its data reached, when the scan being read ran out of data in its
// iMCU row `row` (counted whole: it holds what came before the end). A progressive picture
// reached every row once each component's first DC scan is complete; before, the rows of that
// scan, or none while a component has had no DC scan. Sequential scans of a component each:
// the components after the one being read have nothing.
uint32_t RowsReached(j_decompress_ptr d, uint64_t row) {
    const uint32_t reached = static_cast<uint32_t>(std::min<uint64_t>((row + 1) * RowsOfIMcuRow(d), d->image_height));
    if (!d->progressive_mode) {
        const bool lastComponent =
            d->comps_in_scan > 0 && d->cur_comp_info[d->comps_in_scan - 1]->component_index == d->num_components - 1;
        return lastComponent ? reached : 0;
    }
    for (int c = 0; c < d->num_components; ++c) {
        if (d->coef_bits[c][0] < 0) return 0;
    }
    const bool firstDcScan = d->Ss == 0 && d->Ah == 0;
    return firstDcScan ? reached : d->image_height;
}

// Data that ran out too early ends the decode (the caller skips the picture with a line);
// data a little short goes on, its rest made up as libjpeg does.
void JudgeDataEnd(j_decompress_ptr d, JpegErrorRecord* record, uint64_t row) {
    const uint32_t given = RowsReached(d, row);
    const uint64_t rowBytes = uint64_t(d->image_width) * 4;
    if (!PictureDataTooShort(given * rowBytes, (uint64_t(d->image_height) - given) * rowBytes)) return;
    record->rowsGiven = given;
    record->dataShort = true;
    longjmp(record->recovery, 1);
}

// Huffman-coded data that runs out warns (the file's end, or a marker where more data was
// needed): judged before libjpeg's own handling shows the warning.
extern "C" void JpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* record = reinterpret_cast<JpegErrorRecord*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && cinfo->is_decompressor &&
        !(record->outputting && record->readWhole)) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        JudgeDataEnd(d, record, record->outputting ? d->output_scanline / RowsOfIMcuRow(d) : d->input_iMCU_row);
    }
    record->standardEmit(cinfo, level);
}

// Arithmetic-coded data that runs out says nothing (zeros stand for the rest by convention): a
// marker reached before the scan's last row shows it. Restart markers only divide the data.
extern "C" void JpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* record = reinterpret_cast<JpegErrorRecord*>(cinfo->err);
    const int marker = d->unread_marker;
    if (marker == 0 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7)) return;
    if (record->outputting) {
        if (record->readWhole || d->output_scanline == 0 || d->output_scanline >= d->output_height) return;
        JudgeDataEnd(d, record, (d->output_scanline - 1) / RowsOfIMcuRow(d));
    } else if (d->input_iMCU_row > 0 && d->input_iMCU_row < d->total_iMCU_rows) {
        JudgeDataEnd(d, record, d->input_iMCU_row - 1);
    }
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
int DecodeRows(std::FILE* file, Platform* platform, CJpegConverter* converter, uint64_t maxPixels, DecodedImage* image,
               uint32_t* rowsGiven) {
    JpegErrorRecord error;
    jpeg_decompress_struct cinfo;
    unsigned char* volatile pixels = nullptr;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegOutputMessage;
    error.standardEmit = error.manager.emit_message;
    error.manager.emit_message = JpegEmitMessage;
    error.platform = platform;
    error.outputting = false;
    error.readWhole = false;
    error.dataShort = false;
    error.rowsGiven = 0;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        if (!error.dataShort) return kJpegFatal;
        if (rowsGiven) *rowsGiven = error.rowsGiven;
        return kJpegDataShort;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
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
    error.readWhole = jpeg_input_complete(&cinfo) != FALSE;
    error.outputting = true;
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
                                    uint64_t maxPixels, uint32_t* rowsGiven) {
    if (data.empty()) return kJpegFatal;
    sound::FilePtr file(fmemopen(const_cast<uint8_t*>(data.data()), data.size(), "rb"));
    if (!file) return kJpegNotOpened;
    DecodedImage image;
    const int result = DecodeRows(file.get(), &platform, this, maxPixels, &image, rowsGiven);
    if (result != kJpegBitmapWritten) return result;
    picture.width = uint32_t(image.width);
    picture.height = uint32_t(image.height);
    picture.channels = 3;
    picture.rgba.reset(image.pixels);
    return result;
}

int CJpegConverter::DecodeJpegToBitmap(const char* path, int /*quality*/, int /*bmpMode*/, const char* /*bmpPath*/,
                                       int /*headMode*/, const std::string& bmpFile, Platform& platform,
                                       uint64_t maxPixels, uint32_t* rowsGiven) {
    // A bitmap of an earlier picture must never stand in for this one.
    std::remove(bmpFile.c_str());
    sound::FilePtr file(std::fopen(path, "rb"));
    if (!file) return kJpegNotOpened;
    DecodedImage image;
    const int result = DecodeRows(file.get(), &platform, this, maxPixels, &image, rowsGiven);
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
