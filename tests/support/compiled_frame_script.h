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

}  // namespace tarq::test
