// Repair of a movie whose header FileLength disagrees with its size: many tools leave junk
// behind the last tag. The movie is taken to end just past the last 40 00 00 00 (a ShowFrame
// header followed by an End header) found scanning back from the end of the file. Shared by
// the converter and the protect tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace tarq {

// The first position past the last 40 00 00 00 whose window begins at offset 5 or later, or 0
// when there is none; nothing when the file could not be read. Reads the tail in blocks; the
// file position is left undefined.
std::optional<uint64_t> FindEndMarker(std::FILE* swf, uint64_t fileSize);

struct LengthRepair {
    uint64_t swfSize = 0;     // the size to read the movie to
    uint32_t fileLength = 0;  // the header's FileLength, taken over from a repaired size
    bool repaired = false;
    bool readFailed = false;  // the scan could not read the file, or not put it back at offset 8
};

// When fileLength differs from swfSize, scans for the marker and, when found, makes both the
// position just past it. The file stands at offset 8 afterwards unless readFailed says otherwise.
LengthRepair RepairSwfLength(std::FILE* swf, uint64_t swfSize, uint32_t fileLength);

// What the converter makes of a movie's FileLength against its size.
enum class [[nodiscard]] LengthCheck {
    Agrees,      // as it stood, or once repaired
    Disagrees,   // and no repair makes the two agree
    ReadFailed,  // the movie could not be read
};

}  // namespace tarq
