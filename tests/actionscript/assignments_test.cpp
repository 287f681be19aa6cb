// Assignments, increments, compound assignments, text mode and component parameters: assembled
// lists through DecompileActions, or events straight into the emitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/action_event.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using E = ActionEvent;
using testing::DecompileReadable;
using testing::FreeLine;
using testing::ListCase;
using testing::TraceLine;

TEST(Assignments, Table) {
    // SetProperty on the empty target name becomes a plain assignment to the property, index 6 as
    // _alpha and 0 as _x, while one on an expression or a named clip gives a raw record string
    // instead of a readable line. Function literals come out inline inside the assignment or var
    // declaration.
    const std::vector<ListCase> cases = {
        {"plain", "Push \"x\", 5\nSetVariable", {FreeLine("x = 5")}},
        {"computed name",
         "Push \"a\", \"i\"\nGetVariable\nStringAdd\nPush 5\nSetVariable",
         {FreeLine("set(\"a\" add i, 5)")}},
        {"computed name with a string value",
         "Push \"a\", \"i\"\nGetVariable\nStringAdd\nPush \"v\"\nSetVariable",
         {FreeLine("set(\"a\" add i, \"v\")")}},
        {"x += 1", "Push \"x\", \"x\"\nGetVariable\nPush 1\nAdd2\nSetVariable", {FreeLine("x += 1")}},
        {"x -= 3", "Push \"x\", \"x\"\nGetVariable\nPush 3\nSubtract\nSetVariable", {FreeLine("x -= 3")}},
        {"a longer name is not the same variable",
         "Push \"x\", \"xy\"\nGetVariable\nPush 1\nAdd2\nSetVariable", {FreeLine("x = xy + 1")}},
        {"nor is a shorter one", "Push \"xy\", \"x\"\nGetVariable\nPush 1\nAdd2\nSetVariable", {FreeLine("xy = x + 1")}},
        {"x <<= 2", "Push \"x\", \"x\"\nGetVariable\nPush 2\nBitLShift\nSetVariable", {FreeLine("x <<= 2")}},
        {"x >>>= 1", "Push \"x\", \"x\"\nGetVariable\nPush 1\nBitURShift\nSetVariable", {FreeLine("x >>>= 1")}},
        {"a comparison stays", "Push \"x\", \"x\"\nGetVariable\nPush 3\nLess2\nSetVariable", {FreeLine("x = x < 3")}},
        {"another name stays", "Push \"x\", \"y\"\nGetVariable\nPush 3\nAdd2\nSetVariable", {FreeLine("x = y + 3")}},
        {"lone token", "Push \"q\"\nSetVariable",
         {FreeLine("\"q\"//followed by SetVariable... probably anti-hacker-code")}},
        {"x++", "Push \"x\", \"x\"\nGetVariable\nIncrement\nSetVariable", {FreeLine("x++")}},
        {"x--", "Push \"x\", \"x\"\nGetVariable\nDecrement\nSetVariable", {FreeLine("x--")}},
        {"++x as a value",
         "Push \"x\", \"x\"\nGetVariable\nIncrement\nStoreRegister 1\nSetVariable\nPush r:1\nTrace",
         {TraceLine("++x", 1)}},
        {"o.count++",
         "Push \"o\"\nGetVariable\nPush \"count\", \"o\"\nGetVariable\nPush \"count\"\nGetMember\nIncrement\nSetMember",
         {FreeLine("o.count++")}},
        {"member", "Push \"o\"\nGetVariable\nPush \"name\", \"n\"\nSetMember", {FreeLine("o.name = \"n\"")}},
        {"member that needs brackets", "Push \"o\"\nGetVariable\nPush \"my-x\", 1\nSetMember",
         {FreeLine("o[\"my-x\"] = 1")}},
        {"one-character index", "Push \"a\"\nGetVariable\nPush 0, 7\nSetMember", {FreeLine("a[0] = 7")}},
        {"member total += 5",
         "Push \"o\"\nGetVariable\nPush \"t\", \"o\"\nGetVariable\nPush \"t\"\nGetMember\nPush 5\nAdd2\nSetMember",
         {FreeLine("o.t += 5")}},
        {"set property of the clip", "Push \"\", 6, 50\nSetProperty", {FreeLine("_alpha = 50")}},
        {"set property index 0", "Push \"\", 0, 10\nSetProperty", {FreeLine("_x = 10")}},
        {"set property of an expression",
         "Push \"_root\"\nGetVariable\nPush \"mc\"\nGetMember\nPush 0, 10\nSetProperty",
         {"23^°0^°0^°10^°_root.mc^°^°^°^°1^°1^°0^°0^°0^°0^°"}},
        {"set property of a named clip", "Push \"mc\", 1, \"v\"\nSetProperty",
         {"23^°0^°1^°\"v\"^°\"mc\"^°^°^°^°0^°0^°0^°0^°0^°0^°"}},
        {"a backslash in a string",
         "Push \"x\", \"a\\\\b\"\nSetVariable", {FreeLine("x = \"a\\\\b\"")}},
        {"trace of a literal with a quote", "Push \"a\\\"b\"\nTrace", {TraceLine("\"a\\\"b\"", 0)}},
        {"function literal assigned",
         "Push \"x\"\nDefineFunction \"\", \"a\", end\nPush \"a\", \"a\"\nGetVariable\nIncrement\nSetVariable\nend:\nSetVariable",
         {FreeLine("x = function (a) { a++; }")}},
        {"function literal declared",
         "Push \"f\"\nDefineFunction \"\", end\nend:\nDefineLocal",
         {FreeLine("var f = function () { }")}},
    };
    // SCOPED_TRACE tags a failure with the row's name, since every row goes through this one
    // EXPECT_EQ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecompileReadable(c.code), c.lines);
    }
}

TEST(Assignments, ShortStacksChangeNothing) {
    struct Short {
        int32_t code;
        std::vector<std::string> tokens;
    };
    for (const Short& s : std::vector<Short>{{0x1D, {}},
                                             {0x4F, {}},
                                             {0x4F, {"o"}},
                                             {0x4F, {"o", "\"m\""}},
                                             {0x4F, {"a", " + ", "b"}},
                                             {0x23, {}},
                                             {0x23, {"\"\"", "6"}}}) {
        ActionDecompiler d;
        d.m_apszTokens = s.tokens;
        d.EmitAction(E::Action(s.code));
        // The failing action code is printed with the message, as this loop has no SCOPED_TRACE.
        EXPECT_EQ(d.m_apszTokens, s.tokens) << s.code;
        EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 0u) << s.code;
    }
}

// With the true flag given to E::Action, SetVariable replaces the name and value tokens with one
// parenthesized assignment, quotes dropped from x, sets m_bAssignmentPushed to 1 and writes no
// line.
TEST(Assignments, ValueContextAssignmentIsOneToken) {
    ActionDecompiler d;
    d.m_apszTokens = {"\"x\"", "5"};
    d.EmitAction(E::Action(kActionSetVariable, true));
    EXPECT_EQ(d.m_apszTokens, std::vector<std::string>{"(x = 5)"});
    EXPECT_EQ(d.m_bAssignmentPushed, 1);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 0u);
}

struct TextCase {
    const char* name;
    int textMode;
    std::string text;
    std::vector<std::string> saved;
    std::vector<std::string> tokens;
    int32_t code;
    std::string s1;
    std::string s2;
    int textModeAfter;
    std::string textAfter;
    std::vector<std::string> tokensAfter;
};

// Try, catch and finally append their text to m_strScriptText and move the mode 0 to 2, 2 to 3 or
// 3 to 4. At mode 1, kBlockEndMethod pushes the text in parentheses onto the tokens and
// kBlockEndLiteral rebuilds the stack as saved tokens, text, current tokens (p, q, t, r); both
// return to mode 0 with the text emptied. At mode 2 these two codes change nothing.
TEST(TextMode, Codes) {
    const std::vector<TextCase> cases = {
        {"try at level 0", 0, "", {}, {}, kTryBegin, "", "", 2, "try {", {}},
        {"try inside a text block", 3, "x = function () {", {}, {}, kTryBegin, "", "", 4, "x = function () { try {", {}},
        {"catch into a register", 0, "try { }", {}, {}, kCatchRegister, "r", "", 2, "try { } catch ( r ) {", {}},
        {"catch into a variable", 0, "try { }", {}, {}, kCatchVariable, "e", "Error", 2, "try { } catch ( e:Error ) {", {}},
        {"finally right after try", 2, "try {", {}, {}, kFinally, "", "", 3, "try {  finally {", {}},
        {"finally", 0, "try { }", {}, {}, kFinally, "", "", 2, "try { }  finally {", {}},
        {"literal as a value", 1, "function (a) { }", {}, {"q"}, kBlockEndMethod, "", "", 0, "",
         {"q", "(function (a) { })"}},
        {"literal back into its expression", 1, "t", {"p", "q"}, {"r"}, kBlockEndLiteral, "", "", 0, "", {"p", "q", "t", "r"}},
        {"literal end at level 2", 2, "t", {"p"}, {"r"}, kBlockEndLiteral, "", "", 2, "t", {"r"}},
        {"literal value at level 2", 2, "t", {}, {"r"}, kBlockEndMethod, "", "", 2, "t", {"r"}},
        {"end of a try without finally inside a text block", 2, "t", {}, {}, kTryWithoutFinally, "", "", 2, "t", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionDecompiler d;
        // The fields are set directly so each row starts from exactly the state it names.
        d.m_nTextMode = c.textMode;
        d.m_strScriptText = c.text;
        d.m_apszSavedTokens = c.saved;
        d.m_apszTokens = c.tokens;
        ActionEvent event = E::Action(c.code);
        event.s1 = c.s1;
        event.s2 = c.s2;
        d.EmitAction(event);
        EXPECT_EQ(d.m_nTextMode, c.textModeAfter);
        EXPECT_EQ(d.m_strScriptText, c.textAfter);
        EXPECT_EQ(d.m_apszTokens, c.tokensAfter);
        // None of these codes writes a record line; the text stays in m_strScriptText.
        EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 0u);
    }
}

// At mode 0 the code that left the text alone at mode 2 writes the collected try text as one
// record line and empties m_strScriptText.
TEST(TextMode, TryWithoutFinallyAtLevelZeroIsOneRecord) {
    ActionDecompiler d;
    d.m_strScriptText = "try { a(); } catch ( e ) { }";
    d.EmitAction(E::Action(kTryWithoutFinally));
    EXPECT_EQ(testing::Lines(d.m_RecordBuffer), testing::Lines({FreeLine("try { a(); } catch ( e ) { }")}));
    EXPECT_EQ(d.m_strScriptText, "");
}

TEST(TextMode, LiteralInsideCallArgumentsIsOneToken) {
    // f(function (v) { trace(v); }, "x") as a value: the arguments pushed so far are set aside
    // while the literal is emitted and come back below it.
    const std::vector<std::string> lines = DecompileReadable(R"(Push "x"
DefineFunction "", "v", end
Push "v"
GetVariable
Trace
end:
Push 2, "f"
CallFunction
Trace)");
    EXPECT_EQ(lines, std::vector<std::string>{TraceLine("f(function (v) { trace(v); }, \"x\")", 1)});
}

}  // namespace
}  // namespace tarq
