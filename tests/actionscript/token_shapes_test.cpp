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
