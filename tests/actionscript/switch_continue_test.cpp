// A continue inside a switch case inside a loop stays a continue, and the switch ends where its
// own breaks go: in a for loop written by the authoring tool or entered at its test, a while
// and a do-while loop (whose continues go where a switch ending its body would end), with the
// switch inside an if, and in the last case.
#include <gtest/gtest.h>

#include <vector>

#include "support/node_script_check.h"

namespace tarq {
namespace {

// Each row gives a name, a source, its AVM1 list and the expected text. In the lists, register 0
// holds the switch value and a StrictEquals chain jumps to each case, with a final Jump to the
// default or past the switch. A continue is a Jump to the loop's update or test, while a break is
// a Jump to the statement after the switch. In the first row i = 0 traces c0 and after0, i = 1
// traces only c1, i = 2 traces c2 and after2, and i = 3 matches no case and traces after3.
std::vector<test::DecompiledRunCase> SwitchContinueCases() {
    // The for rows expect one-line text with the var hoisted out of the for. The while and
    // do-while rows expect one statement per line. In the second do-while row a = 5, so the
    // default's continue always runs. Its Jump goes to the while test, the same place the switch's
    // end reaches, so the text may show it as break with trace("after") moved into the default,
    // because nothing prints differently. In the while row, i from 1 to 5 traces c1 after1, c2, d3
    // after3, c4, c5 after5.
    return {
        {"a continue in a middle case of a for loop's switch",
         "for (var i = 0; i < 4; i++) { switch (i % 4) { case 0: trace(\"c\" + i); break; case 1: trace(\"c\" + i); continue; case 2: trace(\"c\" + i); } trace(\"after\" + i); }",
         "Push \"i\", 0\nDefineLocal\nL6:\nPush \"i\"\nGetVariable\nPush 4\nLess2\nNot\nIf L0\nPush \"i\"\nGetVariable\nPush 4\nModulo\nStoreRegister 0\nPush 0\nStrictEquals\nIf L1\nPush r:0, 1\nStrictEquals\nIf L2\nPush r:0, 2\nStrictEquals\nIf L3\nJump L4\nL1:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L4\nL2:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L5\nL3:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nL4:\nPush \"after\", \"i\"\nGetVariable\nAdd2\nTrace\nL5:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nJump L6\nL0:",
         "var i = 0;\nfor (; i < 4; i++) { switch ((i % 4)){ case 0 : trace((\"c\" + i)); break; case 1 : trace((\"c\" + i)); continue; case 2 : trace((\"c\" + i)); } trace((\"after\" + i)); };"},
        {"the same switch inside an if",
         "for (var i = 0; i < 4; i++) { if (i > 0) { switch (i % 3) { case 1: trace(\"one\"); continue; case 2: trace(\"two\"); break; } } trace(\"after\" + i); }",
         "Push \"i\", 0\nDefineLocal\nL5:\nPush \"i\"\nGetVariable\nPush 4\nLess2\nNot\nIf L0\nPush \"i\"\nGetVariable\nPush 0\nGreater\nNot\nIf L1\nPush \"i\"\nGetVariable\nPush 3\nModulo\nStoreRegister 0\nPush 1\nStrictEquals\nIf L2\nPush r:0, 2\nStrictEquals\nIf L3\nJump L1\nL2:\nPush \"one\"\nTrace\nJump L4\nL3:\nPush \"two\"\nTrace\nJump L1\nL1:\nPush \"after\", \"i\"\nGetVariable\nAdd2\nTrace\nL4:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nJump L5\nL0:",
         "var i = 0;\nfor (; i < 4; i++) { if (i > 0){ switch ((i % 3)){ case 1 : trace(\"one\"); continue; case 2 : trace(\"two\"); break; } } trace((\"after\" + i)); };"},
        {"a continue that ends the last case",
         "for (var i = 0; i < 5; i++) { switch (i % 4) { case 0: trace(\"c\" + i); break; default: trace(\"d\" + i); continue; case 3: trace(\"c\" + i); continue; } trace(\"after\" + i); }",
         "Push \"i\", 0\nDefineLocal\nL6:\nPush \"i\"\nGetVariable\nPush 5\nLess2\nNot\nIf L0\nPush \"i\"\nGetVariable\nPush 4\nModulo\nStoreRegister 0\nPush 0\nStrictEquals\nIf L1\nPush r:0, 3\nStrictEquals\nIf L2\nJump L3\nL1:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L4\nL3:\nPush \"d\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L5\nL2:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L5\nL4:\nPush \"after\", \"i\"\nGetVariable\nAdd2\nTrace\nL5:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nJump L6\nL0:",
         "var i = 0;\nfor (; i < 5; i++) { switch ((i % 4)){ case 0 : trace((\"c\" + i)); break; default : trace((\"d\" + i)); continue; case 3 : trace((\"c\" + i)); continue; } trace((\"after\" + i)); };"},
        {"a continue of a do-while from a switch inside an if",
         "var i = 0; do { i++; if (i < 4) { switch (i % 3) { case 0: trace(\"c\" + i); case 1: trace(\"c\" + i); if (i > 2) { continue; } break; } } trace(\"after\" + i); } while (i < 5);",
         "Push \"i\", 0\nDefineLocal\nL5:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nPush \"i\"\nGetVariable\nPush 4\nLess2\nNot\nIf L0\nPush \"i\"\nGetVariable\nPush 3\nModulo\nStoreRegister 0\nPush 0\nStrictEquals\nIf L1\nPush r:0, 1\nStrictEquals\nIf L2\nJump L0\nL1:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nL2:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nPush \"i\"\nGetVariable\nPush 2\nGreater\nNot\nIf L3\nJump L4\nL3:\nJump L0\nL0:\nPush \"after\", \"i\"\nGetVariable\nAdd2\nTrace\nL4:\nPush \"i\"\nGetVariable\nPush 5\nLess2\nIf L5",
         "var i = 0;\ndo {\ni++;\nif (i < 4) {\nswitch ((i % 3)) {\ncase 0:\ntrace((\"c\" + i));\ncase 1:\ntrace((\"c\" + i));\nif (i > 2) {\ncontinue;\n}\nbreak;\n}\n}\ntrace((\"after\" + i));\n} while (i < 5);"},
        {"a do-while's continues in a case and in the default before it",
         "var a = 5; var i = 0; do { i++; switch (i % 5) { case 1: trace(\"c\" + i); continue; default: trace(\"d\" + i); if (4 < a) { continue; } trace(1); break; } trace(\"after\" + i); } while (i < 5);",
         "Push \"a\", 5\nDefineLocal\nPush \"i\", 0\nDefineLocal\nL0:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nPush \"i\"\nGetVariable\nPush 5\nModulo\nStoreRegister 0\nPush 1\nStrictEquals\nIf L1\nJump L2\nL1:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L4\nL2:\nPush \"d\", \"i\"\nGetVariable\nAdd2\nTrace\nPush 4, \"a\"\nGetVariable\nLess2\nNot\nIf L5\nJump L4\nL5:\nPush 1\nTrace\nJump L3\nL3:\nPush \"after\", \"i\"\nGetVariable\nAdd2\nTrace\nL4:\nPush \"i\"\nGetVariable\nPush 5\nLess2\nIf L0",
         "var a = 5;\nvar i = 0;\ndo {\ni++;\nswitch ((i % 5)) {\ncase 1:\ntrace((\"c\" + i));\ncontinue;\ndefault:\ntrace((\"d\" + i));\nif (4 < a) {\nbreak;\n}\ntrace(1);\ntrace((\"after\" + i));\n}\n} while (i < 5);"},
        {"a continue of a while loop",
         "var i = 0; while (i < 5) { i++; switch (i % 4) { case 0: trace(\"c\" + i); continue; case 1: trace(\"c\" + i); break; case 2: trace(\"c\" + i); continue; default: trace(\"d\" + i); break; } trace(\"after\" + i); }",
         "Push \"i\", 0\nDefineLocal\nL5:\nPush \"i\"\nGetVariable\nPush 5\nLess2\nNot\nIf L0\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nPush \"i\"\nGetVariable\nPush 4\nModulo\nStoreRegister 0\nPush 0\nStrictEquals\nIf L1\nPush r:0, 1\nStrictEquals\nIf L2\nPush r:0, 2\nStrictEquals\nIf L3\nJump L4\nL1:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L5\nL2:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L6\nL3:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L5\nL4:\nPush \"d\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L6\nL6:\nPush \"after\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L5\nL0:",
         "var i = 0;\nwhile (i < 5) {\ni++;\nswitch ((i % 4)) {\ncase 0:\ntrace((\"c\" + i));\ncontinue;\ncase 1:\ntrace((\"c\" + i));\nbreak;\ncase 2:\ntrace((\"c\" + i));\ncontinue;\ndefault:\ntrace((\"d\" + i));\n}\ntrace((\"after\" + i));\n}"},
        {"a continue of a for loop entered at its test",
         "for (var i = 0; i < 4; i++) { switch (i % 4) { case 0: trace(\"c\" + i); break; case 1: trace(\"c\" + i); continue; case 2: trace(\"c\" + i); } trace(\"after\" + i); }",
         "Push \"i\", 0\nDefineLocal\nJump L0\nL6:\nPush \"i\"\nGetVariable\nPush 4\nModulo\nStoreRegister 0\nPush 0\nStrictEquals\nIf L1\nPush r:0, 1\nStrictEquals\nIf L2\nPush r:0, 2\nStrictEquals\nIf L3\nJump L4\nL1:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L4\nL2:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nJump L5\nL3:\nPush \"c\", \"i\"\nGetVariable\nAdd2\nTrace\nL4:\nPush \"after\", \"i\"\nGetVariable\nAdd2\nTrace\nL5:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\nL0:\nPush \"i\"\nGetVariable\nPush 4\nLess2\nIf L6",
         "var i = 0;\nfor (; i < 4; i++) { switch ((i % 4)){ case 0 : trace((\"c\" + i)); break; case 1 : trace((\"c\" + i)); continue; case 2 : trace((\"c\" + i)); } trace((\"after\" + i)); };"},
    };
}

// The last row's list jumps to the loop test at the bottom before the first pass. Its continue
// still goes to the update, L5, and not to the test, so the text must still read as a for loop.
TEST(SwitchContinue, ContinueInACaseStaysAContinue) {
    // All rows go to the same helper the register-update tests use. A new loop shape is added as a
    // row in SwitchContinueCases rather than as a new test.
    test::ExpectDecompiledTextsThatRunAsTheirSources(SwitchContinueCases());
}

}  // namespace
}  // namespace tarq
