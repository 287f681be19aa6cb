#include "actionscript/token_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarq {
namespace {

// Every operator the emitter writes, a compound assignment of each kind, and texts that only
// resemble operators.
TEST(BinaryOperatorPrecedence, AnswersEveryOperatorText) {
    struct Case {
        std::string_view op;
        int precedence;
    };
    static constexpr Case kCases[] = {
        {"*", 12}, {"/", 12}, {"%", 12}, {"+", 11}, {"-", 11}, {"add", 11}, {"<<", 10}, {">>", 10},
        {">>>", 10}, {"<", 9}, {">", 9}, {"<=", 9}, {">=", 9}, {"lt", 9}, {"gt", 9}, {"le", 9}, {"ge", 9},
        {"instanceof", 9}, {"==", 8}, {"!=", 8}, {"===", 8}, {"!==", 8}, {"eq", 8}, {"ne", 8}, {"&", 7},
        {"^", 6}, {"|", 5}, {"&&", 4}, {"and", 4}, {"||", 3}, {"or", 3}, {"?", 2}, {":", 2}, {"=", 1},
        // Compound assignments: every operator from "|" up, followed by "=".
        {"+=", 1}, {">>>=", 1}, {"|=", 1}, {"add=", 1}, {"<==", 1}, {"instanceof=", 1},
        // No operator: too weak to compound, unknown words, empty and near misses.
        {"&&=", 0}, {"||=", 0}, {"?=", 0}, {"==>", 0}, {"", 0}, {"!", 0}, {"=>", 0}, {"instanceOf", 0},
        {"an", 0}, {"adds", 0}, {"<>", 0}, {"*==", 0}, {"x", 0}, {"in", 0}};
    for (const Case& c : kCases) {
        EXPECT_EQ(BinaryOperatorPrecedence(c.op), c.precedence) << '"' << c.op << '"';
    }
}

// Every word no script can name, alone and as a later part of a path; words that only resemble
// them, the reserved words a path may use, and the shapes a path takes.
TEST(IsVariablePath, RejectsEveryKeywordPartAndNothingElse) {
    static constexpr std::string_view kKeywords[] = {
        "add", "and", "break", "case", "catch", "continue", "default", "delete", "do", "else", "eq", "false",
        "finally", "for", "function", "ge", "gt", "if", "in", "instanceof", "le", "lt", "ne", "new", "not", "null",
        "or", "return", "switch", "this", "throw", "true", "try", "typeof", "var", "void", "while", "with"};
    for (const std::string_view word : kKeywords) {
        EXPECT_FALSE(IsVariablePath(std::string("a.") + std::string(word))) << word;
        if (word != "this") {
            EXPECT_FALSE(IsVariablePath(word)) << word;
        }
    }
    struct Case {
        std::string_view name;
        bool isPath;
    };
    static constexpr Case kCases[] = {
        {"this", true}, {"this.x", true}, {"x.this", false}, {"adds", true}, {"an", true}, {"d", true},
        {"instanceOf", true}, {"instanceofs", true}, {"Null", true}, {"class", true}, {"_root.a.b", true},
        {"getVersion()", true}, {"a..b", false}, {"a.", false}, {".a", false}, {"", false}, {"1a", false},
        {"a1.$b", true}, {"a b", false}, {"withx.y", true}};
    for (const Case& c : kCases) {
        EXPECT_EQ(IsVariablePath(c.name), c.isPath) << '"' << c.name << '"';
    }
}

// A pushed name is a path only as a whole quoted text: quotes inside or missing make none.
TEST(IsQuotedVariablePath, TakesOnlyAWholeQuotedPath) {
    struct Case {
        std::string_view token;
        bool isPath;
    };
    static constexpr Case kCases[] = {
        {"\"_root.a\"", true}, {"\"getVersion()\"", true}, {"\"this\"", true}, {"\"a\"b\"", false},
        {"\"a\".\"b\"", false}, {"_root.a", false}, {"\"a", false}, {"\"\"", false}, {"\"", false},
        {"\"a.new\"", false}, {"\"a b\"", false}};
    for (const Case& c : kCases) {
        EXPECT_EQ(IsQuotedVariablePath(c.token), c.isPath) << c.token;
    }
}

// Names above ASCII: read as UTF-8 when they are well-formed UTF-8, else a byte per Latin-1
// character. Letters (of any script) and the marks that may follow them make a name; signs,
// punctuation, controls and what no reading takes do not. A member name that is no name keeps
// its brackets, a variable that is none is read through eval().
TEST(IsNameText, ReadsTheBytesAboveAsciiAsCharacters) {
    struct Case {
        std::string_view name;
        bool isName;
    };
    static constexpr Case kCases[] = {
        {"caf\xC3\xA9", true},            // café in UTF-8
        {"caf\xE9", true},                 // café in Latin-1
        {"\xC3\xA9t\xC3\xA9", true},      // été
        {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文 in UTF-8
        {"\xCE\xB1\xCE\xB2", true},       // αβ
        {"a\xC2\xB7" "b", true},            // a·b: a middle dot may follow a letter
        {"\xC2\xB7" "b", false},            // but not begin a name
        {"\xC2\xA1", false},              // ¡ in UTF-8
        {"\xA1", false},                  // ¡ in Latin-1
        {"x\xB0", false},                 // x°
        {"\xA7" "1", false},              // §1
        {"a\xD7" "b", false},             // a×b in Latin-1
        {"\xC3\x97", false},              // × in UTF-8
        {"\xB4\x5E\xB0\xB6", false},      // Big5 text: no reading makes a name of it
        {"\xA4\xA4\xA4\xE5", false},      // 中文 in Big5: read a byte each, no letters
        {"\xF0\x9F\x98\x80", false},      // an emoji, beyond the Basic Multilingual Plane
        {"\xE2\x80\x83x", false},         // an em space
        {"\x85", false},                  // a C1 control
        {"\xC0\x80", false},              // an overlong zero is no UTF-8: two Latin-1 bytes, À and a control
        {"\xC3", true},                   // a lone lead byte: Ã in Latin-1
        {"\xED\xA0\x80", false},          // a surrogate in UTF-8 form: í and two controls
        {"", false},
        {"1x", false},
        {"x1", true},
        {"a b", false},
        {"if", true},                      // reserved, still a name
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(IsNameText(c.name), c.isName);
        EXPECT_EQ(IsPlainMemberName("\"" + std::string(c.name) + "\""), c.isName && c.name != "if");
        EXPECT_EQ(IsVariablePath(c.name), c.isName && c.name != "if");
        EXPECT_EQ(IsVariablePath("_root." + std::string(c.name)), c.isName && c.name != "if");
    }
}

// The operator tokens the emitter spaces, and texts that only look like them.
TEST(IsBinaryOperatorToken, TakesOnlySpacedOperators) {
    static constexpr std::string_view kOperators[] = {
        " = ", " : ", " ? ", " + ", " - ", " * ", " / ", " % ", " & ", " | ", " ^ ", " > ", " < ", " && ",
        " || ", " << ", " >> ", " eq ", " ne ", " ge ", " gt ", " le ", " lt ", " >= ", " <= ", " == ",
        " != ", " or ", " add ", " >>> ", " and "};
    for (const std::string_view token : kOperators) {
        EXPECT_TRUE(IsBinaryOperatorToken(token)) << '"' << token << '"';
    }
    static constexpr std::string_view kOthers[] = {
        " ! ", " ~ ", " . ", "  ", " ", "+", " +", "+ ", " === ", " !== ", " in ", " instanceof ", " =+ ",
        " ab ", " an ", " x ", " adds ", "a + b", " ,  "};
    for (const std::string_view token : kOthers) {
        EXPECT_FALSE(IsBinaryOperatorToken(token)) << '"' << token << '"';
    }
}

}  // namespace
}  // namespace tarq
