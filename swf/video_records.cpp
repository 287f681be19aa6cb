// The records of a video stream's "Media N" stream and of its FLV form, and the frame kinds.
#include "swf/video_streams.h"

#include <algorithm>

namespace tarq {

namespace {

constexpr uint32_t kMediaHeaderMark = 0x202;
constexpr uint32_t kEmptyMediaMark = 2;
constexpr uint32_t kMediaUnknown21 = 0x10;
constexpr uint32_t kMediaQualityWord = 0x183FF000;
constexpr uint8_t kMediaQualityByte = 0x4B;

constexpr uint8_t kFlvVideoTag = 9;
constexpr uint8_t kFlvKeyFrame = 1;
constexpr uint8_t kFlvInterFrame = 2;
constexpr uint8_t kFlvVideoOnly = 0x01;
constexpr uint32_t kFlvHeaderLength = 9;

// Sorenson H.263 picture header, in bits from the first data bit (body offset 4).
constexpr uint8_t kPictureSizeCustom8 = 0;
constexpr uint8_t kPictureSizeCustom16 = 1;
constexpr uint8_t kPictureSizeReserved = 7;
constexpr uint8_t kPictureTypeKey = 0;
constexpr uint8_t kPictureTypeReserved = 3;

// Screen video 2: the block and image sizes, then a byte whose low bits say whether an I-frame
// image and a palette follow; each image block is a big-endian size, then (when not 0) a flags
// byte counted in that size.
constexpr size_t kScreenVideo2HeadSize = 5;
constexpr uint8_t kScreenVideo2HasPalette = 0x01;
constexpr uint8_t kBlockHasDiffRows = 0x04;
constexpr uint8_t kBlockPrimedByPrevious = 0x01;

void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutBe24(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 16);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value);
}

void PutBe32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    PutBe24(at + 1, value);
}

// Width, height and the fields both media layouts share from offset 29 to 67.
template <size_t N>
void PutMediaCommon(std::array<uint8_t, N>& out, uint16_t width, uint16_t height) {
    PutLe32(&out[29], width);
    PutLe32(&out[33], height);
    out[49] = 1;
    out[50] = 1;
    out[55] = kMediaQualityByte;
    PutLe32(&out[64], kMediaQualityWord);
}

}  // namespace

std::optional<size_t> FindFrameTypeByte(std::span<const VideoSample> samples) {
    if (samples.empty()) return std::nullopt;
    for (size_t k = 0; k < kSampledBytes; ++k) {
        const uint8_t first = samples[0][k];
        for (size_t i = 1; i < samples.size(); ++i) {
            const uint8_t b = samples[i][k];
            if (b != first && (b & ~kInterFrameBit) == (first & ~kInterFrameBit)) return kFirstSampledOffset + k;
        }
    }
    return std::nullopt;
}

std::optional<bool> SorensonIsKeyFrame(std::span<const uint8_t> data) {
    // The start code 0000 0000 0000 0000 1 and PictureSize (bits 30 to 32) lie in bytes 0 to 4.
    if (data.size() < 5) return std::nullopt;
    if (data[0] != 0 || data[1] != 0 || (data[2] & 0x80) == 0) return std::nullopt;
    const uint8_t pictureSize = static_cast<uint8_t>(((data[3] & 0x03) << 1) | (data[4] >> 7));
    if (pictureSize == kPictureSizeReserved) return std::nullopt;
    // The two type bits follow the custom width and height, when there are any.
    size_t typeByte = 4;
    if (pictureSize == kPictureSizeCustom8) typeByte = 6;
    if (pictureSize == kPictureSizeCustom16) typeByte = 8;
    if (data.size() <= typeByte) return std::nullopt;
    const uint8_t type = (data[typeByte] >> 5) & 0x03;
    if (type == kPictureTypeReserved) return std::nullopt;
    return type == kPictureTypeKey;
}

std::optional<bool> ScreenVideo2IsKeyFrame(std::span<const uint8_t> data) {
    if (data.size() < kScreenVideo2HeadSize) return std::nullopt;
    const uint32_t blockWidth = 16 * ((data[0] >> 4) + 1u);
    const uint32_t imageWidth = (data[0] & 0x0Fu) << 8 | data[1];
    const uint32_t blockHeight = 16 * ((data[2] >> 4) + 1u);
    const uint32_t imageHeight = (data[2] & 0x0Fu) << 8 | data[3];
    if (data[4] & kScreenVideo2HasPalette) return std::nullopt;
    const uint32_t blocks = ((imageWidth + blockWidth - 1) / blockWidth) * ((imageHeight + blockHeight - 1) / blockHeight);
    if (blocks == 0) return std::nullopt;
    size_t at = kScreenVideo2HeadSize;
    for (uint32_t i = 0; i < blocks; ++i) {
        if (data.size() - at < 2) return std::nullopt;
        const size_t size = static_cast<size_t>(data[at] << 8 | data[at + 1]);
        at += 2;
        // A block without data is the previous frame's.
        if (size == 0) return false;
        if (data.size() - at < size) return std::nullopt;
        if (data[at] & (kBlockHasDiffRows | kBlockPrimedByPrevious)) return false;
        at += size;
    }
    return true;
}

uint32_t VideoFrameKind(uint8_t codec, std::optional<size_t> frameTypeByte, std::span<const uint8_t> data) {
    std::optional<bool> key;
    if (codec == kCodecSorenson) key = SorensonIsKeyFrame(data);
    if (codec == kCodecScreenVideo2) key = ScreenVideo2IsKeyFrame(data);
    if (key) return *key ? kVideoFrameKey : kVideoFrameInter;
    if (!frameTypeByte) return kVideoFrameKey;
    const size_t at = *frameTypeByte - kVideoFrameHeadSize;
    const uint8_t b = at < data.size() ? data[at] : 0;
    return (b & kInterFrameBit) ? kVideoFrameInter : kVideoFrameKey;
}

std::array<uint8_t, kVideoMediaHeaderSize> VideoMediaHeader(uint16_t width, uint16_t height) {
    std::array<uint8_t, kVideoMediaHeaderSize> out{};
    PutLe32(&out[0], kMediaHeaderMark);
    PutLe32(&out[21], kMediaUnknown21);
    PutLe32(&out[25], 1);
    PutMediaCommon(out, width, height);
    out[75] = 1;
    return out;
}

std::array<uint8_t, kEmptyVideoMediaSize> EmptyVideoMedia(uint16_t width, uint16_t height) {
    std::array<uint8_t, kEmptyVideoMediaSize> out{};
    PutLe32(&out[0], kEmptyMediaMark);
    PutLe32(&out[45], 1);
    PutMediaCommon(out, width, height);
    return out;
}

std::array<uint8_t, kVideoIndexEntrySize> VideoIndexEntry(uint32_t size, uint32_t kind, bool last, uint32_t endOffset) {
    std::array<uint8_t, kVideoIndexEntrySize> out{};
    PutLe32(&out[0], size);
    PutLe32(&out[4], 1);
    PutLe32(&out[8], kind);
    out[12] = last ? 0 : 1;
    PutLe32(&out[13], endOffset);
    return out;
}

bool CodecHasFlvForm(uint8_t codec) {
    return codec == kCodecSorenson || codec == kCodecScreenVideo || codec == kCodecVp6 || codec == kCodecVp6Alpha ||
           codec == kCodecScreenVideo2;
}

std::array<uint8_t, kFlvFileHeaderSize> FlvFileHeader() {
    std::array<uint8_t, kFlvFileHeaderSize> out{'F', 'L', 'V', 1, kFlvVideoOnly};
    PutBe32(&out[5], kFlvHeaderLength);
    return out;  // bytes 9 to 12: the previous-tag size 0
}

uint32_t FlvTimestamp(uint32_t frame, uint16_t rate88) {
    // 256 is 1.0 in 8.8: the exact rate, not its whole part, or 29.97 fps runs 3 % long.
    constexpr uint64_t kMsPerFrameAtRate1 = 1000 * 256;
    const uint64_t rate = rate88 ? rate88 : 256;
    const uint64_t ms = (uint64_t(frame) * kMsPerFrameAtRate1 * 2 + rate) / (2 * rate);
    return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

std::optional<FlvTagHead> MakeFlvTagHead(uint8_t codec, bool keyFrame, uint32_t timestamp, uint64_t dataLength) {
    // FLV's VP6 frames carry a size-adjustment byte that SWF frames lack.
    const bool vp6 = codec == kCodecVp6 || codec == kCodecVp6Alpha;
    const uint64_t dataSize = dataLength + (vp6 ? 2 : 1);
    if (dataSize > kFlvMaxDataSize) return std::nullopt;
    FlvTagHead head;
    uint8_t* b = head.bytes.data();
    b[0] = kFlvVideoTag;
    PutBe24(b + 1, static_cast<uint32_t>(dataSize));
    PutBe24(b + 4, timestamp & 0xFFFFFF);
    b[7] = static_cast<uint8_t>(timestamp >> 24);
    // Bytes 8 to 10: stream id 0.
    b[11] = static_cast<uint8_t>(((keyFrame ? kFlvKeyFrame : kFlvInterFrame) << 4) | (codec & 0x0F));
    head.length = kFlvTagHeaderSize + 1;
    if (vp6) b[head.length++] = 0;
    head.tagSize = static_cast<uint32_t>(dataSize) + kFlvTagHeaderSize;
    PutBe32(head.closing.data(), head.tagSize);
    return head;
}

}  // namespace tarq
