/*
 * Tests three text searches against tables of edge cases: FindText takes a start counted from 1,
 * while every result is a 0-based index or -1 when nothing is found.
 */
#include <gtest/gtest.h>

#include <string>

#include "actionscript/text_search.h"

namespace tarq {
namespace {

// A start s allows matches at index s - 1 or later, and a start below 1 acts as 1. For example,
// start 4 finds "abc" in "abcabc" at 3, and start 5 finds nothing. An empty pattern matches at s -
// 1 up to the text's length, and a NUL byte counts as an ordinary character.
TEST(TextSearch, FindText) {
    struct Case {
        int32_t start;
        std::string text;
        std::string pattern;
        int32_t expected;
    };
    const Case cases[] = {
        {1, "a == b", " == ", 1},
        {3, "a == b", " == ", -1},  // the only occurrence begins before position 2
        {2, "a == b", " == ", 1},
        {0, "a == b", " == ", 1},    // below 1 acts as 1
        {-7, "abcabc", "c", 2},
        {1, "ab", "abc", -1},        // pattern longer than the text
        {4, "abcabc", "abc", 3},
        {5, "abcabc", "abc", -1},
        {7, "abcabc", "c", -1},      // start = n + 1, non-empty pattern
        {7, "abcabc", "", 6},        // start = n + 1, empty pattern: at n
        {8, "abcabc", "", -1},       // start = n + 2
        {1, "abc", "", 0},
        {3, "abc", "", 2},
        {1, "", "", 0},
        {1, "", "a", -1},
        {1, "aaa", "aa", 0},
        {1, "Abc", "a", -1},         // case matters
        {1, std::string("a\0b", 3), "b", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindText(c.start, c.text, c.pattern), c.expected)
            << "start " << c.start << " text '" << c.text << "' pattern '" << c.pattern << "'";
    }
}

// The last match wins, overlaps included: "aa" in "aaaa" is found at 2. An empty pattern gives the
// text's length.
TEST(TextSearch, FindLastText) {
    struct Case {
        std::string text;
        std::string pattern;
        int32_t expected;
    };
    const Case cases[] = {
        {"x == y == z", " == ", 6},
        {"x == y", " != ", -1},
        {"abc", "", 3},
        {"", "", 0},
        {"ab", "abc", -1},
        {"aaaa", "aa", 2},
        {"c:/dir/file.swf", "/", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindLastText(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
    }
}

// A match counts only when its last character sits at or before index last. For example, " == " at
// 6 ends at 9, so last 9 finds 6 and last 8 falls back to 1, whose match ends at 4.
TEST(TextSearch, FindLastTextBefore) {
    struct Case {
        std::string text;
        std::string pattern;
        int32_t last;
        int32_t expected;
    };
    const Case cases[] = {
        {"x == y == z", " == ", 5, 1},   // the occurrence at 6 ends at 9, after 5
        {"x == y == z", " == ", 9, 6},
        {"x == y == z", " == ", 8, 1},
        {"x == y == z", " == ", 3, -1},
        {"x == y == z", " == ", 4, 1},
        {"x == y == z", " == ", 500, 6},  // past the end: clamped
        {"x == y == z", " == ", -3, -1},
        {"abc", "", 1, 2},
        {"", "a", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindLastTextBefore(c.text, c.pattern, c.last), c.expected)
            << c.text << " / " << c.pattern << " / " << c.last;
    }
}

}  // namespace
}  // namespace tarq
