// The init script of a component's clip actions: one value of every kind its parameters take.
#pragma once

namespace tarq::test {

// label = "Go"; items = []; items[0] = "a"; items[1] = "b"; opts = {}; opts["k"] = 4;
// on = true; n = 7;
inline constexpr const char* kComponentInit = R"(Push "label", "Go"
SetVariable
Push "items", 0
InitArray
SetVariable
Push "items"
GetVariable
Push 0, "a"
SetMember
Push "items"
GetVariable
Push 1, "b"
SetMember
Push "opts", 0
InitObject
SetVariable
Push "opts"
GetVariable
Push "k", 4
SetMember
Push "on", true
SetVariable
Push "n", 7
SetVariable)";

}  // namespace tarq::test
