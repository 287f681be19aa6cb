#include "media/jpeg_tables.h"

#include <cstring>
#include <vector>

namespace tarq {

bool MergeJpegTables(uint8_t* data, uint32_t length) {
    if (!data || length < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    uint32_t i = 2;
    while (i + 1 < length && !(data[i] == 0xFF && data[i + 1] == 0xD8)) ++i;
    // The tables' own SOI and EOI take 4 bytes, and the image's SOI, marker and length 6.
    if (i + 1 >= length || i < 4 || uint64_t(i) + 6 > length) return false;
    const uint32_t segment = 4 + (uint32_t(data[i + 4]) << 8 | data[i + 5]);
    if (segment > length - i) return false;
    const uint32_t tablesEnd = i - 2;  // where the tables' EOI stands
    std::vector<uint8_t> work;
    work.reserve(length - 4);
    work.insert(work.end(), data + i, data + i + segment);
    work.insert(work.end(), data + 2, data + tablesEnd);
    work.insert(work.end(), data + i + segment, data + length);
    std::memcpy(data, work.data(), work.size());
    return true;
}

}  // namespace tarq
