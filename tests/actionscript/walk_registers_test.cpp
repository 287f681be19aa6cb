// Register names belong to one function body, a store into a parameter's register assigns the
// parameter, and function literals keep their targets: stored by DefineLocal at every depth,
// stored into a register, and called through a register. Record lines out, and the source form
// and the decompiled text run side by side where the text is plain ECMAScript.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_script_check.h"
#include "support/script_balance.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using testing::DecompileReadable;
using testing::FreeLine;
using testing::HeadLine;
using testing::ListCase;
using testing::TraceLine;

std::string DeclaredHead(std::string_view name, std::string_view parameters) {
    return "37^°0^°0^°" + std::string(name) + "^°" + std::string(parameters) + "^°^°^°^°0^°0^°0^°0^°0^°0^°";
}

// function f(p) { if (p == undefined) p = false; trace(p); }
constexpr const char* kParameterDefault = R"(DefineFunction2 "f", 2, 0, 1, "p", fend
Push r:1, undefined
Equals2
Not
If skip
Push false
StoreRegister 1
Pop
skip:
Push r:1
Trace
fend:)";

// function g(p) { if (p) trace(p = 5); trace(p); }: the stored value is used where it is stored.
constexpr const char* kParameterStoreUsed = R"(DefineFunction2 "g", 2, 0, 1, "p", gend
Push r:1
Not
If skip
Push 5
StoreRegister 1
Trace
skip:
Push r:1
Trace
gend:)";

// A parameter whose register field is 0 lives in no register: register 0 of the code around
// keeps its own name.
constexpr const char* kParameterInNoRegister = R"(Push "C"
GetVariable
StoreRegister 0
Pop
DefineFunction2 "f", 2, 0, 0, "sID", fend
Push "sID"
GetVariable
Trace
fend:
Push r:0, "prototype"
GetMember
Trace)";

// A's r2 is its parameter x; in its sibling B, r2 is a local of B's own.
constexpr const char* kSiblingRegisters = R"(DefineFunction2 "A", 3, 0, 2, "x", aend
Push r:2
Trace
aend:
DefineFunction2 "B", 3, 0, bend
Push 7
StoreRegister 2
Pop
Push r:2
Trace
bend:)";

// Each of three nested functions holds its parameter in r1; each reads its own after the inner
// one ends.
constexpr const char* kThreeDeep = R"(DefineFunction2 "f", 2, 0, 1, "a", fend
Push "g"
DefineFunction2 "", 2, 0, 1, "b", gend
Push "h"
DefineFunction2 "", 2, 0, 1, "c", hend
Push r:1, undefined
Equals2
Not
If skip
Push 0
StoreRegister 1
Pop
skip:
Push r:1
Trace
hend:
SetVariable
Push r:1
Trace
gend:
SetVariable
Push r:1
Trace
fend:)";

// _global.C = function (n) {...}; C.prototype through the register the method was stored with.
constexpr const char* kClassThroughRegister = R"(Push "_global"
GetVariable
Push "C"
DefineFunction2 "", 2, 0, 1, "n", cend
Push r:1
Trace
cend:
StoreRegister 0
SetMember
Push r:0, "prototype"
GetMember
StoreRegister 1
Pop
Push r:0, "main"
DefineFunction2 "", 2, 0, 1, "mc", mend
Push r:1
Trace
mend:
SetMember
Push 1, null, r:1, 3, "ASSetPropFlags"
CallFunction
Pop)";

// var inner = function (m) {...}; at the top, inside a declared function, inside a literal.
constexpr const char* kLocalAtTop = R"(Push "inner"
DefineFunction "", "m", iend
Push "m"
GetVariable
Trace
iend:
DefineLocal)";

constexpr const char* kLocalInDeclared = R"(DefineFunction "outer", oend
Push "inner"
DefineFunction "", "m", iend
Push "m"
GetVariable
Trace
iend:
DefineLocal
Push 1, 1, "inner"
CallFunction
Pop
oend:)";

constexpr const char* kLocalsInLiteral = R"(Push "f"
DefineFunction "", fend
Push "inner"
DefineFunction "", "m", iend
Push "m"
GetVariable
Trace
iend:
DefineLocal
Push "other"
DefineFunction "", jend
Push 2
Trace
jend:
SetVariable
Push 1, 1, "inner"
CallFunction
Pop
fend:
SetVariable)";

// A literal stored into a register, called through it with an undefined method name.
constexpr const char* kLiteralInRegister = R"(DefineFunction2 "", 2, 0, 1, "a", fend
Push r:1
Trace
fend:
StoreRegister 1
Pop
Push 5, 1, r:1, undefined
CallMethod
Pop)";

// The same into a parameter's register, called with an empty method name.
constexpr const char* kLiteralInParameter = R"(DefineFunction2 "f", 3, 0, 1, "p", fend
DefineFunction2 "", 2, 0, 1, "q", gend
Push r:1
Trace
gend:
StoreRegister 1
Pop
Push "v", 1, r:1, ""
CallMethod
Pop
fend:
Push "w", 1, "f"
CallFunction
Pop)";

std::vector<ListCase> RegisterCases() {
    return {
        {"a store into a parameter's register assigns the parameter", kParameterDefault,
         {DeclaredHead("f", "p"), HeadLine(15, "p == undefined"), FreeLine("p = false"), "18", TraceLine("p", 1),
          "38"}},
        {"a parameter stored where the value is used", kParameterStoreUsed,
         {DeclaredHead("g", "p"), HeadLine(15, "p"), TraceLine("(p = 5)", 1), "18", TraceLine("p", 1), "38"}},
        {"a parameter in no register leaves register 0 alone", kParameterInNoRegister,
         {FreeLine("var Register_0_ = C"), DeclaredHead("f", "sID"), TraceLine("sID", 1), "38",
          TraceLine("Register_0_.prototype", 1)}},
        {"a sibling's parameter does not name the register", kSiblingRegisters,
         {DeclaredHead("A", "x"), TraceLine("x", 1), "38", DeclaredHead("B", ""), FreeLine("var Register_2_ = 7"),
          TraceLine("Register_2_", 1), "38"}},
        {"a register parameter three deep", kThreeDeep,
         {DeclaredHead("f", "a"),
          FreeLine("g = function (b) { h = function (c) { if (c == undefined){ c = 0; } trace(c); }; trace(b); }"),
          TraceLine("a", 1), "38"}},
        {"a method's register reads as where it was stored", kClassThroughRegister,
         {FreeLine("_global.C = function (n) { trace(n); }"), FreeLine("var Register_1_ = _global.C.prototype"),
          "60^°0^°0^°_global.C^°main^°mc^°^°^°0^°0^°0^°0^°0^°0^°", TraceLine("mc", 1), "61",
          FreeLine("ASSetPropFlags(Register_1_, null, 1)")}},
    };
}

std::vector<ListCase> LiteralCases() {
    return {
        {"var at the top", kLocalAtTop, {FreeLine("var inner = function (m) { trace(m); }")}},
        {"var inside a declared function", kLocalInDeclared,
         {DeclaredHead("outer", ""), FreeLine("var inner = function (m) { trace(m); }"), FreeLine("inner(1)"), "38"}},
        {"var and a plain name inside a literal", kLocalsInLiteral,
         {FreeLine("f = function () { var inner = function (m) { trace(m); }; other = function () { trace(2); }; "
                   "inner(1); }")}},
        {"a literal in a register, called through it", kLiteralInRegister,
         {FreeLine("var Register_1_ = function (a) { trace(a); }"), FreeLine("Register_1_(5)")}},
        {"a literal in a parameter's register, called with an empty name", kLiteralInParameter,
         {DeclaredHead("f", "p"), FreeLine("p = function (q) { trace(q); }"), FreeLine("p(\"v\")"), "38",
          FreeLine("f(\"w\")")}},
    };
}

void RunRegisterTable(const std::vector<ListCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WalkRun run;
        EXPECT_EQ(DecompileReadable(run.d, test::Avm1(c.code)), c.lines);
        EXPECT_EQ(test::ScriptBalanceFault(testing::Lines(run.d.m_RecordBuffer)), "");
    }
}

TEST(WalkRegisters, NamesBelongToOneFunction) { RunRegisterTable(RegisterCases()); }
TEST(WalkRegisters, FunctionLiteralsKeepTheirTargets) { RunRegisterTable(LiteralCases()); }

// The source form and the decompiled text print the same in node.
TEST(WalkRegisters, DecompiledStoresRunAsTheirSource) {
    struct Case {
        const char* name;
        const char* source;
        std::string list;
    };
    const std::vector<Case> cases = {
        {"parameter default", "function f(p) { if (p == undefined) p = false; trace(p); } f(); f(3);",
         std::string(kParameterDefault) + "\nPush 0, \"f\"\nCallFunction\nPop\nPush 3, 1, \"f\"\nCallFunction\nPop"},
        {"parameter stored where used", "function g(p) { if (p) trace(p = 5); trace(p); } g(0); g(1);",
         std::string(kParameterStoreUsed) + "\nPush 0, 1, \"g\"\nCallFunction\nPop\nPush 1, 1, \"g\"\nCallFunction\nPop"},
        {"literal in a parameter's register", "function f(p) { p = function (q) { trace(q); }; p(\"v\"); } f(\"w\");",
         kLiteralInParameter},
        {"literal in a register", "var r = function (a) { trace(a); }; r(5);", kLiteralInRegister},
    };
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        texts.emplace_back(c.source);
        texts.push_back(test::DecompiledSource(test::Avm1(c.list)).text);
    }
    const std::vector<test::NodeRun> runs = test::RunInNode(texts);
    ASSERT_EQ(runs.size(), texts.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(runs[2 * k].error, "");
        EXPECT_NE(runs[2 * k].out, "");
        EXPECT_EQ(runs[2 * k + 1].out, runs[2 * k].out) << texts[2 * k + 1] << "\n" << runs[2 * k + 1].error;
        EXPECT_EQ(runs[2 * k + 1].error, "") << texts[2 * k + 1];
    }
}

}  // namespace
}  // namespace tarq
