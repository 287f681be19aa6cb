// Pictures that a movie carries in a form other than JPEG (PNG, GIF), decoded to memory, and
// the signatures by which they are told apart.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace tarq {

inline constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr uint8_t kGifSignature87[] = {'G', 'I', 'F', '8', '7', 'a'};
inline constexpr uint8_t kGifSignature89[] = {'G', 'I', 'F', '8', '9', 'a'};

enum class EmbeddedKind { Jpeg, Png, Gif };

// What the data begins with: a PNG or GIF signature, else JPEG data.
EmbeddedKind EmbeddedKindOf(std::span<const uint8_t> data);

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Pixels from the top row, R G B A each, not premultiplied (R G B when channels is 3); or why
// there are none.
struct DecodedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 4;
    std::unique_ptr<uint8_t, FreeDeleter> rgba;
    std::string error;
    bool tooLarge = false;  // refused for its size before decoding
    bool Ok() const { return rgba != nullptr; }
};

// The most pixel bytes a picture may miss and still be filled in: a picture whose data gave
// fewer bytes than it misses, or that misses more than this, is skipped instead of made up.
inline constexpr uint64_t kMostFilledPictureBytes = uint64_t(16) << 20;
inline bool PictureDataTooShort(uint64_t given, uint64_t missing) {
    return missing > given || missing > kMostFilledPictureBytes;
}

// libpng's decode of a whole PNG, palette, grey and 16-bit pictures widened, transparency as
// alpha. Pictures of more than maxPixels pixels are refused.
DecodedPicture DecodePng(std::span<const uint8_t> data, uint64_t maxPixels);

// giflib's decode of the first image of a GIF on its logical screen; what the image does not
// cover, and its transparent colour, have alpha 0.
DecodedPicture DecodeGif(std::span<const uint8_t> data, uint64_t maxPixels);

}  // namespace tarq
