/*
 * Takes the first link out of edit-text HTML and removes tags, both in place. ExtractHtmlLink
 * finds the first "<A HREF" in either case and copies the first and second quoted values after it
 * into link and target. It then deletes the closing </A> and the opening tag, so only the label
 * stays. StripHtmlTags deletes each '<' through its next '>' and keeps the rest from an unclosed
 * '<' on.
 */
#include "media/html_markup.h"

#include <algorithm>
#include <cstring>

namespace tarq {
namespace {

constexpr int32_t kNotFound = -1;

bool MatchesOpeningTag(const uint8_t* p) {
    // Letters match in either case: 'A' + 32 is 'a'.
    auto is = [](uint8_t c, char upper) { return c == uint8_t(upper) || c == uint8_t(upper + 32); };
    // Reads seven bytes from p, so the caller must have them in range.
    return p[0] == '<' && is(p[1], 'A') && p[2] == ' ' && is(p[3], 'H') && is(p[4], 'R') && is(p[5], 'E') &&
           is(p[6], 'F');
}

int32_t NextQuote(const uint8_t* text, int32_t from, int32_t length) {
    for (int32_t k = from; k < length; ++k)
        if (text[k] == '"') return k;
    return kNotFound;
}

void CopyValue(const uint8_t* from, int32_t count, char* to, size_t capacity) {
    // Truncates to capacity - 1 bytes and always terminates: a 300-byte link keeps 249.
    const size_t n = std::min(size_t(count), capacity - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

void ExtractHtmlLink(uint8_t* text, int32_t length, char* link, char* target) {
    // Both outputs start empty, so each early return leaves them empty.
    link[0] = link[1] = 0;
    target[0] = target[1] = 0;
    if (!text || length < 7) return;
    int32_t s = kNotFound;
    // i is the candidate tag's last byte, so the seven bytes read stay below length.
    for (int32_t i = 6; i < length && s == kNotFound; ++i)
        if (MatchesOpeningTag(text + i - 6)) s = i - 6;
    if (s == kNotFound) return;
    // Searching starts just past the seven bytes of "<A HREF".
    const int32_t q1 = NextQuote(text, s + 7, length);
    const int32_t q2 = q1 == kNotFound ? kNotFound : NextQuote(text, q1 + 1, length);
    if (q2 == kNotFound) return;
    CopyValue(text + q1 + 1, q2 - q1 - 1, link, kHtmlLinkBytes);
    // The second quoted value of the tag is the target, whatever its attribute.
    const int32_t q3 = NextQuote(text, q2 + 1, length);
    const int32_t q4 = q3 == kNotFound ? kNotFound : NextQuote(text, q3 + 1, length);
    if (q4 == kNotFound) return;
    CopyValue(text + q3 + 1, q4 - q3 - 1, target, kHtmlTargetBytes);
    int32_t close = kNotFound;
    // The closing tag is sought only after the target's closing quote.
    for (int32_t k = q4; k + 3 < length; ++k) {
        if (text[k] == '<' && text[k + 1] == '/' && (text[k + 2] == 'A' || text[k + 2] == 'a') && text[k + 3] == '>') {
            close = k;
            break;
        }
    }
    if (close == kNotFound) return;
    std::memmove(text + close, text + close + 4, size_t(length - close - 4));
    // If the shifted text runs into the four stale bytes at the end, the first of them becomes its
    // zero.
    if (text[length - 5] != 0) text[length - 4] = 0;
    // The label starts after the target's closing quote and the tag's '>'.
    const int32_t content = q4 + 2;
    int32_t end = content;
    while (end < length && text[end] != 0) ++end;
    // The label and all after it move over the opening tag: <A HREF="u" T="t">go</A>! at offset 0
    // leaves go!.
    std::memmove(text + s, text + content, size_t(end - content));
    text[s + (end - content)] = 0;
}

uint32_t StripHtmlTags(char* text, size_t length) {
    if (!text) return 0;
    size_t end = 0;
    while (end < length && text[end] != 0) ++end;
    // One pass gives what repeated removal of the first complete tag gives: before the first
    // '<' there is never another.
    size_t out = 0;
    size_t k = 0;
    while (k < end) {
        if (text[k] == '<') {
            // Searched only up to end, so an unclosed '<' stops removal and the rest, '<'
            // included, is kept.
            const void* close = std::memchr(text + k + 1, '>', end - k - 1);
            if (!close) break;
            k = size_t(static_cast<const char*>(close) - text) + 1;
            continue;
        }
        text[out++] = text[k++];
    }
    while (k < end) text[out++] = text[k++];
    // Terminates when the text shrank or had its zero inside length: "a<b>c" of length 6 becomes
    // "ac" and returns 2.
    if (out < end || end < length) text[out] = 0;
    return uint32_t(out);
}

}  // namespace tarq
