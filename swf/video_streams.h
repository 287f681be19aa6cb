// Video streams: the records of a DefineVideoStream's "Media N" stream (header, frame index,
// end bytes), how a frame's kind is decided, and the FLV form of its frames. The handler that
// collects the frames is CConverterDlg::HandleVideoStream (swf/video_streams.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "swf/tag_codes.h"

namespace tarq {

// DefineVideoStream: id, frame count, width, height, flags, codec.
inline constexpr size_t kVideoDefinitionSize = 10;
// VideoFrame: stream id and frame number before the video data.
inline constexpr size_t kVideoFrameHeadSize = 4;

inline constexpr uint8_t kCodecSorenson = 2;
inline constexpr uint8_t kCodecScreenVideo = 3;
inline constexpr uint8_t kCodecVp6 = 4;
inline constexpr uint8_t kCodecVp6Alpha = 5;
inline constexpr uint8_t kCodecScreenVideo2 = 6;

// Frames sampled for the frame-type byte, at most.
inline constexpr size_t kMaxSampledFrames = 1000;
// Body offsets of the sampled bytes; a frame shorter than their end gives no sample.
inline constexpr size_t kFirstSampledOffset = 8;
inline constexpr size_t kSampledBytes = 3;
inline constexpr size_t kSampleEnd = kFirstSampledOffset + kSampledBytes;
inline constexpr uint8_t kInterFrameBit = 0x20;

// Kinds of a frame-index entry.
inline constexpr uint32_t kVideoFrameMissing = 0;
inline constexpr uint32_t kVideoFrameInter = 4;
inline constexpr uint32_t kVideoFrameKey = 5;

inline constexpr size_t kVideoMediaHeaderSize = 80;
inline constexpr size_t kVideoIndexEntrySize = 17;
inline constexpr size_t kEmptyVideoMediaSize = 89;
inline constexpr std::array<uint8_t, 9> kVideoMediaEnd = {1, 0, 0, 0, 0, 0, 0, 0, 0};

inline constexpr size_t kFlvFileHeaderSize = 13;
inline constexpr size_t kFlvTagHeaderSize = 11;
inline constexpr uint32_t kFlvMaxDataSize = 0xFFFFFF;  // the u24 data-size field

using VideoSample = std::array<uint8_t, kSampledBytes>;  // body bytes 8, 9 and 10

// The body offset (8, 9 or 10) of the byte whose bit 0x20 marks an inter frame: the first
// offset at which a later sample differs from the first one in that bit alone.
std::optional<size_t> FindFrameTypeByte(std::span<const VideoSample> samples);

// The picture type of a Sorenson H.263 frame from its own picture header (`data`: the video
// data, body offset 4 on): key or inter frame, or nothing when the header cannot tell (no start
// code, too short, PictureSize 7, type 3).
std::optional<bool> SorensonIsKeyFrame(std::span<const uint8_t> data);

// Whether a Screen video 2 frame (`data`: its video data) stands on its own: every image block
// carries pixels, none only the rows that changed and none a zlib dictionary primed by the
// previous frame. Nothing when the data end before the blocks do or a palette comes first.
std::optional<bool> ScreenVideo2IsKeyFrame(std::span<const uint8_t> data);

// Kind 5 (key) or 4 (inter) of a frame whose video data (body offset 4 on) are `data`:
// Sorenson and Screen video 2 frames by their own headers where these tell, every other frame
// by the frame-type byte (a byte past the body reads as 0: a key frame).
uint32_t VideoFrameKind(uint8_t codec, std::optional<size_t> frameTypeByte, std::span<const uint8_t> data);

std::array<uint8_t, kVideoMediaHeaderSize> VideoMediaHeader(uint16_t width, uint16_t height);
// The whole media stream of a stream without frames.
std::array<uint8_t, kEmptyVideoMediaSize> EmptyVideoMedia(uint16_t width, uint16_t height);
std::array<uint8_t, kVideoIndexEntrySize> VideoIndexEntry(uint32_t size, uint32_t kind, bool last, uint32_t endOffset);

// Codecs whose SWF frames have an FLV form.
bool CodecHasFlvForm(uint8_t codec);
// "FLV", version 1, video only, header size 9, the first previous-tag size 0.
std::array<uint8_t, kFlvFileHeaderSize> FlvFileHeader();
// Milliseconds of frame `frame` at the header's 8.8 frame rate `rate88`, rounded to the nearest:
// frame x 256,000 / rate88 (a rate of 0 counts as 1 frame per second; times past the 32 bits
// of the FLV field stay at its largest value).
uint32_t FlvTimestamp(uint32_t frame, uint16_t rate88);

// The bytes of a video tag before its frame data (VP6 frames get the size-adjustment byte)
// and the previous-tag size that follows the data.
struct FlvTagHead {
    std::array<uint8_t, kFlvTagHeaderSize + 2> bytes{};
    size_t length = 0;
    uint32_t tagSize = 0;
    std::array<uint8_t, 4> closing{};  // tagSize, big-endian
};
// Nothing when the data size would not fit in the u24 field.
std::optional<FlvTagHead> MakeFlvTagHead(uint8_t codec, bool keyFrame, uint32_t timestamp, uint64_t dataLength);

}  // namespace tarq
