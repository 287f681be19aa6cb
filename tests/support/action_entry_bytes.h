// FLA action entries encoded by the tests themselves, operand by operand, to
// compare byte for byte with what a conversion wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq::test::entry {

inline std::string U32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// A text operand: one length byte up to 63, FF and a u16 up to 16383, FF FF FF and a u32 above.
inline std::string Text(std::string_view t) {
    std::string out;
    if (t.size() < 64) {
        out.push_back(static_cast<char>(t.size()));
    } else if (t.size() < 16384) {
        out += '\xFF';
        out.push_back(static_cast<char>(t.size() & 0xFF));
        out.push_back(static_cast<char>(t.size() >> 8));
    } else {
        out += "\xFF\xFF\xFF";
        out += U32(static_cast<uint32_t>(t.size()));
    }
    return out + std::string(t);
}

// A bare block code.
inline std::string Code(uint32_t code) { return U32(code); }

// Kinds whose operands are P1 and T1: if (15), else if (17), var (39), free statement (41).
inline std::string WithText(uint32_t id, uint32_t p1, std::string_view t1) { return U32(id) + U32(p1) + Text(t1); }

// trace (27): P1, T1, F1 (1 when the argument is an expression).
inline std::string Trace(std::string_view t1, uint32_t expression) {
    return U32(27) + U32(0) + Text(t1) + U32(expression);
}

// goto (0) with P2 other than 1: P1, P2, T1, T2, F1; P2 3 is nextFrame.
inline std::string Goto(uint32_t p2, std::string_view t1 = {}, std::string_view t2 = {}, uint32_t play = 0) {
    return U32(0) + U32(0) + U32(p2) + Text(t1) + Text(t2) + U32(play);
}

// Handler frames of a clip-action block.
inline std::string ClipHandler(uint32_t events, const std::string& entries) {
    return U32(13) + U32(0) + U32(events) + entries + U32(14);
}
inline std::string ButtonHandler(uint32_t shiftedEvents, uint32_t keyCode, const std::string& entries) {
    return U32(11) + U32(0) + U32(shiftedEvents) + U32(keyCode) + entries + U32(12);
}
inline std::string ClipBlock(uint32_t count, const std::string& handlers) {
    return std::string(16, '\0') + U32(count) + handlers;
}

}  // namespace tarq::test::entry
