/*
 * Checks the helpers from actionscript/literals.h against tables of inputs. It covers which texts
 * count as integer literals and the 32-bit value each parses to, which property name an index
 * appends, and how a double prints as script text. Each table test streams its input into the
 * failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "actionscript/literals.h"

namespace tarq {
namespace {

TEST(Literals, IntegerLiteral) {
    struct Case {
        std::string text;
        bool accepted;
        int32_t value;  // checked only when accepted
    };
    // Quoted text is accepted, so the quoted empty text and a quoted lone minus parse to 0 while
    // their bare forms are rejected. Leading zeros are allowed. Past the int32 range the value
    // wraps: 2147483648 gives INT32_MIN and 4294967295 gives -1.
    const Case cases[] = {
        {"007", true, 7},
        {"\"-15\"", true, -15},
        {"\"42\"", true, 42},
        {"12", true, 12},
        {"-12", true, -12},
        {"\"\"", true, 0},            // the quoted empty text
        {"\"-\"", true, 0},           // a quoted lone minus
        {"-", false, 0},              // a lone minus
        {"", false, 0},
        {"1.5", false, 0},
        {"a1", false, 0},
        {"\"", false, 0},             // one quote is no pair of quotes
        {"\"12", false, 0},
        {"--1", false, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", true, std::numeric_limits<int32_t>::min()},  // wraps
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"4294967295", true, -1},
        {"123456789012345678901234567890", true, static_cast<int32_t>(0x4E3F0AD2u)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsIntegerLiteral(c.text), c.accepted) << c.text;
        // The parse result is compared only for accepted rows, so this test leaves
        // ParseIntegerLiteral's result on rejected text unspecified.
        if (c.accepted) {
            EXPECT_EQ(ParseIntegerLiteral(c.text), c.value) << c.text;
        }
    }
}

TEST(Literals, ThirtyDigitsWrapLikeUnsignedArithmetic) {
    const std::string text = "123456789012345678901234567890";
    uint32_t expected = 0;
    // Multiplies and adds digit by digit on a uint32_t, so each step wraps modulo 2^32. The cast
    // to int32_t must then equal the hex constant given for the same thirty digits in the
    // IntegerLiteral table.
    for (char c : text) expected = expected * 10u + static_cast<uint32_t>(c - '0');
    EXPECT_EQ(ParseIntegerLiteral(text), static_cast<int32_t>(expected));
}

TEST(Literals, AppendPropertyName) {
    struct Case {
        std::string index;
        std::string appended;
    };
    // Every row starts from "mc.", so the name must be appended rather than assigned. 100 maps to
    // the same name as 10, and text with letters, as well as empty text, leaves the destination
    // unchanged.
    const Case cases[] = {
        {"13", "_name"},  {"22", ""},      {"7", "_visible"}, {"20", "_xmouse"},  {"21", "_ymouse"},
        {"1x", ""},       {"\"5\"", ""},   {"0", "_x"},       {"10", "_rotation"}, {"19", "_quality"},
        {"9", "_height"}, {"x", ""},       {"", ""},          {"\"1\"", "_ymouse"}, {"100", "_rotation"},
    };
    for (const auto& c : cases) {
        std::string destination = "mc.";
        AppendPropertyName(destination, c.index);
        EXPECT_EQ(destination, "mc." + c.appended) << c.index;
    }
}

TEST(Literals, NumberText) {
    struct Case {
        double value;
        std::string text;
    };
    // Whole numbers print without a fraction up to 1e20 and switch to exponent form at 1e21, with
    // either sign. Values at π and π/2 print as Math.PI text, and 3.14159265358979 counts as π
    // too. -0.0 keeps its sign.
    const Case cases[] = {
        {3, "3"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {100, "100"},
        {10000, "10000"},
        {1e20, "100000000000000000000"},
        {-2.25, "-2.25"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1.5707963267948966, "Math.PI / 2"},
        {3.14159265358979, "Math.PI"},
        {3.141592653589793, "Math.PI"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {12.5, "12.5"},
        {-1e21, "-1e+21"},
        {-1e25, "-1e+25"},
        {-1e20, "-100000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberLiteralText(c.value), c.text) << c.value;
}

TEST(Literals, SmallestDenormalReadsBack) {
    // 5e-324 must print without an exponent yet read back exactly through from_chars, consuming
    // every character.
    const std::string text = NumberLiteralText(5e-324);
    EXPECT_EQ(text.find('e'), std::string::npos);
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ec, std::errc());
    EXPECT_EQ(result.ptr, text.data() + text.size());
    EXPECT_EQ(back, 5e-324);
}

}  // namespace
}  // namespace tarq
