// An increment or decrement of a register is a value in every shape a compiler writes it:
// the register pushed twice (Push r, r), or pushed once and copied with PushDuplicate before the
// update (the old value, p++) or after it (the new value, ++p); for locals and parameters alike.
#include <gtest/gtest.h>

#include <vector>

#include "support/node_script_check.h"

namespace tarq {
namespace {

std::vector<test::DecompiledRunCase> UpdateCases() {
    return {
        {"a post-decrement as a loop's condition",
         "function f(n) { var c = 0; while (n--) { c += 2; } return c; } trace(f(3));",
         "DefineFunction2 \"f\", 3, 0x002a, 1, \"n\", L0\nPush 0\nStoreRegister 2\nPop\nL2:\nPush r:1\nPushDuplicate\nDecrement\nStoreRegister 1\nPop\nNot\nIf L1\nPush r:2, 2\nAdd2\nStoreRegister 2\nPop\nJump L2\nL1:\nPush r:2\nReturn\nL0:\nPush 3, 1, \"f\"\nCallFunction\nTrace",
         "function f(n) {\nvar Register_2_ = 0;\nwhile (n--) {\nvar Register_2_ = (Register_2_ + 2);\n}\nreturn Register_2_;\n}\ntrace(f(3));"},
        {"post-increments as member names",
         "function g() { var a = []; var i = 0; a[i++] = 5; a[i++] = 6; return a.join(\",\") + i; } trace(g());",
         "DefineFunction2 \"g\", 3, 0x002a, L0\nPush 0\nInitArray\nStoreRegister 1\nPop\nPush 0\nStoreRegister 2\nPop\nPush r:1, r:2\nPushDuplicate\nIncrement\nStoreRegister 2\nPop\nPush 5\nSetMember\nPush r:1, r:2\nPushDuplicate\nIncrement\nStoreRegister 2\nPop\nPush 6\nSetMember\nPush \",\", 1, r:1, \"join\"\nCallMethod\nPush r:2\nAdd2\nReturn\nL0:\nPush 0, \"g\"\nCallFunction\nTrace",
         "function g() {\nvar Register_1_ = [];\nvar Register_2_ = 0;\nRegister_1_[Register_2_++] = 5;\nRegister_1_[Register_2_++] = 6;\nreturn (Register_1_.join(\",\") + Register_2_);\n}\ntrace(g());"},
        {"a parameter updated inside expressions, both ways",
         "function h(p) { trace(p++ / 2); trace(p); trace(++p * 3); trace(--p); trace(p-- + 1); return p; } trace(h(4));",
         "DefineFunction2 \"h\", 2, 0x002a, 1, \"p\", L0\nPush r:1\nPushDuplicate\nIncrement\nStoreRegister 1\nPop\nPush 2\nDivide\nTrace\nPush r:1\nTrace\nPush r:1\nIncrement\nPushDuplicate\nStoreRegister 1\nPop\nPush 3\nMultiply\nTrace\nPush r:1\nDecrement\nPushDuplicate\nStoreRegister 1\nPop\nTrace\nPush r:1\nPushDuplicate\nDecrement\nStoreRegister 1\nPop\nPush 1\nAdd2\nTrace\nPush r:1\nReturn\nL0:\nPush 4, 1, \"h\"\nCallFunction\nTrace",
         "function h(p) {\ntrace(p++ / 2);\ntrace(p);\ntrace(++p * 3);\ntrace(--p);\ntrace((p-- + 1));\nreturn p;\n}\ntrace(h(4));"},
        {"old and new values in one expression",
         "function k() { var i = 10; var j = i++ + ++i; trace(j); trace(i--); trace(--i); return i; } trace(k());",
         "DefineFunction2 \"k\", 3, 0x002a, L0\nPush 10\nStoreRegister 1\nPop\nPush r:1\nPushDuplicate\nIncrement\nStoreRegister 1\nPop\nPush r:1\nIncrement\nPushDuplicate\nStoreRegister 1\nPop\nAdd2\nStoreRegister 2\nPop\nPush r:2\nTrace\nPush r:1\nPushDuplicate\nDecrement\nStoreRegister 1\nPop\nTrace\nPush r:1\nDecrement\nPushDuplicate\nStoreRegister 1\nPop\nTrace\nPush r:1\nReturn\nL0:\nPush 0, \"k\"\nCallFunction\nTrace",
         "function k() {\nvar Register_1_ = 10;\nvar Register_2_ = (Register_1_++ + ++Register_1_);\ntrace(Register_2_);\ntrace(Register_1_--);\ntrace(--Register_1_);\nreturn Register_1_;\n}\ntrace(k());"},
        {"a pre-decrement in a do-while test",
         "function m(n) { var s = 0; do { s += n; } while (--n > 0); return s; } trace(m(4));",
         "DefineFunction2 \"m\", 3, 0x002a, 1, \"n\", L0\nPush 0\nStoreRegister 2\nPop\nL1:\nPush r:2, r:1\nAdd2\nStoreRegister 2\nPop\nPush r:1\nDecrement\nPushDuplicate\nStoreRegister 1\nPop\nPush 0\nGreater\nIf L1\nPush r:2\nReturn\nL0:\nPush 4, 1, \"m\"\nCallFunction\nTrace",
         "function m(n) {\nvar Register_2_ = 0;\ndo {\nvar Register_2_ = (Register_2_ + n);\n} while (--n > 0);\nreturn Register_2_;\n}\ntrace(m(4));"},
        {"the same with the register pushed twice",
         "function h(p) { trace(p++ / 2); trace(p); trace(++p * 3); trace(--p); trace(p-- + 1); return p; } trace(h(4));",
         "DefineFunction2 \"h\", 2, 0x002a, 1, \"p\", L0\nPush r:1, r:1\nIncrement\nStoreRegister 1\nPop\nPush 2\nDivide\nTrace\nPush r:1\nTrace\nPush r:1\nIncrement\nStoreRegister 1\nPush 3\nMultiply\nTrace\nPush r:1\nDecrement\nStoreRegister 1\nTrace\nPush r:1, r:1\nDecrement\nStoreRegister 1\nPop\nPush 1\nAdd2\nTrace\nPush r:1\nReturn\nL0:\nPush 4, 1, \"h\"\nCallFunction\nTrace",
         "function h(p) {\ntrace(p++ / 2);\ntrace(p);\ntrace(++p * 3);\ntrace(--p);\ntrace((p-- + 1));\nreturn p;\n}\ntrace(h(4));"},
    };
}

// One test covers the whole table, so a new shape is added as a row in UpdateCases. Its source,
// list and expected text stay together in that row.
TEST(RegisterUpdateValues, EveryShapeKeepsItsValue) {
    // This file compares no texts itself. Every check on a row is left to the shared helper from
    // node_script_check.h, which the switch tests call in the same way.
    test::ExpectDecompiledTextsThatRunAsTheirSources(UpdateCases());
}

}  // namespace
}  // namespace tarq
