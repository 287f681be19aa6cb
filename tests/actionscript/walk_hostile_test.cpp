// Hostile lists that reach the walk's loops, switches, functions and try: each ends on its
// own, without the budget; and scripts that stay apart from one another.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/avm1_listing.h"
#include "support/compiled_frame_script.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using testing::DecompileReadable;
using testing::FreeLine;
using testing::WalkRun;

struct HostileCase {
    const char* name;
    std::string code;
    std::vector<std::string> lines;
};

TEST(WalkHostile, EndsWithoutTheBudget) {
    const std::vector<HostileCase> cases = {
        {"a case If into the middle of an action",
         "Push \"i\"\nGetVariable\nStoreRegister 0\nPush 0\nStrictEquals\nIf 1\nJump end\nPlay\nend:\nStop",
         {"53^°0^°0^°i^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "55^°0^°0^°0^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "46", "1", "54",
          "2"}},
        {"a method chain without a register push",
         "Push \"x\"\nDefineFunction \"\", end\nPlay\nend:\nStoreRegister 1\nSetVariable\nStop",
         {FreeLine("x = function () { play(); }"), "2"}},
        // The payload: "f", 65535 parameters, 1 register, no flags, (1, "a"), code size 0.
        {"65535 parameters in 12 bytes", "Action 0x8E 66 00 FF FF 01 00 00 01 61 00 00 00\nPlay",
         {"37^°0^°0^°f^°a^°^°^°^°0^°0^°0^°0^°0^°0^°", "38", "1"}},
        {"a try of 3 bytes", "Action 0x8F 00 05 00\nPlay\nStop", {FreeLine("try { }"), "1", "2"}},
        {"a DefineFunction without payload", "Action 0x9B\nPlay", {"1"}},
        {"a With without payload", "Push \"o\"\nAction 0x94\nPlay", {"50^°0^°0^°\"o\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "51", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run;
        EXPECT_EQ(DecompileReadable(run.d, test::Avm1(c.code)), c.lines);
        EXPECT_FALSE(run.d.WorkBudgetSpent());
        EXPECT_TRUE(run.host.messages.empty());
    }
}

TEST(WalkHostile, SwitchWhoseNextTestIsNoCaseTestEnds) {
    // The first case's body holds an If that looks like the next case's: the walk goes back to
    // a "test" of plain pushes, and must not go back again.
    WalkRun run;
    const std::vector<std::string> lines = DecompileReadable(run.d, test::Avm1(R"(Push "i"
GetVariable
StoreRegister 0
Push 0
StrictEquals
If c0
Push 5
Pop
Jump end
c0:
Play
Push 1
If c1
c1:
Stop
end:
NextFrame)"));
    EXPECT_FALSE(lines.empty());
    EXPECT_FALSE(run.d.WorkBudgetSpent());
}

TEST(WalkHostile, MutantsOfLoopsFunctionsAndTryEnd) {
    // Component mode on, so the parameter records meet the mutants too.
    const std::vector<test::Bytes> seeds = {test::Avm1(test::kCompiledLoopsScript),
                                            test::Avm1(test::kCompiledScopesScript)};
    std::mt19937 random(26);
    WalkRun run;
    run.d.SetComponentMode(true);
    for (int round = 0; round < 5000; ++round) {
        for (const auto& seed : seeds) {
            DecompileReadable(run.d, test::MutateActionList(seed, random));
            // Whatever the list, no text is left to lead the next script.
            ASSERT_EQ(run.d.m_nTextMode, 0);
            ASSERT_EQ(run.d.m_strScriptText, "");
        }
    }
    // The seeds themselves are compiler lists: well inside the budget.
    for (const auto& seed : seeds) {
        DecompileReadable(run.d, seed);
        EXPECT_FALSE(run.d.WorkBudgetSpent());
    }
}

TEST(WalkIsolation, TextLeftOpenStaysInItsScript) {
    WalkRun run;
    // A work budget that runs out inside a literal's body leaves the text at level 2.
    std::string code = "Push \"c\"\nGetVariable\nDefineFunction \"\", fe\n";
    for (int k = 0; k < 50; ++k) code += "Play\n";
    code += "fe:\nTrace\nStop";
    const test::Bytes list = test::Avm1(code);
    std::vector<std::string> first;
    for (int64_t budget = 1; budget < 5000 && first.empty(); ++budget) {
        run.d.SetWorkBudget(budget);
        std::vector<std::string> lines = DecompileReadable(run.d, list);
        if (!lines.empty() && lines.back().starts_with("41^°1^°1^°function () { play(); play();")) first = lines;
    }
    run.d.SetWorkBudget(0);
    ASSERT_FALSE(first.empty()) << "no budget stopped the walk inside the body";
    EXPECT_FALSE(first.back().ends_with("}^°^°^°^°^°1^°1^°0^°0^°0^°0^°"));
    EXPECT_EQ(run.d.m_nTextMode, 0);
    EXPECT_EQ(run.d.m_strScriptText, "");
    EXPECT_TRUE(run.d.m_LiteralFrames.empty());
    EXPECT_EQ(DecompileReadable(run.d, test::Avm1("Stop")), std::vector<std::string>{"2"});
}

TEST(WalkIsolation, EndInsideABodyLeavesNothingOpen) {
    WalkRun run;
    // The body's end lies behind the End, where no record is: the script stops inside it.
    DecompileReadable(run.d, test::Avm1("DefineFunction \"f\", end\nPlay\nBytes 00\nStop\nend:", {.appendEnd = false}));
    const std::vector<std::string> second = DecompileReadable(
        run.d, test::Avm1("Push \"o\"\nGetVariable\nPush \"m\"\nDefineFunction \"\", end\nPlay\nend:\nSetMember"));
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), "61");
}

TEST(WalkIsolation, ManyLiteralsAcrossManyScripts) {
    WalkRun run;
    std::string code;
    for (int k = 0; k < 5; ++k) code += "Push \"x\"\nDefineFunction \"\", e" + std::to_string(k) + "\nPlay\ne" +
                                        std::to_string(k) + ":\nSetVariable\n";
    const test::Bytes bytes = test::Avm1(code);
    const std::vector<std::string> expected(5, FreeLine("x = function () { play(); }"));
    for (int script = 0; script < 300; ++script) {
        ASSERT_EQ(DecompileReadable(run.d, bytes), expected) << script;
        ASSERT_TRUE(run.d.m_abFunctionKind.empty());
        ASSERT_EQ(run.d.m_nTextMode, 0);
    }
}

}  // namespace
}  // namespace tarq
