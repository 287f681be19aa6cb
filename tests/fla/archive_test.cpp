/*
 * Checks the byte encodings from fla/archive.h: ShortString writes a one-byte length before the
 * text and cuts at 255 bytes, and ArchiveClassRef has a short and a long form.
 */
#include <gtest/gtest.h>

#include "fla/archive.h"

namespace tarq {
namespace {

TEST(ShortString, KeepsShortTextsWhole) {
    const auto r = ShortString("Layer 1");
    EXPECT_FALSE(r.cut);
    EXPECT_EQ(r.bytes, std::string("\x07Layer 1"));
}

TEST(ShortString, CutsLongTextsAtACharacterBoundary) {
    struct Case {
        std::string text;
        size_t expectedLength;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // 254 'a' plus the three-byte euro would need 257 bytes, so the cut backs off to 254 and
    // leaves the character out; a lone 0xFF byte starts no UTF-8 character, so the cut stays at
    // 255.
    const Case cases[] = {
        {std::string(255, 'a'), 255},
        {std::string(300, 'a'), 255},
        {std::string(254, 'a') + euro + std::string(50, 'b'), 254},  // euro across byte 255
        {std::string(253, 'a') + "\xFF" + std::string(50, 'b'), 255},  // not UTF-8: plain cut
    };
    for (const auto& c : cases) {
        const auto r = ShortString(c.text);
        ASSERT_EQ(static_cast<unsigned char>(r.bytes[0]), c.expectedLength);
        EXPECT_EQ(r.bytes.size(), c.expectedLength + 1);
        EXPECT_EQ(r.cut, c.text.size() > 255);
    }
}

TEST(ArchiveClassRef, ShortAndLongForms) {
    // Below 0x7FFF the reference is two little-endian bytes with the top bit set, so 3 gives
    // 0x8003; 0x7FFF takes the six-byte form, 0x7FFF followed by 0x80007FFF.
    EXPECT_EQ(ArchiveClassRef(3), std::string("\x03\x80", 2));
    EXPECT_EQ(ArchiveClassRef(0x7FFE), std::string("\xFE\xFF", 2));
    EXPECT_EQ(ArchiveClassRef(0x7FFF), std::string("\xFF\x7F\xFF\x7F\x00\x80", 6));
}

}  // namespace
}  // namespace tarq
