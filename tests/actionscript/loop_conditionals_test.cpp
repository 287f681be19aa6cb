// Conditional expressions, nested, in the tests, updates and bodies of loops: a for loop whose
// compiler enters it at its test is still read as a loop (and written on one line) when its
// test holds a ?:.
#include <gtest/gtest.h>

#include <vector>

#include "support/node_script_check.h"

namespace tarq {
namespace {

// Each case gives a description, a source script, an assembly listing and the exact text expected
// from that listing. The first two share one source but differ in loop shape, so the same program
// must come out as a while loop from either listing.
std::vector<test::DecompiledRunCase> ConditionalLoopCases() {
    // In these listings ?: puts its false arm first: c > 1 ? 1 : 2 is Greater, If L4, Push 2, Jump
    // L5, then L4: Push 1. The first listing jumps straight to its test at L0 and branches back to
    // L8 while it holds, and its text is one line ending in };. The second tests at L8, leaves
    // through Less2, Not, If L2, and jumps back, printing over several lines. The do-while keeps
    // its test at the bottom and branches back without Not.
    return {
        {"a for loop entered at its test, ?: in its test and update",
         "var c = 3; for (var i = 0; i < (c === 3 ? 4 : 2); i += (c > 1 ? 1 : 2)) { trace(i > 1 ? (i > 2 ? \"big\" : \"mid\") : \"small\"); }",
         "Push \"c\", 3\nDefineLocal\nPush \"i\", 0\nDefineLocal\nJump L0\nL8:\nPush \"i\"\nGetVariable\nPush 1\nGreater\nIf L1\nPush \"small\"\nJump L2\nL1:\nPush \"i\"\nGetVariable\nPush 2\nGreater\nIf L3\nPush \"mid\"\nJump L2\nL3:\nPush \"big\"\nL2:\nTrace\nPush \"i\", \"i\"\nGetVariable\nPush \"c\"\nGetVariable\nPush 1\nGreater\nIf L4\nPush 2\nJump L5\nL4:\nPush 1\nL5:\nAdd2\nSetVariable\nL0:\nPush \"i\"\nGetVariable\nPush \"c\"\nGetVariable\nPush 3\nStrictEquals\nIf L6\nPush 2\nJump L7\nL6:\nPush 4\nL7:\nLess2\nIf L8",
         "var c = 3;\nvar i = 0;\nwhile (i < (c === 3 ? 4 : 2)) { trace(i > 1 ? (i > 2 ? \"big\" : \"mid\") : \"small\"); i += (c > 1 ? 1 : 2); };"},
        {"the same written by the authoring tool",
         "var c = 3; for (var i = 0; i < (c === 3 ? 4 : 2); i += (c > 1 ? 1 : 2)) { trace(i > 1 ? (i > 2 ? \"big\" : \"mid\") : \"small\"); }",
         "Push \"c\", 3\nDefineLocal\nPush \"i\", 0\nDefineLocal\nL8:\nPush \"i\"\nGetVariable\nPush \"c\"\nGetVariable\nPush 3\nStrictEquals\nIf L0\nPush 2\nJump L1\nL0:\nPush 4\nL1:\nLess2\nNot\nIf L2\nPush \"i\"\nGetVariable\nPush 1\nGreater\nIf L3\nPush \"small\"\nJump L4\nL3:\nPush \"i\"\nGetVariable\nPush 2\nGreater\nIf L5\nPush \"mid\"\nJump L4\nL5:\nPush \"big\"\nL4:\nTrace\nPush \"i\", \"i\"\nGetVariable\nPush \"c\"\nGetVariable\nPush 1\nGreater\nIf L6\nPush 2\nJump L7\nL6:\nPush 1\nL7:\nAdd2\nSetVariable\nJump L8\nL2:",
         "var c = 3;\nvar i = 0;\nwhile (i < (c === 3 ? 4 : 2)) {\ntrace(i > 1 ? (i > 2 ? \"big\" : \"mid\") : \"small\");\ni += (c > 1 ? 1 : 2);\n}"},
        {"nested ?: in a while test and body",
         "var c = 2; var i = 0; while (i < (c > 1 ? (c > 2 ? 5 : 3) : 1)) { i += (c === 2 ? 1 : 2); c = (i > 1 ? (c < 9 ? c : 0) : c); trace(i + \",\" + c); }",
         "Push \"c\", 2\nDefineLocal\nPush \"i\", 0\nDefineLocal\nL9:\nPush \"i\"\nGetVariable\nPush \"c\"\nGetVariable\nPush 1\nGreater\nIf L0\nPush 1\nJump L1\nL0:\nPush \"c\"\nGetVariable\nPush 2\nGreater\nIf L2\nPush 3\nJump L1\nL2:\nPush 5\nL1:\nLess2\nNot\nIf L3\nPush \"i\", \"i\"\nGetVariable\nPush \"c\"\nGetVariable\nPush 2\nStrictEquals\nIf L4\nPush 2\nJump L5\nL4:\nPush 1\nL5:\nAdd2\nSetVariable\nPush \"c\", \"i\"\nGetVariable\nPush 1\nGreater\nIf L6\nPush \"c\"\nGetVariable\nJump L7\nL6:\nPush \"c\"\nGetVariable\nPush 9\nLess2\nIf L8\nPush 0\nJump L7\nL8:\nPush \"c\"\nGetVariable\nL7:\nSetVariable\nPush \"i\"\nGetVariable\nPush \",\"\nAdd2\nPush \"c\"\nGetVariable\nAdd2\nTrace\nJump L9\nL3:",
         "var c = 2;\nvar i = 0;\nwhile (i < (c > 1 ? (c > 2 ? 5 : 3) : 1)) {\ni += (c === 2 ? 1 : 2);\nc = i > 1 ? (c < 9 ? c : 0) : c;\ntrace(((i + \",\") + c));\n}"},
        {"nested ?: in a do-while test",
         "var i = 0; do { i++; trace(i === 2 ? \"two\" : (i > 2 ? \"more\" : \"less\")); } while (i < (i === 1 ? 3 : 4));",
         "Push \"i\", 0\nDefineLocal\nL6:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nPush \"i\"\nGetVariable\nPush 2\nStrictEquals\nIf L0\nPush \"i\"\nGetVariable\nPush 2\nGreater\nIf L1\nPush \"less\"\nJump L2\nL1:\nPush \"more\"\nL2:\nJump L3\nL0:\nPush \"two\"\nL3:\nTrace\nPush \"i\"\nGetVariable\nPush \"i\"\nGetVariable\nPush 1\nStrictEquals\nIf L4\nPush 4\nJump L5\nL4:\nPush 3\nL5:\nLess2\nIf L6",
         "var i = 0;\ndo {\ni++;\ntrace(i === 2 ? \"two\" : (i > 2 ? \"more\" : \"less\"));\n} while (i < (i === 1 ? 3 : 4));"},
    };
}

// One test covers all four shapes: two entries into the same for loop, a while test and a do-while
// test, each holding nested ?: in its head.
TEST(LoopConditionals, ConditionalsInLoopHeadsKeepTheLoop) {
    test::ExpectDecompiledTextsThatRunAsTheirSources(ConditionalLoopCases());
}

}  // namespace
}  // namespace tarq
