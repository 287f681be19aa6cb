/*
 * Reads the SWF bit-packed records through ClearingBitReader, and each reader returns the bytes
 * the record occupies and whether the end of its bytes cut it off. A RECT comes from a buffer,
 * which it consumes, or from a file, whose first byte gives the field width and so how many more
 * bytes to fetch. MATRIX and CXFORMWITHALPHA save the bytes their widest form can touch and copy
 * them back after reading, so the caller's buffer is unchanged.
 */
#include "swf/records.h"

#include <algorithm>
#include <cstring>

#include "swf/bit_reader.h"

namespace tarq {

namespace {

// The widest records: a MATRIX of 203 bits and a CXFORMWITHALPHA of 126 bits.
constexpr size_t kMatrixMaxBytes = 26;
constexpr size_t kColorTransformMaxBytes = 16;
// Room for the widest frame RECT: with a width of 31 it takes (5 + 124 + 7) / 8 = 17 bytes.
constexpr size_t kFrameRectBuffer = 50;

int16_t TermFrom(ClearingBitReader& reader, unsigned bits) {
    return static_cast<int16_t>(SignExtend(reader.ReadUnsigned(bits), bits));
}

}  // namespace

BitRecordRead ReadRect(SwfRect& rect, std::span<uint8_t> buffer) {
    rect = SwfRect{};
    // An empty buffer holds no width, so the zero RECT is reported as cut off.
    if (buffer.empty()) return {0, true};
    const unsigned nbits = buffer[0] >> 3;
    buffer[0] &= 7;
    ClearingBitReader reader(buffer.data(), buffer.size(), 0, 3);
    rect.xMin = reader.ReadSigned(nbits);
    rect.xMax = reader.ReadSigned(nbits);
    rect.yMin = reader.ReadSigned(nbits);
    rect.yMax = reader.ReadSigned(nbits);
    return {reader.BytesUsed(), reader.Overrun()};
}

BitRecordRead ReadSwfFrameRect(SwfRect& rect, std::FILE* file) {
    rect = SwfRect{};
    const int first = std::fgetc(file);
    if (first == EOF) return {0, true};
    uint8_t buffer[kFrameRectBuffer] = {};
    const unsigned nbits = static_cast<unsigned>(first) >> 3;
    // Without clearing the width bits here the reader would add them into Xmin.
    buffer[0] = static_cast<uint8_t>(first & 7);
    // Counts the bytes after the first: a width of 15 takes 5 + 60 = 65 bits, which round up to 9
    // bytes, so 8 more are read.
    const size_t more = (5 + 4 * nbits + 7) / 8 - 1;
    const size_t got = std::fread(buffer + 1, 1, more, file);
    ClearingBitReader reader(buffer, 1 + got, 0, 3);
    rect.xMin = reader.ReadSigned(nbits);
    rect.xMax = reader.ReadSigned(nbits);
    rect.yMin = reader.ReadSigned(nbits);
    rect.yMax = reader.ReadSigned(nbits);
    // A file that ends before those bytes also counts as cut off.
    return {reader.BytesUsed(), reader.Overrun() || got < more};
}

BitRecordRead ReadMatrix(std::span<uint8_t> buffer, SwfMatrix& matrix) {
    matrix = SwfMatrix{};
    if (buffer.empty()) return {0, true};
    // A zero first byte is a MATRIX without scale or rotation and with zero-width translation:
    // seven bits in one byte, which leave the identity.
    if (buffer[0] == 0) return {1, false};
    uint8_t saved[kMatrixMaxBytes];
    const size_t savedSize = std::min(buffer.size(), kMatrixMaxBytes);
    std::memcpy(saved, buffer.data(), savedSize);

    ClearingBitReader reader(buffer.data(), buffer.size());
    ReadMatrixFields(reader, matrix);

    std::memcpy(buffer.data(), saved, savedSize);
    return {reader.BytesUsed(), reader.Overrun()};
}

BitRecordRead ReadColorTransform(std::span<uint8_t> buffer, uint32_t& cursor, SwfColorTransform& transform) {
    transform = SwfColorTransform{};
    if (cursor >= buffer.size()) return {0, true};
    uint8_t saved[kColorTransformMaxBytes];
    const size_t savedSize = std::min(buffer.size() - cursor, kColorTransformMaxBytes);
    std::memcpy(saved, buffer.data() + cursor, savedSize);

    ClearingBitReader reader(buffer.data(), buffer.size(), cursor);
    const bool hasAdd = reader.ReadFlag();
    const bool hasMult = reader.ReadFlag();
    const unsigned bits = reader.ReadUnsigned(4);
    // Absent terms keep their neutral values unextended: an add-only transform multiplies by 1.
    if (hasMult) {
        // The multiply terms come first and fill the even slots, red to alpha; the add terms fill
        // the odd ones.
        for (size_t i = 0; i < 8; i += 2) transform.terms[i] = TermFrom(reader, bits);
    }
    if (hasAdd) {
        for (size_t i = 1; i < 8; i += 2) transform.terms[i] = TermFrom(reader, bits);
    }
    reader.AlignToByte();

    std::memcpy(buffer.data() + cursor, saved, savedSize);
    const size_t start = cursor;
    // Moves the cursor to the byte after the record: with only multiply terms of 8 bits, 2 + 4 +
    // 32 = 38 bits take 5 bytes.
    cursor = static_cast<uint32_t>(reader.BytePos());
    return {reader.BytePos() - start, reader.Overrun()};
}

}  // namespace tarq
