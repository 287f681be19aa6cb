// Source texts of byte-code values: integer literals, movie-clip property names, numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// A decimal integer, optionally negative, optionally between two double quotes; the quoted
// empty text and a quoted lone minus pass, a bare lone minus does not.
bool IsIntegerLiteral(std::string_view text);

// The value of a text that IsIntegerLiteral accepts, wrapping as 32-bit arithmetic.
int32_t ParseIntegerLiteral(std::string_view text);

// Appends the movie-clip property name that the index text selects; nothing for other texts.
void AppendPropertyName(std::string& destination, std::string_view index);

// The source text of a pushed double, before the Math.PI forms are considered.
std::string FormatNumberLiteral(double value);

// FormatNumberLiteral with "Math.PI" and "Math.PI / 2" for values that stand for them.
std::string NumberLiteralText(double value);

}  // namespace tarq
