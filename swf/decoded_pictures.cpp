// Pictures of the JPEG tags that the FLA cannot hold as JPEG data: PNG and GIF data, and JPEG
// pictures of four colours (CMYK, YCCK). They are decoded here and stored and copied as a
// lossless bitmap of the same pixels would be: opaque ones as DefineBitsLossless words
// FF R G B with a 24-bit copy, translucent ones premultiplied as DefineBitsLossless2 words
// A R G B with a 32-bit copy.
#include <algorithm>

#include "app/ConverterDlg.h"
#include "media/jpeg_converter.h"
#include "swf/picture_data.h"
#include "swf/picture_files.h"

namespace tarq {

using namespace pictures;

namespace {

constexpr uint8_t kOpaque = 0xFF;
// A picture with a side longer than this is skipped with a message rather than failed, so the walk
// goes on.
constexpr uint32_t kLargestSide = 0xFFFF;

// Rounds to the nearest value, e.g. colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
uint8_t Premultiply(uint8_t colour, uint8_t alpha) { return static_cast<uint8_t>((colour * alpha + 127) / 255); }

const char* KindName(EmbeddedKind kind) { return kind == EmbeddedKind::Png ? "PNG" : "GIF"; }

}  // namespace

// Works in three stages: it stages the pixel data in the work folder, stores that as a media
// stream, and then writes an optional BMP copy. A too-large picture, or a copy that cannot be
// written, still returns success, because neither one ends the conversion.
TagStatus CConverterDlg::StoreDecodedPicture(uint16_t id, const std::string& name, const DecodedPicture& picture) {
    const PictureSize size{picture.width, picture.height};
    if (size.width > kLargestSide || size.height > kLargestSide) {
        m_strMessages += "skipped " + name + ": its picture of " + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + " pixels has a side longer than 65535\n";
        return {};
    }
    ++m_anElementCounts[kCountPictures];
    AppendLogLine("adding picture...");

    const size_t channels = static_cast<size_t>(picture.channels);
    const uint8_t* pixels = picture.rgba.get();
    const size_t rowBytes = channels * size.width;
    const uint64_t count = size.Pixels();
    bool translucent = false;
    // Only four-channel pictures can be translucent, and the scan stops at the first alpha below
    // FF. A three-channel picture is therefore always stored as opaque.
    for (uint64_t i = 0; channels == 4 && i < count && !translucent; ++i) translucent = pixels[4 * i + 3] != kOpaque;

    WorkFiles files(*this, {kLosslessPixelDataGz});
    const std::string stagedPath = WorkPath(kLosslessPixelDataGz);
    OpenFile staged(std::fopen(stagedPath.c_str(), "wb+"));
    if (!staged.f) return WriteFailure(stagedPath + ": " + SystemError());
    // The header always names the 32-bit format, and the flag byte after it tells whether the
    // words carry real alpha.
    const auto header = PixelPictureHeader(kPixelFormat32Bit, size);
    const uint8_t alphaFlag = translucent ? 1 : 0;
    if (!WriteBytes(staged.f, header) || !WriteBytes(staged.f, {&alphaFlag, 1})) {
        return WriteFailure(stagedPath + ": " + SystemError());
    }
    // The words of the row as the SWF's lossless kinds hold them.
    std::vector<uint8_t> words(4 * size_t(size.width));
    // Fills `words` for row y. For example, an opaque pixel (10, 20, 30) becomes FF 0A 14 1E, and
    // a translucent pixel (200, 0, 0) at alpha 128 becomes 80 64 00 00.
    auto wordsOf = [&](uint32_t y) {
        const uint8_t* in = pixels + size_t(y) * rowBytes;
        for (size_t x = 0; x < size.width; ++x, in += channels) {
            uint8_t* o = words.data() + 4 * x;
            const uint8_t a = channels == 4 ? in[3] : kOpaque;
            if (translucent) {
                o[0] = a, o[1] = Premultiply(in[0], a), o[2] = Premultiply(in[1], a), o[3] = Premultiply(in[2], a);
            } else {
                o[0] = kOpaque, o[1] = in[0], o[2] = in[1], o[3] = in[2];
            }
        }
    };
    PixelChunkWriter chunks(staged.f);
    for (uint32_t y = 0; y < size.height; ++y) {
        wordsOf(y);
        if (!chunks.Write(words)) return WriteFailure(stagedPath + ": " + chunks.Error());
    }
    if (!chunks.Finish()) return WriteFailure(stagedPath + ": " + chunks.Error());

    // The BMP copy is named after the media number read here, before the stream is stored.
    const uint16_t number = m_storage.m_wNextMediaNumber;
    const StoreResult stored = m_storage.StoreStream(StreamKind::Media, staged.f);
    if (!stored.status) return WriteFailure(stored.status.reason);
    AppendBitmapRow(id, true, true, stored.size);

    // Rows of the 32-bit copy are 4 bytes per pixel. Rows of the 24-bit copy use BmpStride of the
    // width. The file size is the header plus one row per line.
    const uint64_t outRow = translucent ? 4 * uint64_t(size.width) : BmpStride(size.width);
    const uint64_t copyBytes = kBmpHeaderSize + outRow * size.height;
    PictureCopy copy(*this);
    copy.Open(PictureCopyPath(number, ".bmp"), copyBytes);
    // With no active copy the picture is already stored, so the result is success.
    if (!copy.Active()) return {};
    const auto copyHeader = BmpHeader(static_cast<uint32_t>(copyBytes), kBmpHeaderSize, size, translucent ? 32 : 24, 0);
    copy.Append(copyHeader.data(), copyHeader.size());
    // The buffer starts zeroed, so any bytes past the pixels in a 24-bit row stay zero.
    std::vector<uint8_t> out(outRow, 0);
    // BMP rows run bottom-up, so k = 0 writes the picture's last row. The loop stops as soon as
    // the copy stops being active.
    for (uint32_t k = 0; k < size.height && copy.Active(); ++k) {
        wordsOf(size.height - 1 - k);
        for (size_t x = 0; x < size.width; ++x) {
            const uint8_t* w = words.data() + 4 * x;
            uint8_t* o = out.data() + (translucent ? 4 : 3) * x;
            // A word A R G B becomes B G R, with A appended for 32-bit output. Translucent colours
            // stay premultiplied in the copy.
            o[0] = w[3], o[1] = w[2], o[2] = w[1];
            if (translucent) o[3] = w[0];
        }
        copy.Append(out.data(), out.size());
    }
    copy.Finish();
    return {};
}

// The decoder is capped at m_maxPicturePixels. A picture over the cap, or data that cannot be
// decoded, is skipped with a message and returns success.
TagStatus CConverterDlg::StoreEmbeddedPicture(uint16_t id, const std::string& name, std::span<const uint8_t> data,
                                              EmbeddedKind kind) {
    const DecodedPicture picture =
        kind == EmbeddedKind::Png ? DecodePng(data, m_maxPicturePixels) : DecodeGif(data, m_maxPicturePixels);
    if (picture.tooLarge) {
        SayPictureTooLarge(name);
        return {};
    }
    if (!picture.Ok()) {
        m_strMessages += "skipped " + name + ": its " + KindName(kind) + " data cannot be decoded (" + picture.error +
                         ")\n";
        return {};
    }
    return StoreDecodedPicture(id, name, picture);
}

}  // namespace tarq
