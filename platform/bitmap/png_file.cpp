/*
 * Encodes a SkinImage as a PNG. Each row becomes a filter byte 0 followed by R, G and B bytes, and
 * the whole is deflated as one zlib stream by compress2. The 8-byte signature is then followed by
 * IHDR, IDAT and IEND chunks, each written by PutChunk. PutU32 gives the big-endian numbers that
 * PNG's lengths and sizes use.
 */
#include "platform/bitmap/png_file.h"

#include <zlib.h>

#include <string_view>

namespace tarq {

namespace {

// Most significant byte first: 0x00000200 gives 00 00 02 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data, and the CRC over type and data.
void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // typeAt marks where the type begins, so the CRC covers the type and data but not the length
    // written before them.
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> EncodePng(const SkinImage& image) {
    // A pixel count other than width × height would make At read outside the vector, so such an
    // image gives an empty result.
    if (image.width <= 0 || image.height <= 0 || image.width > kBmpMaxSide || image.height > kBmpMaxSide ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height)
        return {};

    // Each row: filter type 0, then R, G, B.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(image.height) * (1 + static_cast<size_t>(image.width) * 3));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // compressBound gives the worst-case size, so compress2 has room. It writes the actual size
    // back into packedSize, which the resize below keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(image.width));
    PutU32(header, static_cast<uint32_t>(image.height));
    header.push_back(8);  // bits per sample
    header.push_back(2);  // truecolour
    header.push_back(0);  // deflate
    header.push_back(0);  // adaptive filtering, each row's type given
    header.push_back(0);  // not interlaced

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace tarq
