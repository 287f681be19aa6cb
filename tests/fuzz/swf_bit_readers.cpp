// Fuzzes the bit-field readers over buffers of exactly the input's size: RECT, MATRIX,
// CXFORMWITHALPHA, the frame RECT from a file, free runs of the clearing reader and the
// bounded little-endian writers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "swf/bit_reader.h"
#include "swf/buffer_writer.h"
#include "swf/records.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarq;
    // An exact-size copy, so any read past the input reaches the end of the allocation.
    const std::vector<uint8_t> input(data, data + size);

    {
        std::vector<uint8_t> buffer = input;
        SwfRect rect;
        const BitRecordRead read = ReadRect(rect, buffer);
        Check(read.bytes <= size);
        // Only the bytes the RECT occupies may change; every byte after them must still match the
        // input.
        for (size_t i = read.bytes; i < size; ++i) Check(buffer[i] == input[i]);
    }
    {
        std::vector<uint8_t> buffer = input;
        SwfMatrix matrix;
        const BitRecordRead read = ReadMatrix(buffer, matrix);
        // The matrix reader must leave the buffer unchanged.
        Check(read.bytes <= size && buffer == input);
    }
    if (size > 0) {
        std::vector<uint8_t> buffer = input;
        // The read starts anywhere in the buffer, picked by the first byte, and must move the
        // cursor by exactly the bytes it reports.
        uint32_t cursor = input[0] % size;
        const uint32_t start = cursor;
        SwfColorTransform transform;
        const BitRecordRead read = ReadColorTransform(buffer, cursor, transform);
        Check(cursor <= size && cursor - start == read.bytes && buffer == input);
    }
    if (size > 0) {
        std::vector<uint8_t> buffer = input;
        std::FILE* file = fmemopen(buffer.data(), buffer.size(), "rb");
        if (file) {
            SwfRect rect;
            const BitRecordRead read = ReadSwfFrameRect(rect, file);
            Check(read.bytes <= size);
            std::fclose(file);
        }
    }
    {
        // The first bytes choose field widths (0..33); the reader runs over the rest.
        const size_t widths = size / 4;
        std::vector<uint8_t> buffer(input.begin() + static_cast<std::ptrdiff_t>(widths), input.end());
        ClearingBitReader reader(buffer.data(), buffer.size(), widths % 3, 1 + widths % 8);
        for (size_t i = 0; i < widths; ++i) {
            // Widths run to 33, past a 32-bit field; the high bit picks a signed read and 0x7F
            // also aligns to the next byte.
            const unsigned bits = input[i] % 34;
            if (input[i] & 0x80)
                reader.ReadSigned(bits);
            else
                reader.ReadUnsigned(bits);
            if (input[i] == 0x7F) reader.AlignToByte();
            // After every read the position stays within the buffer and between 1 and 8 bits
            // remain in the current byte.
            Check(reader.BytePos() <= buffer.size() && reader.BitsLeft() >= 1 && reader.BitsLeft() <= 8);
        }
    }
    if (size >= 4) {
        // A buffer of 0 to 15 bytes and a start cursor of 0 to 19 that may already lie past its
        // end.
        std::vector<uint8_t> buffer(input[0] % 16);
        uint32_t cursor = input[1] % 20;
        const uint32_t before = cursor;
        const bool ok = (input[2] & 1) ? PutLe32(buffer, input[3], cursor) : PutLe16(buffer, input[3], cursor);
        // A write advances the cursor and stays inside the buffer, and a refused write leaves the
        // cursor where it was: a 3-byte buffer at cursor 0 refuses PutLe32.
        Check(ok ? cursor > before && cursor <= buffer.size() : cursor == before);
    }
    return 0;
}
