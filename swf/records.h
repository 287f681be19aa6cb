// The SWF structures that several parts of the converter read: the file header, the tag
// record header, RECT, MATRIX and CXFORMWITHALPHA, with their readers. All follow the clearing
// convention of ClearingBitReader; every reader is bounded by the length it is given and
// reports a record cut off by that end (the fields then hold the bits read so far).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "swf/bit_reader.h"
#include "swf/tag_codes.h"

namespace tarq {

inline constexpr size_t kSwfHeaderFixedSize = 8;  // signature, version, FileLength
inline constexpr uint16_t kTagLongLength = 0x3F;  // short length that announces a u32 length
inline constexpr uint32_t kShortTagHeaderSize = 2;
inline constexpr uint32_t kLongTagHeaderSize = 6;
inline constexpr uint32_t kIdentityScale = 0x10000;  // 1.0 in 16.16
inline constexpr int16_t kIdentityMultiplyTerm = 256;  // 1.0 in 8.8

// Four i32 in twips, in the order the format stores them.
struct SwfRect {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;
};

// Six i32 in the order ScaleX, ScaleY, RotateSkew0, RotateSkew1, TranslateX, TranslateY.
struct SwfMatrix {
    int32_t scaleX = kIdentityScale;
    int32_t scaleY = kIdentityScale;
    int32_t rotateSkew0 = 0;
    int32_t rotateSkew1 = 0;
    int32_t translateX = 0;
    int32_t translateY = 0;
};

// Eight i16 as four (multiply, add) pairs: red, green, blue, alpha.
struct SwfColorTransform {
    std::array<int16_t, 8> terms{kIdentityMultiplyTerm, 0, kIdentityMultiplyTerm, 0,
                                 kIdentityMultiplyTerm, 0, kIdentityMultiplyTerm, 0};
};

struct BitRecordRead {
    size_t bytes = 0;      // bytes the record occupies (a partly read last byte counts)
    bool overrun = false;  // the record was cut off by the end of its buffer
};

// RECT at the start of `buffer`, consuming it: the bytes it reads keep only their unread bits.
BitRecordRead ReadRect(SwfRect& rect, std::span<uint8_t> buffer);

// The header's frame RECT at the file's position; the file is left just behind the bytes the
// RECT occupies, or at the end of the file when it is cut off (overrun).
BitRecordRead ReadSwfFrameRect(SwfRect& rect, std::FILE* file);

// The MATRIX fields at the reader's position, into any record with the six named fields;
// fields the MATRIX leaves out keep the record's own defaults.
template <typename Matrix>
void ReadMatrixFields(ClearingBitReader& reader, Matrix& matrix) {
    if (reader.ReadFlag()) {
        const unsigned bits = reader.ReadUnsigned(5);
        matrix.scaleX = reader.ReadSigned(bits);
        matrix.scaleY = reader.ReadSigned(bits);
    }
    if (reader.ReadFlag()) {
        const unsigned bits = reader.ReadUnsigned(5);
        matrix.rotateSkew0 = reader.ReadSigned(bits);
        matrix.rotateSkew1 = reader.ReadSigned(bits);
    }
    const unsigned bits = reader.ReadUnsigned(5);
    matrix.translateX = reader.ReadSigned(bits);
    matrix.translateY = reader.ReadSigned(bits);
}

// MATRIX at the start of `buffer`; the buffer is unchanged on return.
BitRecordRead ReadMatrix(std::span<uint8_t> buffer, SwfMatrix& matrix);

// CXFORMWITHALPHA starting at byte `cursor` of `buffer` (the whole buffer is the bound);
// `cursor` ends on the first byte after it; the buffer is unchanged on return.
BitRecordRead ReadColorTransform(std::span<uint8_t> buffer, uint32_t& cursor,
                                 SwfColorTransform& transform);

// A tag as the tag reader gives it: where its header starts in its parent (the movie or a
// sprite's body), its code and its body's length.
struct TagHeader {
    uint16_t code = 0;
    uint32_t length = 0;      // body length
    uint32_t headerSize = 0;  // 2 for the short form, 6 for the long form
    uint64_t pos = 0;         // the header's first byte

    uint64_t BodyPos() const { return pos + headerSize; }
    uint64_t End() const { return BodyPos() + length; }
};

}  // namespace tarq
