// One SWF shape body turned into the page stream of a shape symbol: a layer per style set, each
// with its shape head, style records and edges, then the last layer record and the page tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarq {

struct [[nodiscard]] ShapeSymbolResult {
    bool writeFailed = false;           // a write, seek or flush on the stream failed
    std::vector<std::string> messages;  // lines for the converter's messages and the log
    uint32_t layers = 0;
    uint64_t edgesWritten = 0;
    bool reaimed = false;  // the last edge was re-aimed to close its path
};

// Writes the symbol stream for `body` (DefineShape, DefineShape2 or DefineShape3 after the
// character id, `length` bytes) into `out`, which must be empty. Reading never leaves the
// body; the bits read are cleared in it, so the caller passes bytes it no longer needs.
// The stream is a page of its own, written with a record writer of its own.
ShapeSymbolResult WriteShapeSymbol(std::FILE* out, uint16_t tagCode, uint8_t* body, size_t length);

}  // namespace tarq
