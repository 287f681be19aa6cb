// Structural events, calls, constructors and URL events: tokens and events in, record lines,
// texts and tokens out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/decompiler.h"
#include "emitter_test_util.h"

namespace tarq {
namespace {

using testing::Line;
using testing::Lines;

struct Event {
    int32_t kind;
    int32_t code;
    int32_t a = 0;
    int32_t b = 0;
    std::string s1 = {};
    std::string s2 = {};
};

struct EventCase {
    const char* name;
    std::vector<std::string> tokens;
    std::vector<Event> events;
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
        for (const auto& e : c.events) d.EmitAction(e.kind, e.code, e.a, e.b, e.s1, e.s2);
        std::vector<std::string> expected;
        for (const auto& l : c.lines) expected.push_back(Line(l));
        EXPECT_EQ(Lines(d.m_RecordBuffer), expected);
        EXPECT_EQ(d.m_apszTokens, c.tokensAfter);
        EXPECT_EQ(d.m_strScriptText, c.text);
    }
}

const std::string kEmpty6 = "0^°0^°0^°0^°0^°0^°";

TEST(EmitEvents, OperatorsValuesAndFrames) {
    RunCases({
        {"less with a folded not", {"a", "b"}, {{3, 73}}, {}, {"a >= b"}},
        {"less or equal", {"a", "b"}, {{3, 104}}, {}, {"a <= b"}},
        {"less", {"a", "b"}, {{3, 72}}, {}, {"a < b"}},
        {"greater", {"a", "b"}, {{3, 103}}, {}, {"a > b"}},
        {"not equal", {"a", "b"}, {{3, 1}}, {}, {"a != b"}},
        {"string equality", {"a", "b"}, {{4, 1}}, {}, {"a ne b"}},
        {"string order", {"a", "b"}, {{5, 0, 1}}, {}, {"a ge b"}},
        {"switch head and case", {"x", "1"}, {{3, 301}},
         {"53^°0^°0^°x^°^°^°^°^°" + kEmpty6, "55^°0^°0^°1^°^°^°^°^°" + kEmpty6}, {}},
        {"switch without subject", {"1"}, {{3, 301}}, {}, {"1"}},
        {"goto and play", {}, {{6, 100005}}, {"0^°0^°0^°^°5^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"goto frame 100000 stops", {}, {{6, 100000}}, {"0^°0^°0^°^°100000^°^°^°^°0^°0^°0^°0^°0^°0^°"}, {}},
        {"goto label and play", {}, {{23, 0, 0, 0, "intro||||"}}, {"0^°0^°1^°\"intro\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"goto label of a quote and a backslash", {}, {{23, 0, 0, 0, "a\"\\b"}},
         {"0^°0^°1^°\"a\\\"\\\\b\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}, {}},
        {"goto label text", {}, {{23, 0, 0, 0, "\"x\"||||"}}, {}, {}, 2, " gotoAndPlay(\"\\\"x\\\"\");"},
        {"goto frame on the stack", {"\"f2\""}, {{15, 1}}, {"0^°0^°2^°^°\"f2\"^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"goto on an empty stack", {}, {{15, 1}}, {}, {}},
        {"if frame loaded", {}, {{13, 4}}, {"10^°0^°0^°^°5^°^°^°^°0^°0^°0^°0^°0^°0^°"}, {}},
        {"if frame loaded on the stack", {"n"}, {{14, 0}}, {"10^°0^°0^°^°\"n\"^°^°^°^°2^°0^°0^°0^°0^°0^°"}, {}},
        {"with", {"o"}, {{16, 0}}, {"50^°0^°0^°o^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"with on an empty stack", {}, {{16, 0}}, {}, {}},
        {"tell target open and close", {}, {{22, 0, 0, 0, "mc"}, {22, 0}},
         {"8^°0^°0^°\"mc\"^°^°^°^°^°" + kEmpty6, "9"}, {}},
        {"tell target close with none open", {}, {{22, 0}}, {}, {}},
        {"for in", {"\"k\"", "o"}, {{26, 0, 0}}, {"47^°1^°0^°k^°o^°^°^°^°" + kEmpty6}, {}},
        // The name comes from an expression: the loop enumerates what it names.
        {"for in by name with var", {"\"k\"", "o"}, {{66626, 0, 1}}, {"47^°1^°0^°var k^°eval(o)^°^°^°^°" + kEmpty6}, {}},
        {"for in by a pushed name", {"\"k\"", "\"o\""}, {{26, 0, 1}}, {"47^°1^°0^°k^°o^°^°^°^°" + kEmpty6}, {}},
        {"for in short", {"o"}, {{26, 0}}, {}, {"o"}},
        {"integer string", {}, {{21, 0, 0, 0, "12"}}, {}, {"12"}},
        {"version", {}, {{21, 0, 0, 0, "/:$version"}}, {}, {"\"getVersion()\""}},
        {"pushes", {}, {{46, 0}, {48, 0}, {49, 0}, {20, 5, 1}, {20, 5, 0}, {20, 7, -3}}, {},
         {"newline", "undefined", "null", "true", "false", "-3"}},
        // A float is the double it widens to: the digits of that double, which read back as it.
        {"float", {}, {{20, 1, 0x3FC00000}, {20, 1, 0x40000000}, {20, 1, 0x3DCCCCCD}}, {},
         {"1.5", "2", "0.10000000149011612"}},
        {"large floats", {},
         {{20, 1, 0x7149F2CA}, {20, 1, int32_t(0xF149F2CAu)}, {20, 1, 0x6258D727}, {20, 1, 0x7F7FFFFF},
          {20, 1, 0x644B49B4}},
         {}, {"1.0000000150474662e+30", "-1.0000000150474662e+30", "1.0000000200408773e+21", "3.4028234663852886e+38",
              "1.4999999667294463e+22"}},
        {"special floats", {},
         {{20, 1, int32_t(0x80000000u)}, {20, 1, 0x7FC00000}, {20, 1, 0x7F800000}, {20, 1, int32_t(0xFF800000u)},
          {20, 1, 0x00000001}},
         {}, {"-0", "NaN", "Infinity", "-Infinity", "0.000000000000000000000000000000000000000000001401298464324817"}},
        {"register push shows nothing", {}, {{20, 4, 3}}, {}, {}},
        {"conditional end", {"c", " ? ", "b", " : ", "a"}, {{32, 0}}, {}, {"c ? a : b"}},
        {"conditional end with compound branches", {"c", " ? ", "b + 1", " : ", "a"}, {{32, 0}}, {}, {"c ? a : (b + 1)"}},
        {"conditional end without question mark", {"b", " : ", "a"}, {{32, 0}}, {}, {"b", " : ", "a"}},
        {"conditional end without colon", {"c", " ? ", "a"}, {{32, 0}}, {}, {"c", " ? ", "a"}},
        {"parenthesise the next operands", {"a + b", "c"}, {{71, 0}, {0, 0x0D}}, {}, {"(a + b) / (c)"}},
    });
}

TEST(EmitEvents, ConstantPoolEntries) {
    ActionDecompiler d;
    d.EmitAction(12, 0, 0, 0, "x");
    d.EmitAction(12, 0, 0, 0, "/:$version");
    d.EmitAction(20, 8, 1, 0);
    d.EmitAction(20, 8, 2, 0);
    d.EmitAction(20, 8, -1, 0);
    EXPECT_EQ(d.m_apszConstants, (std::vector<std::string>{"\"x\"", "\"getVersion()\""}));
    EXPECT_EQ(d.m_apszTokens, (std::vector<std::string>{"\"getVersion()\"", "undefined", "undefined"}));
}

TEST(EmitEvents, FunctionHeads) {
    RunCases({
        {"declaration",
         {},
         {{9, 0, 0, 0, "f"}, {10, 0, 0, 0, "x"}, {10, 0, 0, 0, "y"}, {11, 0}, {0, 99999}},
         {"37^°0^°0^°f^°x, y^°^°^°^°" + kEmpty6, "38"},
         {}},
        {"method definition",
         {"o", "\"m\""},
         {{9, 0, 0, 0, "f"}, {11, 0}, {0, 99999}},
         {"60^°0^°0^°o^°m^°^°^°^°" + kEmpty6, "61"},
         {}},
        {"assigned literal in text mode",
         {"o", "\"m\""},
         {{9, 1, 1, 1}, {11, 1}},
         {},
         {},
         0,
         "o.m = function () {"},
        {"parameter without a head", {}, {{10, 0, 0, 0, "x"}, {11, 0}, {0, 99999}}, {"38"}, {}},
        {"end with no open function", {}, {{0, 99999}}, {"38"}, {}},
    });
}

TEST(EmitEvents, FunctionKindsFollowTheirOwnEnds) {
    // A method whose body holds a function literal used inside an expression: the literal's
    // head arrives in text mode, and the method still ends with 61.
    ActionDecompiler d;
    d.m_apszTokens = {"o", "\"m\""};
    d.EmitAction(9, 0, 0, 0, "f");
    d.EmitAction(11, 0, 0, 0);
    d.m_apszTokens = {"g", "x"};
    d.EmitAction(9, 1, 0, 0, "");
    d.EmitAction(11, 1, 0, 0);
    EXPECT_EQ(d.m_nTextMode, 2);
    d.EmitAction(0, 99999, 0, 0);
    d.EmitAction(0, -1, 0, 0);
    d.m_apszTokens.clear();
    d.EmitAction(0, 99999, 0, 0);
    std::vector<std::string> lines = Lines(d.m_RecordBuffer);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "61");

    // A function statement whose body assigns x = function () {}: it ends with 38.
    ActionDecompiler s;
    s.EmitAction(9, 0, 0, 0, "f");
    s.EmitAction(11, 0, 0, 0);
    s.m_apszTokens = {"\"x\""};
    s.EmitAction(9, 0, 1, 1);
    s.EmitAction(11, 0, 0, 0);
    s.EmitAction(0, 99999, 0, 0);
    s.m_nTextMode = 0;
    s.m_strScriptText.clear();
    s.EmitAction(0, 99999, 0, 0);
    lines = Lines(s.m_RecordBuffer);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "38");

    // Thousands of literals in one script: the kinds are a stack, nothing overflows.
    ActionDecompiler many;
    for (int k = 0; k < 2000; ++k) {
        many.m_apszTokens = {"g"};
        many.EmitAction(9, 1, 0, 0);
        many.EmitAction(11, 1, 0, 0);
        many.EmitAction(0, 99999, 0, 0);
        many.EmitAction(0, -1, 0, 0);
    }
    EXPECT_TRUE(many.m_abFunctionKind.empty());
    EXPECT_EQ(many.m_nTextMode, 0);
}

TEST(EmitEvents, ConditionsAndBlockEnds) {
    RunCases({
        {"if head", {"x"}, {{0, 0x485, 0, 0x30303069}}, {"15^°0^°0^°x^°^°^°^°^°" + kEmpty6}, {}},
        {"if head strips enclosing parentheses", {"(a == b)"}, {{0, 0x485, 0, 0x30303069}},
         {"15^°0^°0^°a == b^°^°^°^°^°" + kEmpty6}, {}},
        {"do-while end negated", {"x"}, {{0, 0x485, 1, 1}}, {"43^°0^°0^°!x^°^°^°^°^°" + kEmpty6}, {}},
        {"else if after else", {"y"}, {{0, 99996}, {0, 0x485, 0, 0x3030306C}}, {"21", "17^°0^°0^°y^°^°^°^°^°" + kEmpty6},
         {}},
        {"switch default", {}, {{0, 99980}}, {"56^°0^°1^°^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"block ends", {}, {{0, 99992}, {0, 99994}, {0, 99995}, {0, 99996}, {0, 99997}, {0, 99998}, {0, 99988}},
         {"54", "48", "19", "21", "18", "51"}, {}},
        {"if end with tokens left", {"t"}, {{0, 99997}}, {}, {"t"}},
    });
    ActionDecompiler d;
    d.AppendRecordLine("16", -1);
    d.m_apszTokens = {"y"};
    d.EmitAction(0, 0x485, 0, 0x3030306C);
    EXPECT_EQ(Lines(d.m_RecordBuffer), (std::vector<std::string>{"18", Line("17^°0^°0^°y^°^°^°^°^°" + kEmpty6)}));

    // In text: only a loop's end drops a continue that ends its body; a break there leaves the loop.
    struct TextEnd {
        const char* text;
        int32_t code;
        const char* expected;
    };
    for (const TextEnd& e : {TextEnd{" a; break;", 99996, " a; break; }"}, TextEnd{" a; continue;", 99996, " a; }"},
                             TextEnd{" a; continue;", 99994, " a; }"}, TextEnd{" a; continue;", 99998, " a; continue; }"},
                             TextEnd{" a; break;", 99997, " a; break; }"}}) {
        SCOPED_TRACE(std::string(e.text) + " " + std::to_string(e.code));
        ActionDecompiler t;
        t.m_nTextMode = 2;
        t.m_strScriptText = e.text;
        t.EmitAction(0, e.code, 0, 0);
        EXPECT_EQ(t.m_strScriptText, e.expected);
    }
}

TEST(EmitEvents, CallsAndConstructors) {
    RunCases({
        {"call", {"b", "a", "2", "\"f\""}, {{0, 0x3D}}, {}, {"f(a, b)"}},
        {"call without arguments", {"0", "\"f\""}, {{0, 0x3D}}, {}, {"f()"}},
        {"call with a count past the stack", {"a", "9", "\"f\""}, {{0, 0x3D}}, {}, {"f(a)"}},
        {"call with a negative count", {"a", "-4", "\"f\""}, {{0, 0x3D}}, {}, {"a", "f()"}},
        {"call short", {"\"f\""}, {{0, 0x3D}}, {}, {"\"f\""}},
        {"method call", {"x", "1", "o", "\"m\""}, {{0, 0x52}}, {}, {"o.m(x)"}},
        {"computed method call", {"x", "1", "o", "v"}, {{0, 0x52}}, {}, {"o[v](x)"}},
        {"new method", {"x", "1", "o", "\"C\""}, {{0, 0x53}}, {}, {"new o.C(x)"}},
        {"new method without a count", {"x", "o", "\"C\""}, {{0, 0x53}}, {}, {"x", "o", "\"C\""}},
        {"new object", {"a", "1", "\"Foo\""}, {{0, 0x40}}, {}, {"new Foo(a)"}},
        {"new object without arguments", {"0", "\"Foo\""}, {{0, 0x40}}, {}, {"new Foo()"}},
        {"array", {"c", "b", "a", "3"}, {{0, 0x42}}, {}, {"[a, b, c]"}},
        {"empty array", {"0"}, {{0, 0x42}}, {}, {"[]"}},
        {"object", {"\"x\"", "1", "\"y\"", "2", "2"}, {{0, 0x43}}, {}, {"{x:1, y:2}"}},
        {"substring", {"s", "1", "3"}, {{0, 0x15}}, {}, {"substring(s, 1, 3)"}},
        {"substring short", {"1", "3"}, {{0, 0x15}}, {}, {"1", "3"}},
        {"int of a flat sum", {"a", " + ", "b"}, {{0, 0x18}}, {}, {"int(a + b)"}},
        {"string function on nothing", {}, {{0, 0x14}}, {}, {}},
    });
}

TEST(EmitEvents, UrlEvents) {
    RunCases({
        // The constants are literals: a record holds them as the source writes them, escaped.
        {"fscommand", {}, {{7, 0, 0, 0, "FSCommand:quit", ""}}, {"6^°0^°0^°\"quit\"^°^°^°^°^°" + kEmpty6}, {}},
        {"fscommand text", {}, {{7, 0, 0, 0, "FSCommand:quit", ""}}, {}, {}, 2, " fscommand(\"quit\");"},
        {"fscommand with arguments", {}, {{7, 0, 0, 0, "FSCommand:exec", "tools\\run.exe"}},
         {"6^°0^°0^°\"exec\"^°\"tools\\\\run.exe\"^°^°^°^°" + kEmpty6}, {}},
        {"fscommand with arguments text", {}, {{7, 0, 0, 0, "FSCommand:exec", "tools\\run.exe"}}, {}, {}, 2,
         " fscommand(\"exec\", \"tools\\\\run.exe\");"},
        {"unload level", {}, {{7, 0, 0, 0, "", "_level2"}}, {"31^°0^°0^°2^°^°^°^°^°1^°0^°0^°0^°0^°0^°"}, {}},
        {"load level", {}, {{7, 0, 0, 0, "a.swf", "_level2"}}, {"7^°0^°0^°\"a.swf\"^°2^°^°^°^°0^°0^°1^°0^°0^°0^°"}, {}},
        {"get url", {}, {{7, 0, 0, 0, "page.html", "_blank"}}, {"5^°0^°0^°\"page.html\"^°\"_blank\"^°^°^°^°" + kEmpty6}, {}},
        {"get url without a window", {}, {{7, 0, 0, 0, "page.html", ""}}, {"5^°0^°0^°\"page.html\"^°^°^°^°^°" + kEmpty6}, {}},
        {"get url text", {}, {{7, 0, 0, 0, "page.html", "_blank"}}, {}, {}, 2, " getURL(\"page.html\", \"_blank\");"},
        {"get url of quotes, text", {}, {{7, 0, 0, 0, "a\"b", "\"w\""}}, {}, {}, 2,
         " getURL(\"a\\\"b\", \"\\\"w\\\"\");"},
        {"get url of a control byte, text", {}, {{7, 0, 0, 0, "a\rb", ""}}, {}, {}, 2, " getURL(\"a\\rb\", \"\");"},
        {"load movie into a target", {"\"a.swf\"", "\"mc\""}, {{8, 0x40}},
         {"7^°0^°0^°\"a.swf\"^°\"mc\"^°^°^°^°0^°0^°0^°1^°0^°0^°"}, {}},
        {"unload movie", {"\"\"", "\"mc\""}, {{8, 0x40}}, {"31^°0^°0^°\"mc\"^°^°^°^°^°0^°1^°0^°0^°0^°0^°"}, {}},
        {"load variables by post", {"\"v.txt\"", "\"mc\""}, {{8, 0x82}},
         {"32^°0^°0^°\"v.txt\"^°\"mc\"^°^°^°^°0^°2^°0^°1^°0^°0^°"}, {}},
        {"load variables text", {"\"v.txt\"", "\"mc\""}, {{8, 0x82}}, {}, {}, 2,
         " loadVariables(\"v.txt\", \"mc\", \"POST\");"},
        {"load variables into a level", {"\"v.txt\"", "\"_level1\""}, {{8, 0x80}}, {}, {}, 2,
         " loadVariablesNum(\"v.txt\", \"_level1\");"},
        {"get url from the stack", {"u", "\"_self\""}, {{8, 1}}, {"5^°0^°0^°u^°\"_self\"^°^°^°^°1^°0^°1^°0^°0^°0^°"},
         {}},
        {"fscommand from the stack", {"\"FSCommand:quit\"", "arg"}, {{8, 0}},
         {"6^°0^°0^°\"quit\"^°arg^°^°^°^°0^°1^°0^°0^°0^°0^°"}, {}},
        {"get url short", {"u"}, {{8, 0}}, {}, {"u"}},
    });
}

}  // namespace
}  // namespace tarq
