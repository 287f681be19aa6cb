#include <png.h>

#include <cstring>

#include "media/decoded_picture.h"

namespace tarq {

DecodedPicture DecodePng(std::span<const uint8_t> data, uint64_t maxPixels) {
    DecodedPicture picture;
    // libpng's simplified reader keeps its errors inside: it returns 0 and leaves a message.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        picture.error = image.message;
        png_image_free(&image);
        return picture;
    }
    picture.width = image.width;
    picture.height = image.height;
    if (uint64_t(image.width) * image.height > maxPixels) {
        png_image_free(&image);
        picture.tooLarge = true;
        return picture;
    }
    image.format = PNG_FORMAT_RGBA;
    // Without a gamma chunk libpng takes 16-bit samples as linear; they are sRGB as 8-bit ones are.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    std::unique_ptr<uint8_t, FreeDeleter> pixels(
        static_cast<uint8_t*>(std::calloc(size_t(image.width) * image.height, 4)));
    if (!pixels) {
        png_image_free(&image);
        picture.error = "no memory for its pixels";
        return picture;
    }
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) {
        picture.error = image.message;
        png_image_free(&image);
        return picture;
    }
    picture.rgba = std::move(pixels);
    return picture;
}

}  // namespace tarq
