// Checks that a script's record lines open and close their blocks in pairs, as the authoring
// tool expects them: every head closed by its own end, else and else-if only inside an if.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq::test {

// The statement id or block code of a record line (the digits before the first separator).
int LineId(std::string_view line);

// Empty when balanced; else the first fault, with the line's position.
std::string ScriptBalanceFault(const std::vector<std::string>& lines);

}  // namespace tarq::test
