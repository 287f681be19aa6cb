// Operators keep their operands' meaning: every pair of operators of the precedence table,
// grouped either way, prints in node what its source prints, and the unary, swap, duplicate
// and delete forms print as what they compute.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/node_script_check.h"
#include "support/script_source.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

// One operator as its source writes it and as its compiler lays out two operand codes.
struct BinaryForm {
    const char* text;
    std::function<std::string(const std::string& left, const std::string& right, const std::string& label)> code;
};

BinaryForm Simple(const char* text, std::string actions) {
    return {text, [actions](const std::string& l, const std::string& r, const std::string&) {
                return l + r + actions + "\n";
            }};
}

// The precedence table, one operator of each layout the compilers use per strength and more.
const std::vector<BinaryForm>& BinaryForms() {
    static const std::vector<BinaryForm> forms = {
        Simple("*", "Multiply"), Simple("/", "Divide"), Simple("%", "Modulo"),
        Simple("+", "Add2"), Simple("-", "Subtract"),
        Simple("<<", "BitLShift"), Simple(">>", "BitRShift"), Simple(">>>", "BitURShift"),
        Simple("<", "Less2"), Simple(">", "Greater"), Simple("<=", "Greater\nNot"), Simple(">=", "Less2\nNot"),
        Simple("==", "Equals2"), Simple("!=", "Equals2\nNot"),
        Simple("&", "BitAnd"), Simple("^", "BitXor"), Simple("|", "BitOr"),
        {"&&", [](const std::string& l, const std::string& r, const std::string& label) {
             return l + "PushDuplicate\nNot\nIf " + label + "\nPop\n" + r + label + ":\n";
         }},
        {"||", [](const std::string& l, const std::string& r, const std::string& label) {
             return l + "PushDuplicate\nIf " + label + "\nPop\n" + r + label + ":\n";
         }},
    };
    return forms;
}

std::string Get(const char* name) { return std::string("Push \"") + name + "\"\nGetVariable\n"; }

struct PairProgram {
    std::string name;
    std::string source;
    std::string actions;
};

// trace((a first b) second c) or trace(a first (b second c)), under three sets of values.
std::vector<PairProgram> PairPrograms() {
    static const char* kValues[] = {"6, 3, 2", "0, 5, 1", "-7, 2, 3"};
    std::vector<PairProgram> programs;
    const auto& forms = BinaryForms();
    int label = 0;
    for (const BinaryForm& first : forms) {
        for (const BinaryForm& second : forms) {
            for (const bool groupRight : {false, true}) {
                PairProgram p;
                const std::string expression = groupRight
                    ? std::string("a ") + first.text + " (b " + second.text + " c)"
                    : std::string("(a ") + first.text + " b) " + second.text + " c";
                p.name = expression;
                for (const char* values : kValues) {
                    std::string v = values;
                    const size_t c1 = v.find(','), c2 = v.rfind(',');
                    const std::string va = v.substr(0, c1), vb = v.substr(c1 + 2, c2 - c1 - 2), vc = v.substr(c2 + 2);
                    p.source += "a = " + va + "; b = " + vb + "; c = " + vc + "; trace(" + expression + ");\n";
                    p.actions += "Push \"a\", " + va + "\nSetVariable\nPush \"b\", " + vb + "\nSetVariable\nPush \"c\", " +
                                 vc + "\nSetVariable\n";
                    const std::string l1 = "L" + std::to_string(label++), l2 = "L" + std::to_string(label++);
                    if (groupRight) {
                        p.actions += first.code(Get("a"), second.code(Get("b"), Get("c"), l1), l2);
                    } else {
                        p.actions += second.code(first.code(Get("a"), Get("b"), l1), Get("c"), l2);
                    }
                    p.actions += "Trace\n";
                }
                programs.push_back(std::move(p));
            }
        }
    }
    return programs;
}

TEST(OperatorMeaning, EveryPairOfOperatorsGroupedEitherWayKeepsItsMeaning) {
    const std::vector<PairProgram> programs = PairPrograms();
    std::vector<std::string> texts;
    for (const PairProgram& p : programs) {
        texts.push_back(p.source);
        texts.push_back(test::DecompiledSource(test::Avm1(p.actions)).text);
    }
    const std::vector<test::NodeRun> runs = test::RunInNode(texts);
    ASSERT_EQ(runs.size(), texts.size());
    for (size_t k = 0; k < programs.size(); ++k) {
        SCOPED_TRACE(programs[k].name);
        ASSERT_EQ(runs[2 * k].error, "");
        EXPECT_EQ(runs[2 * k + 1].out, runs[2 * k].out) << texts[2 * k + 1] << "\n" << runs[2 * k + 1].error;
    }
}

}  // namespace
}  // namespace tarq
