// Expressions of any depth come out whole: sums and products grouped from the right, from the
// left, comparisons nested in each other, and calls nested in calls, each some hundreds deep
// (deep enough that the long operand grows in place). Each text is built here term by term and
// runs in node beside its source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_script_check.h"

namespace tarq {
namespace {

constexpr int kDepth = 300;

std::string Name(int k) { return "a" + std::to_string(k); }

// var a0 = 0; var a1 = 1; ... in the source, and their pushes in the listing.
std::string Definitions() {
    std::string text;
    for (int k = 0; k < kDepth; ++k) text += "var " + Name(k) + " = " + std::to_string(k % 7 + 1) + ";\n";
    return text;
}
std::string DefinitionList() {
    std::string code;
    for (int k = 0; k < kDepth; ++k) code += "Push \"" + Name(k) + "\", " + std::to_string(k % 7 + 1) + "\nDefineLocal\n";
    return code;
}

struct DeepCase {
    std::string name;
    std::string source;
    std::string code;
    std::string text;
};

// x = a0 op (a1 op (... op aN)): every term pushed, then the operators from the innermost out.
DeepCase RightGrouped(const std::string& name, const std::string& op, const std::string& action) {
    DeepCase c{name, {}, DefinitionList() + "Push \"x\"\n", {}};
    for (int k = 0; k < kDepth; ++k) c.code += "Push \"" + Name(k) + "\"\nGetVariable\n";
    for (int k = 1; k < kDepth; ++k) c.code += action + "\n";
    c.code += "SetVariable\nPush \"x\"\nGetVariable\nTrace";
    std::string expression = Name(kDepth - 2) + " " + op + " " + Name(kDepth - 1);
    for (int k = kDepth - 3; k >= 0; --k) expression = Name(k) + " " + op + " (" + expression + ")";
    c.source = Definitions() + "x = " + expression + ";\ntrace(x);";
    c.text = c.source;
    return c;
}

// x = ((a0 - a1) - a2) - ... : each operator right after its term.
DeepCase LeftGrouped() {
    DeepCase c{"a difference grouped from the left", {}, DefinitionList() + "Push \"x\", \"a0\"\nGetVariable\n", {}};
    std::string expression = Name(0);
    std::string written = Name(0);
    for (int k = 1; k < kDepth; ++k) {
        c.code += "Push \"" + Name(k) + "\"\nGetVariable\nSubtract\n";
        expression += " - " + Name(k);
        written = "(" + written + " - " + Name(k) + ")";
    }
    c.code += "SetVariable\nPush \"x\"\nGetVariable\nTrace";
    c.source = Definitions() + "x = " + expression + ";\ntrace(x);";
    // The outermost pair goes with the assignment.
    c.text = Definitions() + "x = " + written.substr(1, written.size() - 2) + ";\ntrace(x);";
    return c;
}

// x = f(f(... f(a0) ...)), and the same with a sum at every level.
DeepCase NestedCalls(bool withSums) {
    DeepCase c{withSums ? "calls nested with a sum at every level" : "calls nested in calls", {},
               "DefineFunction \"f\", \"v\", fend\nPush \"v\"\nGetVariable\nPush 1\nAdd2\nReturn\nfend:\n" +
                   DefinitionList() + "Push \"x\", \"a0\"\nGetVariable\n",
               {}};
    std::string source = Name(0);
    std::string written = Name(0);
    for (int k = 0; k < kDepth; ++k) {
        c.code += "Push 1, \"f\"\nCallFunction\n";
        source = "f(" + source + ")";
        written = "f(" + written + ")";
        if (withSums) {
            c.code += "Push 2\nAdd2\n";
            source += " + 2";
            written = "(" + written + " + 2)";
        }
    }
    c.code += "SetVariable\nPush \"x\"\nGetVariable\nTrace";
    c.source = "function f(v) { return v + 1; }\n" + Definitions() + "x = " + source + ";\ntrace(x);";
    if (withSums) written = written.substr(1, written.size() - 2);
    c.text = "function f(v) {\nreturn (v + 1);\n}\n" + Definitions() + "x = " + written + ";\ntrace(x);";
    return c;
}

TEST(DeepExpressions, EveryDepthComesOutWhole) {
    static const std::vector<DeepCase> cases = {
        RightGrouped("a sum grouped from the right", "+", "Add2"),
        RightGrouped("a product grouped from the right", "*", "Multiply"),
        RightGrouped("a difference grouped from the right", "-", "Subtract"),
        RightGrouped("comparisons nested from the right", "<", "Less2"),
        LeftGrouped(),
        NestedCalls(false),
        NestedCalls(true),
    };
    std::vector<test::DecompiledRunCase> table;
    for (const DeepCase& c : cases) table.push_back({c.name.c_str(), c.source.c_str(), c.code.c_str(), c.text.c_str()});
    test::ExpectDecompiledTextsThatRunAsTheirSources(table);
}

}  // namespace
}  // namespace tarq
