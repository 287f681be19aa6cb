/*
 * Walks JPEG data one marker at a time. Next resumes at the stored offset and scans to the next
 * 0xFF, passing over fill bytes, stuffed zeros and, inside a scan's entropy-coded data, restart
 * markers. For every marker except the stand-alone ones it reads the big-endian length that
 * follows and moves the end past the segment. A missing or bad length sets m_ended, so that call
 * and every later one return nothing.
 */
#include "media/jpeg_tables.h"

namespace tarq {
namespace {

constexpr uint8_t kStuffedZero = 0x00;
constexpr uint8_t kTemporary = 0x01;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
constexpr size_t kMarkerSize = 2;
constexpr size_t kLengthSize = 2;

bool IsRestart(uint8_t code) { return code >= kFirstRestart && code <= kLastRestart; }

// The markers that stand alone, without a length and a segment.
bool StandsAlone(uint8_t code) {
    return code == kJpegStartOfImage || code == kJpegEndOfImage || code == kTemporary || IsRestart(code);
}

}  // namespace

bool IsJpegFrameHeader(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

std::optional<JpegMarker> JpegMarkerWalk::Next() {
    const size_t size = m_data.size();
    while (!m_ended) {
        while (m_at < size && m_data[m_at] != kJpegMarkerByte) ++m_at;
        while (m_at + 1 < size && m_data[m_at + 1] == kJpegMarkerByte) ++m_at;  // fill bytes
        if (m_at + 1 >= size) break;
        const uint8_t code = m_data[m_at + 1];
        // A stuffed zero is data; restart markers only divide the entropy-coded data.
        if (code == kStuffedZero || (m_inScan && IsRestart(code))) {
            m_at += kMarkerSize;
            continue;
        }
        JpegMarker marker{m_at, code, m_at + kMarkerSize};
        if (!StandsAlone(code)) {
            // Fewer than two bytes are left, so the length field itself cannot be read.
            if (size - marker.end < kLengthSize) break;
            const size_t length = size_t(m_data[marker.end]) << 8 | m_data[marker.end + 1];
            // The length counts its own two bytes. For example, FF E0 00 10 at offset 0 gives an
            // end of 2 + 16 = 18.
            if (length < kLengthSize || length > size - marker.end) break;
            marker.end += length;
        }
        // Only a scan header turns scan mode on, and any other returned marker turns it off again;
        // restarts seen in a scan never reach this line.
        m_inScan = code == kJpegStartOfScan;
        m_at = marker.end;
        return marker;
    }
    m_ended = true;
    return std::nullopt;
}

}  // namespace tarq
