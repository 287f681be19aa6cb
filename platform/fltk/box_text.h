// The text of a message box laid out for the screen it shows on: FLTK's boxes take the width
// of their longest line, so a long path would push the box and its buttons off the screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarq {

// The text with line breaks added so that no line measures more than `maxWidth`: between
// words where it can, after a '/' inside a word too long for a line (a path), else between
// characters. Breaks of its own are kept; a line that fits is left as it is.
std::string WrapToWidth(const std::string& text, int maxWidth, const std::function<int(std::string_view)>& width);

}  // namespace tarq
