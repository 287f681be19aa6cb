/*
 * Decodes the first image of a GIF held in memory into a zeroed RGBA buffer the size of the
 * logical screen. giflib pulls the bytes through ReadGifBytes, which serves them from a GifSource
 * cursor. DecodeGif walks the records until the first image descriptor, remembering the
 * transparent index from a graphic control extension on the way. It then reads the image's rows,
 * in interlaced order when the image says so, and paints each at its offset on the screen. A
 * failure returns a picture with an error text or tooLarge and no pixels, and GifCloser closes the
 * decoder on every path.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/decoded_picture.h"

namespace tarq {
namespace {

// Bit 0 of the control block's packed byte, set when its transparent index applies.
constexpr int kTransparentFlag = 0x01;
// block[0] holds the control block's data size; block[4] is its transparent index, so a shorter
// block is ignored.
constexpr int kControlBlockSize = 4;
// Rows of an interlaced image come in four passes: where each starts, and its step.
constexpr int kPassStart[] = {0, 4, 2, 1};
// A 10-row interlaced image is read as rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr int kPassStep[] = {8, 8, 4, 2};

// Read cursor over the GIF bytes; at never passes data.size().
struct GifSource {
    std::span<const uint8_t> data;
    size_t at = 0;
};

extern "C" int ReadGifBytes(GifFileType* gif, GifByteType* out, int size) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // Gives at most what is left; a negative size counts as 0, and a short count tells giflib the
    // data has ended.
    const size_t n = std::min(source->data.size() - source->at, size_t(size < 0 ? 0 : size));
    std::memcpy(out, source->data.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        // The close's own error code is dropped; the decode's outcome is already decided.
        DGifCloseFile(gif, &error);
    }
};

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    // A code giflib has no text for is reported by its number.
    return text ? text : "GIF error " + std::to_string(code);
}

}  // namespace

DecodedPicture DecodeGif(std::span<const uint8_t> data, uint64_t maxPixels) {
    DecodedPicture picture;
    GifSource source{data};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadGifBytes, &error));
    if (!gif) {
        picture.error = GifError(error);
        return picture;
    }
    // -1 matches no palette index, so nothing is transparent without a control block; a later
    // control block replaces an earlier one's value.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            picture.error = GifError(gif->Error);
            return picture;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            picture.error = "it holds no image";
            return picture;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                picture.error = GifError(gif->Error);
                return picture;
            }
            // The graphic control block before the image names its transparent colour.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= kControlBlockSize) {
                transparent = (block[1] & kTransparentFlag) ? block[4] : -1;
            }
            // Every remaining sub-block must be read, until giflib gives null, before the next
            // record can be fetched.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    picture.error = GifError(gif->Error);
                    return picture;
                }
            }
            continue;
        }
        // Records of any other type are passed over.
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            picture.error = GifError(gif->Error);
            return picture;
        }
        break;
    }
    const GifImageDesc& frame = gif->Image;
    // The image's local table wins over the screen's global one.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours) {
        picture.error = "its image has no colour table";
        return picture;
    }
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0) {
        picture.error = "its image has no size";
        return picture;
    }
    // The picture is the logical screen; one stated as 0 wide or high is the image's frame.
    const uint32_t width = gif->SWidth > 0 && gif->SHeight > 0 ? uint32_t(gif->SWidth) : uint32_t(frame.Left + frame.Width);
    const uint32_t height = gif->SWidth > 0 && gif->SHeight > 0 ? uint32_t(gif->SHeight) : uint32_t(frame.Top + frame.Height);
    picture.width = width;
    picture.height = height;
    // Both the screen and the image frame are checked, since the line buffer is as wide as the
    // frame.
    if (uint64_t(width) * height > maxPixels || uint64_t(frame.Width) * uint64_t(frame.Height) > maxPixels) {
        picture.tooLarge = true;
        return picture;
    }
    // calloc leaves every byte 0, alpha included, so areas the image does not cover stay
    // transparent.
    std::unique_ptr<uint8_t, FreeDeleter> pixels(static_cast<uint8_t*>(std::calloc(size_t(width) * height, 4)));
    if (!pixels) {
        picture.error = "no memory for its pixels";
        return picture;
    }
    std::vector<GifPixelType> line(size_t(frame.Width));
    auto paint = [&](uint32_t row) {
        const uint64_t y = uint64_t(frame.Top) + row;
        // Rows and columns that fall beyond the screen are dropped.
        if (y >= height) return;
        uint8_t* out = pixels.get() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < uint32_t(frame.Width); ++x) {
            const uint64_t at = uint64_t(frame.Left) + x;
            if (at >= width) break;
            const int index = line[x];
            uint8_t* o = out + size_t(at) * 4;
            // A transparent pixel keeps its zeros.
            if (index == transparent) continue;
            // An index past the table leaves R G B at 0 but still sets alpha, so it shows opaque
            // black.
            if (index < colours->ColorCount) {
                const GifColorType& c = colours->Colors[index];
                o[0] = c.Red, o[1] = c.Green, o[2] = c.Blue;
            }
            o[3] = 0xFF;
        }
    };
    const bool interlaced = frame.Interlace;
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
        const int first = interlaced ? kPassStart[pass] : 0;
        const int step = interlaced ? kPassStep[pass] : 1;
        for (int row = first; row < frame.Height; row += step) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                picture.error = GifError(gif->Error);
                return picture;
            }
            paint(uint32_t(row));
        }
    }
    // Pixels are handed over only after every row has been read.
    picture.rgba = std::move(pixels);
    return picture;
}

}  // namespace tarq
