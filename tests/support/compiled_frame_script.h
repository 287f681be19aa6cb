// The frame script of the end-to-end movie with frame actions, in the assembler's text, shaped
// as the authoring tool's compiler writes it:
// var score = 10; if (score > 5) { trace("high"); } else if (score == 5) { trace("five"); }
// else { stop(); } if (a && b || !c) { play(); } trace(score > 7 ? "big" : "small");
// f(1, "x"); o.m(n); trace(new Foo(1, [2, 3], {k: 4}));
#pragma once

#include <string_view>

namespace tarq::test {

inline constexpr std::string_view kCompiledFrameScript = R"(ConstantPool "score", "high", "five", "a", "b", "c", "big", "small", "f", "x", "o", "m", "n", "Foo", "k"
Push c:0, 10
DefineLocal
Push c:0
GetVariable
Push 5
Greater
Not
If second
Push c:1
Trace
Jump end1
second:
Push c:0
GetVariable
Push 5
Equals2
Not
If third
Push c:2
Trace
Jump end1
third:
Stop
end1:
Push c:3
GetVariable
PushDuplicate
Not
If andEnd
Pop
Push c:4
GetVariable
andEnd:
PushDuplicate
If orEnd
Pop
Push c:5
GetVariable
Not
orEnd:
Not
If skip
Play
skip:
Push c:0
GetVariable
Push 7
Greater
If big
Push c:7
Jump end2
big:
Push c:6
end2:
Trace
Push c:9, 1, 2, c:8
CallFunction
Pop
Push c:12
GetVariable
Push 1, c:10
GetVariable
Push c:11
CallMethod
Pop
Push c:14, 4, 1
InitObject
Push 3, 2, 2
InitArray
Push 1, 3, c:13
NewObject
Trace)";

// Frames 5 and 6 of the same movie (SWF 7):
// function add(a, b) { return a + b; } var i = 0; while (i < 3) { i++; } do { i--; } while (i > 0);
// switch (i) { case 0: trace("zero"); break; case 1: trace("one"); break; default: trace("other"); }
// for (var k in o) { trace(k); } with (o) { x = 1; } total += 5; o.count++; o.name = "n";
// setProperty("", _alpha, 50);
inline constexpr std::string_view kCompiledLoopsScript = R"(DefineFunction "add", "a", "b", addEnd
Push "a"
GetVariable
Push "b"
GetVariable
Add2
Return
addEnd:
Push "i", 0
DefineLocal
whileTop:
Push "i"
GetVariable
Push 3
Less2
Not
If whileEnd
Push "i", "i"
GetVariable
Increment
SetVariable
Jump whileTop
whileEnd:
Push "i", "i"
GetVariable
Decrement
SetVariable
Push "i"
GetVariable
Push 0
Greater
If whileEnd
Push "i"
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
Jump swEnd
c1:
Push "one"
Trace
Jump swEnd
dflt:
Push "other"
Trace
swEnd:
Push "o"
GetVariable
Enumerate2
forTop:
StoreRegister 0
Push null
Equals2
If forEnd
Push "k", r:0
DefineLocal
Push "k"
GetVariable
Trace
Jump forTop
forEnd:
Push "o"
GetVariable
With withEnd
Push "x", 1
SetVariable
withEnd:
Push "total", "total"
GetVariable
Push 5
Add2
SetVariable
Push "o"
GetVariable
Push "count", "o"
GetVariable
Push "count"
GetMember
Increment
SetMember
Push "o"
GetVariable
Push "name", "n"
SetMember
Push "", 6, 50
SetProperty)";

// function g(p) { var q = p * 2; return q; } (p in register 1, q in register 2);
// o.m = function (v) { trace(v); };
// try { risky(); } catch (e) { trace(e); } finally { done(); }
inline constexpr std::string_view kCompiledScopesScript = R"(DefineFunction2 "g", 3, 0x002A, 1, "p", gEnd
Push r:1, 2
Multiply
StoreRegister 2
Pop
Push r:2
Return
gEnd:
Push "o"
GetVariable
Push "m"
DefineFunction "", "v", mEnd
Push "v"
GetVariable
Trace
mEnd:
SetMember
Try "e", tryEnd, catchEnd, finallyEnd
Push 0, "risky"
CallFunction
Pop
Jump catchEnd
tryEnd:
Push "e"
GetVariable
Trace
catchEnd:
Push 0, "done"
CallFunction
Pop
finallyEnd:)";

}  // namespace tarq::test
