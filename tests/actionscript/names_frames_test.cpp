// Names, frames and depths are what the byte code says: set() and eval() for names that are
// computed or no identifier paths, frames given by expressions stay expressions, the scene bias
// is added to a numeric frame, duplicateMovieClip's depth offset comes off expressions too, and
// registers stored inside expressions are variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_script_check.h"
#include "support/script_source.h"

namespace tarq {
namespace {

using NameCase = test::DecompiledTextCase;

// Each row pairs a description with an assembly listing and the exact text it must print as. In
// the scene-bias rows, the number 4 prints as 9, so the bias is added into a literal, while the
// variable f prints as f + 5. CloneSprite with 16389 prints depth 5, and Push 16384, Add2 onto i
// prints plain i, so the same 16384 offset comes off both forms.
std::vector<NameCase> NameAndFrameCases() {
    // Names that are not plain identifier paths go through set() or eval(): a space, a leading
    // digit, a slash path, a keyword, or a name computed at run time such as "a" add i. _root.a
    // and this.b print bare. The second row keeps 7 in register 0 across the first SetVariable and
    // reuses it, which prints as the nested assignment a = 7.
    return {
        {"a computed name is set through set()", "Push \"a\", \"i\"\nGetVariable\nStringAdd\nPush 5\nSetVariable",
         "set(\"a\" add i, 5);"},
        {"a computed name set to an assignment",
         "Push \"g\", 2\nAdd2\nPush \"a\", 7\nStoreRegister 0\nSetVariable\nPush r:0\nSetVariable",
         "set(\"g\" + 2, a = 7);"},
        {"a name held by a variable", "Push \"k\"\nGetVariable\nPush 3\nSetVariable", "set(k, 3);"},
        {"a name with a space", "Push \"a b\", 8\nSetVariable", "set(\"a b\", 8);"},
        {"a name that starts with a digit", "Push \"1x\", 9\nSetVariable", "set(\"1x\", 9);"},
        {"a slash path", "Push \"_root/a:b\", 7\nSetVariable", "set(\"_root/a:b\", 7);"},
        {"a keyword", "Push \"new\", 7\nSetVariable", "set(\"new\", 7);"},
        {"an identifier path stays bare", "Push \"_root.a\", 7\nSetVariable\nPush \"this.b\"\nGetVariable\nTrace",
         "_root.a = 7;\ntrace(this.b);"},
        {"reads of such names through eval()",
         "Push \"a b\"\nGetVariable\nTrace\nPush \"/:x\"\nGetVariable\nTrace", "trace(eval(\"a b\"));\ntrace(eval(\"/:x\"));"},
        {"a frame in a variable", "Push \"f\"\nGetVariable\nGotoFrame2 1", "gotoAndPlay(f);"},
        {"a frame expression", "Push \"f\"\nGetVariable\nPush 1\nAdd2\nAction 0x9F 00", "gotoAndStop((f + 1));"},
        {"a label stays quoted", "Push \"lbl\"\nAction 0x9F 01", "gotoAndPlay(\"lbl\");"},
        {"the scene bias on an expression", "Push \"f\"\nGetVariable\nAction 0x9F 03 05 00", "gotoAndPlay(f + 5);"},
        {"the scene bias on a number", "Push 4\nAction 0x9F 03 05 00", "gotoAndPlay(9);"},
        {"call of a frame in a variable", "Push \"f\"\nGetVariable\nCall", "call(f);"},
        {"call of a label", "Push \"lbl\"\nCall", "call(\"lbl\");"},
        {"the depth offset off an expression",
         "Push \"mc\", \"c\", \"i\"\nGetVariable\nPush 16384\nAdd2\nCloneSprite", "duplicateMovieClip(\"mc\", \"c\", i);"},
        {"the depth offset off a number", "Push \"mc\", \"c\", 16389\nCloneSprite",
         "duplicateMovieClip(\"mc\", \"c\", 5);"},
    };
}

// One test covers the whole table, so any change to how names, frames or depths print must keep
// every row's expected text.
TEST(NamesAndFrames, PrintWhatTheByteCodeSays) {
    test::ExpectDecompiledTextsThatParse(NameAndFrameCases());
}

// Registers stored inside an expression and read later are variables: nothing is evaluated twice,
// and a parameter assigned from its own value keeps every statement.
std::vector<NameCase> RegisterCases() {
    // In a function with a named parameter, register 1 prints under that name (p, data), and other
    // registers print as Register_N_. A StoreRegister followed by Pop becomes a statement. One
    // whose value stays on the stack becomes an assignment inside the expression that uses it, so
    // Push -2, StoreRegister 2, Trace prints trace((Register_2_ = -2)). When a later store
    // overwrites the register before any read, the earlier value is inlined: Push 4, StoreRegister
    // 2, Trace prints trace(4).
    return {
        {"a local stored in a while condition",
         "DefineFunction2 \"f\", 3, 0, end\ntop:\nPush 0, \"next\"\nCallFunction\nStoreRegister 1\nPush 3\nLess2\nNot\n"
         "If done\nPush r:1\nTrace\nJump top\ndone:\nend:",
         "function f() {\nwhile ((Register_1_ = next()) < 3) {\ntrace(Register_1_);\n}\n}"},
        {"a local stored in an if condition",
         "DefineFunction2 \"f\", 3, 0, end\nPush 0, \"next\"\nCallFunction\nStoreRegister 1\nPush 3\nLess2\nNot\n"
         "If done\nPush r:1\nTrace\ndone:\nend:",
         "function f() {\nif ((Register_1_ = next()) < 3) {\ntrace(Register_1_);\n}\n}"},
        {"a chained assignment through a local",
         "DefineFunction2 \"f\", 3, 0, end\nPush \"a\", 0, \"g\"\nCallFunction\nStoreRegister 1\nSetVariable\n"
         "Push \"a\"\nGetVariable\nTrace\nPush r:1\nTrace\nend:",
         "function f() {\na = Register_1_ = g();\ntrace(a);\ntrace(Register_1_);\n}"},
        {"a parameter plus one as the first statement",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", end\nPush r:1, 1\nAdd2\nStoreRegister 1\nPop\nPush r:1\nReturn\nend:",
         "function f(p) {\np = (p + 1);\nreturn p;\n}"},
        {"a parameter incremented",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", end\nPush r:1\nIncrement\nStoreRegister 1\nPop\nPush r:1\nReturn\nend:",
         "function f(p) {\np++;\nreturn p;\n}"},
        {"a parameter read, then assigned",
         "DefineFunction2 \"f\", 3, 0, 1, \"data\", end\nPush r:1\nTrace\nPush r:1, 1\nAdd2\nStoreRegister 1\nPop\n"
         "Push r:1\nReturn\nend:",
         "function f(data) {\ntrace(data);\ndata = (data + 1);\nreturn data;\n}"},
        // A literal stored inside an expression stays a store: the reads after a branch and on a
        // loop's next pass may see another value.
        {"a literal stored inside an if, read after it",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", end\nPush r:1\nStoreRegister 2\nPop\nPush r:1, 3\nGreater\nNot\n"
         "If skip\nPush -5\nStoreRegister 2\nPush r:1\nSubtract\nTrace\nskip:\nPush r:2\nReturn\nend:",
         "function f(p) {\nvar Register_2_ = p;\nif (p > 3) {\ntrace(((Register_2_ = -5) - p));\n}\n"
         "return Register_2_;\n}"},
        {"a literal stored, then overwritten only inside an if",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", end\nPush r:1, 1\nModulo\nStoreRegister 2\nPop\nPush -2\n"
         "StoreRegister 2\nTrace\nPush r:1, 3\nGreater\nNot\nIf skip\nPush 5\nStoreRegister 2\nPop\nskip:\n"
         "Push r:2\nReturn\nend:",
         "function f(p) {\nvar Register_2_ = (p % 1);\ntrace((Register_2_ = -2));\nif (p > 3) {\n"
         "var Register_2_ = 5;\n}\nreturn Register_2_;\n}"},
        {"a local stored in a loop, read on the next pass",
         "DefineFunction2 \"f\", 4, 0, 1, \"p\", end\nPush r:1\nStoreRegister 2\nPop\nPush 0\nStoreRegister 3\n"
         "Pop\ntop:\nPush r:3, 3\nLess2\nNot\nIf done\nPush r:3\nIncrement\nStoreRegister 3\nPop\n"
         "Push r:2, 1\nAdd2\nStoreRegister 2\nTrace\nJump top\ndone:\nend:",
         "function f(p) {\nvar Register_2_ = p;\nvar Register_3_ = 0;\nwhile (Register_3_ < 3) {\nRegister_3_++;\n"
         "trace((Register_2_ = (Register_2_ + 1)));\n}\n}"},
        {"a literal stored where no later read sees it",
         "DefineFunction2 \"f\", 3, 0, end\nPush 4\nStoreRegister 2\nTrace\nPush 6\nStoreRegister 2\nPop\n"
         "Push r:2\nTrace\nend:",
         "function f() {\ntrace(4);\nvar Register_2_ = 6;\ntrace(Register_2_);\n}"},
        {"a frame's register kept in a variable",
         "Push \"P\", 0, \"Object\"\nNewObject\nStoreRegister 1\nSetVariable\nPush r:1, \"a\", \"x\"\nSetMember\n"
         "Push r:1, \"b\", \"y\"\nSetMember\nPush r:1, \"c\", \"\"\nSetMember",
         "(P = new Object()).a = \"x\";\nP.b = \"y\";\nP.c = \"\";"},
        {"a class's prototype kept in a register",
         "Push \"_global\"\nGetVariable\nPush \"C\"\nGetMember\nPush \"prototype\", 0, \"Object\"\nNewObject\n"
         "StoreRegister 1\nSetMember\nPush r:1, \"a\", \"x\"\nSetMember\nPush r:1, \"b\", \"y\"\nSetMember\n"
         "Push r:1, \"c\", \"\"\nSetMember",
         "(_global.C.prototype = new Object()).a = \"x\";\n_global.C.prototype.b = \"y\";\n_global.C.prototype.c = \"\";"},
        {"a frame's register 0 kept in a variable",
         "Push \"P\", 0, \"Object\"\nNewObject\nStoreRegister 0\nSetVariable\nPush r:0, \"a\", \"x\"\nSetMember\n"
         "Push r:0, \"b\", \"y\"\nSetMember",
         "(P = new Object()).a = \"x\";\nP.b = \"y\";"},
        {"a member set inside an expression through register 0",
         "Push \"o\"\nGetVariable\nPush \"b\", \"y\"\nStoreRegister 0\nSetMember\nPush r:0, \"c\", \"\"\nSetMember",
         "(o.b = \"y\").c = \"\";"},
    };
}

// In frame code, a register holding a new object takes the name it was first assigned to, so later
// reads of r:1 or r:0 print as P or _global.C.prototype. With no such name, the store wraps the
// member write itself, as in (o.b = "y").c.
TEST(NamesAndFrames, RegistersStoredInExpressionsAreVariables) {
    test::ExpectDecompiledTextsThatParse(RegisterCases());
}

// Run as their sources: next() is called once per round, and the parameter's function returns
// what its source returns.
TEST(NamesAndFrames, RegisterLocalsRunAsTheirSources) {
    // A script and a listing of the same program, both string literals held by the array below.
    struct Run {
        const char* source;
        const char* code;
    };
    // Each listing matches a row above with the calls added. f(1) and f(5) take opposite sides of
    // p > 3, so both paths through each stored register are run. The second run should trace 5 on
    // both sides.
    const Run runs[] = {
        {"var n = 0; function next() { n++; return n; } function f() { var r; while ((r = next()) < 3) trace(r); } f();",
         "Push \"n\", 0\nDefineLocal\nDefineFunction \"next\", e1\nPush \"n\", \"n\"\nGetVariable\nIncrement\nSetVariable\n"
         "Push \"n\"\nGetVariable\nReturn\ne1:\nDefineFunction2 \"f\", 3, 0, end\ntop:\nPush 0, \"next\"\nCallFunction\n"
         "StoreRegister 1\nPush 3\nLess2\nNot\nIf done\nPush r:1\nTrace\nJump top\ndone:\nend:\nPush 0, \"f\"\nCallFunction\nPop"},
        {"function f(p) { p += 1; return p; } trace(f(4));",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", end\nPush r:1, 1\nAdd2\nStoreRegister 1\nPop\nPush r:1\nReturn\nend:\n"
         "Push 4, 1, \"f\"\nCallFunction\nTrace"},
        {"function f(p) { var v = p; if (p > 3) { trace((v = -5) - p); } return v; } trace(f(1)); trace(f(5));",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", end\nPush r:1\nStoreRegister 2\nPop\nPush r:1, 3\nGreater\nNot\n"
         "If skip\nPush -5\nStoreRegister 2\nPush r:1\nSubtract\nTrace\nskip:\nPush r:2\nReturn\nend:\n"
         "Push 1, 1, \"f\"\nCallFunction\nTrace\nPush 5, 1, \"f\"\nCallFunction\nTrace"},
        {"function f(p) { var v = p % 1; trace(v = -2); if (p > 3) { v = 5; } return v; } trace(f(1)); trace(f(5));",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", end\nPush r:1, 1\nModulo\nStoreRegister 2\nPop\nPush -2\n"
         "StoreRegister 2\nTrace\nPush r:1, 3\nGreater\nNot\nIf skip\nPush 5\nStoreRegister 2\nPop\nskip:\n"
         "Push r:2\nReturn\nend:\nPush 1, 1, \"f\"\nCallFunction\nTrace\nPush 5, 1, \"f\"\nCallFunction\nTrace"},
        {"function f(p) { var v = p; var i = 0; while (i < 3) { i++; trace(v = v + 1); } } f(1);",
         "DefineFunction2 \"f\", 4, 0, 1, \"p\", end\nPush r:1\nStoreRegister 2\nPop\nPush 0\nStoreRegister 3\n"
         "Pop\ntop:\nPush r:3, 3\nLess2\nNot\nIf done\nPush r:3\nIncrement\nStoreRegister 3\nPop\n"
         "Push r:2, 1\nAdd2\nStoreRegister 2\nTrace\nJump top\ndone:\nend:\nPush 1, 1, \"f\"\nCallFunction\nPop"},
        {"var o = {C: {}}; o.C.prototype = new Object(); o.C.prototype.a = \"x\"; o.C.prototype.b = \"y\"; "
         "trace(o.C.prototype.a + o.C.prototype.b);",
         "Push \"o\", \"C\", 0\nInitObject\nPush 1\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\nPush \"C\"\n"
         "GetMember\nPush \"prototype\", 0, \"Object\"\nNewObject\nStoreRegister 1\nSetMember\nPush r:1, \"a\", \"x\"\n"
         "SetMember\nPush r:1, \"b\", \"y\"\nSetMember\nPush \"o\"\nGetVariable\nPush \"C\"\nGetMember\n"
         "Push \"prototype\"\nGetMember\nPush \"a\"\nGetMember\nPush \"o\"\nGetVariable\nPush \"C\"\nGetMember\n"
         "Push \"prototype\"\nGetMember\nPush \"b\"\nGetMember\nAdd2\nTrace"},
    };
    for (const Run& r : runs) {
        // Labels every failure in this iteration with the source script.
        SCOPED_TRACE(r.source);
        // test::Avm1 assembles the listing, and the result holds each side's output and error plus
        // the text produced from the listing.
        const test::BothSides both = test::RunBothSides(r.source, test::Avm1(r.code));
        // ASSERT returns from the whole test on failure, so a source that errors stops the
        // remaining runs instead of comparing against broken output.
        ASSERT_EQ(both.source.error, "");
        // Only traced output is compared. A mismatch prints the produced text and its run's error,
        // showing which statement changed behavior.
        EXPECT_EQ(both.decompiled.out, both.source.out) << both.decompiledText << "\n" << both.decompiled.error;
    }
}

}  // namespace
}  // namespace tarq
