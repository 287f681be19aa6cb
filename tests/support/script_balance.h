// Checks that a script's record lines open and close their blocks in pairs, as the authoring
// tool expects them: every head closed by its own end, else and else-if only inside an if; and
// that a script's source text pairs its brackets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq::test {

// The statement id or block code of a record line (the digits before the first separator).
int LineId(std::string_view line);

// Empty when balanced; else the first fault, with the line's position.
std::string ScriptBalanceFault(const std::vector<std::string>& lines);

struct TextBalance {
    std::string fault;  // empty when balanced
    int line = 0;       // 1-based line of the fault
};

// Whether a source text's braces, brackets and parentheses pair up, outside strings and comments.
TextBalance TextBalanceFault(std::string_view text);

}  // namespace tarq::test
