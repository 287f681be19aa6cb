// The walk's flow decisions on lists laid out as compilers write them: a continue inside a loop,
// the for loop that its compiler enters at the test, the switch with one case, and the do-while
// that starts the script. Record lines out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_script_check.h"
#include "support/script_balance.h"
#include "support/script_source.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using testing::DecompileReadable;
using testing::FreeLine;
using testing::HeadLine;
using testing::ListCase;
using testing::TraceLine;

const std::string kDefault = "56^°0^°1^°^°^°^°^°^°1^°0^°0^°0^°0^°0^°";

// while (i < 10) { i++; if (i == 5) continue; trace(i); }
constexpr const char* kWhileContinue = R"(top:
Push "i"
GetVariable
Push 10
Less2
Not
If end
Push "i", "i"
GetVariable
Increment
SetVariable
Push "i"
GetVariable
Push 5
Equals2
Not
If skip
Jump top
skip:
Push "i"
GetVariable
Trace
Jump top
end:)";

// while (i < 10) { i++; if (i == 5) { play(); continue; } trace(i); }
constexpr const char* kWhileContinueBlock = R"(top:
Push "i"
GetVariable
Push 10
Less2
Not
If end
Push "i", "i"
GetVariable
Increment
SetVariable
Push "i"
GetVariable
Push 5
Equals2
Not
If skip
Play
Jump top
skip:
Push "i"
GetVariable
Trace
Jump top
end:)";

// while (a) { while (b) { if (c) continue; play(); } }
constexpr const char* kNestedWhileContinue = R"(top:
Push "a"
GetVariable
Not
If end
mid:
Push "b"
GetVariable
Not
If midEnd
Push "c"
GetVariable
Not
If skip
Jump mid
skip:
Play
Jump mid
midEnd:
Jump top
end:)";

// f = function () { while (i < 10) { i++; if (i == 5) continue; trace(i); } };
constexpr const char* kWhileContinueInLiteral = R"(Push "f"
DefineFunction "", fend
top:
Push "i"
GetVariable
Push 10
Less2
Not
If end
Push "i", "i"
GetVariable
Increment
SetVariable
Push "i"
GetVariable
Push 5
Equals2
Not
If skip
Jump top
skip:
Push "i"
GetVariable
Trace
Jump top
end:
fend:
SetVariable)";

// i = 0; do { i++; if (i == 5) continue; trace(i); } while (i < 10);
constexpr const char* kDoWhileContinue = R"(Push "i", 0
SetVariable
head:
Push "i", "i"
GetVariable
Increment
SetVariable
Push "i"
GetVariable
Push 5
Equals2
Not
If skip
Jump cond
skip:
Push "i"
GetVariable
Trace
cond:
Push "i"
GetVariable
Push 10
Less2
If head)";

// for (k in o) { if (k == "a") continue; trace(k); }
constexpr const char* kForInContinue = R"(Push "o"
GetVariable
Enumerate2
loop:
StoreRegister 0
Push null
Equals2
If end
Push "k", r:0
SetVariable
Push "k"
GetVariable
Push "a"
Equals2
Not
If skip
Jump loop
skip:
Push "k"
GetVariable
Trace
Jump loop
end:)";

// for (i = 0; i < 10; i++) { if (i == 5) continue; trace(i); }, as the authoring tool lays it
// out: the test first, the increment at the end of the body, where the continue jumps.
constexpr const char* kToolForContinue = R"(Push "i", 0
SetVariable
top:
Push "i"
GetVariable
Push 10
Less2
Not
If end
Push "i"
GetVariable
Push 5
Equals2
Not
If skip
Jump incr
skip:
Push "i"
GetVariable
Trace
incr:
Push "i", "i"
GetVariable
Increment
SetVariable
Jump top
end:)";

// do { while (b) { x++; } } while (c);
constexpr const char* kWhileFirstInDoWhile = R"(head:
Push "b"
GetVariable
Not
If wend
Push "x", "x"
GetVariable
Increment
SetVariable
Jump head
wend:
Push "c"
GetVariable
If head)";

// while (a) { while (b) { play(); } }
constexpr const char* kWhileFirstInWhile = R"(top:
Push "a"
GetVariable
Not
If end
mid:
Push "b"
GetVariable
Not
If midEnd
Play
Jump mid
midEnd:
Jump top
end:)";

// for (var i = 0; i < 10; i++) { trace(i); } trace("done"); with i in register 7, as a
// compiler that enters the loop at its test lays it out: the increment block before the test.
constexpr const char* kEnteredFor = R"(Push 0
StoreRegister 7
Pop
Jump test
incr:
Push r:7
Increment
StoreRegister 7
Pop
test:
Push r:7, 10
Less2
Not
If end
Push r:7
Trace
Jump incr
end:
Push "done"
Trace)";

// the same with if (i == 5) continue; before the trace.
constexpr const char* kEnteredForContinue = R"(Push 0
StoreRegister 7
Pop
Jump test
incr:
Push r:7
Increment
StoreRegister 7
Pop
test:
Push r:7, 10
Less2
Not
If end
Push r:7, 5
Equals2
Not
If skip
Jump incr
skip:
Push r:7
Trace
Jump incr
end:
Push "done"
Trace)";

// trace("t"); for (; i < j; i++, j--) { trace(i); }
constexpr const char* kEnteredForAfterTrace = R"(Push "t"
Trace
Jump test
incr:
Push "i", "i"
GetVariable
Increment
SetVariable
Push "j", "j"
GetVariable
Decrement
SetVariable
test:
Push "i"
GetVariable
Push "j"
GetVariable
Less2
Not
If end
Push "i"
GetVariable
Trace
Jump incr
end:)";

// for (i = 0; i < 3; i++) { if (i == 1) continue; trace(i); } laid out by the authoring
// tool, then the same over j entered at its test.
constexpr const char* kBothForLoops = R"(Push "i", 0
SetVariable
top:
Push "i"
GetVariable
Push 3
Less2
Not
If end
Push "i"
GetVariable
Push 1
Equals2
Not
If skip
Jump incr
skip:
Push "i"
GetVariable
Trace
incr:
Push "i", "i"
GetVariable
Increment
SetVariable
Jump top
end:
Push "j", 0
SetVariable
Jump test2
incr2:
Push "j", "j"
GetVariable
Increment
SetVariable
test2:
Push "j"
GetVariable
Push 3
Less2
Not
If end2
Push "j"
GetVariable
Push 1
Equals2
Not
If skip2
Jump incr2
skip2:
Push "j"
GetVariable
Trace
Jump incr2
end2:)";

// function find(a) { for (var i = 0; i < a.length; i++) { if (a[i] == 0) break; } return i; }
constexpr const char* kEnteredForBreakInFunction = R"(DefineFunction2 "find", 4, 0, 1, "a", fend
Push 0
StoreRegister 2
Pop
Jump test
incr:
Push r:2
Increment
StoreRegister 2
Pop
test:
Push r:2, r:1, "length"
GetMember
Less2
Not
If end
Push r:1, r:2
GetMember
Push 0
Equals2
Not
If skip
Jump end
skip:
Jump incr
end:
Push r:2
Return
fend:)";

// for (i = 0; i < 2; i++) { for (j = 0; j < 2; j++) { trace(i + j); } }
constexpr const char* kNestedEnteredFor = R"(Push "i", 0
SetVariable
Jump t1
i1:
Push "i", "i"
GetVariable
Increment
SetVariable
t1:
Push "i"
GetVariable
Push 2
Less2
Not
If e1
Push "j", 0
SetVariable
Jump t2
i2:
Push "j", "j"
GetVariable
Increment
SetVariable
t2:
Push "j"
GetVariable
Push 2
Less2
Not
If e2
Push "i"
GetVariable
Push "j"
GetVariable
Add2
Trace
Jump i2
e2:
Jump i1
e1:)";

// switch (x) { case 1: a = 1; break; default: a = 4; } trace(a);
constexpr const char* kOneCaseDefault = R"(Push "x"
GetVariable
StoreRegister 0
Push 1
StrictEquals
If c0
Jump dflt
c0:
Push "a", 1
SetVariable
Jump end
dflt:
Push "a", 4
SetVariable
end:
Push "a"
GetVariable
Trace)";

// switch (x) { case 1: a = 1; break; } trace(a);
constexpr const char* kOneCaseNoDefault = R"(Push "x"
GetVariable
StoreRegister 0
Push 1
StrictEquals
If c0
Jump end
c0:
Push "a", 1
SetVariable
Jump end
end:
Push "a"
GetVariable
Trace)";

// switch (x) { case 1: a = 1; default: a = 4; } trace(a);
constexpr const char* kOneCaseFallThrough = R"(Push "x"
GetVariable
StoreRegister 0
Push 1
StrictEquals
If c0
Jump dflt
c0:
Push "a", 1
SetVariable
dflt:
Push "a", 4
SetVariable
end:
Push "a"
GetVariable
Trace)";

// do { i++; } while (i < 3);
constexpr const char* kDoWhileAtStart = R"(loop:
Push "i", "i"
GetVariable
Increment
SetVariable
Push "i"
GetVariable
Push 3
Less2
If loop)";

// do { do { play(); } while (a); } while (b);
constexpr const char* kTwoDoWhilesAtStart = R"(loop:
Play
Push "a"
GetVariable
If loop
Push "b"
GetVariable
If loop)";

// f = function () { while (i < 3) { i++; with (o) { trace(i); break; } trace("after"); } trace("out"); };
constexpr const char* kWithBreakInLiteral = R"(Push "f"
DefineFunction "", fend
top:
Push "i"
GetVariable
Push 3
Less2
Not
If end
Push "i", "i"
GetVariable
Increment
SetVariable
Push "o"
GetVariable
With wend
Push "i"
GetVariable
Trace
Jump end
wend:
Push "after"
Trace
Jump top
end:
Push "out"
Trace
fend:
SetVariable)";

// for (i = 0; i < 3; i++) { trace(i); break; } entered at its test.
constexpr const char* kEnteredForBreakAtEnd = R"(Push "i", 0
SetVariable
Jump test
incr:
Push "i", "i"
GetVariable
Increment
SetVariable
test:
Push "i"
GetVariable
Push 3
Less2
Not
If end
Push "i"
GetVariable
Trace
Jump end
Jump incr
end:)";

// f = function () { while (i < 3) { i++; with (o) { trace(i); continue; } trace("after"); } };
constexpr const char* kWithContinueInLiteral = R"(Push "f"
DefineFunction "", fend
top:
Push "i"
GetVariable
Push 3
Less2
Not
If end
Push "i", "i"
GetVariable
Increment
SetVariable
Push "o"
GetVariable
With wend
Push "i"
GetVariable
Trace
Jump top
wend:
Push "after"
Trace
Jump top
end:
fend:
SetVariable)";

// f = function () { while (i < 3) { i++; continue; } }: a continue the loop would make anyway.
constexpr const char* kWhileContinueAtEndInLiteral = R"(Push "f"
DefineFunction "", fend
top:
Push "i"
GetVariable
Push 3
Less2
Not
If end
Push "i", "i"
GetVariable
Increment
SetVariable
Jump top
Jump top
end:
fend:
SetVariable)";

std::vector<ListCase> ContinueCases() {
    return {
        {"if (c) continue; in a while", kWhileContinue,
         {HeadLine(20, "i < 10"), FreeLine("i++"), HeadLine(15, "i == 5"), "52", "18", TraceLine("i", 1), "21"}},
        {"a block that ends in continue", kWhileContinueBlock,
         {HeadLine(20, "i < 10"), FreeLine("i++"), HeadLine(15, "i == 5"), "1", "52", "18", TraceLine("i", 1), "21"}},
        {"continue of the inner of two whiles", kNestedWhileContinue,
         {HeadLine(20, "a"), HeadLine(20, "b"), HeadLine(15, "c"), "52", "18", "1", "21", "21"}},
        {"continue in a while of a function literal", kWhileContinueInLiteral,
         {FreeLine("f = function () { while (i < 10){ i++; if (i == 5){ continue; } trace(i); } }")}},
        {"continue in a do-while", kDoWhileContinue,
         {FreeLine("i = 0"), "42", FreeLine("i++"), HeadLine(15, "i == 5"), "52", "18", TraceLine("i", 1),
          HeadLine(43, "i < 10")}},
        {"continue in a for..in", kForInContinue,
         {"47^°1^°0^°k^°o^°^°^°^°0^°0^°0^°0^°0^°0^°", HeadLine(15, "k == \"a\""), "52", "18", TraceLine("k", 1), "48"}},
        // The continue jumps forward to the increment: an if whose else holds the rest of the body.
        {"continue in the authoring tool's for loop", kToolForContinue,
         {FreeLine("i = 0"), HeadLine(20, "i < 10"), HeadLine(15, "i == 5"), "16", TraceLine("i", 1), "18",
          FreeLine("i++"), "21"}},
        {"a while first in a do-while body stays a loop", kWhileFirstInDoWhile,
         {"42", HeadLine(20, "b"), FreeLine("x++"), "21", HeadLine(43, "c")}},
        {"a while first in a while body stays a loop", kWhileFirstInWhile,
         {HeadLine(20, "a"), HeadLine(20, "b"), "1", "21", "21"}},
    };
}

std::vector<ListCase> EnteredForCases() {
    return {
        {"for loop entered at its test", kEnteredFor,
         {FreeLine("for (var Register_7_ = 0; Register_7_ < 10; Register_7_++) { trace(Register_7_); }"),
          TraceLine("\"done\"", 0)}},
        {"with a continue to the increment", kEnteredForContinue,
         {FreeLine("for (var Register_7_ = 0; Register_7_ < 10; Register_7_++) { if (Register_7_ == 5){ continue; } "
                   "trace(Register_7_); }"),
          TraceLine("\"done\"", 0)}},
        // A statement that is no expression stays where it is; two increments join with a comma.
        {"without initialiser, two increments", kEnteredForAfterTrace,
         {TraceLine("\"t\"", 0), FreeLine("for (; i < j; i++, j--) { trace(i); }")}},
        {"both compilers' for loops side by side", kBothForLoops,
         {FreeLine("i = 0"), HeadLine(20, "i < 3"), HeadLine(15, "i == 1"), "16", TraceLine("i", 1), "18",
          FreeLine("i++"), "21", FreeLine("for (j = 0; j < 3; j++) { if (j == 1){ continue; } trace(j); }")}},
        {"break out of it inside a function", kEnteredForBreakInFunction,
         {"37^°0^°0^°find^°a^°^°^°^°0^°0^°0^°0^°0^°0^°",
          FreeLine("for (var Register_2_ = 0; Register_2_ < a.length; Register_2_++) { if (a[Register_2_] == 0){ "
                   "break; } }"),
          "40^°0^°0^°Register_2_^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "38"}},
        {"one inside the other", kNestedEnteredFor,
         {FreeLine("for (i = 0; i < 2; i++) { for (j = 0; j < 2; j++) { trace((i + j)); } }")}},
    };
}

std::vector<ListCase> SwitchAndDoCases() {
    return {
        {"one case and a default", kOneCaseDefault,
         {HeadLine(53, "x"), HeadLine(55, "1"), FreeLine("a = 1"), "46", kDefault, FreeLine("a = 4"), "54",
          TraceLine("a", 1)}},
        {"one case without a default", kOneCaseNoDefault,
         {HeadLine(53, "x"), HeadLine(55, "1"), FreeLine("a = 1"), "54", TraceLine("a", 1)}},
        // Without a break nothing tells the default from the statement after the switch; both
        // forms run the same.
        {"one case falling through into the default", kOneCaseFallThrough,
         {HeadLine(53, "x"), HeadLine(55, "1"), FreeLine("a = 1"), "54", FreeLine("a = 4"), TraceLine("a", 1)}},
        {"do-while at the first record", kDoWhileAtStart, {"42", FreeLine("i++"), HeadLine(43, "i < 3")}},
        {"two do-whiles at the first record", kTwoDoWhilesAtStart,
         {"42", "42", "1", HeadLine(43, "a"), HeadLine(43, "b")}},
    };
}

// A break or continue that ends a body written as text: kept unless the loop goes on there anyway.
std::vector<ListCase> BodyEndCases() {
    return {
        {"break that ends a with inside a while", kWithBreakInLiteral,
         {FreeLine("f = function () { while (i < 3){ i++; with(o){ trace(i); break; } trace(\"after\"); } trace(\"out\"); }")}},
        {"break that ends the body of a for loop entered at its test", kEnteredForBreakAtEnd,
         {FreeLine("for (i = 0; i < 3; i++) { trace(i); break; }")}},
        {"continue that ends a with inside a while", kWithContinueInLiteral,
         {FreeLine("f = function () { while (i < 3){ i++; with(o){ trace(i); continue; } trace(\"after\"); } }")}},
        {"continue that ends a while body", kWhileContinueAtEndInLiteral,
         {FreeLine("f = function () { while (i < 3){ i++; } }")}},
    };
}

void RunFlowTable(const std::vector<ListCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WalkRun run;
        EXPECT_EQ(DecompileReadable(run.d, test::Avm1(c.code)), c.lines);
        EXPECT_EQ(test::ScriptBalanceFault(testing::Lines(run.d.m_RecordBuffer)), "");
    }
}

TEST(WalkFlow, ContinueInsideLoops) { RunFlowTable(ContinueCases()); }
TEST(WalkFlow, ForLoopsEnteredAtTheTest) { RunFlowTable(EnteredForCases()); }
TEST(WalkFlow, OneCaseSwitchAndDoWhileAtTheStart) { RunFlowTable(SwitchAndDoCases()); }
TEST(WalkFlow, JumpsThatEndABodyWrittenAsText) { RunFlowTable(BodyEndCases()); }

// A list of the tables above with what sets up its names before it and what reads its results
// after it, and the source form of the whole.
struct MeaningCase {
    const char* name;
    std::string source;
    std::string before;  // assembled before the list
    const char* list;
    std::string after;  // assembled after it
};

std::vector<MeaningCase> MeaningCases() {
    const std::string iZero = "Push \"i\", 0\nSetVariable\n";
    const std::string traceI = "\nPush \"i\"\nGetVariable\nTrace";
    auto xIs = [](int v) { return "Push \"x\", " + std::to_string(v) + "\nSetVariable\nPush \"a\", 0\nSetVariable\n"; };
    return {
        {"if (c) continue; in a while", "i = 0; while (i < 10) { i++; if (i == 5) continue; trace(i); } trace(i);",
         iZero, kWhileContinue, traceI},
        {"continue in a while of a function literal",
         "i = 0; f = function () { while (i < 10) { i++; if (i == 5) continue; trace(i); } }; f(); trace(i);", iZero,
         kWhileContinueInLiteral, "\nPush 0, \"f\"\nCallFunction\nPop" + traceI},
        {"continue in a do-while", "i = 0; do { i++; if (i == 5) continue; trace(i); } while (i < 10); trace(i);", "",
         kDoWhileContinue, traceI},
        {"continue in a for..in", "o = {a: 1, b: 2, c: 3}; for (k in o) { if (k == \"a\") continue; trace(k); }",
         "Push \"o\", \"a\", 1, \"b\", 2, \"c\", 3, 3\nInitObject\nSetVariable\n", kForInContinue, ""},
        {"continue in the authoring tool's for loop",
         "for (i = 0; i < 10; i++) { if (i == 5) continue; trace(i); } trace(i);", "", kToolForContinue, traceI},
        {"for loop entered at its test", "for (var i = 0; i < 10; i++) { trace(i); } trace(\"done\");", "",
         kEnteredFor, ""},
        {"with a continue to the increment",
         "for (var i = 0; i < 10; i++) { if (i == 5) continue; trace(i); } trace(\"done\");", "",
         kEnteredForContinue, ""},
        {"without initialiser, two increments", "i = 0; j = 6; trace(\"t\"); for (; i < j; i++, j--) { trace(i); }",
         "Push \"i\", 0\nSetVariable\nPush \"j\", 6\nSetVariable\n", kEnteredForAfterTrace, ""},
        {"both compilers' for loops side by side",
         "for (i = 0; i < 3; i++) { if (i == 1) continue; trace(i); } "
         "for (j = 0; j < 3; j++) { if (j == 1) continue; trace(j); }",
         "", kBothForLoops, ""},
        {"break out of it inside a function",
         "function find(a) { for (var i = 0; i < a.length; i++) { if (a[i] == 0) break; } return i; } "
         "trace(find([4, 5, 0, 6])); trace(find([1]));",
         "", kEnteredForBreakInFunction,
         "\nPush 6, 0, 5, 4, 4\nInitArray\nPush 1, \"find\"\nCallFunction\nTrace"
         "\nPush 1, 1\nInitArray\nPush 1, \"find\"\nCallFunction\nTrace"},
        {"one inside the other", "for (i = 0; i < 2; i++) { for (j = 0; j < 2; j++) { trace(i + j); } }", "",
         kNestedEnteredFor, ""},
        {"one case and a default, the case", "x = 1; a = 0; switch (x) { case 1: a = 1; break; default: a = 4; } trace(a);",
         xIs(1), kOneCaseDefault, ""},
        {"one case and a default, the default",
         "x = 2; a = 0; switch (x) { case 1: a = 1; break; default: a = 4; } trace(a);", xIs(2), kOneCaseDefault, ""},
        {"one case without a default", "x = 2; a = 0; switch (x) { case 1: a = 1; break; } trace(a);", xIs(2),
         kOneCaseNoDefault, ""},
        {"break that ends a with inside a while",
         "i = 0; o = {}; f = function () { while (i < 3) { i++; with (o) { trace(i); break; } trace(\"after\"); } trace(\"out\"); }; "
         "f(); trace(i);",
         "Push \"i\", 0\nSetVariable\nPush \"o\", 0\nInitObject\nSetVariable\n", kWithBreakInLiteral,
         "\nPush 0, \"f\"\nCallFunction\nPop" + traceI},
        {"break that ends a for loop entered at its test", "for (i = 0; i < 3; i++) { trace(i); break; } trace(i);",
         "", kEnteredForBreakAtEnd, traceI},
        {"continue that ends a with inside a while",
         "i = 0; o = {}; f = function () { while (i < 3) { i++; with (o) { trace(i); continue; } trace(\"after\"); } }; "
         "f(); trace(i);",
         "Push \"i\", 0\nSetVariable\nPush \"o\", 0\nInitObject\nSetVariable\n", kWithContinueInLiteral,
         "\nPush 0, \"f\"\nCallFunction\nPop" + traceI},
        {"one case falling through, the case", "x = 1; a = 0; switch (x) { case 1: a = 1; default: a = 4; } trace(a);",
         xIs(1), kOneCaseFallThrough, ""},
    };
}

// The source form and the decompiled text print the same in node, and the case prints enough
// for a wrong loop to show.
TEST(WalkFlow, DecompiledFlowRunsAsItsSource) {
    const std::vector<MeaningCase> cases = MeaningCases();
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        texts.push_back(c.source);
        texts.push_back(test::DecompiledSource(test::Avm1(c.before + c.list + c.after)).text);
    }
    const std::vector<test::NodeRun> runs = test::RunInNode(texts);
    ASSERT_EQ(runs.size(), texts.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const test::NodeRun& source = runs[2 * k];
        const test::NodeRun& decompiled = runs[2 * k + 1];
        EXPECT_EQ(source.error, "");
        EXPECT_NE(source.out, "");
        EXPECT_EQ(decompiled.out, source.out) << texts[2 * k + 1] << "\n" << decompiled.error;
        EXPECT_EQ(decompiled.error, "") << texts[2 * k + 1];
    }
}

}  // namespace
}  // namespace tarq
