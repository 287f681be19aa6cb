// Loops, switch, for..in, functions, registers, with, try and the frame actions the walk reads
// itself: assembled lists through DecompileActions, record lines out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compiled_frame_script.h"
#include "support/script_balance.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using testing::DecompileReadable;
using testing::FreeLine;
using testing::HeadLine;
using testing::ListCase;
using testing::TraceLine;

// Clause builds one typed catch clause as text. It casts the caught value in register 0 to the
// named type. When the cast gives null, it jumps to the `next` label, whose Pop drops the leftover
// copy of the cast result. Otherwise the value becomes the local e, is traced, and control jumps
// to catchEnd. Because labels are assembled as plain text, the caller must define catchEnd and
// give each clause its own `next` label.
std::string Clause(const std::string& type, const std::string& next) {
    return "Push \"" + type + "\"\nGetVariable\nPush r:0\nCastOp\nPushDuplicate\nPush null\nEquals2\nIf " + next +
           "\nPush \"e\"\nStackSwap\nDefineLocal\nPush \"e\"\nGetVariable\nTrace\nJump catchEnd\n" + next + ":\nPop\n";
}

// Register 0 keeps the value of i. The first comparison uses the copy that StoreRegister leaves on
// the stack, and later cases read r:0 instead of reading i again. The Jump dflt after the last
// test sends unmatched values to the default body. Each case body ends with Jump end, so no case
// falls through into the next.
const std::string kSwitchWithDefault = R"(Push "i"
GetVariable
StoreRegister 0
Push 0
StrictEquals
If c0
Push r:0
Push 1
StrictEquals
If c1
Jump dflt
c0:
Push "zero"
Trace
Jump end
c1:
Push "one"
Trace
Jump end
dflt:
Push "other"
Trace
end:
Play)";

// ForIn builds an enumeration loop over o. Enumerate2 pushes the keys, and each pass stores the
// top into register 0 and leaves when it equals null. `head` then decides where the key goes,
// before the body traces k and jumps back to loop. The three variants in LoopCases differ only in
// `head`, and their expected first records differ only in the key field.
std::string ForIn(const std::string& head) {
    return "Push \"o\"\nGetVariable\nEnumerate2\nloop:\nStoreRegister 0\nPush null\nEquals2\nIf end\n" + head +
           "\nPush \"k\"\nGetVariable\nTrace\nJump loop\nend:\nPlay";
}

// The shared try body calls risky with no arguments, drops the result and jumps to catchEnd, so
// the catch code that follows runs only on a throw. tryEnd marks where the try block stops. Every
// Try fixture appends its own catch code after this text and must define catchEnd.
const std::string kTryHead = "Push 0, \"risky\"\nCallFunction\nPop\nJump catchEnd\ntryEnd:\n";

// Every fixture is shaped as a compiler writes it and balances.
std::vector<ListCase> LoopCases() {
    // Static storage keeps the c_str() pointers handed to the cases below valid for as long as the
    // returned table is used. Locals built from ForIn would be destroyed when LoopCases returns.
    static const std::string forInSet = ForIn("Push \"k\", r:0\nSetVariable");
    static const std::string forInVar = ForIn("Push \"k\", r:0\nDefineLocal");
    // This variant copies the key from r:0 into register 1 and pops it, so it is never stored
    // under k. The expected head then carries a generated variable name where the other two show k
    // and var k.
    static const std::string forInRegister = ForIn("Push r:0\nStoreRegister 1\nPop");
    return {
        {"do-while at the first record", "loop:\nPlay\nPush \"a\"\nGetVariable\nIf loop", {"42", "1", HeadLine(43, "a")}},
        {"do-while", "Stop\nloop:\nPlay\nPush \"a\"\nGetVariable\nIf loop", {"2", "42", "1", HeadLine(43, "a")}},
        {"do-while around a function",
         "Stop\nloop:\nPlay\nDefineFunction \"f\", fend\nfend:\nPush \"a\"\nGetVariable\nIf loop",
         {"2", "42", "1", "37^°0^°0^°f^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "38", HeadLine(43, "a")}},
        {"a do-while inside a function inside a loop closes only its own",
         "Stop\nloop:\nPlay\nDefineFunction \"f\", fend\ninner:\nStop\nPush \"b\"\nGetVariable\nIf inner\nfend:\n"
         "Push \"a\"\nGetVariable\nIf loop",
         {"2", "42", "1", "37^°0^°0^°f^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "42", "2", HeadLine(43, "b"), "38",
          HeadLine(43, "a")}},
        {"two loops from one record",
         "Stop\nloop:\nPlay\nPush \"a\"\nGetVariable\nIf loop\nPush \"b\"\nGetVariable\nIf loop",
         {"2", "42", "42", "1", HeadLine(43, "a"), HeadLine(43, "b")}},
        {"while with break and continue",
         "top:\nPush \"i\"\nGetVariable\nPush 3\nLess2\nNot\nIf end\nPush \"a\"\nGetVariable\nNot\nIf go\nJump end\n"
         "go:\nPlay\nJump top\nJump top\nend:\nStop",
         {HeadLine(20, "i < 3"), HeadLine(15, "a"), "46", "18", "1", "52", "21", "2"}},
        {"switch with default", kSwitchWithDefault.c_str(),
         {HeadLine(53, "i"), HeadLine(55, "0"), TraceLine("\"zero\"", 0), "46", HeadLine(55, "1"),
          TraceLine("\"one\"", 0), "46", "56^°0^°1^°^°^°^°^°^°1^°0^°0^°0^°0^°0^°", TraceLine("\"other\"", 0), "54",
          "1"}},
        {"one case: its break past the default label keeps the default inside",
         "Push \"i\"\nGetVariable\nStoreRegister 0\nPush 0\nStrictEquals\nIf c0\nJump dflt\nc0:\nPush \"zero\"\n"
         "Trace\nJump end\ndflt:\nPush \"other\"\nTrace\nend:\nPlay",
         {HeadLine(53, "i"), HeadLine(55, "0"), TraceLine("\"zero\"", 0), "46", "56^°0^°1^°^°^°^°^°^°1^°0^°0^°0^°0^°0^°",
          TraceLine("\"other\"", 0), "54", "1"}},
        {"for..in", forInSet.c_str(),
         {"47^°1^°0^°k^°o^°^°^°^°0^°0^°0^°0^°0^°0^°", TraceLine("k", 1), "48", "1"}},
        {"for..in with var", forInVar.c_str(),
         {"47^°1^°0^°var k^°o^°^°^°^°0^°0^°0^°0^°0^°0^°", TraceLine("k", 1), "48", "1"}},
        {"for..in into a register", forInRegister.c_str(),
         {"47^°1^°0^°var VELDMARSHtmpVAR^°o^°^°^°^°0^°0^°0^°0^°0^°0^°", TraceLine("k", 1), "48", "1"}},
        // The if's closing Jump goes back to the for..in head: a continue, not a while.
        {"while head dissolved into for..in",
         "Push \"o\"\nGetVariable\nEnumerate2\nloop:\nStoreRegister 0\nPush null\nEquals2\nIf end\n"
         "Push \"k\", r:0\nSetVariable\nPush \"c\"\nGetVariable\nNot\nIf skip\nPlay\nJump loop\nskip:\nStop\n"
         "Jump loop\nend:",
         {"47^°1^°0^°k^°o^°^°^°^°0^°0^°0^°0^°0^°0^°", HeadLine(15, "c"), "1", "52", "18", "2", "48"}},
        {"enumeration clean-up in a function with a return register",
         R"(DefineFunction2 "f", 4, 0, 1, "o", fend
Push r:2
Push r:1
Enumerate2
loop:
StoreRegister 0
Push null
Equals2
If done
Push "k", r:0
SetVariable
Push "k"
GetVariable
clean:
Push null
Equals2
Not
If clean
Jump store
Jump loop
done:
Push undefined
store:
StoreRegister 3
Pop
StoreRegister 2
Pop
Push r:3
Return
fend:)",
         {"37^°0^°0^°f^°o^°^°^°^°0^°0^°0^°0^°0^°0^°", "47^°1^°0^°k^°o^°^°^°^°0^°0^°0^°0^°0^°0^°",
          "40^°0^°0^°k^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "48", FreeLine("var Register_3_ = undefined"),
          "40^°0^°0^°Register_3_^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "38"}},
    };
}

// Covers DefineFunction2 preloads and parameter registers, function literals used as arguments,
// members and chained assignments, with, frame waits and frame jumps, tell targets and GetURL. In
// the first case the expected trace reads f's r1 to r5 as this, arguments, super, _root and
// _parent, and g's r1 as _global.
std::vector<ListCase> ScopeCases() {
    return {
        {"preloaded registers 0x00D5 and 0x0100",
         "DefineFunction2 \"f\", 6, 0x00D5, end\nPush r:1, r:2, r:3, r:4, r:5\nAdd2\nAdd2\nAdd2\nAdd2\nTrace\nend:\n"
         "DefineFunction2 \"g\", 2, 0x0100, end2\nPush r:1\nTrace\nend2:",
         {"37^°0^°0^°f^°^°^°^°^°0^°0^°0^°0^°0^°0^°",
          TraceLine("(this + (arguments + (super + (_root + _parent))))", 1), "38",
          "37^°0^°0^°g^°^°^°^°^°0^°0^°0^°0^°0^°0^°", TraceLine("_global", 1), "38"}},
        {"parameters in registers 1 and 3",
         "DefineFunction2 \"h\", 4, 0x002A, 1, \"a\", 3, \"b\", end\nPush r:1, r:3\nAdd2\nReturn\nend:",
         {"37^°0^°0^°h^°a, b^°^°^°^°0^°0^°0^°0^°0^°0^°", "40^°0^°0^°(a + b)^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "38"}},
        {"literal in a call", "DefineFunction \"\", end\nPlay\nend:\nPush 1, \"f\"\nCallFunction\nPop",
         {FreeLine("f(function () { play(); })")}},
        {"method through a member",
         "Push \"o\"\nGetVariable\nPush \"m\"\nDefineFunction \"\", \"v\", end\nPush \"v\"\nGetVariable\nTrace\nend:\n"
         "SetMember",
         {"60^°0^°0^°o^°m^°v^°^°^°0^°0^°0^°0^°0^°0^°", TraceLine("v", 1), "61"}},
        {"method stored through a register and read back",
         "Push \"o\"\nGetVariable\nPush \"m\"\nDefineFunction \"\", \"v\", end\nPush \"v\"\nGetVariable\nTrace\n"
         "end:\nStoreRegister 1\nSetMember\nPush r:0\nGetMember\nTrace",
         {TraceLine("(o.m = function (v) { trace(v); })", 1)}},
        {"chained assignment of a literal",
         "Push \"x\", \"y\"\nDefineFunction \"\", end\nPlay\nend:\nStoreRegister 1\nSetVariable\nPush r:1\nSetVariable",
         {FreeLine("x = y = function () { play(); }")}},
        {"register save pattern",
         "DefineFunction2 \"f\", 4, 0, 1, \"a\", fend\nPush r:1, r:2\nPush \"a\"\nGetVariable\nStoreRegister 3\nPop\n"
         "StoreRegister 2\nPop\nStoreRegister 1\nPop\nPush r:3\nReturn\nfend:",
         {"37^°0^°0^°f^°a^°^°^°^°0^°0^°0^°0^°0^°0^°", FreeLine("var Register_3_ = a"),
          "40^°0^°0^°Register_3_^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "38"}},
        {"with, frame loaded, frame jumps",
         "Push \"o\"\nGetVariable\nWith wend\nPush \"x\", 1\nSetVariable\nwend:\nWaitForFrame 5, 1\nPlay\n"
         "GotoFrame 4\nPlay\nGoToLabel \"intro\"\nPlay\nPush \"f\"\nGotoFrame2 1, 7",
         {"50^°0^°0^°o^°^°^°^°^°1^°0^°0^°0^°0^°0^°", FreeLine("x = 1"), "51",
          "10^°0^°0^°^°6^°^°^°^°0^°0^°0^°0^°0^°0^°", "1", "19", "0^°0^°0^°^°5^°^°^°^°1^°0^°0^°0^°0^°0^°",
          "0^°0^°1^°\"intro\"^°^°^°^°^°1^°0^°0^°0^°0^°0^°", "0^°0^°2^°^°\"f\"^°^°^°^°1^°0^°0^°0^°0^°0^°"}},
        {"frame loaded by a stack value", "Push 3\nWaitForFrame2 1\nStop\nPlay",
         {"10^°0^°0^°^°\"3\"^°^°^°^°2^°0^°0^°0^°0^°0^°", "2", "19", "1"}},
        {"tell targets", "SetTarget \"a\"\nPlay\nSetTarget \"b\"\nStop\nSetTarget \"\"\nNextFrame",
         {"8^°0^°0^°\"a\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "1", "9", "8^°0^°0^°\"b\"^°^°^°^°^°0^°0^°0^°0^°0^°0^°", "2", "9",
          "0^°0^°3^°^°^°^°^°^°0^°0^°0^°0^°0^°0^°"}},
        {"get URL", "GetURL \"http://a/\", \"_blank\"\nPlay",
         {"5^°0^°0^°\"http://a/\"^°\"_blank\"^°^°^°^°0^°0^°0^°0^°0^°0^°", "1"}},
    };
}

// Each fixture is a Try header followed by kTryHead and the catch code. The header names the catch
// target, either a variable name or a register, then the tryEnd, catchEnd and finallyEnd labels,
// with "-" where there is no finally. All strings are static for the same pointer-lifetime reason
// as in LoopCases.
std::vector<ListCase> TryCases() {
    // The finally body calls done and runs up to finallyEnd. The expected text shows it as the
    // finally clause, and the Play after finallyEnd gives its own separate line.
    static const std::string named = "Try \"e\", tryEnd, catchEnd, finallyEnd\n" + kTryHead +
                                     "Push \"e\"\nGetVariable\nTrace\ncatchEnd:\nPush 0, \"done\"\nCallFunction\nPop\n"
                                     "finallyEnd:\nPlay";
    static const std::string noFinally =
        "Try \"e\", tryEnd, catchEnd, -\n" + kTryHead + "Push \"e\"\nGetVariable\nTrace\ncatchEnd:\nPlay";
    // The typed fixture catches into r:0, tests T1 and then T2 with Clause, and rethrows r:0 when
    // neither cast matches. The expected text is just two typed catch clauses, so the rethrow tail
    // produces no text of its own.
    static const std::string typed = "Try r:0, tryEnd, catchEnd, -\n" + kTryHead + Clause("T1", "next1") +
                                     Clause("T2", "next2") + "Push r:0\nThrow\ncatchEnd:\nPlay";
    // Register 2 and register 0 both get a Register_N_ name as the catch variable. A catch target
    // in register 0 is named like any other register.
    static const std::string register2 =
        "Try r:2, tryEnd, catchEnd, -\n" + kTryHead + "Push r:2\nTrace\ncatchEnd:\nPlay";
    static const std::string register0 =
        "Try r:0, tryEnd, catchEnd, -\n" + kTryHead + "Push r:0\nTrace\ncatchEnd:\nPlay";
    // The whole try sits inside a function literal stored into x. The catch and the stop after
    // catchEnd must both appear inside the literal's body, and nothing may be left outside it.
    static const std::string inLiteral = "Push \"x\"\nDefineFunction \"\", end\nTry \"e\", tryEnd, catchEnd, -\n" +
                                         kTryHead + "Push \"e\"\nGetVariable\nTrace\ncatchEnd:\nStop\nend:\nSetVariable";
    return {
        {"named catch and finally", named.c_str(),
         {FreeLine("try { risky(); } catch ( e ) { trace(e); }  finally { done(); }"), "1"}},
        {"without finally", noFinally.c_str(), {FreeLine("try { risky(); } catch ( e ) { trace(e); }"), "1"}},
        {"typed clauses and the rethrow", typed.c_str(),
         {FreeLine("try { risky(); } catch ( e:T1 ) { trace(e); } catch ( e:T2 ) { trace(e); }"), "1"}},
        {"catch into register 2", register2.c_str(),
         {FreeLine("try { risky(); } catch ( Register_2_ ) { trace(Register_2_); }"), "1"}},
        {"untyped catch into register 0", register0.c_str(),
         {FreeLine("try { risky(); } catch ( Register_0_ ) { trace(Register_0_); }"), "1"}},
        {"try inside a function literal", inLiteral.c_str(),
         {FreeLine("x = function () { try { risky(); } catch ( e ) { trace(e); } stop(); }")}},
    };
}

void RunStructureTable(const std::vector<ListCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecompileReadable(c.code), c.lines);
    }
}

TEST(WalkStructures, LoopsSwitchAndForIn) { RunStructureTable(LoopCases()); }
TEST(WalkStructures, FunctionsAndScopes) { RunStructureTable(ScopeCases()); }
TEST(WalkStructures, TryText) { RunStructureTable(TryCases()); }

TEST(WalkStructures, CompilerShapedFixturesBalance) {
    for (const auto& table : {LoopCases(), ScopeCases(), TryCases()}) {
        for (const auto& c : table) {
            testing::WalkRun run;
            testing::DecompileReadable(run.d, test::Avm1(c.code));
            EXPECT_EQ(test::ScriptBalanceFault(testing::Lines(run.d.m_RecordBuffer)), "") << c.name;
        }
    }
    // The two compiled scripts must balance too. They must also produce more than seven lines, so
    // a walk that stops almost at once cannot pass the balance check just by producing nearly
    // nothing.
    for (const std::string_view script : {test::kCompiledLoopsScript, test::kCompiledScopesScript}) {
        testing::WalkRun run;
        testing::DecompileReadable(run.d, test::Avm1(script));
        const std::vector<std::string> lines = testing::Lines(run.d.m_RecordBuffer);
        EXPECT_EQ(test::ScriptBalanceFault(lines), "") << script;
        EXPECT_GT(lines.size(), 7u);
    }
}

}  // namespace
}  // namespace tarq
