// Structural events, calls, constructors and URL events: tokens and events in, record lines,
// texts and tokens out.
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

// One table row, in positional order: starting tokens, events, expected record lines, expected
// tokens afterwards, then an optional text mode and expected script text. These last two default
// to 0 and empty, so rows that leave them out also check that no script text was produced.
struct EventCase {
    const char* name;
    std::vector<std::string> tokens;
    std::vector<ActionEvent> events;
    std::vector<std::string> lines;  // readable, "^°" for the separator
    std::vector<std::string> tokensAfter;
    int textMode = 0;
    std::string text = {};
};

void RunCases(const std::vector<EventCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionDecompiler d;
        d.m_apszTokens = c.tokens;
        d.m_nTextMode = c.textMode;
        // Events are emitted in the listed order, so a later event sees the tokens and state the
        // earlier ones left, as in the tell-target open followed by its close.
        for (const auto& e : c.events) d.EmitAction(e);
        std::vector<std::string> expected;
        // Expected lines are written in readable form and converted by Line before being compared
        // with what Lines reads out of the record buffer.
        for (const auto& l : c.lines) expected.push_back(Line(l));
        EXPECT_EQ(Lines(d.m_RecordBuffer), expected);
        EXPECT_EQ(d.m_apszTokens, c.tokensAfter);
        EXPECT_EQ(d.m_strScriptText, c.text);
    }
}

// Six "0" fields, each followed by the separator. They are appended to records whose trailing six
// fields are all zero, while records with a nonzero flag in that tail are spelled out in full.
const std::string kEmpty6 = "0^°0^°0^°0^°0^°0^°";

TEST(EmitEvents, OperatorsValuesAndFrames) {
    // Rows to note: a comparison code plus one folds a not, so less becomes ">=". A switch head
    // writes two records when it has a subject and none when it has only one token. Goto label
    // strips the trailing bars and escapes quotes and backslashes. Both "with" and goto on an
    // empty stack write nothing. Pushed values become literal tokens, and float expectations are
    // listed in the same order as their pushes. In a conditional end, a compound branch is
    // parenthesised, and it changes nothing when the "?" or ":" token is absent.
    RunCases({
        {"less with a folded not", {"a", "b"}, {E::Comparison(kActionLess2 + 1)}, {}, {"a >= b"}},
        {"less or equal", {"a", "b"}, {E::Comparison(kActionGreater + 1)}, {}, {"a <= b"}},
        {"less", {"a", "b"}, {E::Comparison(kActionLess2)}, {}, {"a < b"}},
        {"greater", {"a", "b"}, {E::Comparison(kActionGreater)}, {}, {"a > b"}},
        {"not equal", {"a", "b"}, {E::Comparison(kComparisonNotEquals)}, {}, {"a != b"}},
        {"string equality", {"a", "b"}, {E::StringEquality(true)}, {}, {"a ne b"}},
        {"string order", {"a", "b"}, {E::StringOrder(false, true)}, {}, {"a ge b"}},
        {"switch head and case", {"x", "1"}, {E::SwitchTest(kSwitchHead)},
         {"53^°0^°0^°x^°^°^°^°^°" + kEmpty6, "55^°0^°0^°1^°^°^°^°^°" + kEmpty6}, {}},
        {"switch without subject", {"1"}, {E::SwitchTest(kSwitchHead)}, {}, {"1"}},
        {"goto and play", {}, {E::GoToFrame(kPlayAfterJump + 5)}, {"0^°0^°0^°^°5^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"goto frame 100000 stops", {}, {E::GoToFrame(kPlayAfterJump)}, {"0^°0^°0^°^°100000^°^°^°^°0^°0^°0^°0^°0^°0^°"}, {}},
        {"goto label and play", {}, {E::GoToLabel("intro||||")}, {"0^°0^°1^°\"intro\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"goto label of a quote and a backslash", {}, {E::GoToLabel("a\"\\b")},
         {"0^°0^°1^°\"a\\\"\\\\b\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}, {}},
        {"goto label text", {}, {E::GoToLabel("\"x\"||||")}, {}, {}, 2, " gotoAndPlay(\"\\\"x\\\"\");"},
        {"goto frame on the stack", {"\"f2\""}, {E::GoToFrame2(true, 0)},
         {"0^°0^°2^°^°\"f2\"^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"goto on an empty stack", {}, {E::GoToFrame2(true, 0)}, {}, {}},
        {"if frame loaded", {}, {E::WaitForFrame(4, 0)}, {"10^°0^°0^°^°5^°^°^°^°0^°0^°0^°0^°0^°0^°"}, {}},
        {"if frame loaded on the stack", {"n"}, {E::WaitForFrame2(0)}, {"10^°0^°0^°^°\"n\"^°^°^°^°2^°0^°0^°0^°0^°0^°"}, {}},
        {"with", {"o"}, {E::With()}, {"50^°0^°0^°o^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"with on an empty stack", {}, {E::With()}, {}, {}},
        {"tell target open and close", {}, {E::TellTarget("mc"), E::TellTarget("")},
         {"8^°0^°0^°\"mc\"^°^°^°^°^°" + kEmpty6, "9"}, {}},
        {"tell target close with none open", {}, {E::TellTarget("")}, {}, {}},
        {"for in", {"\"k\"", "o"}, {E::ForIn(false, false)}, {"47^°1^°0^°k^°o^°^°^°^°" + kEmpty6}, {}},
        // The name comes from an expression: the loop enumerates what it names.
        {"for in by name with var", {"\"k\"", "o"}, {E::ForIn(true, true)}, {"47^°1^°0^°var k^°eval(o)^°^°^°^°" + kEmpty6}, {}},
        {"for in by a pushed name", {"\"k\"", "\"o\""}, {E::ForIn(true, false)}, {"47^°1^°0^°k^°o^°^°^°^°" + kEmpty6}, {}},
        {"for in short", {"o"}, {E::ForIn(false, false)}, {}, {"o"}},
        {"integer string", {}, {E::PushedString("12")}, {}, {"12"}},
        {"version", {}, {E::PushedString("/:$version")}, {}, {"\"getVersion()\""}},
        {"pushes", {}, {E::Newline(), E::Undefined(), E::Null(), E::TypedPush(5, 1), E::TypedPush(5, 0), E::TypedPush(7, -3)}, {},
         {"newline", "undefined", "null", "true", "false", "-3"}},
        // A float is the double it widens to: the digits of that double, which read back as it.
        {"float", {}, {E::TypedPush(1, 0x3FC00000), E::TypedPush(1, 0x40000000), E::TypedPush(1, 0x3DCCCCCD)}, {},
         {"1.5", "2", "0.10000000149011612"}},
        {"large floats", {},
         {E::TypedPush(1, 0x7149F2CA), E::TypedPush(1, int32_t(0xF149F2CAu)), E::TypedPush(1, 0x6258D727), E::TypedPush(1, 0x7F7FFFFF),
          E::TypedPush(1, 0x644B49B4)},
         {}, {"1.0000000150474662e+30", "-1.0000000150474662e+30", "1.0000000200408773e+21", "3.4028234663852886e+38",
              "1.4999999667294463e+22"}},
        {"special floats", {},
         {E::TypedPush(1, int32_t(0x80000000u)), E::TypedPush(1, 0x7FC00000), E::TypedPush(1, 0x7F800000),
          E::TypedPush(1, int32_t(0xFF800000u)),
          E::TypedPush(1, 0x00000001)},
         {}, {"-0", "NaN", "Infinity", "-Infinity", "0.000000000000000000000000000000000000000000001401298464324817"}},
        {"register push shows nothing", {}, {E::TypedPush(4, 3)}, {}, {}},
        {"conditional end", {"c", " ? ", "b", " : ", "a"}, {E::ConditionalEnd()}, {}, {"c ? a : b"}},
        {"conditional end with compound branches", {"c", " ? ", "b + 1", " : ", "a"}, {E::ConditionalEnd()}, {}, {"c ? a : (b + 1)"}},
        {"conditional end without question mark", {"b", " : ", "a"}, {E::ConditionalEnd()}, {}, {"b", " : ", "a"}},
        {"conditional end without colon", {"c", " ? ", "a"}, {E::ConditionalEnd()}, {}, {"c", " ? ", "a"}},
        {"parenthesise the next operands", {"a + b", "c"}, {E::Parenthesise(), E::Action(kActionDivide)}, {}, {"(a + b) / (c)"}},
    });
}

// Constants are stored quoted, in arrival order, and "/:$version" is stored as the quoted
// getVersion() call. A pool push by index reads entries from zero: index 1 gives the second entry,
// while 2 and -1 fall outside the two-entry pool and push "undefined".
TEST(EmitEvents, ConstantPoolEntries) {
    ActionDecompiler d;
    d.EmitAction(E::Constant("x"));
    d.EmitAction(E::Constant("/:$version"));
    d.EmitAction(E::TypedPush(8, 1));
    d.EmitAction(E::TypedPush(8, 2));
    d.EmitAction(E::TypedPush(8, -1));
    EXPECT_EQ(d.m_apszConstants, (std::vector<std::string>{"\"x\"", "\"getVersion()\""}));
    EXPECT_EQ(d.m_apszTokens, (std::vector<std::string>{"\"getVersion()\"", "undefined", "undefined"}));
}

// A declaration writes record 37 with the name and the parameters joined by ", ", and its end
// writes 38. When the tokens hold an object and a quoted name, it becomes a method definition, 60
// then 61, using the object and the unquoted name. An assigned literal in text mode writes only
// script text. A parameter without a head, or an end with no open function, still leaves just 38.
TEST(EmitEvents, FunctionHeads) {
    RunCases({
        {"declaration",
         {},
         {E::FunctionDeclared("f", kStoreVariable), E::FunctionParameter("x"), E::FunctionParameter("y"),
          E::FunctionBody(false), E::BlockEnd(kBlockEndFunction)},
         {"37^°0^°0^°f^°x, y^°^°^°^°" + kEmpty6, "38"},
         {}},
        {"method definition",
         {"o", "\"m\""},
         {E::FunctionDeclared("f", kStoreVariable), E::FunctionBody(false), E::BlockEnd(kBlockEndFunction)},
         {"60^°0^°0^°o^°m^°^°^°^°" + kEmpty6, "61"},
         {}},
        {"assigned literal in text mode",
         {"o", "\"m\""},
         {E::FunctionAssigned(kStoreMember, true, ""), E::FunctionBody(true)},
         {},
         {},
         0,
         "o.m = function () {"},
        {"parameter without a head", {}, {E::FunctionParameter("x"), E::FunctionBody(false), E::BlockEnd(kBlockEndFunction)}, {"38"}, {}},
        {"end with no open function", {}, {E::BlockEnd(kBlockEndFunction)}, {"38"}, {}},
    });
}

TEST(EmitEvents, FunctionKindsFollowTheirOwnEnds) {
    // A method whose body holds a function literal used inside an expression: the literal's
    // head arrives in text mode, and the method still ends with 61.
    ActionDecompiler d;
    // An object and a quoted name on the stack make this declaration a method, so its own end is
    // expected to be 61.
    d.m_apszTokens = {"o", "\"m\""};
    d.EmitAction(E::FunctionDeclared("f", kStoreVariable));
    d.EmitAction(E::FunctionBody(false));
    // The literal gets its own tokens, so it is a literal inside the method's body rather than a
    // second declaration.
    d.m_apszTokens = {"g", "x"};
    d.EmitAction(E::FunctionLiteral(""));
    d.EmitAction(E::FunctionBody(true));
    // A literal's body raises text mode to 2, so the ends that follow work on script text rather
    // than on the record buffer.
    EXPECT_EQ(d.m_nTextMode, 2);
    d.EmitAction(E::BlockEnd(kBlockEndFunction));
    d.EmitAction(E::BlockEnd(kBlockEndLiteral));
    // The tokens are emptied so that the last end sees a bare stack. Its record depends only on
    // the function kind left open by the declaration.
    d.m_apszTokens.clear();
    d.EmitAction(E::BlockEnd(kBlockEndFunction));
    std::vector<std::string> lines = Lines(d.m_RecordBuffer);
    ASSERT_FALSE(lines.empty());
    // The method ends with 61, not 38: the literal's kind was popped by its own ends, leaving the
    // method's kind for this one.
    EXPECT_EQ(lines.back(), "61");

    // A function statement whose body assigns x = function () {}: it ends with 38.
    ActionDecompiler s;
    s.EmitAction(E::FunctionDeclared("f", kStoreVariable));
    s.EmitAction(E::FunctionBody(false));
    s.m_apszTokens = {"\"x\""};
    // The assigned literal here opens its body with the non-text flag, inside a plain function
    // statement.
    s.EmitAction(E::FunctionAssigned(kStoreVariable, true, ""));
    s.EmitAction(E::FunctionBody(false));
    s.EmitAction(E::BlockEnd(kBlockEndFunction));
    // Text mode and script text are reset by hand before the outer end, so that end is emitted
    // with text mode 0 and its record can be read.
    s.m_nTextMode = 0;
    s.m_strScriptText.clear();
    s.EmitAction(E::BlockEnd(kBlockEndFunction));
    lines = Lines(s.m_RecordBuffer);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "38");

    // Thousands of literals in one script: the kinds are a stack, nothing overflows.
    ActionDecompiler many;
    // 2000 rounds, each opening and closing one literal. Afterwards the kind stack is empty and
    // text mode is back to 0, so each open kind was matched by its ends.
    for (int k = 0; k < 2000; ++k) {
        many.m_apszTokens = {"g"};
        many.EmitAction(E::FunctionLiteral(""));
        many.EmitAction(E::FunctionBody(true));
        many.EmitAction(E::BlockEnd(kBlockEndFunction));
        many.EmitAction(E::BlockEnd(kBlockEndLiteral));
    }
    EXPECT_TRUE(many.m_abFunctionKind.empty());
    EXPECT_EQ(many.m_nTextMode, 0);
}

// Worked rows: an if head strips one pair of enclosing parentheses; a negated do-while end
// prefixes "!"; a while end then an else-if gives 21 then 17. The seven block ends give six lines,
// so the try end adds none here. An if end with a token left writes nothing and keeps the token.
TEST(EmitEvents, ConditionsAndBlockEnds) {
    RunCases({
        {"if head", {"x"}, {E::ConditionHead(kHeadPlain, kHeadIf)}, {"15^°0^°0^°x^°^°^°^°^°" + kEmpty6}, {}},
        {"if head strips enclosing parentheses", {"(a == b)"}, {E::ConditionHead(kHeadPlain, kHeadIf)},
         {"15^°0^°0^°a == b^°^°^°^°^°" + kEmpty6}, {}},
        {"do-while end negated", {"x"}, {E::DoWhileEnd(true)}, {"43^°0^°0^°!x^°^°^°^°^°" + kEmpty6}, {}},
        {"else if after else", {"y"}, {E::BlockEnd(kBlockEndWhile), E::ConditionHead(kHeadPlain, kHeadElseIf)},
         {"21", "17^°0^°0^°y^°^°^°^°^°" + kEmpty6},
         {}},
        {"switch default", {}, {E::SwitchDefault()}, {"56^°0^°1^°^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"block ends", {},
         {E::BlockEnd(kBlockEndSwitch), E::BlockEnd(kBlockEndForIn), E::BlockEnd(kBlockEndFrameLoaded),
          E::BlockEnd(kBlockEndWhile), E::BlockEnd(kBlockEndIf), E::BlockEnd(kBlockEndWith), E::BlockEnd(kBlockEndTry)},
         {"54", "48", "19", "21", "18", "51"}, {}},
        {"if end with tokens left", {"t"}, {E::BlockEnd(kBlockEndIf)}, {}, {"t"}},
    });
    ActionDecompiler d;
    // A preceding 16 line is replaced by 18: the result holds two lines, 18 and the 17 head, not
    // three.
    d.AppendRecordLine("16", -1);
    d.m_apszTokens = {"y"};
    d.EmitAction(E::ConditionHead(kHeadPlain, kHeadElseIf));
    EXPECT_EQ(Lines(d.m_RecordBuffer), (std::vector<std::string>{"18", Line("17^°0^°0^°y^°^°^°^°^°" + kEmpty6)}));

    // In text: only a loop's end drops a continue that ends its body; a break there leaves the loop.
    struct TextEnd {
        const char* text;
        BlockEndKind kind;
        const char* expected;
    };
    // The while and for-in ends drop a trailing " continue;" before closing. The with end keeps
    // it. A " break;" is kept at every kind of end.
    for (const TextEnd& e : {TextEnd{" a; break;", kBlockEndWhile, " a; break; }"},
                             TextEnd{" a; continue;", kBlockEndWhile, " a; }"},
                             TextEnd{" a; continue;", kBlockEndForIn, " a; }"},
                             TextEnd{" a; continue;", kBlockEndWith, " a; continue; }"},
                             TextEnd{" a; break;", kBlockEndIf, " a; break; }"}}) {
        SCOPED_TRACE(std::string(e.text) + " " + std::to_string(e.kind));
        ActionDecompiler t;
        // At text mode 2 a block end appends " }" to the script text instead of writing a record.
        t.m_nTextMode = 2;
        t.m_strScriptText = e.text;
        t.EmitAction(E::BlockEnd(e.kind));
        EXPECT_EQ(t.m_strScriptText, e.expected);
    }
}

// The layout is: name on top, the count below it, and the arguments below that with the first one
// nearest the count. So {"b", "a", "2", "\"f\""} gives f(a, b). A count of 9 over one argument
// takes just that argument. A negative count takes none and leaves "a" in place. A quoted method
// name gives a dot and an unquoted one gives brackets. An object literal reads the count on top
// with name-value pairs below it, the deepest pair first. Rows with too few or malformed tokens
// leave the stack unchanged.
TEST(EmitEvents, CallsAndConstructors) {
    RunCases({
        {"call", {"b", "a", "2", "\"f\""}, {E::Action(kActionCallFunction)}, {}, {"f(a, b)"}},
        {"call without arguments", {"0", "\"f\""}, {E::Action(kActionCallFunction)}, {}, {"f()"}},
        {"call with a count past the stack", {"a", "9", "\"f\""}, {E::Action(kActionCallFunction)}, {}, {"f(a)"}},
        {"call with a negative count", {"a", "-4", "\"f\""}, {E::Action(kActionCallFunction)}, {}, {"a", "f()"}},
        {"call short", {"\"f\""}, {E::Action(kActionCallFunction)}, {}, {"\"f\""}},
        {"method call", {"x", "1", "o", "\"m\""}, {E::Action(kActionCallMethod)}, {}, {"o.m(x)"}},
        {"computed method call", {"x", "1", "o", "v"}, {E::Action(kActionCallMethod)}, {}, {"o[v](x)"}},
        {"new method", {"x", "1", "o", "\"C\""}, {E::Action(kActionNewMethod)}, {}, {"new o.C(x)"}},
        {"new method without a count", {"x", "o", "\"C\""}, {E::Action(kActionNewMethod)}, {}, {"x", "o", "\"C\""}},
        {"new object", {"a", "1", "\"Foo\""}, {E::Action(kActionNewObject)}, {}, {"new Foo(a)"}},
        {"new object without arguments", {"0", "\"Foo\""}, {E::Action(kActionNewObject)}, {}, {"new Foo()"}},
        {"array", {"c", "b", "a", "3"}, {E::Action(kActionInitArray)}, {}, {"[a, b, c]"}},
        {"empty array", {"0"}, {E::Action(kActionInitArray)}, {}, {"[]"}},
        {"object", {"\"x\"", "1", "\"y\"", "2", "2"}, {E::Action(kActionInitObject)}, {}, {"{x:1, y:2}"}},
        {"substring", {"s", "1", "3"}, {E::Action(kActionStringExtract)}, {}, {"substring(s, 1, 3)"}},
        {"substring short", {"1", "3"}, {E::Action(kActionStringExtract)}, {}, {"1", "3"}},
        {"int of a flat sum", {"a", " + ", "b"}, {E::Action(kActionToInteger)}, {}, {"int(a + b)"}},
        {"string function on nothing", {}, {E::Action(kActionStringLength)}, {}, {}},
    });
}

// The "FSCommand:" prefix is stripped and record 6 is written. A "_level" window becomes its
// number: with an empty URL this writes unload 31, and with a URL it writes load 7. Record fields
// hold the strings as quoted, escaped literals, so a backslash doubles and a carriage return
// becomes \r. At text mode 2 the same event appends a statement to the script text instead. A
// stack-taking get-url with a single token leaves that token unchanged.
TEST(EmitEvents, UrlEvents) {
    RunCases({
        // The constants are literals: a record holds them as the source writes them, escaped.
        {"fscommand", {}, {E::GetUrl("FSCommand:quit", "")}, {"6^°0^°0^°\"quit\"^°^°^°^°^°" + kEmpty6}, {}},
        {"fscommand text", {}, {E::GetUrl("FSCommand:quit", "")}, {}, {}, 2, " fscommand(\"quit\");"},
        {"fscommand with arguments", {}, {E::GetUrl("FSCommand:exec", "tools\\run.exe")},
         {"6^°0^°0^°\"exec\"^°\"tools\\\\run.exe\"^°^°^°^°" + kEmpty6}, {}},
        {"fscommand with arguments text", {}, {E::GetUrl("FSCommand:exec", "tools\\run.exe")}, {}, {}, 2,
         " fscommand(\"exec\", \"tools\\\\run.exe\");"},
        {"unload level", {}, {E::GetUrl("", "_level2")}, {"31^°0^°0^°2^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"load level", {}, {E::GetUrl("a.swf", "_level2")}, {"7^°0^°0^°\"a.swf\"^°2^°^°^°^°0^°0^°1^°0^°0^°0^°"}, {}},
        {"get url", {}, {E::GetUrl("page.html", "_blank")}, {"5^°0^°0^°\"page.html\"^°\"_blank\"^°^°^°^°" + kEmpty6}, {}},
        {"get url without a window", {}, {E::GetUrl("page.html", "")}, {"5^°0^°0^°\"page.html\"^°^°^°^°^°" + kEmpty6}, {}},
        {"get url text", {}, {E::GetUrl("page.html", "_blank")}, {}, {}, 2, " getURL(\"page.html\", \"_blank\");"},
        {"get url of quotes, text", {}, {E::GetUrl("a\"b", "\"w\"")}, {}, {}, 2,
         " getURL(\"a\\\"b\", \"\\\"w\\\"\");"},
        {"get url of a control byte, text", {}, {E::GetUrl("a\rb", "")}, {}, {}, 2, " getURL(\"a\\rb\", \"\");"},
        {"load movie into a target", {"\"a.swf\"", "\"mc\""}, {E::GetUrl2(0x40)},
         {"7^°0^°0^°\"a.swf\"^°\"mc\"^°^°^°^°0^°0^°0^°1^°0^°0^°"}, {}},
        {"unload movie", {"\"\"", "\"mc\""}, {E::GetUrl2(0x40)}, {"31^°0^°0^°\"mc\"^°^°^°^°^°0^°1^°0^°0^°0^°0^°"}, {}},
        {"load variables by post", {"\"v.txt\"", "\"mc\""}, {E::GetUrl2(0x82)},
         {"32^°0^°0^°\"v.txt\"^°\"mc\"^°^°^°^°0^°2^°0^°1^°0^°0^°"}, {}},
        {"load variables text", {"\"v.txt\"", "\"mc\""}, {E::GetUrl2(0x82)}, {}, {}, 2,
         " loadVariables(\"v.txt\", \"mc\", \"POST\");"},
        {"load variables into a level", {"\"v.txt\"", "\"_level1\""}, {E::GetUrl2(0x80)}, {}, {}, 2,
         " loadVariablesNum(\"v.txt\", \"_level1\");"},
        {"get url from the stack", {"u", "\"_self\""}, {E::GetUrl2(1)}, {"5^°0^°0^°u^°\"_self\"^°^°^°^°1^°0^°1^°0^°0^°0^°"},
         {}},
        {"fscommand from the stack", {"\"FSCommand:quit\"", "arg"}, {E::GetUrl2(0)},
         {"6^°0^°0^°\"quit\"^°arg^°^°^°^°0^°1^°0^°0^°0^°0^°"}, {}},
        {"get url short", {"u"}, {E::GetUrl2(0)}, {}, {"u"}},
    });
}

}  // namespace
}  // namespace tarq
