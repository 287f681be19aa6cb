// A left-grouped expression grows at its end and gets its opening parentheses in front only
// when something other than the next join reads it: every such reader sees the whole text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_script_check.h"

namespace tarq {
namespace {

// ((a + 1) + 2), left on the stack as one operand.
#define GROUPED_SUM "Push \"a\"\nGetVariable\nPush 1\nAdd2\nPush 2\nAdd2\n"

// Each entry holds a case name, an action listing in the assembler's one-action-per-line form, and
// the text expected back. GROUPED_SUM leaves ((a + 1) + 2) as one operand, and each expected text
// shows where it gains a pair of parentheses of its own. In "swapped", StackSwap puts the sum
// below x, so Subtract reads it as the left side: ((a + 1) + 2) - x, wrapped again inside trace.
// In the assignment the sum stands as (a + 1) + 2, with no pair around it.
std::vector<test::DecompiledTextCase> GroupedOperandCases() {
    return {
        {"assigned", "Push \"x\"\n" GROUPED_SUM "SetVariable", "x = (a + 1) + 2;"},
        {"traced", GROUPED_SUM "Trace", "trace(((a + 1) + 2));"},
        {"read as a name", GROUPED_SUM "GetVariable\nTrace", "trace(eval(((a + 1) + 2)));"},
        {"a right operand", "Push \"x\"\nGetVariable\n" GROUPED_SUM "Subtract\nTrace", "trace((x - ((a + 1) + 2)));"},
        {"under a unary minus", "Push 0\n" GROUPED_SUM "Subtract\nTrace", "trace(-((a + 1) + 2));"},
        {"a product's left operand", GROUPED_SUM "Push 3\nMultiply\nTrace", "trace(((a + 1) + 2) * 3);"},
        {"a remainder's left operand", GROUPED_SUM "Push 3\nModulo\nPush 4\nAdd2\nTrace",
         "trace(((((a + 1) + 2) % 3) + 4));"},
        {"divided twice", GROUPED_SUM "Push 3\nDivide\nPush 4\nDivide\nTrace", "trace(((a + 1) + 2) / 3 / 4);"},
        {"compared with another",
         GROUPED_SUM "Push \"b\"\nGetVariable\nPush 1\nAdd2\nPush 2\nAdd2\nLess2\nTrace",
         "trace(((a + 1) + 2) < ((b + 1) + 2));"},
        {"complemented", GROUPED_SUM "Push 4294967295\nBitXor\nTrace", "trace(~((a + 1) + 2));"},
        {"swapped", "Push \"x\"\nGetVariable\n" GROUPED_SUM "StackSwap\nSubtract\nTrace",
         "trace((((a + 1) + 2) - x));"},
        {"a call's argument", GROUPED_SUM "Push 1, \"f\"\nCallFunction\nTrace", "trace(f(((a + 1) + 2)));"},
        {"a member's object", GROUPED_SUM "Push \"m\"\nGetMember\nTrace", "trace(((a + 1) + 2).m);"},
        {"stored in a register and read twice",
         GROUPED_SUM "StoreRegister 1\nPop\nPush r:1, r:1\nMultiply\nTrace",
         "var Register_1_ = ((a + 1) + 2);\ntrace(Register_1_ * Register_1_);"},
        {"an operand of ||",
         "Push \"c\"\nGetVariable\nPushDuplicate\nIf t\nPop\n" GROUPED_SUM "t:\nTrace", "trace((c || ((a + 1) + 2)));"},
        {"a statement of its own", GROUPED_SUM "Pop", "((a + 1) + 2);"},
        {"an if's condition", GROUPED_SUM "Not\nIf e\nPlay\ne:\nStop", "if ((a + 1) + 2) {\nplay();\n}\nstop();"},
        {"a switch's subject",
         GROUPED_SUM "StoreRegister 0\nPush 3\nStrictEquals\nIf c3\nJump d\nc3:\nPlay\nJump d\nd:\nStop",
         "switch (((a + 1) + 2)) {\ncase 3:\nplay();\n}\nstop();"},
    };
}

// The table is handed whole to one support helper, so covering another reader means adding one
// entry above, with its listing and expected text.
TEST(GroupedOperands, EveryReaderSeesTheWholeText) {
    test::ExpectDecompiledTextsThatParse(GroupedOperandCases());
}

}  // namespace
}  // namespace tarq
