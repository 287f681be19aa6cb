// Conditions, strict equality, switch and loops as the text they decompile to: each assembled
// list gives its expected text, every text parses, and where a source form is given both run
// in node and print the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/avm1_assembler.h"
#include "support/node_script_check.h"
#include "support/script_source.h"

namespace tarq {
namespace {

struct FlowCase {
    const char* name;
    std::string list;    // assembled
    std::string text;    // the decompiled text, one record per line
    std::string source;  // what the list was compiled from, run beside the text; empty: parse only
};

void RunFlowCases(const std::vector<FlowCase>& cases) {
    std::vector<std::string> texts;
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        texts.push_back(test::DecompiledSource(test::Avm1(c.list)).text);
        EXPECT_EQ(texts.back(), c.text);
    }
    // All texts go to the syntax check together, including cases with an empty source; the
    // verdicts are then read by position, one per text, in case order.
    const std::vector<test::SyntaxVerdict> verdicts = test::CheckEs3Syntax(texts);
    // ASSERT ends RunFlowCases on a count mismatch, so the loop below never reads verdicts[k] past
    // the end of the vector.
    ASSERT_EQ(verdicts.size(), cases.size());
    std::vector<std::string> runs;
    // Maps pair number r back to its case index. Example: cases 0 and 2 have sources and case 1
    // has none, so runs is src0, text0, src2, text2 and ran is 0, 2; pair 1 then reads outs[2] and
    // outs[3] and reports under case 2's name.
    std::vector<size_t> ran;
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        // On a failed verdict the verdict's message and its mapped field are printed on separate
        // lines after the failure.
        EXPECT_TRUE(verdicts[k].ok) << verdicts[k].message << "\n" << verdicts[k].mapped;
        // A case without a source has already had its text compared and its syntax checked; it is
        // only left out of the node run.
        if (cases[k].source.empty()) continue;
        runs.push_back(cases[k].source);
        runs.push_back(texts[k]);
        ran.push_back(k);
    }
    // Node gets every queued program in one call and must return one result per program, in the
    // same order as runs.
    const std::vector<test::NodeRun> outs = test::RunInNode(runs);
    // Guards the 2 * r and 2 * r + 1 indexing below: a short result list stops the function here
    // instead of reading past its end.
    ASSERT_EQ(outs.size(), runs.size());
    for (size_t r = 0; r < ran.size(); ++r) {
        SCOPED_TRACE(cases[ran[r]].name);
        const test::NodeRun& source = outs[2 * r];
        const test::NodeRun& decompiled = outs[2 * r + 1];
        // The source itself must run without error; a failing source would make the comparison
        // below meaningless.
        EXPECT_EQ(source.error, "");
        EXPECT_NE(source.out, "");
        EXPECT_EQ(decompiled.out, source.out) << texts[ran[r]] << "\n" << decompiled.error;
        EXPECT_EQ(decompiled.error, "");
    }
}

// Sets a = 2 and b = 3, each as a Push of name and value followed by SetVariable, which the
// expected texts show as their first two statements. It ends with a newline so further
// instructions can be appended directly.
const std::string kSetAB = "Push \"a\", 2\nSetVariable\nPush \"b\", 3\nSetVariable\n";
// Sets n = 5 the same way; in the JumpWhenTrueCases this makes n < 3 false, so the If there does
// not jump and the bodies run.
const std::string kSetN = "Push \"n\", 5\nSetVariable\n";

// A strict equality is a switch only in the compilers' switch shape; kept, it is a value.
std::vector<FlowCase> StrictEqualityCases() {
    // Each entry lists name, list, expected text and source. In the first case, a === b with a = 2
    // and b = 3 gives false, so both programs print false.
    return {
        {"traced", kSetAB + "Push \"a\"\nGetVariable\nPush \"b\"\nGetVariable\nStrictEquals\nTrace",
         "a = 2;\nb = 3;\ntrace(a === b);", "a = 2; b = 3; trace(a === b);"},
        {"negated and traced", kSetAB + "Push \"a\"\nGetVariable\nPush \"b\"\nGetVariable\nStrictEquals\nNot\nTrace",
         "a = 2;\nb = 3;\ntrace(a !== b);", "a = 2; b = 3; trace(a !== b);"},
        {"stored", kSetAB + "Push \"r\", \"a\"\nGetVariable\nPush 2\nStrictEquals\nSetVariable\n"
                            "Push \"r\"\nGetVariable\nTrace",
         "a = 2;\nb = 3;\nr = a === 2;\ntrace(r);", "a = 2; b = 3; r = a === 2; trace(r);"},
        {"left of ||", kSetAB + "Push \"a\"\nGetVariable\nPush 1\nStrictEquals\nPushDuplicate\nIf done\nPop\n"
                                "Push \"b\"\nGetVariable\ndone:\nTrace",
         "a = 2;\nb = 3;\ntrace((a === 1 || b));", "a = 2; b = 3; trace((a === 1) || b);"},
        {"left of &&", kSetAB + "Push \"a\"\nGetVariable\nPush 2\nStrictEquals\nPushDuplicate\nNot\nIf done\nPop\n"
                                "Push \"b\"\nGetVariable\ndone:\nTrace",
         "a = 2;\nb = 3;\ntrace((a === 2 && b));", "a = 2; b = 3; trace((a === 2) && b);"},
        {"returned", "DefineFunction \"f\", \"x\", fend\nPush \"x\"\nGetVariable\nPush 3\nStrictEquals\nReturn\nfend:\n"
                     "Push 3, 1, \"f\"\nCallFunction\nTrace",
         "function f(x) {\nreturn x === 3;\n}\ntrace(f(3));", "function f(x) { return x === 3; } trace(f(3));"},
        // The compilers' conditional jumps to its then part when the test holds: a one-case
        // switch with a value before its Jump, which only a conditional leaves.
        {"test of a conditional", kSetAB + "Push 0, 1\nStrictEquals\nIf then\nPush 7\nJump end\nthen:\n"
                                          "Push \"a\"\nGetVariable\nend:\nTrace",
         "a = 2;\nb = 3;\ntrace(0 === 1 ? a : 7);", "a = 2; b = 3; trace(0 === 1 ? a : 7);"},
        {"test of a conditional, equal", kSetAB + "Push 2, \"a\"\nGetVariable\nStrictEquals\nIf then\nPush 7\n"
                                                 "Jump end\nthen:\nPush \"b\"\nGetVariable\nend:\nTrace",
         "a = 2;\nb = 3;\ntrace(2 === a ? b : 7);", "a = 2; b = 3; trace(2 === a ? b : 7);"},
        {"negated test of a conditional, assigned",
         kSetAB + "Push \"x\", 4, \"a\"\nGetVariable\nStrictEquals\nNot\nIf then\nPush 8\nJump end\nthen:\n"
                  "Push \"a\"\nGetVariable\nend:\nSetVariable\nPush \"x\"\nGetVariable\nTrace",
         "a = 2;\nb = 3;\nx = !(4 === a) ? a : 8;\ntrace(x);", "a = 2; b = 3; x = 4 !== a ? a : 8; trace(x);"},
        {"test of a conditional passed to set()",
         kSetAB + "Push \"g\", 2\nAdd2\nPush 2, \"a\"\nGetVariable\nStrictEquals\nIf then\nPush 8\nJump end\n"
                  "then:\nPush \"a\"\nGetVariable\nend:\nSetVariable\nPush \"g2\"\nGetVariable\nTrace",
         "a = 2;\nb = 3;\nset(\"g\" + 2, 2 === a ? a : 8);\ntrace(g2);", ""},
        {"right of || in the test of a conditional",
         kSetAB + "Push \"a\"\nGetVariable\nPush 0\nEquals2\nPushDuplicate\nIf or\nPop\nPush \"b\"\n"
                  "GetVariable\nPush 3\nStrictEquals\nor:\nIf then\nPush 5\nJump end\nthen:\nPush 7\nend:\nTrace",
         "a = 2;\nb = 3;\ntrace((a == 0 || b === 3) ? 7 : 5);", "a = 2; b = 3; trace(a == 0 || b === 3 ? 7 : 5);"},
        // The Not after an || chain's last operand negates the whole chain.
        {"last of an || chain under a Not, tested",
         kSetAB + "Push \"a\"\nGetVariable\nPush 4\nEquals2\nNot\nPushDuplicate\nIf or\nPop\nPush \"b\"\n"
                  "GetVariable\nPush 3\nStrictEquals\nor:\nNot\nNot\nIf els\nPush \"in\"\nTrace\nJump end\n"
                  "els:\nPush \"out\"\nTrace\nend:",
         "a = 2;\nb = 3;\nif (!(a != 4 || b === 3)) {\ntrace(\"in\");\n} else {\ntrace(\"out\");\n}",
         "a = 2; b = 3; if (!((a != 4) || b === 3)) { trace(\"in\"); } else { trace(\"out\"); }"},
        {"last of an || chain under a Not, kept",
         kSetAB + "Push \"x\", \"a\"\nGetVariable\nPush 4\nEquals2\nNot\nPushDuplicate\nIf or\nPop\n"
                  "Push \"b\"\nGetVariable\nPush 3\nStrictEquals\nor:\nNot\nSetVariable\nPush \"x\"\n"
                  "GetVariable\nTrace",
         "a = 2;\nb = 3;\nx = !(a != 4 || b === 3);\ntrace(x);", "a = 2; b = 3; x = !((a != 4) || b === 3); trace(x);"},
        // A strict inequality last in an || that is the right operand of an &&: the chains join
        // at the condition's own Not, and the || keeps its parentheses.
        {"last of an || inside &&, tested by an if",
         kSetAB + "Push \"a\"\nGetVariable\nPush 3\nGreater\nPushDuplicate\nNot\nIf join\nPop\nPush \"a\"\n"
                  "GetVariable\nPush 1\nLess2\nPushDuplicate\nIf join\nPop\nPush 5, \"a\"\nGetVariable\n"
                  "StrictEquals\nNot\njoin:\nNot\nIf skip\nPush \"in\"\nTrace\nskip:\nPush \"after\"\nTrace",
         "a = 2;\nb = 3;\nif (a > 3 && (a < 1 || 5 !== a)) {\ntrace(\"in\");\n}\ntrace(\"after\");",
         "a = 2; b = 3; if (a > 3 && (a < 1 || 5 !== a)) { trace(\"in\"); } trace(\"after\");"},
        {"last of an || inside &&, tested by a while",
         kSetAB + "Push \"i\", 0\nSetVariable\ntop:\nPush \"i\"\nGetVariable\nPush 3\nLess2\nPushDuplicate\nNot\n"
                  "If join\nPop\nPush \"a\"\nGetVariable\nPush 1\nLess2\nPushDuplicate\nIf join\nPop\n"
                  "Push 5, \"i\"\nGetVariable\nStrictEquals\nNot\njoin:\nNot\nIf end\nPush \"i\", \"i\"\n"
                  "GetVariable\nIncrement\nSetVariable\nPush \"i\"\nGetVariable\nTrace\nJump top\nend:",
         "a = 2;\nb = 3;\ni = 0;\nwhile (i < 3 && (a < 1 || 5 !== i)) {\ni++;\ntrace(i);\n}",
         "a = 2; b = 3; i = 0; while (i < 3 && (a < 1 || 5 !== i)) { i++; trace(i); }"},
        // A compiler that folds `if (!(a === b))` into the If that jumps when they are equal.
        {"tested by an if that jumps when equal",
         kSetAB + "Push \"a\"\nGetVariable\nPush \"b\"\nGetVariable\nStrictEquals\nIf skip\nPush \"differ\"\nTrace\n"
                  "skip:",
         "a = 2;\nb = 3;\nif (!(a === b)) {\ntrace(\"differ\");\n}",
         "a = 2; b = 3; if (!(a === b)) { trace(\"differ\"); }"},
        // Both links of `a && (b || c)` jump to the Not that the walk reads with the `!==`.
        {"last of an || chain right of &&, tested",
         "Push \"p\", 4\nSetVariable\nPush \"v\", 9\nSetVariable\nPush \"q\", 3\nSetVariable\nPush 3, \"p\"\n"
         "GetVariable\nEquals2\nPushDuplicate\nNot\nIf join\nPop\nPush 7, \"v\"\nGetVariable\nLess2\nNot\n"
         "PushDuplicate\nIf join\nPop\nPush \"p\"\nGetVariable\nPush \"q\"\nGetVariable\nStrictEquals\nNot\njoin:\n"
         "Not\nIf els\nPush \"in\"\nTrace\nJump end\nels:\nPush \"out\"\nTrace\nend:",
         "p = 4;\nv = 9;\nq = 3;\nif (3 == p && (7 >= v || p !== q)) {\ntrace(\"in\");\n} else {\ntrace(\"out\");\n}",
         "p = 4; v = 9; q = 3; if (3 == p && ((7 >= v) || p !== q)) { trace(\"in\"); } else { trace(\"out\"); }"},
    };
}

// Opens each conditional case with c set to the given number, v = 10 and q = 5. With these, v || q
// and v && q both evaluate to a number, and v > 9 and v > q both hold, so the branch taken decides
// the printed value. Example: SetCVQ(9) gives c = 9, so c < 7 fails.
std::string SetCVQ(int c) {
    return "Push \"c\", " + std::to_string(c) +
           "\nSetVariable\nPush \"v\", 10\nSetVariable\nPush \"q\", 5\nSetVariable\n";
}

// An && or || inside either branch of a conditional is part of that branch's value.
std::vector<FlowCase> ConditionalBranchChainCases() {
    // c < 7 holds for 3 and takes the branch laid out last; for 9 the one laid out first.
    auto test = [](int c) { return SetCVQ(c) + "Push \"c\"\nGetVariable\nPush 7\nLess2\nIf then\n"; };
    // Traced for the first case: with c = 9 the Less2 gives false, the If does not jump, so the
    // branch laid out first runs; v is 10 and truthy, so PushDuplicate and If or skip the Pop and
    // q, and 10 is printed.
    return {
        {"|| in the branch laid out first",
         test(9) + "Push \"v\"\nGetVariable\nPushDuplicate\nIf or\nPop\nPush \"q\"\nGetVariable\nor:\nJump end\n"
                   "then:\nPush 6\nend:\nTrace",
         "c = 9;\nv = 10;\nq = 5;\ntrace(c < 7 ? 6 : (v || q));", "c = 9; v = 10; q = 5; trace(c < 7 ? 6 : (v || q));"},
        {"&& in the branch laid out first",
         test(9) + "Push \"v\"\nGetVariable\nPushDuplicate\nNot\nIf and\n"
                   "Pop\nPush \"q\"\nGetVariable\nand:\nJump end\nthen:\nPush 6\nend:\nTrace",
         "c = 9;\nv = 10;\nq = 5;\ntrace(c < 7 ? 6 : (v && q));", "c = 9; v = 10; q = 5; trace(c < 7 ? 6 : (v && q));"},
        {"a conditional tested by || in the branch laid out last",
         test(3) + "Push 6\nJump end\nthen:\nPush \"v\"\nGetVariable\nPush 9\nGreater\nPushDuplicate\nIf or\nPop\n"
                   "Push \"v\"\nGetVariable\nPush \"q\"\nGetVariable\nGreater\nor:\nIf then2\nPush 4\nJump end\n"
                   "then2:\nPush 3\nend:\nTrace",
         "c = 3;\nv = 10;\nq = 5;\ntrace(c < 7 ? ((v > 9 || v > q) ? 3 : 4) : 6);",
         "c = 3; v = 10; q = 5; trace(c < 7 ? (v > 9 || v > q ? 3 : 4) : 6);"},
        {"a conditional tested by a strict equality and || in the branch laid out first",
         test(9) + "Push \"v\"\nGetVariable\nPush \"q\"\nGetVariable\nStrictEquals\nPushDuplicate\nIf or\nPop\n"
                   "Push \"q\"\nGetVariable\nPush 4\nGreater\nor:\nIf then2\nPush 2\nJump end2\nthen2:\nPush 1\n"
                   "end2:\nJump end\nthen:\nPush 6\nend:\nTrace\nPush \"c\"\nGetVariable\nTrace",
         "c = 9;\nv = 10;\nq = 5;\ntrace(c < 7 ? 6 : ((v === q || q > 4) ? 1 : 2));\ntrace(c);",
         "c = 9; v = 10; q = 5; trace(c < 7 ? 6 : ((v === q) || q > 4 ? 1 : 2)); trace(c);"},
    };
}

// An If without a Not before it jumps over its body when its condition holds.
std::vector<FlowCase> JumpWhenTrueCases() {
    // Leaves n < 3 on the stack. With n = 5 that is false, so the If does not jump and the body
    // runs; the expected texts therefore show the condition as !(n < 3), the negation of what the
    // If tests.
    const std::string test = "Push \"n\"\nGetVariable\nPush 3\nLess2\n";
    // The for-loop case traces 0, 1, 2, 3: at i = 4 the Greater gives true and the If leaves the
    // loop. Its expected text ends with a stray semicolon after the closing brace, which the
    // source lacks; both still parse.
    return {
        {"if", kSetN + test + "If skip\nPush \"body\"\nTrace\nskip:\nPush \"after\"\nTrace",
         "n = 5;\nif (!(n < 3)) {\ntrace(\"body\");\n}\ntrace(\"after\");",
         "n = 5; if (!(n < 3)) { trace(\"body\"); } trace(\"after\");"},
        {"if with else", kSetN + test + "If els\nPush \"then\"\nTrace\nJump end\nels:\nPush \"else\"\nTrace\nend:",
         "n = 5;\nif (!(n < 3)) {\ntrace(\"then\");\n} else {\ntrace(\"else\");\n}",
         "n = 5; if (!(n < 3)) { trace(\"then\"); } else { trace(\"else\"); }"},
        {"a plain name", "Push \"c\", false\nSetVariable\nPush \"c\"\nGetVariable\nIf skip\nPush \"no c\"\nTrace\nskip:",
         "c = false;\nif (!c) {\ntrace(\"no c\");\n}", "c = false; if (!c) { trace(\"no c\"); }"},
        {"else if", kSetN + "Push \"n\"\nGetVariable\nPush 9\nGreater\nNot\nIf l2\nPush \"big\"\nTrace\nJump end\nl2:\n" +
                        test + "If end\nPush \"middle\"\nTrace\nend:",
         "n = 5;\nif (n > 9) {\ntrace(\"big\");\n} else if (!(n < 3)) {\ntrace(\"middle\");\n}",
         "n = 5; if (n > 9) { trace(\"big\"); } else if (!(n < 3)) { trace(\"middle\"); }"},
        {"while", kSetN + "top:\n" + test + "If end\nPush \"n\", \"n\"\nGetVariable\nDecrement\nSetVariable\n"
                                            "Push \"n\"\nGetVariable\nTrace\nJump top\nend:",
         "n = 5;\nwhile (!(n < 3)) {\nn--;\ntrace(n);\n}", "n = 5; while (!(n < 3)) { n--; trace(n); }"},
        {"for loop entered at its test",
         "Push \"i\", 0\nSetVariable\nJump test\nincr:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\n"
         "test:\nPush \"i\"\nGetVariable\nPush 3\nGreater\nIf end\nPush \"i\"\nGetVariable\nTrace\nJump incr\nend:",
         "for (i = 0; !(i > 3); i++) { trace(i); };", "for (i = 0; !(i > 3); i++) { trace(i); }"},
        // With the Not the If jumps when the condition fails: the condition stands as it is.
        {"if after a Not", kSetN + test + "Not\nIf skip\nPush \"body\"\nTrace\nskip:",
         "n = 5;\nif (n < 3) {\ntrace(\"body\");\n}", ""},
    };
}

// Adds one to i: the name is pushed twice, one copy for SetVariable and one read back by
// GetVariable before Increment. It ends with a newline, so a label or more instructions can follow
// it.
const std::string kIncrementI = "Push \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\n";
// A do-while's closing test, i < 3 jumping back to head. It has no trailing newline, so it must
// either close a list or be followed by text that begins with a newline, as in the case with two
// ifs that break.
const std::string kWhileIBelow3 = "Push \"i\"\nGetVariable\nPush 3\nLess2\nIf head";

// Inside a do-while a forward jump is a continue only where it leads to nothing but the test.
std::vector<FlowCase> DoWhileJumpCases() {
    // The opening shared by the first do-while cases: i = 0, the head label, then i++ and
    // trace(i). Each case appends its own condition ending in If head. With the first case's
    // condition !(i > 3), the loop traces 1, 2, 3 and 4, stopping once i reaches 4.
    const std::string countToFour = "Push \"i\", 0\nSetVariable\nhead:\n" + kIncrementI + "Push \"i\"\nGetVariable\nTrace\n";
    // In the strict inequality case the If jumps back while 4 !== i holds, so the same 1 to 4 are
    // traced; the expected text shows the condition as !(4 === i), keeping the Not in front of the
    // strict equality.
    return {
        // The Not before the backward If belongs to the loop's condition; it is read once.
        {"a condition that ends in a Not", countToFour + "Push \"i\"\nGetVariable\nPush 3\nGreater\nNot\nIf head",
         "i = 0;\ndo {\ni++;\ntrace(i);\n} while (i <= 3);", "i = 0; do { i++; trace(i); } while (!(i > 3));"},
        {"a strict inequality as the condition",
         countToFour + "Push 4, \"i\"\nGetVariable\nStrictEquals\nNot\nIf head",
         "i = 0;\ndo {\ni++;\ntrace(i);\n} while (!(4 === i));", "i = 0; do { i++; trace(i); } while (4 !== i);"},
        {"a negated name as the condition",
         "Push \"f\", false\nSetVariable\n" + countToFour +
             "Push \"f\", \"i\"\nGetVariable\nPush 2\nGreater\nSetVariable\nPush \"f\"\nGetVariable\nNot\nIf head",
         "f = false;\ni = 0;\ndo {\ni++;\ntrace(i);\nf = i > 2;\n} while (!f);",
         "f = false; i = 0; do { i++; trace(i); f = i > 2; } while (!f);"},
        {"a for loop entered at its test, a strict inequality as the condition",
         "Push \"i\", 0\nSetVariable\nJump test\nbody:\nPush \"i\"\nGetVariable\nTrace\nPush \"i\", \"i\"\n"
         "GetVariable\nIncrement\nSetVariable\ntest:\nPush 3, \"i\"\nGetVariable\nStrictEquals\nNot\nIf body",
         "i = 0;\nwhile (!(3 === i)) { trace(i); i++; };", "for (i = 0; 3 !== i; i++) { trace(i); }"},
        {"a for loop entered at its test, a condition that ends in a Not",
         "Push \"i\", 4\nSetVariable\nJump test\nbody:\nPush \"i\"\nGetVariable\nTrace\nPush \"i\", \"i\"\n"
         "GetVariable\nDecrement\nSetVariable\ntest:\nPush \"i\"\nGetVariable\nPush 1\nEquals2\nNot\nIf body",
         "i = 4;\nwhile (i != 1) { trace(i); i--; };", "for (i = 4; i != 1; i--) { trace(i); }"},
        {"if with else", "Push \"i\", 0\nSetVariable\nhead:\nPush \"i\"\nGetVariable\nPush 1\nEquals2\nNot\nIf els\n"
                         "Push \"A\"\nTrace\nJump join\nels:\nPush \"B\"\nTrace\njoin:\nPush \"C\"\nTrace\n" +
                             kIncrementI + kWhileIBelow3,
         "i = 0;\ndo {\nif (i == 1) {\ntrace(\"A\");\n} else {\ntrace(\"B\");\n}\ntrace(\"C\");\ni++;\n} while (i < 3);",
         "i = 0; do { if (i == 1) { trace(\"A\"); } else { trace(\"B\"); } trace(\"C\"); i++; } while (i < 3);"},
        {"try and catch", "Push \"i\", 0\nSetVariable\nhead:\nTry \"e\", tend, cend, -\nPush \"a\"\nTrace\n"
                          "Jump cend\ntend:\nPush \"e\"\nGetVariable\nTrace\ncend:\n" +
                              kIncrementI + kWhileIBelow3,
         "i = 0;\ndo {\ntry { trace(\"a\"); } catch ( e ) { trace(e); };\ni++;\n} while (i < 3);",
         "i = 0; do { try { trace(\"a\"); } catch (e) { trace(e); } i++; } while (i < 3);"},
        // The jump to the test, past statements of the body, stays the continue it is.
        {"continue to the test", "Push \"i\", 0\nSetVariable\nhead:\n" + kIncrementI +
                                     "Push \"i\"\nGetVariable\nPush 2\nEquals2\nNot\nIf skip\nJump cond\nskip:\n"
                                     "Push \"i\"\nGetVariable\nTrace\ncond:\n" + kWhileIBelow3,
         "i = 0;\ndo {\ni++;\nif (i == 2) {\ncontinue;\n}\ntrace(i);\n} while (i < 3);",
         "i = 0; do { i++; if (i == 2) continue; trace(i); } while (i < 3);"},
        // The second if's break is no else part: nothing can end past the loop's own If.
        {"two ifs that break", "Push \"i\", 0\nSetVariable\nhead:\n" + kIncrementI +
                                   "Push \"i\"\nGetVariable\nPush 5\nEquals2\nNot\nIf s1\nPush \"five\"\nTrace\nJump end\n"
                                   "s1:\nPush \"i\"\nGetVariable\nPush 2\nEquals2\nNot\nIf s2\nPush \"two\"\nTrace\n"
                                   "Jump end\ns2:\nPush \"i\"\nGetVariable\nTrace\n" + kWhileIBelow3 + "\nend:\nPush \"after\"\nTrace",
         "i = 0;\ndo {\ni++;\nif (i == 5) {\ntrace(\"five\");\nbreak;\n}\nif (i == 2) {\ntrace(\"two\");\nbreak;\n}\n"
         "trace(i);\n} while (i < 3);\ntrace(\"after\");",
         "i = 0; do { i++; if (i == 5) { trace(\"five\"); break; } if (i == 2) { trace(\"two\"); break; } trace(i); } "
         "while (i < 3); trace(\"after\");"},
        // The second if's continue goes past the end of the if around it: no else-if, no else.
        {"two ifs that continue ending a then part before its else",
         "Push \"a\", true\nSetVariable\nPush \"b\", false\nSetVariable\nPush \"c\", true\nSetVariable\n"
         "Push \"i\", 0\nSetVariable\nhead:\n" + kIncrementI +
             "Push \"a\"\nGetVariable\nNot\nIf els\nPush \"b\"\nGetVariable\nNot\nIf s1\nPush \"x\"\nTrace\n"
             "Jump cond\ns1:\nPush \"c\"\nGetVariable\nNot\nIf s2\nPush \"y\"\nTrace\nJump cond\ns2:\n"
             "Jump join\nels:\nPush \"e\"\nTrace\njoin:\nPush \"i\"\nGetVariable\nTrace\ncond:\n" + kWhileIBelow3,
         "a = true;\nb = false;\nc = true;\ni = 0;\ndo {\ni++;\nif (a) {\nif (b) {\ntrace(\"x\");\ncontinue;\n}\n"
         "if (c) {\ntrace(\"y\");\ncontinue;\n}\n} else {\ntrace(\"e\");\n}\ntrace(i);\n} while (i < 3);",
         "a = true; b = false; c = true; i = 0; do { i++; if (a) { if (b) { trace(\"x\"); continue; } if (c) { trace(\"y\"); continue; } } else { trace(\"e\"); } trace(i); } while (i < 3);"},
        {"continue to a test of two operands",
         "Push \"i\", 0\nSetVariable\nhead:\n" + kIncrementI +
             "Push \"i\"\nGetVariable\nPush 2\nEquals2\nNot\nIf skip\nJump cond\nskip:\n"
             "Push \"i\"\nGetVariable\nTrace\ncond:\nPush \"i\"\nGetVariable\nPush 3\nLess2\nPushDuplicate\nNot\n"
             "If done\nPop\nPush \"i\"\nGetVariable\nPush 0\nGreater\ndone:\nIf head",
         "i = 0;\ndo {\ni++;\nif (i == 2) {\ncontinue;\n}\ntrace(i);\n} while (i < 3 && i > 0);",
         "i = 0; do { i++; if (i == 2) continue; trace(i); } while (i < 3 && i > 0);"},
    };
}

// for (k in o) whose body reads the name from register 0 without a loop variable.
std::vector<FlowCase> EnumerateCases() {
    // Sets o to an object with a single property a = 1, as the expected texts show, by InitObject
    // and then SetVariable on the name pushed first.
    const std::string object = "Push \"o\", \"a\", 1, 1\nInitObject\nSetVariable\n";
    // Every loop here stores each enumerated value in register 0 and ends when that value equals
    // null. The expected text names the register Register_0_ when no variable is assigned from it,
    // while the source uses k; with one property both print a, then the trailing value.
    return {
        {"Enumerate2", object + "Push \"o\"\nGetVariable\nEnumerate2\nloop:\nStoreRegister 0\nPush null\nEquals2\n"
                                "If end\nPush r:0\nTrace\nJump loop\nend:\nPush \"done\"\nTrace",
         "o = {a:1};\nfor (var Register_0_ in o) {\ntrace(Register_0_);\n}\ntrace(\"done\");",
         "o = {a: 1}; for (var k in o) { trace(k); } trace(\"done\");"},
        {"Enumerate by name", object + "Push \"o\"\nEnumerate\nloop:\nStoreRegister 0\nPush null\nEquals2\n"
                                       "If end\nPush \"p\", r:0\nSetVariable\nJump loop\nend:\nPush \"p\"\nGetVariable\nTrace",
         "o = {a:1};\nfor (p in o) {\n}\ntrace(p);", "o = {a: 1}; for (p in o) { } trace(p);"},
        {"the name traced and stored", object + "Push \"o\"\nGetVariable\nEnumerate2\nloop:\nStoreRegister 0\n"
                                                "Push null\nEquals2\nIf end\nPush \"s\", r:0\nTrace\nPush r:0\n"
                                                "SetVariable\nJump loop\nend:\nPush \"s\"\nGetVariable\nTrace",
         "o = {a:1};\nfor (var Register_0_ in o) {\ntrace(Register_0_);\ns = Register_0_;\n}\ntrace(s);",
         "o = {a: 1}; for (var k in o) { trace(k); s = k; } trace(s);"},
    };
}

// switch (x) over two cases and a default, laid out as the compilers do: the tests, the Jump to
// the default, then the bodies in source order. `bodies` holds the labelled bodies.
std::string SwitchList(int x, const std::string& bodies) {
    // Builds a switch on x: x is read into register 0, compared with 1 and 2 by StrictEquals, and
    // if neither matches Jump dflt. The bodies must define c1, c2 and dflt; end is added after
    // them behind a newline and traces after, so each run shows where the switch was left.
    // Example: x = 3 matches neither, so the first layout traces d, then after.
    return "Push \"x\", " + std::to_string(x) +
           "\nSetVariable\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 1\nStrictEquals\nIf c1\n"
           "Push r:0, 2\nStrictEquals\nIf c2\nJump dflt\n" +
           bodies + "\nend:\nPush \"after\"\nTrace";
}
// Labelled fragments joined by the body lambda: kOne, kTwo and kDefault each start with the label
// SwitchList jumps to, and kBreak jumps to end. Every fragment ends with a newline, so they join
// in any order, and a kBreak right after a fragment is that body's break.
const char* kOne = "c1:\nPush \"one\"\nTrace\n";
const char* kTwo = "c2:\nPush \"two\"\nTrace\n";
const char* kDefault = "dflt:\nPush \"d\"\nTrace\n";
const char* kBreak = "Jump end\n";

// switch (x) { default: trace("d"); switch (y) { case 1: trace("y1"); break; default:
// trace("yd"); } break; case 1: trace("one"); }: both switches read their subject from register 0.
std::string NestedSwitchInDefault(int x, int y) {
    // The outer switch has only one test, then Jump dflt straight onto dflt, so the default is
    // laid out first and case 1 after it. The inner switch stores y in register 0 only once the
    // outer test has run. Example: (1, 2) traces one, after; (3, 3) traces d, then yd, then after.
    return "Push \"x\", " + std::to_string(x) + "\nSetVariable\nPush \"y\", " + std::to_string(y) +
           "\nSetVariable\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 1\nStrictEquals\nIf c1\nJump dflt\n"
           "dflt:\nPush \"d\"\nTrace\nPush \"y\"\nGetVariable\nStoreRegister 0\nPush 1\nStrictEquals\nIf y1\n"
           "Jump yd\ny1:\nPush \"y1\"\nTrace\nJump yend\nyd:\nPush \"yd\"\nTrace\nyend:\nJump end\nc1:\n"
           "Push \"one\"\nTrace\nend:\nPush \"after\"\nTrace";
}
// The outer default's break is the Jump end that follows yend, jumping past case 1; the text keeps
// it as a break after the inner switch's closing brace.
std::string NestedSwitchInDefaultText(int x, int y) {
    return "x = " + std::to_string(x) + ";\ny = " + std::to_string(y) +
           ";\nswitch (x) {\ndefault:\ntrace(\"d\");\nswitch (y) {\ncase 1:\ntrace(\"y1\");\nbreak;\ndefault:\n"
           "trace(\"yd\");\n}\nbreak;\ncase 1:\ntrace(\"one\");\n}\ntrace(\"after\");";
}
// The same program as the text, on one line with the usual spacing, for node to run beside it.
std::string NestedSwitchInDefaultSource(int x, int y) {
    return "x = " + std::to_string(x) + "; y = " + std::to_string(y) +
           "; switch (x) { default: trace(\"d\"); switch (y) { case 1: trace(\"y1\"); break; default: "
           "trace(\"yd\"); } break; case 1: trace(\"one\"); } trace(\"after\");";
}

// switch (x) { case 1: trace("one"); switch (y) { case 1: trace("y1"); break; default:
// trace("yd"); } case 2: trace("two"); break; default: trace("d"); }: the inner switch ends where
// the outer's next case begins.
std::string NestedSwitchFallingOn(int x, int y) {
    // y is set before SwitchList sets x, so the texts open with y. Inside case 1, the inner
    // switch's break jumps to c2, the outer's next case, and its default falls onto c2 as well.
    // Example: (1, 2) traces one, yd, two, after; (1, 1) traces one, y1, two, after.
    return "Push \"y\", " + std::to_string(y) + "\nSetVariable\n" +
           SwitchList(x, "c1:\nPush \"one\"\nTrace\nPush \"y\"\nGetVariable\nStoreRegister 0\nPush 1\n"
                         "StrictEquals\nIf y1\nJump yd\ny1:\nPush \"y1\"\nTrace\nJump c2\nyd:\nPush \"yd\"\nTrace\n"
                         "c2:\nPush \"two\"\nTrace\nJump end\ndflt:\nPush \"d\"\nTrace");
}
// The inner switch closes right before case 2, with no break between them, so the outer case 1
// falls into case 2 whichever inner path ran.
std::string NestedSwitchFallingOnText(int x, int y) {
    return "y = " + std::to_string(y) + ";\nx = " + std::to_string(x) +
           ";\nswitch (x) {\ncase 1:\ntrace(\"one\");\nswitch (y) {\ncase 1:\ntrace(\"y1\");\nbreak;\ndefault:\n"
           "trace(\"yd\");\n}\ncase 2:\ntrace(\"two\");\nbreak;\ndefault:\ntrace(\"d\");\n}\ntrace(\"after\");";
}
// The source form of the same nested switch, run in node beside the text.
std::string NestedSwitchFallingOnSource(int x, int y) {
    return "y = " + std::to_string(y) + "; x = " + std::to_string(x) +
           "; switch (x) { case 1: trace(\"one\"); switch (y) { case 1: trace(\"y1\"); break; default: "
           "trace(\"yd\"); } case 2: trace(\"two\"); break; default: trace(\"d\"); } trace(\"after\");";
}

// switch (x) { default: trace("d"); case 1: trace("one"); switch (y) { case 4: trace("y4");
// break; default: trace("yd"); break; } trace("late"); break; } with y = 5.
std::string SwitchInLastCase(int x) {
    // The default comes first and falls into case 1, whose inner switch on y sends both of its
    // exits to yend; then late is traced and Jump end lands on end. Example: x = 1 traces one, yd,
    // late, after; x = 3 traces d, one, yd, late, after.
    return "Push \"x\", " + std::to_string(x) +
           "\nSetVariable\nPush \"y\", 5\nSetVariable\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 1\n"
           "StrictEquals\nIf c1\nJump dflt\ndflt:\nPush \"d\"\nTrace\nc1:\nPush \"one\"\nTrace\nPush \"y\"\n"
           "GetVariable\nStoreRegister 0\nPush 4\nStrictEquals\nIf y4\nJump yd\ny4:\nPush \"y4\"\nTrace\n"
           "Jump yend\nyd:\nPush \"yd\"\nTrace\nJump yend\nyend:\nPush \"late\"\nTrace\nJump end\nend:\n"
           "Push \"after\"\nTrace";
}
// The text has no break after trace("yd") or after trace("late"): each of those Jumps lands on the
// very next label. The source writes both breaks and prints the same.
std::string SwitchInLastCaseText(int x) {
    return "x = " + std::to_string(x) +
           ";\ny = 5;\nswitch (x) {\ndefault:\ntrace(\"d\");\ncase 1:\ntrace(\"one\");\nswitch (y) {\ncase 4:\n"
           "trace(\"y4\");\nbreak;\ndefault:\ntrace(\"yd\");\n}\ntrace(\"late\");\n}\ntrace(\"after\");";
}
// The source with both breaks written out; y is fixed at 5, so only the default of the inner
// switch runs.
std::string SwitchInLastCaseSource(int x) {
    return "x = " + std::to_string(x) +
           "; y = 5; switch (x) { default: trace(\"d\"); case 1: trace(\"one\"); switch (y) { case 4: "
           "trace(\"y4\"); break; default: trace(\"yd\"); break; } trace(\"late\"); break; } trace(\"after\");";
}

// v = false; q = 9; x = X; switch (x) { default: trace("d"); case 2: trace("two"); }
// trace(v ? 4 : q);
std::string DefaultFirstThenConditional(int x) {
    // After case 2's trace comes v ? 4 : q: If yes jumps to the 4 when v holds, and the Jump done
    // after q only skips it. Example: x = 5 traces d, two, 9; x = 2 traces two, 9, since v is
    // false.
    return "Push \"v\", false\nSetVariable\nPush \"q\", 9\nSetVariable\nPush \"x\", " + std::to_string(x) +
           "\nSetVariable\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 2\nStrictEquals\nIf c2\nJump dflt\n"
           "dflt:\nPush \"d\"\nTrace\nc2:\nPush \"two\"\nTrace\nPush \"v\"\nGetVariable\nIf yes\nPush \"q\"\n"
           "GetVariable\nJump done\nyes:\nPush 4\ndone:\nTrace";
}
// Case 2 is left empty and trace("two") stands after the switch: with no break the switch's end is
// not known, and every path reaches that statement anyway.
std::string DefaultFirstThenConditionalText(int x) {
    return "v = false;\nq = 9;\nx = " + std::to_string(x) +
           ";\nswitch (x) {\ndefault:\ntrace(\"d\");\ncase 2:\n}\ntrace(\"two\");\ntrace(v ? 4 : q);";
}
// The source keeps trace("two") inside case 2; both forms print the same for each x.
std::string DefaultFirstThenConditionalSource(int x) {
    return "v = false; q = 9; x = " + std::to_string(x) +
           "; switch (x) { default: trace(\"d\"); case 2: trace(\"two\"); } trace(v ? 4 : q);";
}

// Builds six layouts of the same two cases and default, from the fragments: the names give the
// default's place (first, middle, last), and Falling drops one break so a body runs on into the
// next. Each layout runs with x values that pick different entry labels.
std::vector<FlowCase> SwitchCases() {
    // Joins fragments in the order given; that order is the layout of the bodies after the tests.
    auto body = [](std::initializer_list<const char*> parts) {
        std::string text;
        for (const char* p : parts) text += p;
        return text;
    };
    const std::string first = body({kDefault, kBreak, kOne, kBreak, kTwo, kBreak});
    const std::string firstFalling = body({kDefault, kOne, kBreak, kTwo, kBreak});
    const std::string middle = body({kOne, kBreak, kDefault, kBreak, kTwo, kBreak});
    const std::string middleFalling = body({kOne, kDefault, kTwo, kBreak});
    const std::string last = body({kOne, kBreak, kTwo, kBreak, kDefault});
    const std::string lastFalling = body({kOne, kBreak, kTwo, kDefault});
    // The expected form: one statement per line, the switch body given by inside, which must end
    // with a newline before the closing brace, and trace("after") behind it.
    auto text = [&](int x, const std::string& inside) {
        return "x = " + std::to_string(x) + ";\nswitch (x) {\n" + inside + "}\ntrace(\"after\");";
    };
    // The runnable form: one line with spaces, the switch body given by inside without a trailing
    // space.
    auto source = [](int x, const std::string& inside) {
        return "x = " + std::to_string(x) + "; switch (x) { " + inside + " } trace(\"after\");";
    };
    // Ends with trace("two") and no break: the last body's Jump end lands on end directly, so the
    // expected text drops it while the source still writes it.
    const std::string firstText = "default:\ntrace(\"d\");\nbreak;\ncase 1:\ntrace(\"one\");\nbreak;\ncase 2:\ntrace(\"two\");\n";
    const std::string firstSource =
        "default: trace(\"d\"); break; case 1: trace(\"one\"); break; case 2: trace(\"two\"); break;";
    const std::string firstFallingText = "default:\ntrace(\"d\");\ncase 1:\ntrace(\"one\");\nbreak;\ncase 2:\ntrace(\"two\");\n";
    const std::string firstFallingSource =
        "default: trace(\"d\"); case 1: trace(\"one\"); break; case 2: trace(\"two\"); break;";
    const std::string middleText = "case 1:\ntrace(\"one\");\nbreak;\ndefault:\ntrace(\"d\");\nbreak;\ncase 2:\ntrace(\"two\");\n";
    const std::string middleSource =
        "case 1: trace(\"one\"); break; default: trace(\"d\"); break; case 2: trace(\"two\"); break;";
    // With x = 1 the run enters at case 1 and falls through the default into case 2, tracing one,
    // d, two, after.
    const std::string middleFallingText = "case 1:\ntrace(\"one\");\ndefault:\ntrace(\"d\");\ncase 2:\ntrace(\"two\");\n";
    const std::string middleFallingSource = "case 1: trace(\"one\"); default: trace(\"d\"); case 2: trace(\"two\"); break;";
    const std::string lastText = "case 1:\ntrace(\"one\");\nbreak;\ncase 2:\ntrace(\"two\");\nbreak;\ndefault:\ntrace(\"d\");\n";
    const std::string lastSource = "case 1: trace(\"one\"); break; case 2: trace(\"two\"); break; default: trace(\"d\");";
    const std::string lastFallingText = "case 1:\ntrace(\"one\");\nbreak;\ncase 2:\ntrace(\"two\");\ndefault:\ntrace(\"d\");\n";
    const std::string lastFallingSource = "case 1: trace(\"one\"); break; case 2: trace(\"two\"); default: trace(\"d\");";
    // The x values choose the entry: 3 matches no case and goes to the default, 2 goes to case 2,
    // and 1 goes to case 1.
    return {
        {"default first", SwitchList(3, first), text(3, firstText), source(3, firstSource)},
        {"default first, a case after it", SwitchList(2, first), text(2, firstText), source(2, firstSource)},
        {"default first falling into a case", SwitchList(3, firstFalling), text(3, firstFallingText),
         source(3, firstFallingSource)},
        {"default in the middle", SwitchList(3, middle), text(3, middleText), source(3, middleSource)},
        {"default in the middle, the case after it", SwitchList(2, middle), text(2, middleText),
         source(2, middleSource)},
        {"default in the middle falling through", SwitchList(1, middleFalling), text(1, middleFallingText),
         source(1, middleFallingSource)},
        {"default last", SwitchList(3, last), text(3, lastText), source(3, lastSource)},
        {"default last, a case falling into it", SwitchList(2, lastFalling), text(2, lastFallingText),
         source(2, lastFallingSource)},
        {"a break inside an if of a case",
         "Push \"c\", true\nSetVariable\n" + SwitchList(1, "c1:\nPush \"c\"\nGetVariable\nNot\nIf skip\nPush \"inner\"\nTrace\nJump end\nskip:\n"
                       "Push \"one\"\nTrace\nJump end\n" + body({kTwo, kBreak, kDefault})),
         "c = true;\nx = 1;\nswitch (x) {\ncase 1:\nif (c) {\ntrace(\"inner\");\nbreak;\n}\ntrace(\"one\");\nbreak;\ncase 2:\n"
         "trace(\"two\");\nbreak;\ndefault:\ntrace(\"d\");\n}\ntrace(\"after\");",
         "c = true; x = 1; switch (x) { case 1: if (c) { trace(\"inner\"); break; } trace(\"one\"); break; "
         "case 2: trace(\"two\"); break; default: trace(\"d\"); } trace(\"after\");"},
        {"a case body that assigns through register 0",
         SwitchList(2, "c1:\nPush \"y\", 7\nStoreRegister 0\nSetVariable\nPush r:0\nTrace\nJump end\n" +
                           body({kTwo, kBreak, kDefault})),
         "x = 2;\nswitch (x) {\ncase 1:\ntrace((y = 7));\nbreak;\ncase 2:\ntrace(\"two\");\nbreak;\ndefault:\n"
         "trace(\"d\");\n}\ntrace(\"after\");",
         "x = 2; switch (x) { case 1: trace(y = 7); break; case 2: trace(\"two\"); break; default: trace(\"d\"); } "
         "trace(\"after\");"},
        // Without a break the end is not known: the last case's body follows the switch, where
        // every case falls into it anyway.
        {"default in the middle, no break at all", SwitchList(3, body({kOne, kDefault, kTwo})),
         "x = 3;\nswitch (x) {\ncase 1:\ntrace(\"one\");\ndefault:\ntrace(\"d\");\ncase 2:\n}\ntrace(\"two\");\n"
         "trace(\"after\");",
         source(3, "case 1: trace(\"one\"); default: trace(\"d\"); case 2: trace(\"two\");")},
        // Nor is a jump after it a break: a conditional's else jump, or a jump in the next function.
        {"default first, no break, a conditional after it", DefaultFirstThenConditional(5),
         DefaultFirstThenConditionalText(5), DefaultFirstThenConditionalSource(5)},
        {"default first, no break, a conditional after it, the case taken", DefaultFirstThenConditional(2),
         DefaultFirstThenConditionalText(2), DefaultFirstThenConditionalSource(2)},
        {"default first, no break, ending a function",
         "DefineFunction \"f\", \"x\", fend\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 2\nStrictEquals\n"
         "If c2\nJump dflt\ndflt:\nPush \"d\"\nTrace\nc2:\nPush \"two\"\nTrace\nPush 0\nReturn\nfend:\n"
         "DefineFunction \"g\", \"v\", gend\nPush \"v\"\nGetVariable\nNot\nIf els\nPush \"v\"\nTrace\n"
         "Jump done\nels:\nPush \"w\"\nTrace\ndone:\ngend:\nPush 2, 1, \"f\"\nCallFunction\nPop\n"
         "Push 5, 1, \"f\"\nCallFunction\nPop\nPush 0, 1, \"g\"\nCallFunction\nPop",
         "function f(x) {\nswitch (x) {\ndefault:\ntrace(\"d\");\ncase 2:\n}\ntrace(\"two\");\nreturn 0;\n}\n"
         "function g(v) {\nif (v) {\ntrace(\"v\");\n} else {\ntrace(\"w\");\n}\n}\nf(2);\nf(5);\ng(0);",
         "function f(x) { switch (x) { default: trace(\"d\"); case 2: trace(\"two\"); } return 0; } "
             "function g(v) { if (v) { trace(\"v\"); } else { trace(\"w\"); } } f(2); f(5); g(0);"},
        {"default first, no break, ending a try part",
         "Push \"x\", 1\nSetVariable\nTry \"e\", tend, cend, -\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 1\n"
         "StrictEquals\nIf c1\nJump dflt\ndflt:\nPush \"d\"\nTrace\nc1:\nPush \"one\"\nTrace\nJump cend\ntend:\n"
         "Push \"e\"\nGetVariable\nTrace\ncend:\nPush \"after\"\nTrace",
         "x = 1;\ntry { switch (x){ default : trace(\"d\"); case 1 : } trace(\"one\"); } catch ( e ) { trace(e); };\n"
         "trace(\"after\");",
         "x = 1; try { switch (x) { default: trace(\"d\"); case 1: trace(\"one\"); } } catch (e) { trace(e); } "
         "trace(\"after\");"},
        {"a switch inside a default that comes first", NestedSwitchInDefault(1, 2), NestedSwitchInDefaultText(1, 2),
         NestedSwitchInDefaultSource(1, 2)},
        {"a switch inside a default that comes first, its default taken", NestedSwitchInDefault(3, 3),
         NestedSwitchInDefaultText(3, 3), NestedSwitchInDefaultSource(3, 3)},
        {"a switch ending where the next case begins", NestedSwitchFallingOn(1, 2), NestedSwitchFallingOnText(1, 2),
         NestedSwitchFallingOnSource(1, 2)},
        {"a switch ending where the next case begins, its break taken", NestedSwitchFallingOn(1, 1),
         NestedSwitchFallingOnText(1, 1), NestedSwitchFallingOnSource(1, 1)},
        // The switch ends with the catch part: its breaks jump to the catch part's end.
        {"ending with a catch block, a break inside an if of a case",
         "Push \"c\", false\nSetVariable\nTry \"e\", tend, cend, -\nPush 1\nThrow\nJump cend\ntend:\n"
         "Push \"e\"\nGetVariable\nStoreRegister 0\nPush 1\nStrictEquals\nIf c1\nPush r:0, 2\nStrictEquals\n"
         "If c2\nJump dflt\nc1:\nPush \"c\"\nGetVariable\nNot\nIf skip\nPush \"inner\"\nTrace\nJump cend\nskip:\n"
         "Push \"one\"\nTrace\nJump cend\ndflt:\nPush \"d\"\nTrace\nJump cend\nc2:\nPush \"two\"\nTrace\ncend:",
         "c = false;\ntry { throw 1; } catch ( e ) { switch (e){ case 1 : if (c){ trace(\"inner\"); break; } "
         "trace(\"one\"); break; default : trace(\"d\"); break; case 2 : trace(\"two\"); } };",
         "c = false; try { throw 1; } catch (e) { switch (e) { case 1: if (c) { trace(\"inner\"); break; } "
         "trace(\"one\"); break; default: trace(\"d\"); break; case 2: trace(\"two\"); } }"},
        // The last case has no break before its nested switch: that switch's Jump to its
        // default and its breaks stay inside it.
        {"a switch inside the last case after a default first falling into it", SwitchInLastCase(1),
         SwitchInLastCaseText(1), SwitchInLastCaseSource(1)},
        {"a switch inside the last case, the default first taken", SwitchInLastCase(3), SwitchInLastCaseText(3),
         SwitchInLastCaseSource(3)},
        {"ending with a try part, a break of a default first",
         "Push \"x\", 3\nSetVariable\nTry \"\", tend, -, fend\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 1\n"
         "StrictEquals\nIf c1\nPush r:0, 2\nStrictEquals\nIf c2\nJump dflt\ndflt:\nPush \"d\"\nTrace\nJump tend\n"
         "c1:\nPush \"one\"\nTrace\nc2:\nPush \"two\"\nTrace\ntend:\nPush \"finally\"\nTrace\nfend:",
         "x = 3;\ntry { switch (x){ default : trace(\"d\"); break; case 1 : trace(\"one\"); case 2 : "
         "trace(\"two\"); } }  finally { trace(\"finally\"); };",
         "x = 3; try { switch (x) { default: trace(\"d\"); break; case 1: trace(\"one\"); case 2: trace(\"two\"); } "
         "} finally { trace(\"finally\"); }"},
        {"inside a catch block",
         "Try \"e\", tend, cend, -\nPush 2\nThrow\nJump cend\ntend:\nPush \"e\"\nGetVariable\nStoreRegister 0\n"
         "Push 1\nStrictEquals\nIf c1\nPush r:0, 2\nStrictEquals\nIf c2\nJump dflt\n" + middle +
             "end:\nPush \"after\"\nTrace\ncend:",
         "try { throw 2; } catch ( e ) { switch (e){ case 1 : trace(\"one\"); break; default : trace(\"d\"); break; "
         "case 2 : trace(\"two\"); } trace(\"after\"); };",
         "try { throw 2; } catch (e) { switch (e) { " + middleSource + " } trace(\"after\"); }"},
    };
}

// Else parts that open with a loop or end in a switch stay else parts.
std::vector<FlowCase> ElsePartCases() {
    // c is false, so the if's test fails and each case takes its else part; n starts at 0.
    const std::string setUp = "Push \"c\", false\nSetVariable\nPush \"n\", 0\nSetVariable\n";
    // The final else: a switch on x with one case and no default, so a miss jumps straight to end,
    // and so does the case's break. Example: x = 1 traces one, then after.
    const std::string switchPart =
        "eb:\nPush \"x\"\nGetVariable\nStoreRegister 0\nPush 1\nStrictEquals\nIf c1\nJump end\nc1:\nPush \"one\"\n"
        "Trace\nJump end\nend:\nPush \"after\"\nTrace";
    // Builds if (a) A else if (b) B else the switch. The A and B branches both Jump end, so all
    // three paths join where after is traced.
    auto elseIfSwitch = [&](bool a, bool b, int x) {
        return "Push \"a\", " + std::string(a ? "true" : "false") + "\nSetVariable\nPush \"b\", " +
               (b ? "true" : "false") + "\nSetVariable\nPush \"x\", " + std::to_string(x) +
               "\nSetVariable\nPush \"a\"\nGetVariable\nNot\nIf ea\nPush \"A\"\nTrace\nJump end\nea:\nPush \"b\"\n"
               "GetVariable\nNot\nIf eb\nPush \"B\"\nTrace\nJump end\n" +
               switchPart;
    };
    // The text writes else if (b) and leaves out the case's break, since its Jump end lands on end
    // directly.
    auto elseIfSwitchText = [](bool a, bool b, int x) {
        return "a = " + std::string(a ? "true" : "false") + ";\nb = " + (b ? "true" : "false") + ";\nx = " +
               std::to_string(x) +
               ";\nif (a) {\ntrace(\"A\");\n} else if (b) {\ntrace(\"B\");\n} else {\nswitch (x) {\ncase 1:\n"
               "trace(\"one\");\n}\n}\ntrace(\"after\");";
    };
    // The source nests else { if ... else { ... } } and writes the break; both print the same.
    auto elseIfSwitchSource = [](bool a, bool b, int x) {
        return "a = " + std::string(a ? "true" : "false") + "; b = " + (b ? "true" : "false") + "; x = " +
               std::to_string(x) +
               "; if (a) { trace(\"A\"); } else { if (b) { trace(\"B\"); } else { switch (x) { case 1: "
               "trace(\"one\"); break; } } } trace(\"after\");";
    };
    // Worked runs: the first case's while takes n from 0 to 3 and traces 3. In the do-while with a
    // break, n goes 1, 2, 3 with each traced, then at n = 4 the test 3 < n holds, the break jumps
    // to end, and 4 is traced.
    return {
        {"an else that is only a while",
         setUp + "Push \"c\"\nGetVariable\nNot\nIf els\nPush \"A\"\nTrace\nJump end\nels:\nwtop:\nPush \"n\"\n"
                 "GetVariable\nPush 3\nLess2\nNot\nIf end\nPush \"n\", \"n\"\nGetVariable\nIncrement\nSetVariable\n"
                 "Jump wtop\nend:\nPush \"n\"\nGetVariable\nTrace",
         "c = false;\nn = 0;\nif (c) {\ntrace(\"A\");\n} else {\nwhile (n < 3) {\nn++;\n}\n}\ntrace(n);",
         "c = false; n = 0; if (c) { trace(\"A\"); } else { while (n < 3) { n++; } } trace(n);"},
        {"the last else of an else-if chain that is only a while",
         setUp + "Push \"c\"\nGetVariable\nNot\nIf els\nPush \"A\"\nTrace\nJump end\nels:\nPush \"n\"\nGetVariable\n"
                 "Push 0\nLess2\nNot\nIf els2\nPush \"B\"\nTrace\nJump end\nels2:\nwtop:\nPush \"n\"\nGetVariable\n"
                 "Push 3\nLess2\nNot\nIf end\nPush \"n\", \"n\"\nGetVariable\nIncrement\nSetVariable\nJump wtop\nend:\n"
                 "Push \"n\"\nGetVariable\nTrace",
         "c = false;\nn = 0;\nif (c) {\ntrace(\"A\");\n} else if (n < 0) {\ntrace(\"B\");\n} else {\nwhile (n < 3) {\nn++;\n}\n}"
         "\ntrace(n);",
         "c = false; n = 0; if (c) { trace(\"A\"); } else if (n < 0) { trace(\"B\"); } else { while (n < 3) { n++; } } "
         "trace(n);"},
        // A do-while's break and an inner if's else jump land where the chain ends: neither is
        // another else-if.
        {"the last else of an else-if chain that is a do-while with a break",
         setUp + "Push \"c\"\nGetVariable\nNot\nIf els\nPush \"A\"\nTrace\nJump end\nels:\nPush \"n\"\nGetVariable\n"
                 "Push 0\nLess2\nNot\nIf top\nPush \"B\"\nTrace\nJump end\ntop:\nPush \"n\", \"n\"\nGetVariable\n"
                 "Increment\nSetVariable\nPush 3, \"n\"\nGetVariable\nLess2\nNot\nIf go\nJump end\ngo:\nPush \"n\"\n"
                 "GetVariable\nTrace\nPush \"n\"\nGetVariable\nPush 6\nLess2\nIf top\nend:\nPush \"n\"\nGetVariable\n"
                 "Trace",
         "c = false;\nn = 0;\nif (c) {\ntrace(\"A\");\n} else if (n < 0) {\ntrace(\"B\");\n} else {\ndo {\nn++;\n"
         "if (3 < n) {\nbreak;\n}\ntrace(n);\n} while (n < 6);\n}\ntrace(n);",
         "c = false; n = 0; if (c) { trace(\"A\"); } else if (n < 0) { trace(\"B\"); } else { do { n++; "
         "if (3 < n) { break; } trace(n); } while (n < 6); } trace(n);"},
        {"an else that is a do-while opening with a break",
         setUp + "Push \"c\"\nGetVariable\nNot\nIf top\nPush \"A\"\nTrace\nJump end\ntop:\nPush 2, \"n\"\n"
                 "GetVariable\nLess2\nNot\nIf go\nJump end\ngo:\nPush \"n\", \"n\"\nGetVariable\nIncrement\n"
                 "SetVariable\nPush \"n\"\nGetVariable\nTrace\nPush \"n\"\nGetVariable\nPush 6\nLess2\nIf top\nend:\n"
                 "Push \"n\"\nGetVariable\nTrace",
         "c = false;\nn = 0;\nif (c) {\ntrace(\"A\");\n} else {\ndo {\nif (2 < n) {\nbreak;\n}\nn++;\ntrace(n);\n"
         "} while (n < 6);\n}\ntrace(n);",
         "c = false; n = 0; if (c) { trace(\"A\"); } else { do { if (2 < n) { break; } n++; trace(n); } "
         "while (n < 6); } trace(n);"},
        {"the last else of an else-if chain, a statement and an if with an else",
         setUp + "Push \"c\"\nGetVariable\nNot\nIf els\nPush \"A\"\nTrace\nJump end\nels:\nPush \"n\"\nGetVariable\n"
                 "Push 0\nLess2\nNot\nIf els2\nPush \"B\"\nTrace\nJump end\nels2:\nPush \"pre\"\nTrace\nPush \"n\"\n"
                 "GetVariable\nPush 0\nEquals2\nNot\nIf other\nPush \"zero\"\nTrace\nJump end\nother:\n"
                 "Push \"other\"\nTrace\nend:\nPush \"n\"\nGetVariable\nTrace",
         "c = false;\nn = 0;\nif (c) {\ntrace(\"A\");\n} else if (n < 0) {\ntrace(\"B\");\n} else {\ntrace(\"pre\");\n"
         "if (n == 0) {\ntrace(\"zero\");\n} else {\ntrace(\"other\");\n}\n}\ntrace(n);",
         "c = false; n = 0; if (c) { trace(\"A\"); } else if (n < 0) { trace(\"B\"); } else { trace(\"pre\"); "
         "if (n == 0) { trace(\"zero\"); } else { trace(\"other\"); } } trace(n);"},
        {"else { if (b) ... else { switch } }, b true", elseIfSwitch(false, true, 1), elseIfSwitchText(false, true, 1),
         elseIfSwitchSource(false, true, 1)},
        {"else { if (b) ... else { switch } }, b false", elseIfSwitch(false, false, 1),
         elseIfSwitchText(false, false, 1), elseIfSwitchSource(false, false, 1)},
    };
}

// if (a) { if (b) { trace("x"); continue; } trace("y"); } trace(i); in each kind of loop over i
// from 0 to 4, a set to i < 3 and b to i odd first.
const std::string kNestedContinueBody =
    "Push \"a\", \"i\"\nGetVariable\nPush 3\nLess2\nSetVariable\nPush \"b\", \"i\"\nGetVariable\nPush 2\nModulo\n"
    "SetVariable\nPush \"a\"\nGetVariable\nNot\nIf s1\nPush \"b\"\nGetVariable\nNot\nIf s2\nPush \"x\"\nTrace\n"
    "Jump CONT\ns2:\nPush \"y\"\nTrace\ns1:\nPush \"i\"\nGetVariable\nTrace\n";
// The expected form inside a for loop written on one line: no space before each opening brace. The
// while and do-while texts use lineBody instead, one statement per line.
const std::string kNestedContinueText =
    "a = i < 3; b = i % 2; if (a){ if (b){ trace(\"x\"); continue; } trace(\"y\"); } trace(i);";
// The same body with the usual spacing, as the source that node runs beside the text.
const std::string kNestedContinueSource =
    "a = i < 3; b = i % 2; if (a) { if (b) { trace(\"x\"); continue; } trace(\"y\"); } trace(i);";

// Swaps the one CONT placeholder in the body for the label its loop continues to (incr, top or
// cond). find must succeed: a body without the placeholder would make replace throw
// std::out_of_range.
std::string WithContinueTo(const std::string& label) {
    std::string body = kNestedContinueBody;
    body.replace(body.find("CONT"), 4, label);
    return body;
}

// if (a) { trace("A"); } else { if (b) { trace("x"); continue; } } trace(i); the else part ends
// where the inner if does.
const std::string kElseContinueBody =
    "Push \"a\", \"i\"\nGetVariable\nPush 3\nLess2\nSetVariable\nPush \"b\", \"i\"\nGetVariable\nPush 2\nModulo\n"
    "SetVariable\nPush \"a\"\nGetVariable\nNot\nIf ea\nPush \"A\"\nTrace\nJump join\nea:\nPush \"b\"\nGetVariable\n"
    "Not\nIf join\nPush \"x\"\nTrace\nJump CONT\njoin:\nPush \"i\"\nGetVariable\nTrace\n";
// Source form of the else-if body. For i from 0 to 4 it traces A, 0, A, 1, A, 2; at 3 a is false
// and b is 1, so x is traced and the rest is skipped; at 4 b is 0 and 4 is traced.
const std::string kElseContinueSource =
    "a = i < 3; b = i % 2; if (a) { trace(\"A\"); } else { if (b) { trace(\"x\"); continue; } } trace(i);";

// Same placeholder swap as WithContinueTo, on the body whose continue ends an else part.
std::string ElseContinueTo(const std::string& label) {
    std::string body = kElseContinueBody;
    body.replace(body.find("CONT"), 4, label);
    return body;
}

// One body in many loop layouts; only the continue's target differs: incr for the for loops, top
// for the while loops and cond for the do-whiles. For i from 0 to 4 the nested body traces y, 0,
// x, y, 2, 3, 4, since at 1 the continue skips both y and the trace of i.
std::vector<FlowCase> NestedContinueCases() {
    // i < 5, followed by Not and If end in the loops tested at the top, or directly by If body in
    // those tested at the bottom.
    const std::string test = "Push \"i\"\nGetVariable\nPush 5\nLess2\n";
    // The nested body one statement per line, each ending in a newline, for the while and do-while
    // texts.
    const std::string lineBody =
        "a = i < 3;\nb = i % 2;\nif (a) {\nif (b) {\ntrace(\"x\");\ncontinue;\n}\ntrace(\"y\");\n}\ntrace(i);\n";
    // In the register case f's counter runs 3, 2, 1: 3 and 2 are traced, and at 1 both tests hold,
    // so the continue skips the rest. The expected text keeps the register as Register_2_ and
    // writes its update as an assignment of Register_2_ - 1.
    return {
        {"the authoring tool's for loop",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\n" + WithContinueTo("incr") + "incr:\n" +
             kIncrementI + "Jump top\nend:",
         "i = 0;\nfor (; i < 5; i++) { " + kNestedContinueText + " };",
         "for (i = 0; i < 5; i++) { " + kNestedContinueSource + " }"},
        {"the authoring tool's for loop with an else",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test +
             "Not\nIf end\nPush \"i\"\nGetVariable\nPush 3\nLess2\nNot\nIf ea\nPush \"i\"\nGetVariable\nPush 2\n"
             "Modulo\nNot\nIf eb\nPush \"x\"\nTrace\nJump incr\nJump ja\neb:\nPush \"y\"\nTrace\nja:\nJump join\nea:\n"
             "Push \"z\"\nTrace\njoin:\nPush \"i\"\nGetVariable\nTrace\nincr:\n" +
             kIncrementI + "Jump top\nend:",
         "i = 0;\nfor (; i < 5; i++) { if (i < 3){ if (i % 2){ trace(\"x\"); continue; } else { trace(\"y\"); } } "
         "else { trace(\"z\"); } trace(i); };",
         "for (i = 0; i < 5; i++) { if (i < 3) { if (i % 2) { trace(\"x\"); continue; } else { trace(\"y\"); } } "
         "else { trace(\"z\"); } trace(i); }"},
        {"a for loop entered at its test",
         "Push \"i\", 0\nSetVariable\nJump test\nincr:\n" + kIncrementI + "test:\n" + test + "Not\nIf end\n" +
             WithContinueTo("incr") + "Jump incr\nend:",
         "for (i = 0; i < 5; i++) { " + kNestedContinueText + " };",
         "for (i = 0; i < 5; i++) { " + kNestedContinueSource + " }"},
        // The update assigns the register; `var` cannot stand in the clause.
        {"the authoring tool's for loop, its counter in a register",
         "DefineFunction2 \"f\", 3, 0, end\nPush 3\nStoreRegister 2\nPop\ntop:\nPush r:2, 0\nGreater\nNot\nIf done\n"
         "Push r:2, 2\nLess2\nNot\nIf s1\nPush r:2, 1\nEquals2\nNot\nIf s2\nJump incr\ns2:\nPush \"small\"\nTrace\n"
         "s1:\nPush r:2\nTrace\nincr:\nPush r:2, 1\nSubtract\nStoreRegister 2\nPop\nJump top\ndone:\nend:\n"
         "Push 0, \"f\"\nCallFunction\nPop",
         "function f() {\nvar Register_2_ = 3;\nfor (; Register_2_ > 0; Register_2_ = (Register_2_ - 1)) { "
         "if (Register_2_ < 2){ if (Register_2_ == 1){ continue; } trace(\"small\"); } trace(Register_2_); };\n}\nf();",
         "function f() { for (var i = 3; i > 0; i -= 1) { if (i < 2) { if (i == 1) { continue; } trace(\"small\"); } "
         "trace(i); } } f();"},
        {"a loop entered at its test at the bottom",
         "Push \"i\", 0\nSetVariable\nJump test\nbody:\n" + WithContinueTo("incr") + "incr:\n" + kIncrementI +
             "test:\n" + test + "If body",
         "for (i = 0; i < 5; i++) { " + kNestedContinueText + " };",
         "for (i = 0; i < 5; i++) { " + kNestedContinueSource + " }"},
        {"the authoring tool's for loop, the continue ending an else part",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\n" + ElseContinueTo("incr") + "incr:\n" +
             kIncrementI + "Jump top\nend:",
         "i = 0;\nfor (; i < 5; i++) { a = i < 3; b = i % 2; if (a){ trace(\"A\"); } else if (b){ trace(\"x\"); continue; } trace(i); };",
         "for (i = 0; i < 5; i++) { " + kElseContinueSource + " }"},
        {"a loop entered at its test, the continue ending an else part",
         "Push \"i\", 0\nSetVariable\nJump test\nbody:\n" + ElseContinueTo("incr") + "incr:\n" + kIncrementI +
             "test:\n" + test + "If body",
         "for (i = 0; i < 5; i++) { a = i < 3; b = i % 2; if (a){ trace(\"A\"); } else if (b){ trace(\"x\"); continue; } trace(i); };",
         "for (i = 0; i < 5; i++) { " + kElseContinueSource + " }"},
        {"a while loop, the continue ending an else part",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\n" + kIncrementI + ElseContinueTo("top") +
             "Jump top\nend:",
         "i = 0;\nwhile (i < 5) {\ni++;\na = i < 3;\nb = i % 2;\nif (a) {\ntrace(\"A\");\n} else if (b) {\ntrace(\"x\");\ncontinue;\n}\ntrace(i);\n}",
         "i = 0; while (i < 5) { i++; " + kElseContinueSource + " }"},
        {"a do-while loop, the continue ending an else part",
         "Push \"i\", 0\nSetVariable\nhead:\n" + kIncrementI + ElseContinueTo("cond") + "cond:\n" + test + "If head",
         "i = 0;\ndo {\ni++;\na = i < 3;\nb = i % 2;\nif (a) {\ntrace(\"A\");\n} else if (b) {\ntrace(\"x\");\ncontinue;\n}\ntrace(i);\n} while (i < 5);",
         "i = 0; do { i++; " + kElseContinueSource + " } while (i < 5);"},
        {"a while loop",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\n" + kIncrementI + WithContinueTo("top") +
             "Jump top\nend:",
         "i = 0;\nwhile (i < 5) {\ni++;\n" + lineBody + "}",
         "i = 0; while (i < 5) { i++; " + kNestedContinueSource + " }"},
        {"a do-while loop",
         "Push \"i\", 0\nSetVariable\nhead:\n" + kIncrementI + WithContinueTo("cond") + "cond:\n" + test + "If head",
         "i = 0;\ndo {\ni++;\n" + lineBody + "} while (i < 5);",
         "i = 0; do { i++; " + kNestedContinueSource + " } while (i < 5);"},
        // The inner continue goes to the do-while's test: the outer loop has no continue.
        {"a do-while's continue inside the authoring tool's for loop",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\nPush \"k\", 0\nSetVariable\nhead:\n"
             "Push \"k\", \"k\"\nGetVariable\nIncrement\nSetVariable\nPush \"k\"\nGetVariable\nPush 2\nEquals2\n"
             "Not\nIf skip\nJump cond\nskip:\nPush \"k\"\nGetVariable\nTrace\ncond:\nPush \"k\"\nGetVariable\n"
             "Push 3\nLess2\nIf head\n" + kIncrementI + "Jump top\nend:",
         "i = 0;\nwhile (i < 5) {\nk = 0;\ndo {\nk++;\nif (k == 2) {\ncontinue;\n}\ntrace(k);\n} while (k < 3);\ni++;\n}",
         "for (i = 0; i < 5; i++) { k = 0; do { k++; if (k == 2) continue; trace(k); } while (k < 3); }"},
        {"the authoring tool's for loop inside a do-while",
         "Push \"k\", 0\nSetVariable\nhead:\nPush \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\n" +
             WithContinueTo("incr") + "incr:\n" + kIncrementI + "Jump top\nend:\nPush \"k\", \"k\"\nGetVariable\n"
             "Increment\nSetVariable\nPush \"k\"\nGetVariable\nPush 2\nLess2\nIf head",
         "k = 0;\ndo {\ni = 0;\nfor (; i < 5; i++) { " + kNestedContinueText + " };\nk++;\n} while (k < 2);",
         "k = 0; do { for (i = 0; i < 5; i++) { " + kNestedContinueSource + " } k++; } while (k < 2);"},
    };
}

// The compilers that test last: `Jump test; body: ...; update; test: condition; If body`.
std::vector<FlowCase> BottomTestedLoopCases() {
    // i = i - 1 using Subtract; the texts show it as i -= 1.
    const std::string decrement = "Push \"i\", \"i\"\nGetVariable\nPush 1\nSubtract\nSetVariable\n";
    // The bottom test i > 0 jumping back to body. It starts with the test label, so the Jump test
    // before the body lands on it first.
    const std::string above0 = "test:\nPush \"i\"\nGetVariable\nPush 0\nGreater\nIf body\n";
    // for (k = 0; k < 3; k++) { if (k > 0) { if (k == 1) { continue; } trace("in"); } trace(k); }
    const std::string innerFor =
        "Push \"k\", 0\nSetVariable\nJump kt\nkb:\nPush \"k\"\nGetVariable\nPush 0\nGreater\nNot\nIf ks1\n"
        "Push \"k\"\nGetVariable\nPush 1\nEquals2\nNot\nIf ks2\nJump kincr\nks2:\nPush \"in\"\nTrace\nks1:\n"
        "Push \"k\"\nGetVariable\nTrace\nkincr:\nPush \"k\", \"k\"\nGetVariable\nIncrement\nSetVariable\nkt:\n"
        "Push \"k\"\nGetVariable\nPush 3\nLess2\nIf kb\n";
    // One run of the inner loop traces 0, then skips k = 1 by the continue, then traces in and 2.
    const std::string innerForSource =
        "for (k = 0; k < 3; k++) { if (k > 0) { if (k == 1) { continue; } trace(\"in\"); } trace(k); }";
    // Worked: in the loop with a break, n goes to 1, i counts down from 3, and 3 and 2 are traced;
    // at i = 1 the break jumps to out, which traces 1. The second round traces 3, 2, 2, and at n =
    // 2 the loop ends.
    return {
        {"no continue: a while loop",
         "Push \"i\", 2\nSetVariable\nJump test\nbody:\nPush \"i\"\nGetVariable\nTrace\n" + decrement + above0 +
             "Push \"after\"\nTrace",
         "i = 2;\nwhile (i > 0) { trace(i); i -= 1; };\ntrace(\"after\");",
         "i = 2; for (; i > 0; i -= 1) { trace(i); } trace(\"after\");"},
        {"inside a while loop, with a break",
         "Push \"n\", 0\nSetVariable\nouter:\nPush \"n\"\nGetVariable\nPush 2\nLess2\nNot\nIf done\n"
         "Push \"n\", \"n\"\nGetVariable\nIncrement\nSetVariable\nPush \"i\", 3\nSetVariable\nJump test\nbody:\n"
         "Push \"i\"\nGetVariable\nPush 1\nEquals2\nNot\nIf go\nJump out\ngo:\nPush \"i\"\nGetVariable\nTrace\n" +
             decrement + above0 + "out:\nPush \"n\"\nGetVariable\nTrace\nJump outer\ndone:",
         "n = 0;\nwhile (n < 2) {\nn++;\ni = 3;\nwhile (i > 0) { if (i == 1){ break; } trace(i); i -= 1; };\ntrace(n);\n}",
         "n = 0; while (n < 2) { n++; for (i = 3; i > 0; i -= 1) { if (i == 1) break; trace(i); } trace(n); }"},
        {"a continue straight to the test",
         "Push \"i\", 0\nSetVariable\nJump test\nbody:\nPush \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\n"
         "Push \"i\"\nGetVariable\nPush 2\nLess2\nNot\nIf s1\nPush \"i\"\nGetVariable\nPush 1\nEquals2\nNot\n"
         "If s2\nJump test\ns2:\nPush \"small\"\nTrace\ns1:\nPush \"i\"\nGetVariable\nTrace\n"
         "test:\nPush \"i\"\nGetVariable\nPush 4\nLess2\nIf body",
         "for (i = 0; i < 4; ) { i++; if (i < 2){ if (i == 1){ continue; } trace(\"small\"); } trace(i); };",
         "i = 0; while (i < 4) { i++; if (i < 2) { if (i == 1) { continue; } trace(\"small\"); } trace(i); }"},
        {"the counter in a register, updated by += 1",
         "DefineFunction2 \"f\", 3, 0, end\nPush 0\nStoreRegister 2\nPop\nJump test\nbody:\nPush r:2, 0\nGreater\nNot\n"
         "If s1\nPush r:2, 1\nEquals2\nNot\nIf s2\nJump incr\ns2:\nPush \"in\"\nTrace\ns1:\nPush r:2\nTrace\n"
         "incr:\nPush r:2, 1\nAdd2\nStoreRegister 2\nPop\ntest:\nPush r:2, 3\nLess2\nIf body\nend:\n"
         "Push 0, \"f\"\nCallFunction\nPop",
         "function f() {\nfor (var Register_2_ = 0; Register_2_ < 3; Register_2_ = (Register_2_ + 1)) { "
         "if (Register_2_ > 0){ if (Register_2_ == 1){ continue; } trace(\"in\"); } trace(Register_2_); };\n}\nf();",
         "function f() { for (var i = 0; i < 3; i += 1) { if (i > 0) { if (i == 1) { continue; } trace(\"in\"); } "
              "trace(i); } } f();"},
        // The inner loop's continue goes to its own update; the outer loop has none.
        {"inside another",
         "Push \"n\", 0\nSetVariable\nJump test\nbody:\n" + innerFor + "Push \"n\", \"n\"\nGetVariable\nIncrement\n"
         "SetVariable\ntest:\nPush \"n\"\nGetVariable\nPush 2\nLess2\nIf body",
         "n = 0;\nwhile (n < 2) { for (k = 0; k < 3; k++) { if (k > 0){ if (k == 1){ continue; } trace(\"in\"); } "
         "trace(k); } n++; };",
         "n = 0; while (n < 2) { " + innerForSource + " n++; }"},
        // A break of a while loop that ends where the outer loop's update begins stays a break.
        {"a while's break just before the update",
         "Push \"n\", 0\nSetVariable\nJump test\nbody:\nPush \"k\", 0\nSetVariable\nwtop:\nPush \"k\"\nGetVariable\n"
         "Push 4\nLess2\nNot\nIf incr\nPush \"k\", \"k\"\nGetVariable\nIncrement\nSetVariable\nPush \"k\"\nGetVariable\n"
         "Push 1\nGreater\nNot\nIf s1\nPush \"n\"\nGetVariable\nPush 0\nEquals2\nNot\nIf s2\nJump incr\ns2:\n"
         "Push \"n\"\nTrace\ns1:\nPush \"k\"\nGetVariable\nTrace\nJump wtop\nincr:\n"
         "Push \"n\", \"n\"\nGetVariable\nIncrement\nSetVariable\ntest:\nPush \"n\"\nGetVariable\nPush 2\nLess2\nIf body",
         "n = 0;\nwhile (n < 2) { k = 0; while (k < 4){ k++; if (k > 1){ if (n == 0){ break; } trace(\"n\"); } "
         "trace(k); } n++; };",
         "for (n = 0; n < 2; n++) { k = 0; while (k < 4) { k++; if (k > 1) { if (n == 0) { break; } "
              "trace(\"n\"); } trace(k); } }"},
    };
}

// for (i = 0; i < 4; i++) { switch (i % 2) { case 0: if (i < 2) { trace("cont"); continue; } break;
// case 1: if (i == 3) { trace("three"); break; } trace("one"); break; } trace(i); }
const std::string kSwitchWithContinue =
    "Push \"i\"\nGetVariable\nPush 2\nModulo\nStoreRegister 0\nPush 0\nStrictEquals\nIf c0\nPush r:0, 1\n"
    "StrictEquals\nIf c1\nJump send\nc0:\nPush \"i\"\nGetVariable\nPush 2\nLess2\nNot\nIf s1\nPush \"cont\"\n"
    "Trace\nJump incr\ns1:\nJump send\nc1:\nPush \"i\"\nGetVariable\nPush 3\nEquals2\nNot\nIf s2\n"
    "Push \"three\"\nTrace\nJump send\ns2:\nPush \"one\"\nTrace\nJump send\nsend:\nPush \"i\"\nGetVariable\nTrace\n";
// The list above jumps to incr without defining it; each caller appends incr and the increment.
// For i from 0 to 3 a run traces cont, one, 1, 2, three, 3: at 0 the continue skips trace(i), and
// at 2 the case's break leaves it in place.
const std::string kSwitchWithContinueSource =
    "for (i = 0; i < 4; i++) { switch (i % 2) { case 0: if (i < 2) { trace(\"cont\"); continue; } break; "
    "case 1: if (i == 3) { trace(\"three\"); break; } trace(\"one\"); break; } trace(i); }";

// A continue inside a switch case goes to the update; the switch's breaks end at the statements
// after it, which stay in the body.
std::vector<FlowCase> ContinueInsideASwitchCases() {
    // i < 4, the condition of each loop in this group.
    const std::string test = "Push \"i\"\nGetVariable\nPush 4\nLess2\n";
    // Worked for the while case: i runs 1 to 4, tracing one, two, d, d; case 1's inner break and
    // its own break both jump to send, which leads back to top.
    return {
        {"the authoring tool's for loop",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\n" + kSwitchWithContinue + "incr:\n" +
             kIncrementI + "Jump top\nend:",
         "i = 0;\nfor (; i < 4; i++) { switch ((i % 2)){ case 0 : if (i < 2){ trace(\"cont\"); continue; } break; case 1 : if (i == 3){ trace(\"three\"); break; } trace(\"one\"); } trace(i); };",
         kSwitchWithContinueSource},
        {"a loop entered at its test at the bottom",
         "Push \"i\", 0\nSetVariable\nJump test\nbody:\n" + kSwitchWithContinue + "incr:\n" + kIncrementI +
             "test:\n" + test + "If body",
         "for (i = 0; i < 4; i++) { switch ((i % 2)){ case 0 : if (i < 2){ trace(\"cont\"); continue; } break; case 1 : if (i == 3){ trace(\"three\"); break; } trace(\"one\"); } trace(i); };",
         kSwitchWithContinueSource},
        // The Jump to the default, the loop's last statements, is no continue to an update.
        {"a while loop ending with the switch's default",
         "Push \"i\", 0\nSetVariable\ntop:\n" + test + "Not\nIf end\n" + kIncrementI +
             "Push \"i\"\nGetVariable\nStoreRegister 0\nPush 1\nStrictEquals\nIf c1\nPush r:0, 2\nStrictEquals\n"
             "If c2\nJump dflt\nc1:\nPush \"i\"\nGetVariable\nPush 0\nGreater\nNot\nIf s1\nPush \"one\"\nTrace\n"
             "Jump send\ns1:\nJump send\nc2:\nPush \"two\"\nTrace\nJump send\ndflt:\nPush \"d\"\nTrace\nsend:\n"
             "Jump top\nend:",
         "i = 0;\nwhile (i < 4) {\ni++;\nswitch (i) {\ncase 1:\nif (i > 0) {\ntrace(\"one\");\nbreak;\n}\nbreak;\n"
         "case 2:\ntrace(\"two\");\nbreak;\ndefault:\ntrace(\"d\");\n}\n}",
         "i = 0; while (i < 4) { i++; switch (i) { case 1: if (i > 0) { trace(\"one\"); break; } break; "
         "case 2: trace(\"two\"); break; default: trace(\"d\"); } }"},
    };
}

// Each test runs one group through RunFlowCases; a failure names its case through SCOPED_TRACE,
// and later cases still run unless a count assert stops the group.
TEST(FlowTexts, StrictEqualityKeptIsAValue) { RunFlowCases(StrictEqualityCases()); }
TEST(FlowTexts, ConditionalBranchesKeepTheirAndOr) { RunFlowCases(ConditionalBranchChainCases()); }
// Covers both meanings of a plain If: without a Not it jumps when the condition holds, and the
// text negates it; with a Not the condition stands as it is.
TEST(FlowTexts, AnIfWithoutNotRunsItsBodyWhenTheConditionFails) { RunFlowCases(JumpWhenTrueCases()); }
TEST(FlowTexts, DoWhileKeepsItsElseAndCatch) { RunFlowCases(DoWhileJumpCases()); }
TEST(FlowTexts, EnumerateReadInRegisterZeroKeepsItsLoop) { RunFlowCases(EnumerateCases()); }
TEST(FlowTexts, SwitchKeepsEveryLabelAndBreak) { RunFlowCases(SwitchCases()); }
TEST(FlowTexts, ElsePartsKeepTheirLoopsAndSwitches) { RunFlowCases(ElsePartCases()); }
TEST(FlowTexts, ContinueTwoIfsDeepInEveryLoop) { RunFlowCases(NestedContinueCases()); }
TEST(FlowTexts, LoopsEnteredAtTheirTestAtTheBottom) { RunFlowCases(BottomTestedLoopCases()); }
TEST(FlowTexts, ContinueInsideASwitchCase) { RunFlowCases(ContinueInsideASwitchCases()); }

}  // namespace
}  // namespace tarq
