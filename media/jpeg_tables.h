// The JPEG data of SWF pictures: the frame size, and the tables-then-image form made whole.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tarq {

// file: positioned at a JPEG's first byte. Returns the height of the first frame header and
// sets both out-values, or returns 0 and leaves them untouched.
uint32_t ReadJpegSize(std::FILE* file, uint32_t* width, uint32_t* height);

// Turns SOI tables EOI SOI image... into one stream of length - 4 bytes in place. Returns
// whether it merged; otherwise the data is untouched.
bool MergeJpegTables(uint8_t* data, uint32_t length);

}  // namespace tarq
