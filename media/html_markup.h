// The HTML markup of edit-text fields: the first link taken out, every tag removed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarq {

// Buffers of the driver's edit-text records, terminating zero included.
constexpr size_t kHtmlLinkBytes = 250;
constexpr size_t kHtmlTargetBytes = 50;

// text: length bytes that should hold the text's zero. Fills link (kHtmlLinkBytes) and target
// (kHtmlTargetBytes), truncated and always terminated, and replaces the first
// <A HREF="u" ...="t">label</A> by its label. Nothing at or past length is touched.
void ExtractHtmlLink(uint8_t* text, int32_t length, char* link, char* target);

// Removes every tag from the text (up to its zero or length) in one pass; the new length.
uint32_t StripHtmlTags(char* text, size_t length);

}  // namespace tarq
