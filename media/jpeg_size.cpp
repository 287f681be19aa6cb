/*
 * Finds the size of a JPEG read from a FILE. It checks the SOI marker, then skips stray and fill
 * bytes to each marker and steps over segments by their length, stopping at the first frame
 * header.
 */
#include "media/jpeg_tables.h"

namespace tarq {

uint32_t ReadJpegSize(std::FILE* file, uint32_t* width, uint32_t* height) {
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) return 0;
    for (;;) {
        int c;
        do {
            c = std::fgetc(file);
        } while (c != EOF && c != 0xFF);
        while (c == 0xFF) c = std::fgetc(file);  // fill bytes
        if (c == EOF) return 0;
        const int hi = std::fgetc(file);
        const int lo = std::fgetc(file);
        if (hi == EOF || lo == EOF) return 0;
        const long length = long(hi) << 8 | lo;
        if (IsJpegFrameHeader(static_cast<uint8_t>(c))) {
            uint8_t body[6];
            // These are the precision byte, then the height and the width, each as a big-endian
            // 16-bit value.
            if (std::fread(body, 1, sizeof body, file) != sizeof body) return 0;
            *height = uint32_t(body[1]) << 8 | body[2];
            *width = uint32_t(body[3]) << 8 | body[4];
            return *height;
        }
        // Every other segment is skipped by its length, APP0 included.
        if (length < 2) return 0;
        // The two length bytes were already read, so only length - 2 bytes remain to skip.
        if (std::fseek(file, length - 2, SEEK_CUR) != 0) return 0;
    }
}

}  // namespace tarq
