#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"
#include "emitter_test_util.h"

namespace tarq {
namespace {

using testing::Line;
using testing::Lines;
using E = ActionEvent;
using Tokens = std::vector<std::string>;

// "before" is the token stack the action meets, with its top last; "code" and "a" are the action
// code and its operand. Lines are written readably with "^°" and converted to raw separators
// before the case runs.
struct StatementCase {
    const char* name;
    Tokens before;
    int32_t code;
    int32_t a;
    int32_t textMode;
    std::vector<std::string> lines;  // record lines, in record mode
    std::string text;                // script text, in text mode
    Tokens after;
};

void RunCase(const StatementCase& c) {
    ActionDecompiler d;
    d.m_apszTokens = c.before;
    d.m_nTextMode = c.textMode;
    d.EmitAction(E::WithOperand(c.code, c.a));
    EXPECT_EQ(Lines(d.m_RecordBuffer), c.lines) << c.name;
    EXPECT_EQ(d.m_strScriptText, c.text) << c.name;
    EXPECT_EQ(d.m_apszTokens, c.after) << c.name;
}

TEST(EmitStatements, RecordsAndTexts) {
    // For 0x99, operands 12 and 16383 give the "46" record, while 16384, 65520 and -20 give "52",
    // which pins the boundary between 16383 and 16384. Rows marked "with more below" show that
    // tokens under the consumed operands stay on the stack. A few rows check that the emitter
    // writes nothing and leaves the stack as it was: a jump with a token present, a tellTarget
    // close with none open, and an unhandled code.
    const StatementCase cases[] = {
        {"play", {}, 0x06, 0, 0, {"1"}, "", {}},
        {"stop", {}, 0x07, 0, 0, {"2"}, "", {}},
        {"quality", {}, 0x08, 0, 0, {"3"}, "", {}},
        {"sounds", {}, 0x09, 0, 0, {"4"}, "", {}},
        {"stop drag", {}, 0x28, 0, 0, {"29"}, "", {}},
        {"stop drag text", {}, 0x28, 0, 2, {}, " stopDrag();", {}},
        {"next frame", {}, 0x04, 0, 0, Lines({"0^°0^°3^°^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}), "", {}},
        {"previous frame", {}, 0x05, 0, 0, Lines({"0^°0^°4^°^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}), "", {}},
        {"previous frame text", {}, 0x05, 0, 1, {}, " prevFrame();", {}},
        {"break", {}, 0x99, 12, 0, {"46"}, "", {}},
        {"continue backward", {}, 0x99, 65520, 0, {"52"}, "", {}},
        {"continue signed", {}, 0x99, -20, 0, {"52"}, "", {}},
        {"continue far", {}, 0x99, 16384, 0, {"52"}, "", {}},
        {"break just below", {}, 0x99, 16383, 0, {"46"}, "", {}},
        {"jump with token", {"x"}, 0x99, 12, 0, {}, "", {"x"}},
        {"break text", {}, 0x99, 12, 1, {}, " break;", {}},
        {"continue text", {}, 0x99, 65520, 1, {}, " continue;", {}},
        {"trace literal", {"\"hi\""}, 0x26, 0, 0, Lines({"27^°0^°0^°\"hi\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}), "", {}},
        {"trace expression", {"a", " + ", "b"}, 0x26, 0, 0, Lines({"27^°0^°0^°a + b^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}), "", {}},
        {"trace text", {"x"}, 0x26, 0, 1, {}, " trace(x);", {}},
        {"remove literal", {"\"mc\""}, 0x25, 0, 0, Lines({"30^°0^°0^°\"mc\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}), "", {}},
        {"remove with more below", {"y", "\"mc\""}, 0x25, 0, 0, Lines({"30^°0^°0^°\"mc\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}), "", {"y"}},
        {"throw", {"e"}, 0x2A, 0, 0, Lines({"41^°1^°1^°throw e^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {}},
        {"throw text", {"e"}, 0x2A, 0, 1, {}, " throw e;", {}},
        {"return empty", {}, 0x3E, 0, 0, Lines({"41^°1^°1^°return^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {}},
        {"return empty text", {}, 0x3E, 0, 1, {}, " return;", {}},
        {"return value", {"\"s\""}, 0x3E, 0, 0, Lines({"40^°0^°0^°\"s\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}), "", {}},
        {"return value text", {"x"}, 0x3E, 0, 1, {}, " return x;", {}},
        {"call target",
         {"_target", "\"frame2\""},
         0x9E,
         0,
         0,
         Lines({"41^°1^°1^°_root._phy.VELDMARSHvar = _target^°^°^°^°^°1^°1^°0^°0^°0^°0^°",
                "22^°0^°0^°\"frame2\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}),
         "",
         {}},
        {"call with more below", {"a", "b", "f"}, 0x9E, 0, 0, Lines({"22^°0^°0^°f^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}), "", {"a", "b"}},
        {"call text", {"\"f\""}, 0x9E, 0, 1, {}, " call (\"f\");", {}},
        {"tellTarget close", {"\"\""}, 0x20, 0, 0, {}, "", {"\"\""}},  // none open
        {"tellTarget literal", {"\"mc\""}, 0x20, 0, 0, Lines({"8^°0^°0^°\"mc\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}), "", {}},
        {"tellTarget expression", {"a", "b"}, 0x20, 0, 0, Lines({"8^°0^°0^°b^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}), "", {"a"}},
        {"tellTarget text", {"mc"}, 0x20, 0, 1, {}, " tellTarget(mc){", {}},
        {"var chain",
         {"c", " || ", "\"n\"", "1"},
         0x3C,
         0,
         0,
         Lines({"39^°0^°0^°n = 1^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}),
         "",
         {"c", " || "}},
        {"var one token", {"\"n\""}, 0x41, 0, 0, Lines({"39^°0^°0^°n^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}), "", {}},
        {"var value only", {"a", " + ", "\"b\""}, 0x3C, 0, 0, Lines({"39^°0^°0^°a + \"b\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}), "", {}},
        {"var text", {"\"n\"", "2"}, 0x3C, 0, 2, {}, " var n = 2;", {}},
        {"delete bracket", {"o", "\"a-b\""}, 0x3A, 0, 0, Lines({"36^°0^°0^°o[\"a-b\"]^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {}},
        {"delete dot", {"o", "\"ab\""}, 0x3A, 0, 0, Lines({"36^°0^°0^°o.ab^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {}},
        {"delete digit", {"o", "\"1x\""}, 0x3A, 0, 0, Lines({"36^°0^°0^°o[\"1x\"]^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {}},
        {"delete text variable member", {"o", "k"}, 0x3A, 0, 1, {}, " delete o[k];", {}},
        {"delete text dot", {"o", "\"ab\""}, 0x3A, 0, 1, {}, " delete o.ab;", {}},
        {"delete one token text", {"\"v\""}, 0x3B, 0, 1, {}, " delete v;", {}},
        {"delete one token", {"\"v\""}, 0x3B, 0, 0, Lines({"36^°0^°0^°\"v\"^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {}},
        {"delete more tokens", {"x", "o", "\"m\""}, 0x3A, 0, 0, Lines({"36^°0^°0^°o.m^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {"x"}},
        {"delete2 two tokens", {"x", "v"}, 0x3B, 0, 0, Lines({"36^°0^°0^°v^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {"x"}},
        {"pop one", {"f()"}, 0x17, 0, 0, Lines({"41^°1^°1^°f()^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "", {}},
        {"pop text", {"f()"}, 0x17, 0, 1, {}, " f();", {}},
        {"pop chain operator", {"a", " && "}, 0x17, 0, 0, {}, "", {"a", " && "}},
        {"pop open paren", {"a", " || ", "("}, 0x17, 0, 0, {}, "", {"a", " || ", "("}},
        {"pop conditional tail", {"c", " ? ", "a", " : ", "b"}, 0x17, 0, 0, Lines({"41^°1^°1^°b^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}), "",
         {"c", " ? ", "a", " : "}},
        {"start drag",
         {"0", "true", "\"mc\""},
         0x27,
         0,
         0,
         Lines({"26^°0^°0^°\"mc\"^°^°^°^°^°0^°1^°0^°0^°0^°0^°"}),
         "",
         {}},
        {"start drag text", {"0", "true", "\"mc\""}, 0x27, 0, 1, {}, " startDrag(\"mc\", true);", {}},
        {"start drag constrained",
         {"1", "2", "3", "4", "1", "false", "mc"},
         0x27,
         0,
         0,
         Lines({"26^°0^°0^°mc^°1^°2^°3^°4^°1^°0^°1^°0^°0^°0^°"}),
         "",
         {}},
        {"start drag constrained text", {"1", "2", "3", "4", "true", "0", "mc"}, 0x27, 0, 1, {}, " startDrag(mc, false, 1, 2, 3, 4);", {}},
        {"start drag non-constant", {"z", "q", "mc"}, 0x27, 0, 0, {}, "", {"z", "q"}},
        {"clone depth literal",
         {"\"a\"", "\"b\"", "16390"},
         0x24,
         0,
         0,
         Lines({"25^°0^°0^°\"a\"^°\"b\"^°6^°^°^°0^°0^°0^°0^°0^°0^°"}),
         "",
         {}},
        {"clone depth expression",
         {"src", "\"n\"", "16384 + i"},
         0x24,
         0,
         0,
         Lines({"25^°0^°0^°src^°\"n\"^°i^°^°^°1^°0^°0^°0^°0^°0^°"}),
         "",
         {}},
        {"clone text", {"s", "n", "7"}, 0x24, 0, 1, {}, " duplicateMovieClip(s, n, -16377);", {}},
        {"constant pool empties", {"x"}, 0x88, 0, 0, {}, "", {"x"}},
        {"unhandled code", {"x"}, 0x96, 0, 0, {}, "", {"x"}},
    };
    // The const table is copied so its readable lines can be turned into raw separator bytes,
    // matching what Lines returns from the buffer.
    for (const auto& c : cases) {
        StatementCase converted = c;
        for (auto& line : converted.lines) line = Line(line);
        RunCase(converted);
    }
}

// A non-empty target opens a tellTarget and raises the count to 1. The empty-string target pushed
// next closes it: the count returns to 0, the token is consumed, and the last record is "9".
TEST(EmitStatements, TellTargetCountsItsBlocks) {
    ActionDecompiler d;
    d.m_apszTokens = {"\"mc\""};
    d.EmitAction(E::Action(kActionSetTarget2));
    EXPECT_EQ(d.m_nOpenTellTargets, 1);
    d.InsertToken("\"\"", -1);
    d.EmitAction(E::Action(kActionSetTarget2));
    EXPECT_EQ(d.m_nOpenTellTargets, 0);
    EXPECT_EQ(d.TokenCount(), 0);
    EXPECT_EQ(Lines(d.m_RecordBuffer).back(), "9");

    // With more tokens below, a closing empty string is recognised at the top alone.
    d.m_nOpenTellTargets = 1;
    d.m_apszTokens = {"x", "\"\""};
    // Only the empty string on top is consumed; "x" beneath it survives.
    d.EmitAction(E::Action(kActionSetTarget2));
    EXPECT_EQ(d.m_nOpenTellTargets, 0);
    EXPECT_EQ(d.m_apszTokens, Tokens{"x"});
}

// Calling through _target writes two lines, but only one of them counts toward m_nRecordLines.
TEST(EmitStatements, CallTargetLineIsNotCounted) {
    ActionDecompiler d;
    d.m_apszTokens = {"_target", "\"frame2\""};
    d.EmitAction(E::Action(kActionCall));
    EXPECT_EQ(Lines(d.m_RecordBuffer).size(), 2u);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 1u);
}

// In text mode 1, with a function literal already in the script text, DefineLocal writes it as one
// var record. It then resets the text mode to 0 and clears the text, leaving the unrelated token
// untouched.
TEST(EmitStatements, DefineLocalCompletesAFunctionLiteral) {
    ActionDecompiler d;
    d.m_apszTokens = {"kept"};
    d.m_nTextMode = 1;
    d.m_strScriptText = "f = function () { }";
    d.EmitAction(E::Action(kActionDefineLocal));
    EXPECT_EQ(Lines(d.m_RecordBuffer), Lines({"41^°1^°1^°var f = function () { }^°^°^°^°^°1^°1^°0^°0^°0^°0^°"}));
    EXPECT_EQ(d.m_nTextMode, 0);
    EXPECT_TRUE(d.m_strScriptText.empty());
    EXPECT_EQ(d.m_apszTokens, Tokens{"kept"});
}

// Inside a conditional, Pop pushes a ", " separator token instead of writing a record, so the
// buffer stays empty.
TEST(EmitStatements, PopInsideAConditionalAddsAComma) {
    ActionDecompiler d;
    d.g_nConditionalDepth = 1;
    d.m_apszTokens = {"a"};
    d.EmitAction(E::Action(kActionPop));
    EXPECT_EQ(d.m_apszTokens, (Tokens{"a", ", "}));
    EXPECT_EQ(d.m_RecordBuffer.Used(), 0u);
}

}  // namespace
}  // namespace tarq
