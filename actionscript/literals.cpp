/*
 * Turns byte-code values into source text. It checks and parses decimal integer texts, which may
 * be wrapped in double quotes; maps an index text to a movie-clip property name; and formats
 * doubles. Doubles are written in fixed notation without trailing zeros, or as the Math.PI forms.
 * QuoteWidth lets both integer functions skip a surrounding pair of quotes the same way.
 */
#include "actionscript/literals.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tarq {

namespace {

// Ordered by property number: the index AppendPropertyName selects, 0 to 21, reads its name here.
constexpr std::array<const char*, 22> kPropertyNames = {
    "_x",        "_y",           "_xscale",      "_yscale",     "_currentframe", "_totalframes",
    "_alpha",    "_visible",     "_width",       "_height",     "_rotation",     "_target",
    "_framesloaded", "_name",    "_droptarget",  "_url",        "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse",      "_ymouse"};

// The decimal 3.14159265358979 as the byte code's compilers rounded pi.
constexpr double kCompiledPi = 3.14159265358979;
// From here on the fixed form would be longer than an exponent form reads.
constexpr double kFixedNotationLimit = 1e21;

size_t QuoteWidth(std::string_view text) {
    // A lone '"' is too short to be a pair and gives 0.
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? 1 : 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsIntegerLiteral(std::string_view text) {
    const size_t n = text.size();
    if (n == 0) return false;
    const size_t q = QuoteWidth(text);
    size_t first = q;
    // A bare "-" keeps `first` at 0, so the loop meets the minus and rejects it. A quoted "\"-\""
    // starts at 2 and runs no iteration, so it passes.
    if (q < n && text[q] == '-' && n > 1) first = q + 1;
    for (size_t i = first; i + q < n; ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return true;
}

int32_t ParseIntegerLiteral(std::string_view text) {
    const size_t n = text.size();
    const size_t q = QuoteWidth(text);
    size_t first = q;
    bool negative = false;
    if (q < n && text[q] == '-') {
        negative = true;
        first = q + 1;
    }
    uint32_t value = 0;
    // Unsigned arithmetic wraps instead of overflowing, and the negation below is two's
    // complement: "4294967297" gives 1, "-1" gives -1.
    for (size_t i = first; i + q < n; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

void AppendPropertyName(std::string& destination, std::string_view index) {
    if (index.empty()) return;
    int selected = -1;
    // Only the first two characters are read: "7" selects 7 ("_visible"), "13" selects 13
    // ("_name"). A two-character text not starting with '1' selects 20 or 21 by its second
    // character.
    if (index.size() == 1) {
        if (IsDigit(index[0])) selected = index[0] - '0';
    } else if (index[0] == '1') {
        if (IsDigit(index[1])) selected = 10 + (index[1] - '0');
    } else if (index[1] == '0' || index[1] == '1') {
        selected = 20 + (index[1] - '0');
    }
    if (selected >= 0) destination += kPropertyNames[static_cast<size_t>(selected)];
}

std::string FormatNumberLiteral(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Fixed notation of a double below 1e21 needs at most 1100 characters (5e-324).
    std::array<char, 1200> text{};
    const auto format = std::fabs(value) < kFixedNotationLimit ? std::chars_format::fixed : std::chars_format::general;
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, format);
    std::string out(text.data(), result.ptr);
    // Trailing zeros and then the point are popped until a nonzero digit shows: "2.500" gives
    // "2.5", "3.0" gives "3". Texts without a point keep zeros such as those of "100".
    if (format == std::chars_format::fixed && out.find('.') != std::string::npos) {
        while (!out.empty()) {
            const char last = out.back();
            if (last >= '1' && last <= '9') break;
            out.pop_back();
            if (last == '.') break;
        }
    }
    return out;
}

std::string NumberLiteralText(double value) {
    const double offPi = value - kCompiledPi;
    // A value within 1e-14 of the compiled pi prints as Math.PI. Twice the value within 1e-13 of
    // it, so the value within 5e-14 of half of it, prints as Math.PI / 2.
    if (offPi > -1e-14 && offPi < 1e-14) return "Math.PI";
    const double offHalfPi = 2 * value - kCompiledPi;
    if (offHalfPi > -1e-13 && offHalfPi < 1e-13) return "Math.PI / 2";
    return FormatNumberLiteral(value);
}

}  // namespace tarq
