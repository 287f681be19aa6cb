#include "media/jpeg_tables.h"

#include <cstring>
#include <vector>

namespace tarq {

bool MergeJpegTables(uint8_t* data, uint32_t length) {
    if (!data || length < 4 || data[0] != kJpegMarkerByte || data[1] != kJpegStartOfImage) return false;
    JpegMarkerWalk walk({data, length});
    (void)walk.Next();  // the tables' start of image at 0
    std::optional<JpegMarker> tablesEnd;
    while ((tablesEnd = walk.Next()) && tablesEnd->code != kJpegEndOfImage) {
        // A part with a frame or a scan is a picture of its own, not tables: a camera's
        // previews follow its primary picture so.
        if (IsJpegFrameHeader(tablesEnd->code) || tablesEnd->code == kJpegStartOfScan) return false;
    }
    if (!tablesEnd) return false;
    const std::optional<JpegMarker> image = walk.Next();
    if (!image || image->code != kJpegStartOfImage || image->at != tablesEnd->end) return false;
    const std::optional<JpegMarker> first = walk.Next();
    if (!first) return false;
    // The image's first segment (its APP0, as a rule) stays right behind its start; tables must
    // come before a scan, and a marker without a segment has nothing to keep.
    size_t head = image->end;
    if (first->at == image->end && first->code != kJpegStartOfScan && first->HasSegment()) head = first->end;
    std::vector<uint8_t> work;
    work.reserve(length - 4);
    work.insert(work.end(), data + image->at, data + head);
    work.insert(work.end(), data + 2, data + tablesEnd->at);
    work.insert(work.end(), data + head, data + length);
    std::memcpy(data, work.data(), work.size());
    return true;
}

}  // namespace tarq
