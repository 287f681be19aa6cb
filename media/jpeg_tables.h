// The JPEG data of SWF pictures: its markers, the frame size, and the tables-then-image form
// made whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace tarq {

inline constexpr uint8_t kJpegMarkerByte = 0xFF;
inline constexpr uint8_t kJpegStartOfImage = 0xD8;
inline constexpr uint8_t kJpegEndOfImage = 0xD9;
inline constexpr uint8_t kJpegStartOfScan = 0xDA;

// One marker of JPEG data: the 0xFF right before its code, its code, and where it ends: after
// its segment for the markers that carry a length (for a scan: after the scan's header), else
// after the code.
struct JpegMarker {
    size_t at = 0;
    uint8_t code = 0;
    size_t end = 0;
    // Past the two marker bytes: the marker carries a length and a segment.
    bool HasSegment() const { return end - at > 2; }
};

// Walks JPEG data marker by marker. Segments are passed over by their length fields, so a 0xFF
// inside a segment (a size, an Exif thumbnail) is never a marker; inside the entropy-coded data
// after a scan's header only 0xFF followed by a byte other than 00 and D0 to D7 is one. Fill
// bytes 0xFF, and stray bytes between segments, are passed over as decoders do.
class JpegMarkerWalk {
public:
    explicit JpegMarkerWalk(std::span<const uint8_t> data) : m_data(data) {}
    // The next marker; none at the end of the data, and none from a segment on whose length is
    // below 2 or runs past the data.
    std::optional<JpegMarker> Next();

private:
    std::span<const uint8_t> m_data;
    size_t m_at = 0;
    bool m_inScan = false;
    bool m_ended = false;
};

// SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
bool IsJpegFrameHeader(uint8_t code);

// file: positioned at a JPEG's first byte. Returns the height of the first frame header and
// sets both out-values, or returns 0 and leaves them untouched.
uint32_t ReadJpegSize(std::FILE* file, uint32_t* width, uint32_t* height);

// Turns SOI tables EOI SOI image... into one stream of length - 4 bytes in place: the image's
// start and first segment, the tables, the rest of the image. Merges only when the walk finds
// an end-of-image marker, with no frame header and no scan before it, followed at once by a
// start-of-image marker and a marker of the image; returns whether it merged, otherwise the
// data is untouched.
[[nodiscard]] bool MergeJpegTables(uint8_t* data, uint32_t length);

}  // namespace tarq
