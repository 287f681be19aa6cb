// Reads one SWF edge record (after its type bit) into doubled units, as shapes and glyphs both
// store them.
#pragma once

#include "shapes/edge_encoder.h"
#include "swf/bit_reader.h"

namespace tarq {

// Reads the straight flag, the bit count and the deltas. A cut record leaves the reader overrun;
// the caller checks that before using the result.
EdgeInput ReadEdgeRecord(ClearingBitReader& reader);

}  // namespace tarq
