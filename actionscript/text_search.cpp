/*
 * Byte-exact pattern searches over a text, forward from a 1-based start or backward from the end
 * or from a limit. Each tries every position in turn and returns the first match as a 0-based
 * index, or -1.
 */
#include "actionscript/text_search.h"

#include <algorithm>

namespace tarq {

namespace {

bool MatchesAt(std::string_view text, std::string_view pattern, int64_t p) {
    return text.compare(static_cast<size_t>(p), pattern.size(), pattern) == 0;
}

}  // namespace

int32_t FindText(int32_t start, std::string_view text, std::string_view pattern) {
    const int64_t n = static_cast<int64_t>(text.size());
    const int64_t m = static_cast<int64_t>(pattern.size());
    // Start 2 in "abcab" for "ab" gives first 1; positions 1 to 3 are tried and 3 matches.
    const int64_t first = std::max<int64_t>(start, 1) - 1;
    if (first > n) return -1;
    // An empty pattern matches at `first`, even when that is the text's end.
    for (int64_t p = first; p <= n - m; ++p) {
        if (MatchesAt(text, pattern, p)) return static_cast<int32_t>(p);
    }
    return -1;
}

int32_t FindLastText(std::string_view text, std::string_view pattern) {
    const int64_t n = static_cast<int64_t>(text.size());
    const int64_t m = static_cast<int64_t>(pattern.size());
    for (int64_t p = n - m; p >= 0; --p) {
        if (MatchesAt(text, pattern, p)) return static_cast<int32_t>(p);
    }
    return -1;
}

int32_t FindLastTextBefore(std::string_view text, std::string_view pattern, int32_t last) {
    const int64_t n = static_cast<int64_t>(text.size());
    const int64_t m = static_cast<int64_t>(pattern.size());
    // With "abab", "ab" and last 2, end is 2 and the search starts at 1, then matches at 0; a
    // negative last finds nothing.
    const int64_t end = std::min<int64_t>(last, n - 1);
    for (int64_t p = end - m + 1; p >= 0; --p) {
        if (p + m <= n && MatchesAt(text, pattern, p)) return static_cast<int32_t>(p);
    }
    return -1;
}

}  // namespace tarq
