// Runs decompiled scripts through node (tests/node/script_check.mjs): acorn parses them as
// ECMAScript 3 after the ActionScript-only forms are mapped, and a tiny harness whose trace()
// prints runs a source form and a decompiled text alike, so a test compares what they print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/avm1_assembler.h"
#include "support/script_source.h"

namespace tarq::test {

struct SyntaxVerdict {
    bool ok = false;
    int line = 0;  // 1-based line of the mapped text where the parser stopped
    int column = 0;
    std::string message;  // the parser's, or why node could not judge
    std::string mapped;   // the text as the parser saw it
};

// One verdict per text, in order.
std::vector<SyntaxVerdict> CheckEs3Syntax(const std::vector<std::string>& texts);

// An assembled listing and the text it must decompile to.
struct DecompiledTextCase {
    const char* name;
    const char* code;
    const char* text;
};

// Expects each listing to decompile to its text, and every text to parse once mapped.
void ExpectDecompiledTextsThatParse(const std::vector<DecompiledTextCase>& cases);

// An assembled listing, the source it was compiled from and the text it must decompile to.
struct DecompiledRunCase {
    const char* name;
    const char* source;
    const char* code;
    const char* text;
};

// Expects each listing to decompile to its text, the text to parse, and the text to print in
// node what its source prints.
void ExpectDecompiledTextsThatRunAsTheirSources(const std::vector<DecompiledRunCase>& cases);

struct NodeRun {
    std::string out;    // what trace() printed, one line per call
    std::string error;  // empty unless the script threw, ran out of time or node failed
};

// Each text runs in a fresh context; one result per text, in order.
std::vector<NodeRun> RunInNode(const std::vector<std::string>& texts);

struct BothSides {
    NodeRun source;
    NodeRun decompiled;
    std::string decompiledText;
};

// The source form and the decompiled list (or a decompiled text), run by the same harness.
BothSides RunBothSides(std::string_view source, const Bytes& actions);
BothSides RunBothSides(std::string_view source, std::string_view decompiledText);

struct NamedScript {
    std::string name;
    Bytes actions;
};

// Every action list of a movie file (DoAction, DoInitAction, button and clip actions, in
// sprites too), as the independent SWF parser finds them, named by the file and their place.
std::vector<NamedScript> ActionListsOfMovie(const std::string& path, std::string& error);

// Each script decompiled on its own: its records must balance, its text's braces, brackets and
// parentheses too, and the text must parse. One message per faulty script, naming the script,
// the record and the text.
std::vector<std::string> DecompiledScriptFaults(const std::vector<NamedScript>& scripts);

}  // namespace tarq::test
