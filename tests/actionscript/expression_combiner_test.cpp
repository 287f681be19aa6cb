#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/decompiler.h"

namespace tarq {
namespace {

using Tokens = std::vector<std::string>;

// The cases show the merge rules: a set m_bParenthesiseResult wraps the result; "0" minus x
// becomes -x; a single operand gets the operator pushed beneath it; and a lone null operand
// removes the expression. An assignment drops one enclosing pair from its right side, but keeps a
// four-character one such as "(ab)".
TEST(ExpressionCombiner, ApplyOperator) {
    struct Case {
        Tokens before;
        std::string op;
        bool wrapped;
        Tokens after;
    };
    const Case cases[] = {
        {{"a", "b"}, " + ", true, {"(a + b)"}},
        {{"a", "b"}, " + ", false, {"a + b"}},
        {{"0", "x"}, " - ", true, {"-x"}},
        {{"x"}, " == ", false, {" == ", "x"}},
        {{"x", ")"}, " == ", false, {" == ", "x", ")"}},
        {{"null"}, " == ", false, {}},                       // lone null: the expression goes
        {{"nullish"}, " + ", false, {}},
        {{}, " + ", true, {}},
        {{"a", "b", " * ", "c"}, " + ", false, {"a + b", " * ", "c"}},
        {{"v", "(x + y)"}, " = ", false, {"v = x + y"}},
        {{"v", "(a) + (b)"}, " = ", false, {"v = (a) + (b)"}},
        {{"v", "(ab)"}, " = ", false, {"v = (ab)"}},         // four characters: kept
        {{"a", " && ", "b"}, " + ", false, {"a", " && ", "b"}},  // no left operand below the chain
        {{"p", "a", " && ", "b"}, " || ", false, {"p || a", " && ", "b"}},
        {{"a", "b", ")"}, " + ", false, {"a + b", ")"}},
        {{"a", "!", "b"}, " + ", false, {"a + !", "b"}},
    };
    for (const auto& c : cases) {
        ActionDecompiler d;
        d.m_apszTokens = c.before;
        d.m_bParenthesiseResult = c.wrapped ? 1 : 0;
        d.ApplyOperator(c.op);
        EXPECT_EQ(d.m_apszTokens, c.after) << "op '" << c.op << "' on " << c.before.size() << " tokens";
    }
}

// Here e is the index of the operand's last token, and the result is the index of its first. For
// example, {"x", "a", " && ", "b"} from 3 gives 1, because a && b forms one operand while x is
// separate.
TEST(ExpressionCombiner, FindOperandStart) {
    struct Case {
        Tokens tokens;
        int32_t e;
        int32_t start;
    };
    const Case cases[] = {
        {{"c", " ? ", "a", " : ", "b"}, 4, 4},
        {{"x", "a", " && ", "b"}, 3, 1},
        {{"a"}, 0, 0},
        {{")"}, 0, 0},                              // a lone ")" has nothing below it
        {{"x", ")", ")", " + ", "b"}, 4, 0},        // a run of ")" under an operator
        {{"w", "x", ")", " + ", "b"}, 4, 1},
        {{"a", " + ", ")", ")", "b"}, 4, 4},        // a ")" not under an operator ends the scan
        {{"x", "!", "b"}, 2, 1},
        {{"x", "a", " || ", "!", "b"}, 4, 1},
        {{"x", "a", " + ", "y", ")"}, 4, 1},        // a closing token takes the one below it
        {{"a", " + ", "b", " * ", "c"}, 4, 0},
    };
    for (const auto& c : cases) {
        ActionDecompiler d;
        d.m_apszTokens = c.tokens;
        EXPECT_EQ(d.FindOperandStart(c.e), c.start) << "e " << c.e << " of " << c.tokens.size();
        EXPECT_EQ(d.FindOperandStartTwin(c.e), c.start);
    }
}

// The outer pair is removed only when it encloses the whole text: in "(a) + (b)" the first ")"
// closes early. Parentheses inside quoted strings, including after an escaped quote, do not count.
TEST(ExpressionCombiner, StripEnclosingParentheses) {
    struct Case {
        std::string text;
        bool stripped;
        std::string after;
    };
    const Case cases[] = {
        {"(a + b)", true, "a + b"},
        {"(a) + (b)", false, "(a) + (b)"},
        {"(\"a)\")", true, "\"a)\""},               // a parenthesis inside a string
        {"(\"x\\\")\")", true, "\"x\\\")\""},       // an escaped quote stays inside the string
        {"((a)(b))", true, "(a)(b)"},
        {"(ab)", false, "(ab)"},                    // four characters: not considered
        {"a + b)", false, "a + b)"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(ActionDecompiler::StripEnclosingParentheses(text), c.stripped) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
}

// With the flag set, the top token is always wrapped, and the token below is wrapped for "+" and
// ">>>" but not "*". The flag is cleared whenever the stack is not empty.
TEST(ExpressionCombiner, DecideParentheses) {
    struct Case {
        Tokens before;
        bool flag;
        Tokens after;
    };
    const Case cases[] = {
        {{"a + b", "c"}, true, {"(a + b)", "(c)"}},
        {{"a * b", "c"}, true, {"a * b", "(c)"}},
        {{"x >>> 2", "c"}, true, {"(x >>> 2)", "(c)"}},
        {{"c"}, true, {"(c)"}},
        {{"a + b", "c"}, false, {"a + b", "c"}},
        {{}, true, {}},
    };
    for (const auto& c : cases) {
        ActionDecompiler d;
        d.m_apszTokens = c.before;
        d.m_bParenthesiseOperands = c.flag ? 1 : 0;
        d.DecideParentheses();
        EXPECT_EQ(d.m_apszTokens, c.after);
        if (!c.before.empty()) {
            EXPECT_EQ(d.m_bParenthesiseOperands, 0);
        }
    }
}

// Joins the span into one string and removes it from the stack. A start index past the top returns
// an empty string and leaves the stack unchanged.
TEST(ExpressionCombiner, CollectOperand) {
    ActionDecompiler d;
    d.m_apszTokens = {"x", "a", " && ", "b"};
    EXPECT_EQ(d.CollectOperand(d.FindOperandStart(3)), "a && b");
    EXPECT_EQ(d.m_apszTokens, Tokens{"x"});
    EXPECT_EQ(d.CollectOperand(5), "");
    EXPECT_EQ(d.m_apszTokens, Tokens{"x"});
}

}  // namespace
}  // namespace tarq
