#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"

namespace tarq {
namespace {

using E = ActionEvent;
using Tokens = std::vector<std::string>;

// One step of a scripted emitter run: push a token, or emit a kind-0 code.
struct Step {
    // A push step uses only the token and an emit step uses only the code, so each helper below
    // leaves the other field at its default.
    enum { kPush, kEmit } what;
    std::string token;
    int32_t code = 0;
};
Step Push(std::string token) { return {Step::kPush, std::move(token)}; }
Step Emit(int32_t code) { return {Step::kEmit, {}, code}; }

Tokens RunSteps(const std::vector<Step>& steps, ActionDecompiler& d) {
    for (const auto& step : steps) {
        if (step.what == Step::kPush) {
            d.InsertToken(step.token, -1);
        } else {
            d.EmitAction(E::Action(step.code, true));
        }
    }
    return d.m_apszTokens;
}

// Worked examples, by case name. In "a + 2 * 3" only the sum gets parentheses. A member name gets
// a dot only when it is a whole ordinary word: "ordinal" does, while "or", a leading digit, a
// minus or a high byte force brackets. A property on an empty-string target is the bare name. A
// complement is written when the mask is 4294967295. Subtracting from "0" becomes a negation. Flat
// or quoted-within operands of a variable read come out as eval(...).
TEST(EmitExpressions, Sequences) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Tokens expected;
    };
    const Case cases[] = {
        {"a + 1", {Push("\"a\""), Emit(0x1C), Push("1"), Emit(0x47)}, {"(a + 1)"}},
        {"a + 2 * 3", {Push("\"a\""), Emit(0x1C), Push("2"), Push("3"), Emit(0x0C), Emit(0x47)}, {"(a + 2 * 3)"}},
        {"member dot", {Push("_root"), Push("\"x\""), Emit(0x4E)}, {"_root.x"}},
        {"member digit", {Push("_root"), Push("\"1st\""), Emit(0x4E)}, {"_root[\"1st\"]"}},
        {"member minus", {Push("_root"), Push("\"my-var\""), Emit(0x4E)}, {"_root[\"my-var\"]"}},
        {"member or", {Push("_root"), Push("\"or\""), Emit(0x4E)}, {"_root[\"or\"]"}},
        {"member degree", {Push("o"), Push("\"a\xB0\""), Emit(0x4E)}, {"o[\"a\xB0\"]"}},
        {"member section", {Push("o"), Push("\"\xA7x\""), Emit(0x4E)}, {"o[\"\xA7x\"]"}},
        {"member ordinary", {Push("o"), Push("\"ordinal\""), Emit(0x4E)}, {"o.ordinal"}},
        {"member expression", {Push("o"), Push("k"), Emit(0x4E)}, {"o[k]"}},
        {"member flat", {Push("o"), Push("a"), Push(" + "), Push("b"), Emit(0x4E)}, {"o[a", " + ", "b]"}},
        {"member flat at bottom", {Push(" && "), Push("b"), Emit(0x4E)}, {"[ && ", "b]"}},
        {"property of current clip", {Push("\"\""), Push("2"), Emit(0x22)}, {"_xscale"}},
        {"property of target", {Push("_root.mc"), Push("0"), Emit(0x22)}, {"getProperty(_root.mc, _x)"}},
        {"property after conditional", {Push("c"), Push(" ? "), Push("a"), Push(" : "), Push("\"\""), Push("13"), Emit(0x22)},
         {"c", " ? ", "a", " : ", "_name"}},
        {"property of text ending in empty string", {Push("ab\"\""), Push("7"), Emit(0x22)}, {"ab_visible"}},
        {"complement", {Push("x"), Push("4294967295"), Emit(0x62)}, {"~x"}},
        {"xor", {Push("x"), Push("y"), Emit(0x62)}, {"(x ^ y)"}},
        {"typeof", {Push("x"), Emit(0x44)}, {"typeof(x)"}},
        {"random", {Push("6"), Emit(0x30)}, {"random(6)"}},
        {"number", {Push("s"), Emit(0x4A)}, {"Number(s)"}},
        {"target path", {Push("mc"), Emit(0x45)}, {"targetPath(mc)"}},
        {"get time", {Emit(0x34)}, {"getTimer()"}},
        {"duplicate", {Push("x"), Emit(0x4C)}, {"x"}},
        {"modulo", {Push("a"), Push("b"), Emit(0x3F)}, {"(a % b)"}},
        {"instanceof", {Push("a"), Push("C"), Emit(0x54)}, {"a instanceof C"}},
        {"subtract from zero", {Push("0"), Push("x"), Emit(0x0B)}, {"-x"}},
        {"string add", {Push("a"), Push("b"), Emit(0x21)}, {"(a add b)"}},
        {"logical and", {Push("a"), Push("b"), Emit(0x10)}, {"(a and b)"}},
        {"bit or", {Push("a"), Push("b"), Emit(0x61)}, {"(a | b)"}},
        {"shifts", {Push("a"), Push("1"), Emit(0x63), Push("2"), Emit(0x64), Push("3"), Emit(0x65)},
         {"(((a << 1) >> 2) >>> 3)"}},
        {"eval of expression", {Push("a"), Push(" + "), Push("b"), Emit(0x1C)}, {"eval(a + b)"}},
        {"eval of one char", {Push("x"), Emit(0x1C)}, {"eval(x)"}},
        {"variable quoted twice", {Push("\"a\"b\""), Emit(0x1C)}, {"eval(\"a\"b\")"}},
    };
    for (const auto& c : cases) {
        ActionDecompiler d;
        EXPECT_EQ(RunSteps(c.steps, d), c.expected) << c.name;
        EXPECT_EQ(d.m_bParenthesiseResult, 0) << c.name;
        EXPECT_EQ(d.m_RecordBuffer.Used(), 0u) << c.name;
    }
}

// A joined text's binding is remembered by where its bytes lie. When that text is freed inside a
// larger join, a later text of the same length and end bytes may be given the same storage (the
// allocator hands the freed block back to the next request of its size); it must be read for
// what it is, not for the binding of the text that lay there before.
TEST(EmitExpressions, AFreedJoinedTextLeavesNoBindingBehind) {
    const std::string a(40, 'a');
    const std::string b(40, 'b');
    ActionDecompiler d;
    d.InsertToken("x", -1);
    d.InsertToken(a, -1);
    d.InsertToken(b, -1);
    d.ApplyOperator(" == ");
    ASSERT_EQ(d.m_apszTokens, (Tokens{"x", a + " == " + b}));
    // The capacity is kept so that the later literal can reserve exactly as much, which makes it
    // possible for the freed block to be handed back to it.
    const size_t freedCapacity = d.m_apszTokens[1].capacity();
    // Joining with " + " frees the " == " text inside a larger join, and the comparison gets
    // parentheses as a right operand.
    d.ApplyOperator(" + ");
    ASSERT_EQ(d.m_apszTokens, (Tokens{"x + (" + a + " == " + b + ")"}));
    // The same length, the same first, middle and last bytes, and no operator outside its quotes.
    std::string literal;
    // Worked length: 40 + 4 + 40 = 84 bytes, the same as a + " == " + b, and with the same first,
    // middle and last bytes.
    literal.reserve(freedCapacity);
    literal.append(a).append("\"==\"").append(b);
    d.InsertToken(std::move(literal), -1);
    d.ApplyOperator(" * ");
    // The literal is taken as a plain operand with no parentheses of its own, while the sum on its
    // left is wrapped under the product.
    EXPECT_EQ(d.m_apszTokens, (Tokens{"(x + (" + a + " == " + b + ")) * " + a + "\"==\"" + b}));
}

TEST(EmitExpressions, DivideAfterDivideParenthesises) {
    ActionDecompiler d;
    d.m_apszTokens = {"a + b", "c"};
    // The flag makes the divide wrap both operands, including the single-name one. The check after
    // the divide shows it lasts for one operator only.
    d.m_bParenthesiseOperands = 1;
    d.EmitAction(E::Action(kActionDivide, true));
    EXPECT_EQ(d.m_apszTokens, Tokens{"(a + b) / (c)"});
    EXPECT_EQ(d.m_bParenthesiseOperands, 0);
}

TEST(EmitExpressions, FunctionLiteralEndRestoresSavedTokens) {
    ActionDecompiler d;
    d.m_apszTokens = {"x"};
    d.m_apszSavedTokens = {"s1", "s2"};
    d.m_nTextMode = 1;
    d.m_strScriptText = "function () { stop(); }";
    // At text mode 1, ending a literal puts the saved tokens back at the bottom, then the
    // literal's text, then the tokens that were current ("x" on top). It then clears text mode,
    // script text and the saved list.
    d.EmitAction(E::BlockEnd(kBlockEndLiteral));
    EXPECT_EQ(d.m_apszTokens, (Tokens{"s1", "s2", "function () { stop(); }", "x"}));
    EXPECT_EQ(d.m_nTextMode, 0);
    EXPECT_TRUE(d.m_strScriptText.empty());
    EXPECT_TRUE(d.m_apszSavedTokens.empty());

    // At any other text-mode level the end of a literal does nothing.
    d.m_nTextMode = 2;
    d.m_strScriptText = "partial";
    d.EmitAction(E::BlockEnd(kBlockEndLiteral));
    EXPECT_EQ(d.m_nTextMode, 2);
    EXPECT_EQ(d.m_strScriptText, "partial");
    // The four tokens from the first end remain, so the second end added and removed none.
    EXPECT_EQ(d.TokenCount(), 4);
}

TEST(EmitExpressions, EndOfCallFlags) {
    struct Case {
        int32_t code;
        bool keepsPending;
    };
    // Only the first three codes keep the increment and decrement flags pending. Every code, those
    // included, clears the parenthesise-result and stored-value-reuse flags.
    const Case cases[] = {{0x87, true}, {0x50, true}, {0x51, true}, {0x0A, false}, {0x96, false}, {0x4C, false}};
    for (const auto& c : cases) {
        ActionDecompiler d;
        d.m_bIncrementPending = 1;
        d.m_bDecrementPending = 1;
        d.m_bParenthesiseResult = 1;
        d.g_bStoredValueReused = 1;
        d.EmitAction(E::Action(c.code));
        EXPECT_EQ(d.m_bIncrementPending != 0, c.keepsPending) << c.code;
        EXPECT_EQ(d.m_bDecrementPending != 0, c.keepsPending) << c.code;
        EXPECT_EQ(d.m_bParenthesiseResult, 0) << c.code;
        EXPECT_EQ(d.g_bStoredValueReused, 0) << c.code;
    }
    // A structural event leaves the kind-0 flags alone but still ends the stored-value reuse.
    ActionDecompiler d;
    d.m_bIncrementPending = 1;
    d.g_bStoredValueReused = 1;
    d.EmitAction(E::StringOrder(false, false));
    EXPECT_EQ(d.m_bIncrementPending, 1);
    EXPECT_EQ(d.g_bStoredValueReused, 0);
}

TEST(EmitExpressions, AssignmentPushedLastsUntilTheNextLine) {
    ActionDecompiler d;
    d.m_bAssignmentPushed = 1;
    d.EmitAction(E::Action(kActionPushDuplicate));
    EXPECT_EQ(d.m_bAssignmentPushed, 1);
    d.EmitAction(E::Action(kActionPlay));  // play writes a line
    // The flag is set again after play. A duplicate that follows a written line clears it, where
    // the same duplicate before play left it at 1.
    d.m_bAssignmentPushed = 1;
    d.EmitAction(E::Action(kActionPushDuplicate));
    EXPECT_EQ(d.m_bAssignmentPushed, 0);
}

TEST(EmitExpressions, IncrementAndDecrementSetTheirFlags) {
    ActionDecompiler d;
    d.EmitAction(E::Action(kActionIncrement));
    EXPECT_EQ(d.m_bIncrementPending, 1);
    d.EmitAction(E::Action(kActionDecrement));
    EXPECT_EQ(d.m_bDecrementPending, 1);
    // A register store between them keeps the pending flags, while a pop clears both.
    d.EmitAction(E::Action(kActionStoreRegister));
    EXPECT_EQ(d.m_bIncrementPending, 1);
    d.EmitAction(E::Action(kActionPop));
    EXPECT_EQ(d.m_bIncrementPending, 0);
    EXPECT_EQ(d.m_bDecrementPending, 0);
}

}  // namespace
}  // namespace tarq
