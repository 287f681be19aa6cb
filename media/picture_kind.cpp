/*
 * Classifies embedded picture bytes by their leading signature: PNG, or GIF for either GIF
 * signature, and JPEG for anything else, even empty or too-short data.
 */
#include <cstring>

#include "media/decoded_picture.h"

namespace tarq {

EmbeddedKind EmbeddedKindOf(std::span<const uint8_t> data) {
    auto begins = [&](std::span<const uint8_t> signature) {
        return data.size() >= signature.size() && std::memcmp(data.data(), signature.data(), signature.size()) == 0;
    };
    if (begins(kPngSignature)) return EmbeddedKind::Png;
    if (begins(kGifSignature87) || begins(kGifSignature89)) return EmbeddedKind::Gif;
    return EmbeddedKind::Jpeg;
}

}  // namespace tarq
