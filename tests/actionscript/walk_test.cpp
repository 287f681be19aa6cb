// Assembled action lists through DecompileActions, record lines out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actionscript/decompiler.h"
#include "emitter_test_util.h"
#include "support/avm1_assembler.h"
#include "support/avm1_listing.h"
#include "support/compiled_frame_script.h"

#include <random>
#include "support/script_balance.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using test::Avm1;
using test::Bytes;
using test::kCompiledFrameScript;

using testing::Readable;
using QuietHost = testing::RecordingHost;

// host is declared before d, and members are built in declaration order. So the host already
// exists when d is constructed with its address and starts reporting to it.
struct Session {
    QuietHost host;
    ActionDecompiler d{&host};
    std::vector<std::string> lines;
};

std::vector<std::string> Decompile(ActionDecompiler& d, const Bytes& bytes) {
    d.ResetDecompilerState();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    d.DecompileActions(copy.get(), static_cast<int32_t>(bytes.size()));
    std::vector<std::string> out;
    for (const std::string& line : testing::Lines(d.m_RecordBuffer)) out.push_back(Readable(line));
    return out;
}

std::vector<std::string> Decompile(std::string_view text) {
    Session run;
    return Decompile(run.d, Avm1(text));
}

// Free, Head and Trace build the expected readable form of one record: a code followed by fields,
// each ending with the separator. Free fixes every field except the text. Head takes the code and
// the condition text. Trace takes the text and a flag placed in the ninth field. For example,
// Trace("a", 1) gives 27, 0, 0, a, four empty fields, then 1 and five zeros.
std::string Free(std::string_view text) { return "41^°1^°1^°" + std::string(text) + "^°^°^°^°^°1^°1^°0^°0^°0^°0^°"; }
std::string Head(int id, std::string_view condition) {
    return std::to_string(id) + "^°0^°0^°" + std::string(condition) + "^°^°^°^°^°0^°0^°0^°0^°0^°0^°";
}
std::string Trace(std::string_view text, int expression) {
    return "27^°0^°0^°" + std::string(text) + "^°^°^°^°^°" + std::to_string(expression) + "^°0^°0^°0^°0^°0^°";
}

struct WalkCase {
    const char* name;
    const char* code;
    std::vector<std::string> lines;
};

// Each listing is assembled with Avm1 and the whole vector of readable lines must match. In the
// expected output, a Not followed by an If that jumps past the then part reads as an if head on
// the plain condition. Chains built with PushDuplicate read as && and ||.
TEST(MainWalk, Table) {
    // Edge cases in the table: a constant index past the pool reads as undefined. The 00 byte ends
    // the list, so the Stop after it gives no line. A Jump of offset 0 yields no line of its own.
    const std::vector<WalkCase> cases = {
        {"if", R"(Push "a"
GetVariable
Not
If skip
Play
skip:
Stop)",
         {Head(15, "a"), "1", "18", "2"}},
        {"if else", R"(Push "a"
GetVariable
Not
If elsePart
Play
Jump end
elsePart:
Stop
end:
NextFrame)",
         {Head(15, "a"), "1", "16", "2", "18", "0^°0^°3^°^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}},
        {"if else if else", R"(Push "score"
GetVariable
Push 5
Greater
Not
If second
Push "high"
Trace
Jump end
second:
Push "score"
GetVariable
Push 5
Equals2
Not
If third
Push "five"
Trace
Jump end
third:
Stop
end:
Play)",
         {Head(15, "score > 5"), Trace("\"high\"", 0), Head(17, "score == 5"), Trace("\"five\"", 0), "16", "2",
          "18", "1"}},
        {"and", R"(Push "a"
GetVariable
PushDuplicate
Not
If andEnd
Pop
Push "b"
GetVariable
andEnd:
Not
If skip
Play
skip:)",
         {Head(15, "a && b"), "1", "18"}},
        {"or", R"(Push "a"
GetVariable
PushDuplicate
If orEnd
Pop
Push "b"
GetVariable
orEnd:
Not
If skip
Play
skip:)",
         {Head(15, "a || b"), "1", "18"}},
        {"not of and", R"(Push "a"
GetVariable
PushDuplicate
Not
If andEnd
Pop
Push "b"
GetVariable
andEnd:
Not
Trace)",
         {Trace("!(a && b)", 1)}},
        {"not of call", R"(Push "x"
GetVariable
Push 1
Push "f"
CallFunction
Not
Trace)",
         {Trace("!f(x)", 1)}},
        {"greater or equal from less", R"(Push "a"
GetVariable
Push "b"
GetVariable
Less2
Not
Not
If skip
Play
skip:)",
         {Head(15, "a >= b"), "1", "18"}},
        {"strict equals", R"(Push "a"
GetVariable
Push "b"
GetVariable
StrictEquals
Not
If skip
Play
skip:)",
         {Head(15, "a === b"), "1", "18"}},
        {"strict not equals", R"(Push "a"
GetVariable
Push "b"
GetVariable
StrictEquals
Not
Not
If skip
Play
skip:)",
         {Head(15, "a !== b"), "1", "18"}},
        {"strict equals negated as a value", R"(Push "a"
GetVariable
Push "b"
GetVariable
StrictEquals
Not
Trace)",
         {Trace("a !== b", 1)}},
        {"conditional in trace", R"(Push "s"
GetVariable
Push 7
Greater
If yes
Push "small"
Jump end
yes:
Push "big"
end:
Trace)",
         {Trace("s > 7 ? \"big\" : \"small\"", 1)}},
        {"register assignment", R"(Push "a"
GetVariable
StoreRegister 1
Pop
Push r:1
Trace)",
         {Free("var Register_1_ = a"), Trace("Register_1_", 1)}},
        // The register holds a copy of a: its increment leaves a as it is.
        {"register increment", R"(Push "a"
GetVariable
StoreRegister 4
Pop
Push r:4
Increment
StoreRegister 4
Pop
Play)",
         {Free("var Register_4_ = a"), Free("Register_4_++"), "1"}},
        {"second constant pool replaces the first", R"(ConstantPool "x", "y"
Push c:1
Trace
ConstantPool "z"
Push c:0
Trace)",
         {Trace("\"y\"", 0), Trace("\"z\"", 0)}},
        {"empty pool entry keeps indexes", R"(ConstantPool "", "k"
Push c:1
Trace
Push c:0
Trace)",
         {Trace("\"k\"", 0), Trace("\"\"", 0)}},
        {"float", R"(Push float:1.5
Trace)",
         {Trace("1.5", 1)}},
        {"register 12", R"(Push "a"
GetVariable
StoreRegister 12
Pop
Push r:12
Trace)",
         {Free("var Register_12_ = a"), Trace("Register_12_", 1)}},
        {"constant past the pool", R"(ConstantPool "x"
Push c:3
Trace)",
         {Trace("undefined", 1)}},
        {"end in the middle", R"(Play
Bytes 00
Stop)",
         {"1"}},
        {"call and method call", R"(Push "x", 1, 2, "f"
CallFunction
Pop
Push "n"
GetVariable
Push 1
Push "o"
GetVariable
Push "m"
CallMethod
Pop)",
         {Free("f(1, \"x\")"), Free("o.m(n)")}},
        {"constructor with literals", R"(Push "k", 4, 1
InitObject
Push 3, 2, 2
InitArray
Push 1, 3, "Foo"
NewObject
Trace)",
         {Trace("new Foo(1, [2, 3], {k:4})", 1)}},
        {"unmarked jump of offset 0", R"(Jump 0
Play)",
         {"1"}},
        {"two links ending at one offset", R"(Push "a"
GetVariable
PushDuplicate
Not
If end
Pop
Push "b"
GetVariable
PushDuplicate
Not
If end
Pop
Push "c"
GetVariable
end:
Not
If skip
Play
skip:)",
         {Head(15, "a && b && c"), "1", "18"}},
        {"register assignment inside a conditional", R"(Push "c"
GetVariable
If yes
Push "a"
GetVariable
StoreRegister 2
Pop
Push 1
Jump end
yes:
Push 2
end:
Trace)",
         {Trace("c ? 2 : ( Register_2_ = a,1)", 1)}},
        {"set target first", R"(SetTarget2
Play)",
         {"8^°0^°0^°VELDMARSHvar^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "1", "9"}},
    };
    // SCOPED_TRACE adds the case name to any failure, because a mismatch is reported as a whole
    // vector and does not by itself say which case failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decompile(c.code), c.lines);
    }
}


// The movie's compiled frame script must give exactly this sequence: an assignment record for
// score = 10, the if-else chain, and the combined condition (a && b) || !c. It also gives the
// conditional trace, the function and method calls, and the constructor.
TEST(MainWalk, FrameScriptOfTheMovie) {
    const std::vector<std::string> lines = Decompile(kCompiledFrameScript);
    const std::vector<std::string> expected = {
        "39^°0^°0^°score = 10^°^°^°^°^°0^°0^°0^°0^°0^°0^°",
        Head(15, "score > 5"),
        Trace("\"high\"", 0),
        Head(17, "score == 5"),
        Trace("\"five\"", 0),
        "16",
        "2",
        "18",
        Head(15, "(a && b) || !c"),
        "1",
        "18",
        Trace("score > 7 ? \"big\" : \"small\"", 1),
        Free("f(1, \"x\")"),
        Free("o.m(n)"),
        Trace("new Foo(1, [2, 3], {k:4})", 1),
    };
    EXPECT_EQ(lines, expected);
}

// Checks the raw record lines, not the readable ones, of the frame script and three small
// listings. The two direct calls at the end show that ScriptBalanceFault does report a fault, so
// an empty result above means something.
TEST(MainWalk, CompilerShapedScriptsAreBalanced) {
    std::vector<std::string> scripts = {std::string(kCompiledFrameScript)};
    // In the first listing the inner if ends on Jump c over the outer else. In the second the
    // inner if has its own else, and the outer else follows that else's end jump. The third starts
    // with SetTarget2.
    for (const char* extra : {"Push 1\nNot\nIf a\nPush 2\nNot\nIf b\nPlay\nb:\nJump c\na:\nStop\nc:",
                              "Push 1\nNot\nIf e\nPush 2\nNot\nIf f\nPlay\nJump g\nf:\nStop\ng:\nJump h\ne:\nNextFrame\nh:",
                              "SetTarget2\nPlay"}) {
        scripts.emplace_back(extra);
    }
    for (const auto& script : scripts) {
        Session run;
        std::vector<std::string> raw;
        Decompile(run.d, Avm1(script));
        for (const auto& line : testing::Lines(run.d.m_RecordBuffer)) raw.push_back(line);
        EXPECT_EQ(test::ScriptBalanceFault(raw), "") << script;
        EXPECT_FALSE(raw.empty());
    }
    EXPECT_NE(test::ScriptBalanceFault({"15", "21"}), "");  // the checker sees a wrong end
    EXPECT_NE(test::ScriptBalanceFault({"16"}), "");
}

TEST(MainWalk, MutantsOfTheFrameScriptEnd) {
    const Bytes seed = Avm1(kCompiledFrameScript);
    std::mt19937 random(1112);
    Session run;
    for (int round = 0; round < 3000; ++round) {
        const Bytes mutant = test::MutateActionList(seed, random);
        Decompile(run.d, mutant);
        // ASSERT stops at the first mutant that breaks this, instead of repeating the failure for
        // all the remaining rounds.
        ASSERT_EQ(run.d.g_bActionsSeen, 1);
    }
    EXPECT_TRUE(run.host.messages.size() < 3000u);
}

// With a budget of 5, the walk stops after five Play records and keeps exactly those five lines.
// It reports the malformed-actions message once to the host and as the last log entry.
TEST(MainWalk, WorkBudgetStopsWithTheLinesSoFar) {
    std::string code;
    for (int k = 0; k < 49; ++k) code += "Play\n";
    const Bytes bytes = Avm1(code);  // 50 records with End
    Session run;
    run.d.SetWorkBudget(5);
    const std::vector<std::string> lines = Decompile(run.d, bytes);
    EXPECT_TRUE(run.d.WorkBudgetSpent());
    EXPECT_EQ(lines.size(), 5u);
    for (const auto& line : lines) EXPECT_EQ(line, "1");
    EXPECT_EQ(run.host.messages, std::vector<std::string>{std::string(kMalformedActionsMessage)});
    EXPECT_EQ(run.host.log.back(), kMalformedActionsMessage);

    // The default budget lets the same list through.
    Session unbounded;
    // The default budget passes all 49 Play records, one line each. The End record adds no line,
    // and the host gets no message.
    EXPECT_EQ(Decompile(unbounded.d, bytes).size(), 49u);
    EXPECT_FALSE(unbounded.d.WorkBudgetSpent());
    EXPECT_TRUE(unbounded.host.messages.empty());
}

// After k rounds, register 0's expression holds 2^k copies of x. With 60 rounds that far exceeds
// the 1 << 20 = 1,048,576 passed as SetWorkBudget's second argument, already near round 20. Both
// the work budget and the text budget must then read as spent.
TEST(MainWalk, TextBudgetStopsDoublingNames) {
    // Each round doubles the register's text: x, x + x, ... (register 0, the compilers' scratch
    // register, stands for its value; others become variables)
    std::string code = "Push \"x\"\nGetVariable\nStoreRegister 0\nPop\n";
    for (int k = 0; k < 60; ++k) code += "Push r:0, r:0\nAdd2\nStoreRegister 0\n";
    code += "Trace";
    Session run;
    run.d.SetWorkBudget(0, 1 << 20);
    Decompile(run.d, Avm1(code));
    EXPECT_TRUE(run.d.WorkBudgetSpent());
    EXPECT_TRUE(run.d.TextBudgetSpent());
    // The list is well formed: only its text was too long, which the driver says with its place.
    EXPECT_TRUE(run.host.messages.empty());
    // The last log entry must differ from the malformed-actions message, since the text length,
    // not a bad list, ended the walk.
    EXPECT_NE(run.host.log.back(), kMalformedActionsMessage);
}

}  // namespace
}  // namespace tarq
