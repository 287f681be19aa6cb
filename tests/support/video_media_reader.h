// Readers of what a video stream becomes, with the record layouts spelled out here apart from
// the converter: the "Media N" stream (header, frame index, data, end bytes, or the empty form) and
// an FLV file (header, video tags, closing sizes). Also the SWF tags of a video stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/swf_builder.h"

namespace tarq::test {

struct VideoIndexRow {
    uint32_t size = 0;
    uint32_t kind = 0;  // 5 key, 4 inter, 0 missing frame number
    uint8_t more = 0;   // 1, 0 in the last entry
    uint32_t end = 0;   // end offset within the data part
};

struct VideoMediaRead {
    bool ok = false;
    std::string error;
    bool empty = false;  // the 89-byte form of a stream without frames
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<VideoIndexRow> index;
    Bytes data;
};
VideoMediaRead ReadVideoMedia(const Bytes& media);

struct FlvTagRead {
    uint32_t dataSize = 0;
    uint32_t timestamp = 0;  // with the extension byte as bits 24 to 31
    uint8_t header = 0;      // frame type << 4 | codec
    Bytes payload;           // the bytes after the header byte
    uint32_t closingSize = 0;
};
struct FlvRead {
    bool ok = false;
    std::string error;
    std::vector<FlvTagRead> tags;
};
// Script-data tags (an encoder's metadata) are passed over when allowed.
FlvRead ReadFlv(const Bytes& file, bool allowScriptTags = false);

Tag DefineVideoStreamTag(uint16_t id, uint16_t frames, uint16_t width, uint16_t height, uint8_t codec,
                         uint8_t flags = 0);
Tag VideoFrameTag(uint16_t id, uint16_t frame, const Bytes& data);

Bytes FileBytes(const std::string& path);

}  // namespace tarq::test
