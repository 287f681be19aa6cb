// A function literal is a value wherever it stands: returned, passed, held in an array or an
// object, called at once, its member read, a branch of ?: or an operand of ||, and at any depth
// (inside another literal, a try or catch part, a loop, a switch case, a with block). Each
// listing is what a compiler writes for its source; the text must print what the source prints.
#include <gtest/gtest.h>

#include <vector>

#include "support/node_script_check.h"

namespace tarq {
namespace {

// Builds the case table. Each entry holds four strings: a name, the source script, a labelled
// instruction listing, and the text that listing must come out as. The first two entries share
// their source and text but differ in listing. The second uses DefineFunction2 and reads b from a
// register (Push r:1) instead of Push "b" then GetVariable, so the same text is required either
// way. Call arguments are pushed in reverse, before their count and name. For mk(2)(3) the listing
// pushes 3, 1, 2, 1, "mk". CallFunction consumes "mk", 1 and 2, and the returned closure is then
// called with 3 through Push undefined and CallMethod.
std::vector<test::DecompiledRunCase> LiteralCases() {
    // Several listings reuse one label both as a literal's end and as a jump target, and this is
    // what makes these shapes hard. In the || cases, If L0 after PushDuplicate jumps past the
    // literal to L0 when the left side is truthy. With g0 null it falls through instead: Pop drops
    // the copy and the literal becomes the value. In the conditionals, If jumps to the true
    // branch, which is placed second, and Jump L2 lands on the false literal's end label. In the
    // catch case the Try block ends at L0, the enclosing literal's own end label.
    return {
        {"returned from a literal",
         "var mk = function (a) { return function (b) { return a + b; }; }; trace(mk(2)(3));",
         "Push \"mk\"\nDefineFunction \"\", \"a\", L0\nDefineFunction \"\", \"b\", L1\nPush \"a\"\nGetVariable\nPush \"b\"\nGetVariable\nAdd2\nReturn\nL1:\nReturn\nL0:\nDefineLocal\nPush 3, 1, 2, 1, \"mk\"\nCallFunction\nPush undefined\nCallMethod\nTrace",
         "var mk = function (a) { return function (b) { return (a + b); }; };\ntrace(mk(2)(3));"},
        {"returned from a literal whose parameters are in registers",
         "var mk = function (a) { return function (b) { return a + b; }; }; trace(mk(2)(3));",
         "Push \"mk\"\nDefineFunction2 \"\", 1, 0x002a, 0, \"a\", L0\nDefineFunction2 \"\", 2, 0x002a, 1, \"b\", L1\nPush \"a\"\nGetVariable\nPush r:1\nAdd2\nReturn\nL1:\nReturn\nL0:\nDefineLocal\nPush 3, 1, 2, 1, \"mk\"\nCallFunction\nPush undefined\nCallMethod\nTrace",
         "var mk = function (a) { return function (b) { return (a + b); }; };\ntrace(mk(2)(3));"},
        {"an argument inside a literal",
         "function ap(f, x) { return f(x); } var g = function (n) { return ap(function (m) { return m * 2; }, n); }; trace(g(4));",
         "DefineFunction \"ap\", \"f\", \"x\", L0\nPush \"x\"\nGetVariable\nPush 1, \"f\"\nCallFunction\nReturn\nL0:\nPush \"g\"\nDefineFunction \"\", \"n\", L1\nPush \"n\"\nGetVariable\nDefineFunction \"\", \"m\", L2\nPush \"m\"\nGetVariable\nPush 2\nMultiply\nReturn\nL2:\nPush 2, \"ap\"\nCallFunction\nReturn\nL1:\nDefineLocal\nPush 4, 1, \"g\"\nCallFunction\nTrace",
         "function ap(f, x) {\nreturn f(x);\n}\nvar g = function (n) { return ap(function (m) { return m * 2; }, n); };\ntrace(g(4));"},
        {"an element of an array inside a literal",
         "var h = function () { var list = [function () { return 1; }, 2]; return list[0]() + list[1]; }; trace(h());",
         "Push \"h\"\nDefineFunction \"\", L0\nPush \"list\", 2\nDefineFunction \"\", L1\nPush 1\nReturn\nL1:\nPush 2\nInitArray\nDefineLocal\nPush 0, \"list\"\nGetVariable\nPush 0\nCallMethod\nPush \"list\"\nGetVariable\nPush 1\nGetMember\nAdd2\nReturn\nL0:\nDefineLocal\nPush 0, \"h\"\nCallFunction\nTrace",
         "var h = function () { var list = [function () { return 1; }, 2]; return (list[0]() + list[1]); };\ntrace(h());"},
        {"a value of an object returned from a literal",
         "var h = function () { return {m: function () { return 7; }}; }; trace(h().m());",
         "Push \"h\"\nDefineFunction \"\", L0\nPush \"m\"\nDefineFunction \"\", L1\nPush 7\nReturn\nL1:\nPush 1\nInitObject\nReturn\nL0:\nDefineLocal\nPush 0, 0, \"h\"\nCallFunction\nPush \"m\"\nCallMethod\nTrace",
         "var h = function () { return {m:function () { return 7; }}; };\ntrace(h().m());"},
        {"called at once inside a try part",
         "try { trace((function (x) { return x * 3; })(3)); } catch (e) { trace(e); }",
         "Try \"e\", L0, L1, -\nPush 3, 1\nDefineFunction \"\", \"x\", L2\nPush \"x\"\nGetVariable\nPush 3\nMultiply\nReturn\nL2:\nPush undefined\nCallMethod\nTrace\nJump L1\nL0:\nPush \"e\"\nGetVariable\nTrace\nL1:",
         "try { trace(function (x) { return x * 3; }(3)); } catch ( e ) { trace(e); };"},
        {"called at once as a statement",
         "(function () { trace(\"now\"); })();",
         "Push 0\nDefineFunction \"\", L0\nPush \"now\"\nTrace\nL0:\nPush undefined\nCallMethod\nPop",
         "(function () { trace(\"now\"); }());"},
        {"a member read of a literal",
         "trace(function (a, b) { return a; }.length);",
         "DefineFunction \"\", \"a\", \"b\", L0\nPush \"a\"\nGetVariable\nReturn\nL0:\nPush \"length\"\nGetMember\nTrace",
         "trace(function (a, b) { return a; }.length);"},
        {"both branches of a conditional",
         "var c = 1; var f = c > 0 ? function () { return \"pos\"; } : function () { return \"neg\"; }; trace(f());",
         "Push \"c\", 1\nDefineLocal\nPush \"f\", \"c\"\nGetVariable\nPush 0\nGreater\nIf L0\nDefineFunction \"\", L1\nPush \"neg\"\nReturn\nL1:\nJump L2\nL0:\nDefineFunction \"\", L2\nPush \"pos\"\nReturn\nL2:\nDefineLocal\nPush 0, \"f\"\nCallFunction\nTrace",
         "var c = 1;\nvar f = c > 0 ? (function () { return \"pos\"; }) : (function () { return \"neg\"; });\ntrace(f());"},
        {"the right operand of ||",
         "var g0 = null; var f = g0 || function () { return \"made\"; }; trace(f());",
         "Push \"g0\", null\nDefineLocal\nPush \"f\", \"g0\"\nGetVariable\nPushDuplicate\nIf L0\nPop\nDefineFunction \"\", L0\nPush \"made\"\nReturn\nL0:\nDefineLocal\nPush 0, \"f\"\nCallFunction\nTrace",
         "var g0 = null;\nvar f = (g0 || function () { return \"made\"; });\ntrace(f());"},
        {"passed in a loop inside a literal, capturing its counter",
         "var fill = function () { var list = []; var i = 0; while (i < 3) { list.push(function (v) { return v + i; }); i++; } return list[1](5); }; trace(fill());",
         "Push \"fill\"\nDefineFunction \"\", L0\nPush \"list\", 0\nInitArray\nDefineLocal\nPush \"i\", 0\nDefineLocal\nL3:\nPush \"i\"\nGetVariable\nPush 3\nLess2\nNot\nIf L1\nDefineFunction \"\", \"v\", L2\nPush \"v\"\nGetVariable\nPush \"i\"\nGetVariable\nAdd2\nReturn\nL2:\nPush 1, \"list\"\nGetVariable\nPush \"push\"\nCallMethod\nPop\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nJump L3\nL1:\nPush 5, 1, \"list\"\nGetVariable\nPush 1\nCallMethod\nReturn\nL0:\nDefineLocal\nPush 0, \"fill\"\nCallFunction\nTrace",
         "var fill = function () { var list = []; var i = 0; while (i < 3){ list.push(function (v) { return (v + i); }); i++; } return list[1](5); };\ntrace(fill());"},
        {"three closures deep",
         "var t = function (x) { return function (y) { return function (z) { return x + y + z; }; }; }; trace(t(1)(2)(3));",
         "Push \"t\"\nDefineFunction \"\", \"x\", L0\nDefineFunction \"\", \"y\", L1\nDefineFunction \"\", \"z\", L2\nPush \"x\"\nGetVariable\nPush \"y\"\nGetVariable\nAdd2\nPush \"z\"\nGetVariable\nAdd2\nReturn\nL2:\nReturn\nL1:\nReturn\nL0:\nDefineLocal\nPush 3, 1, 2, 1, 1, 1, \"t\"\nCallFunction\nPush undefined\nCallMethod\nPush undefined\nCallMethod\nTrace",
         "var t = function (x) { return function (y) { return function (z) { return ((x + y) + z); }; }; };\ntrace(t(1)(2)(3));"},
        {"returned from switch cases inside a literal",
         "var pick = function (k) { switch (k) { case 1: return function () { return \"one\"; }; default: return function () { return \"other\"; }; } }; trace(pick(1)() + pick(2)());",
         "Push \"pick\"\nDefineFunction \"\", \"k\", L0\nPush \"k\"\nGetVariable\nStoreRegister 0\nPush 1\nStrictEquals\nIf L1\nJump L2\nL1:\nDefineFunction \"\", L3\nPush \"one\"\nReturn\nL3:\nReturn\nL2:\nDefineFunction \"\", L4\nPush \"other\"\nReturn\nL4:\nReturn\nL0:\nDefineLocal\nPush 0, 1, 1, \"pick\"\nCallFunction\nPush undefined\nCallMethod\nPush 0, 2, 1, \"pick\"\nCallFunction\nPush undefined\nCallMethod\nAdd2\nTrace",
         "var pick = function (k) { switch (k){ case 1 : return function () { return \"one\"; }; } return function () { return \"other\"; }; };\ntrace((pick(1)() + pick(2)()));"},
        {"called at once inside with",
         "var o = {v: 3}; with (o) { trace((function () { return v * 2; })()); }",
         "Push \"o\", \"v\", 3, 1\nInitObject\nDefineLocal\nPush \"o\"\nGetVariable\nWith L0\nPush 0\nDefineFunction \"\", L1\nPush \"v\"\nGetVariable\nPush 2\nMultiply\nReturn\nL1:\nPush undefined\nCallMethod\nTrace\nL0:",
         "var o = {v:3};\nwith (o) {\ntrace(function () { return v * 2; }());\n}"},
        {"returned from a catch part inside a literal",
         "var h = function () { try { throw \"x\"; } catch (e) { return function () { return \"caught \" + e; }; } }; trace(h()());",
         "Push \"h\"\nDefineFunction \"\", L0\nTry \"e\", L1, L0, -\nPush \"x\"\nThrow\nJump L0\nL1:\nDefineFunction \"\", L2\nPush \"caught \", \"e\"\nGetVariable\nAdd2\nReturn\nL2:\nReturn\nL0:\nDefineLocal\nPush 0, 0, \"h\"\nCallFunction\nPush undefined\nCallMethod\nTrace",
         "var h = function () { try { throw \"x\"; return; } catch ( e ) { return function () { return (\"caught \" + e); }; } };\ntrace(h()());"},
        {"an argument inside a try part with finally",
         "var run = function (f, n) { f(); trace(n); }; try { run(function () { trace(\"cb\"); }, 10); } finally { trace(\"done\"); }",
         "Push \"run\"\nDefineFunction \"\", \"f\", \"n\", L0\nPush 0, \"f\"\nCallFunction\nPop\nPush \"n\"\nGetVariable\nTrace\nL0:\nDefineLocal\nTry \"\", L1, -, L2\nPush 10\nDefineFunction \"\", L3\nPush \"cb\"\nTrace\nL3:\nPush 2, \"run\"\nCallFunction\nPop\nL1:\nPush \"done\"\nTrace\nL2:",
         "var run = function (f, n) { f(); trace(n); };\ntry { run(function () { trace(\"cb\"); }, 10); }  finally { trace(\"done\"); };"},
        {"a method stored by its statement stays a statement",
         "var o = {}; o.onEnterFrame = function () { return 1; }; trace(o.onEnterFrame());",
         "Push \"o\", 0\nInitObject\nDefineLocal\nPush \"o\"\nGetVariable\nPush \"onEnterFrame\"\nDefineFunction \"\", L0\nPush 1\nReturn\nL0:\nSetMember\nPush 0, \"o\"\nGetVariable\nPush \"onEnterFrame\"\nCallMethod\nTrace",
         "var o = {};\no.onEnterFrame = function () {\nreturn 1;\n};\ntrace(o.onEnterFrame());"},
        {"a conditional called at once",
         "var c = 1; trace((c > 0 ? function (x) { return x + 1; } : function (x) { return x - 1; })(5));",
         "Push \"c\", 1\nDefineLocal\nPush 5, 1, \"c\"\nGetVariable\nPush 0\nGreater\nIf L0\nDefineFunction \"\", \"x\", L1\nPush \"x\"\nGetVariable\nPush 1\nSubtract\nReturn\nL1:\nJump L2\nL0:\nDefineFunction \"\", \"x\", L2\nPush \"x\"\nGetVariable\nPush 1\nAdd2\nReturn\nL2:\nPush undefined\nCallMethod\nTrace",
         "var c = 1;\ntrace((c > 0 ? (function (x) { return (x + 1); }) : (function (x) { return (x - 1); }))(5));"},
        {"an || called at once",
         "trace((null || function (x) { return x * 2; })(4));",
         "Push 4, 1, null\nPushDuplicate\nIf L0\nPop\nDefineFunction \"\", \"x\", L0\nPush \"x\"\nGetVariable\nPush 2\nMultiply\nReturn\nL0:\nPush undefined\nCallMethod\nTrace",
         "trace((null || function (x) { return x * 2; })(4));"},
        {"a method of a conditional's value",
         "var o = {m: function () { return \"o\"; }}; var p = {m: function () { return \"p\"; }}; var c = 0; trace((c > 0 ? o : p).m());",
         "Push \"o\", \"m\"\nDefineFunction \"\", L0\nPush \"o\"\nReturn\nL0:\nPush 1\nInitObject\nDefineLocal\nPush \"p\", \"m\"\nDefineFunction \"\", L1\nPush \"p\"\nReturn\nL1:\nPush 1\nInitObject\nDefineLocal\nPush \"c\", 0\nDefineLocal\nPush 0, \"c\"\nGetVariable\nPush 0\nGreater\nIf L2\nPush \"p\"\nGetVariable\nJump L3\nL2:\nPush \"o\"\nGetVariable\nL3:\nPush \"m\"\nCallMethod\nTrace",
         "var o = {m:function () { return \"o\"; }};\nvar p = {m:function () { return \"p\"; }};\nvar c = 0;\ntrace((c > 0 ? o : p).m());"},
    };
}

// The whole table runs under this one test, so a new shape is added as a new entry in LiteralCases
// rather than as a new TEST. The expected texts are not copies of their sources. They add
// parentheses such as (a + b) and ((x + y) + z), and turn the switch's default into a return
// placed after the switch. They also put return; after throw in the catch case. A method stored by
// its own assignment statement is spread over several lines, while literals inside expressions
// stay on one line.
TEST(FunctionLiteralValues, EveryPlaceKeepsTheLiteral) {
    // Each text must print what its source prints. The loop case prints 8, because every stored
    // closure reads the one function-scoped i, which the loop left at 3, so list[1](5) is 5 + 3.
    // The three-deep case prints 6 from 1 + 2 + 3. The with case prints 6 from o.v times 2. The
    // switch case prints oneother, and the conditional called at once prints 6 because c is 1 and
    // 5 + 1 is taken.
    test::ExpectDecompiledTextsThatRunAsTheirSources(LiteralCases());
}

}  // namespace
}  // namespace tarq
