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
    // The operator exactly as it appears in the ActionScript source, spliced between operand names
    // to build the traced expression.
    const char* text;
    // Builds the action text for the operator from the left operand's actions, the right operand's
    // actions and a label name; only the && and || forms use the label, so each caller must pass a
    // label that is unique within the program.
    std::function<std::string(const std::string& left, const std::string& right, const std::string& label)> code;
};

// For operators compiled as both operands followed by fixed actions, with the label ignored. For
// example, Simple("<=", "Greater\nNot") yields l + r + "Greater\nNot\n", so a <= b runs as !(a >
// b), and >= likewise runs as !(a < b).
BinaryForm Simple(const char* text, std::string actions) {
    return {text, [actions](const std::string& l, const std::string& r, const std::string&) {
                // The trailing newline ends the last action's line, matching the operand codes
                // from Get, which also end in a newline, so forms can nest inside one another.
                return l + r + actions + "\n";
            }};
}

// The precedence table, one operator of each layout the compilers use per strength and more.
const std::vector<BinaryForm>& BinaryForms() {
    // Built once and returned by reference, so every program builder walks the same 19 forms in
    // the same order.
    static const std::vector<BinaryForm> forms = {
        Simple("*", "Multiply"), Simple("/", "Divide"), Simple("%", "Modulo"),
        Simple("+", "Add2"), Simple("-", "Subtract"),
        Simple("<<", "BitLShift"), Simple(">>", "BitRShift"), Simple(">>>", "BitURShift"),
        Simple("<", "Less2"), Simple(">", "Greater"), Simple("<=", "Greater\nNot"), Simple(">=", "Less2\nNot"),
        Simple("==", "Equals2"), Simple("!=", "Equals2\nNot"),
        Simple("&", "BitAnd"), Simple("^", "BitXor"), Simple("|", "BitOr"),
        {"&&", [](const std::string& l, const std::string& r, const std::string& label) {
             // Short-circuit &&: the left value is duplicated and negated, and If jumps to the
             // label when it was falsy, leaving the duplicate as the result. Otherwise Pop drops
             // the duplicate and the right operand's value becomes the result.
             return l + "PushDuplicate\nNot\nIf " + label + "\nPop\n" + r + label + ":\n";
         }},
        {"||", [](const std::string& l, const std::string& r, const std::string& label) {
             // Short-circuit ||: the same layout without Not, so the jump that keeps the left
             // value is taken when it is truthy.
             return l + "PushDuplicate\nIf " + label + "\nPop\n" + r + label + ":\n";
         }},
    };
    return forms;
}

// Reads a variable by name; Get("a") gives the lines Push "a" and GetVariable, each ending in a
// newline.
std::string Get(const char* name) { return std::string("Push \"") + name + "\"\nGetVariable\n"; }

struct PairProgram {
    std::string name;
    std::string source;
    std::string actions;
};

// trace((a first b) second c) or trace(a first (b second c)), under three sets of values.
std::vector<PairProgram> PairPrograms() {
    // Each string holds the values of a, b and c separated by a comma and a space. A zero and a
    // negative value are included so that division, modulo, shifts and the logical operators meet
    // more than one kind of operand.
    static const char* kValues[] = {"6, 3, 2", "0, 5, 1", "-7, 2, 3"};
    std::vector<PairProgram> programs;
    const auto& forms = BinaryForms();
    // Never reset, so every label name is unique across all programs and not just within one.
    int label = 0;
    // 19 forms for the first operator, 19 for the second and 2 groupings give 722 programs, each
    // traced under all three value sets.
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
                    // c1 is the first comma and c2 the last one.
                    const size_t c1 = v.find(','), c2 = v.rfind(',');
                    // Each +2 skips a comma and the space after it. Traced on "-7, 2, 3": c1 = 2
                    // and c2 = 5, so va = "-7", vb = substr(4, 1) = "2" and vc = substr(7) = "3".
                    const std::string va = v.substr(0, c1), vb = v.substr(c1 + 2, c2 - c1 - 2), vc = v.substr(c2 + 2);
                    // Each value set adds one source line that sets a, b and c and then traces the
                    // expression, so a program prints three values.
                    p.source += "a = " + va + "; b = " + vb + "; c = " + vc + "; trace(" + expression + ");\n";
                    // The actions set the same three variables in the same order before the
                    // operator code.
                    p.actions += "Push \"a\", " + va + "\nSetVariable\nPush \"b\", " + vb + "\nSetVariable\nPush \"c\", " +
                                 vc + "\nSetVariable\n";
                    // A fresh pair of labels for each value set, because a program repeats the
                    // operator code three times and && or || needs a distinct label at each level.
                    const std::string l1 = "L" + std::to_string(label++), l2 = "L" + std::to_string(label++);
                    if (groupRight) {
                        // Right grouping: the second operator combines b and c with label l1, and
                        // its whole code becomes the first operator's right operand, under l2.
                        p.actions += first.code(Get("a"), second.code(Get("b"), Get("c"), l1), l2);
                    } else {
                        // Left grouping: the first operator combines a and b, and that code
                        // becomes the second operator's left operand.
                        p.actions += second.code(first.code(Get("a"), Get("b"), l1), Get("c"), l2);
                    }
                    // Exactly one value is left on the stack here for Trace to print.
                    p.actions += "Trace\n";
                }
                programs.push_back(std::move(p));
            }
        }
    }
    return programs;
}

// Runs each program's source and its decompiled text in node; both must print the same.
void ExpectProgramsKeepTheirMeaning(const std::vector<PairProgram>& programs) {
    std::vector<std::string> texts;
    for (const PairProgram& p : programs) {
        texts.push_back(p.source);
        texts.push_back(test::DecompiledSource(test::Avm1(p.actions)).text);
    }
    // All texts are passed in one call; the indexing below relies on the runs coming back in the
    // same order as the texts.
    const std::vector<test::NodeRun> runs = test::RunInNode(texts);
    // Stops before any out-of-range indexing if a run is missing.
    ASSERT_EQ(runs.size(), texts.size());
    for (size_t k = 0; k < programs.size(); ++k) {
        SCOPED_TRACE(programs[k].name);
        // The source itself must run cleanly; otherwise matching outputs would prove nothing.
        ASSERT_EQ(runs[2 * k].error, "");
        EXPECT_EQ(runs[2 * k + 1].out, runs[2 * k].out) << texts[2 * k + 1] << "\n" << runs[2 * k + 1].error;
    }
}

TEST(OperatorMeaning, EveryPairOfOperatorsGroupedEitherWayKeepsItsMeaning) {
    ExpectProgramsKeepTheirMeaning(PairPrograms());
}

// trace(a op (a ? b : c)) and trace((a ? b : c) op c) for every operator: the conditional binds
// more weakly than any of them, on either side.
std::vector<PairProgram> ConditionalOperandPrograms() {
    // The same three value sets as the pair programs, already split into a, b and c.
    static const char* kValues[][3] = {{"6", "3", "2"}, {"0", "5", "1"}, {"-7", "2", "3"}};
    std::vector<PairProgram> programs;
    // One number per value set; the T, N and L prefixes keep the conditional's two labels and the
    // operator's label apart while they share that number.
    int label = 0;
    for (const BinaryForm& form : BinaryForms()) {
        for (const bool onRight : {false, true}) {
            PairProgram p;
            // The name doubles as the traced expression. The conditional is the right operand with
            // a on its left, or the left operand with c on its right.
            p.name = onRight ? std::string("a ") + form.text + " (a ? b : c)"
                             : std::string("(a ? b : c) ") + form.text + " c";
            for (const auto& v : kValues) {
                p.source +=
                    std::string("a = ") + v[0] + "; b = " + v[1] + "; c = " + v[2] + "; trace(" + p.name + ");\n";
                p.actions += std::string("Push \"a\", ") + v[0] + "\nSetVariable\nPush \"b\", " + v[1] +
                             "\nSetVariable\nPush \"c\", " + v[2] + "\nSetVariable\n";
                const std::string t = "T" + std::to_string(label), n = "N" + std::to_string(label);
                // Laid out as a ? b : c. If jumps to T when a is truthy, where b is pushed;
                // otherwise c is pushed and Jump skips to N. Either path leaves one value for the
                // operator.
                const std::string conditional =
                    Get("a") + "If " + t + "\n" + Get("c") + "Jump " + n + "\n" + t + ":\n" + Get("b") + n + ":\n";
                const std::string l = "L" + std::to_string(label++);
                // The conditional's whole code is spliced in as one operand; for && and || the L
                // label wraps around it.
                p.actions += onRight ? form.code(Get("a"), conditional, l) : form.code(conditional, Get("c"), l);
                p.actions += "Trace\n";
            }
            programs.push_back(std::move(p));
        }
    }
    return programs;
}

TEST(OperatorMeaning, AConditionalOperandOfEveryOperatorKeepsItsMeaning) {
    ExpectProgramsKeepTheirMeaning(ConditionalOperandPrograms());
}

using TextCase = test::DecompiledTextCase;

// Where each fault hid: the unary minus, ++ and -- beside a read, ?: inside expressions, ~ of a
// product, StackSwap, PushDuplicate, delete and CastOp as values, inheritance, pushed escapes.
std::vector<TextCase> ExpressionCases() {
    return {
        {"minus of a negative number", "Push 0, -3\nSubtract\nTrace", "trace(-(-3));"},
        {"minus of a minus", "Push 0, 0, \"x\"\nGetVariable\nSubtract\nSubtract\nTrace", "trace(-(-x));"},
        {"minus of a pre-decrement",
         "Push 0, \"x\", \"x\"\nGetVariable\nDecrement\nStoreRegister 0\nSetVariable\nPush r:0\nSubtract\nTrace",
         "trace(-(--x));"},
        {"minus of a comparison", "Push 0, \"a\"\nGetVariable\nPush \"b\"\nGetVariable\nLess2\nSubtract\nTrace",
         "trace(-(a < b));"},
        {"minus of a product stays bare",
         "Push 0, \"a\"\nGetVariable\nPush \"b\"\nGetVariable\nMultiply\nSubtract\nTrace", "trace(-a * b);"},
        {"a read before a pre-increment",
         "Push \"a\"\nGetVariable\nPush \"a\", \"a\"\nGetVariable\nIncrement\nStoreRegister 0\nSetVariable\nPush r:0\n"
         "Add2\nTrace",
         "trace((a + ++a));"},
        {"a post-increment after a read",
         "Push \"a\"\nGetVariable\nPush \"a\"\nGetVariable\nPush \"a\", \"a\"\nGetVariable\nIncrement\nSetVariable\n"
         "Add2\nTrace",
         "trace((a + a++));"},
        {"a compound assignment of a pre-decrement",
         "Push \"x\", \"x\"\nGetVariable\nPush \"x\", \"x\"\nGetVariable\nDecrement\nStoreRegister 0\nSetVariable\n"
         "Push r:0\nBitAnd\nSetVariable",
         "x &= --x;"},
        {"a conditional under a comparison under &&",
         "Push \"n\"\nGetVariable\nPush 1\nGreater\nPushDuplicate\nNot\nIf e1\nPop\nPush \"x\"\nGetVariable\nPush 3\n"
         "Equals2\nIf t1\nPush 0\nJump n1\nt1:\nPush \"x\"\nGetVariable\nn1:\nPush 2\nLess2\ne1:\nTrace",
         "trace((n > 1 && (x == 3 ? x : 0) < 2));"},
        {"a conditional as the right operand of || that ends with it",
         "Push \"a\"\nGetVariable\nPushDuplicate\nIf e1\nPop\nPush \"c\"\nGetVariable\nIf t1\nPush 1\nJump n1\nt1:\n"
         "Push 2\nn1:\ne1:\nTrace",
         "trace(a || (c ? 2 : 1));"},
        {"a conditional as the right operand of && that ends with it",
         "Push \"a\"\nGetVariable\nPushDuplicate\nNot\nIf e1\nPop\nPush \"c\"\nGetVariable\nIf t1\nPush 1\nJump n1\n"
         "t1:\nPush 2\nn1:\ne1:\nTrace",
         "trace(a && (c ? 2 : 1));"},
        {"a conditional as the test of a conditional",
         "Push \"c\"\nGetVariable\nIf t1\nPush true\nJump n1\nt1:\nPush false\nn1:\nIf t2\nPush \"B\"\nJump n2\nt2:\n"
         "Push \"A\"\nn2:\nTrace",
         "trace((c ? false : true) ? \"A\" : \"B\");"},
        {"complement of a product",
         "Push \"x\"\nGetVariable\nPush \"y\"\nGetVariable\nMultiply\nPush 4294967295\nBitXor\nTrace", "trace(~(x * y));"},
        {"complement of a quotient", "Push \"x\"\nGetVariable\nPush 4\nDivide\nPush 4294967295\nBitXor\nTrace",
         "trace(~(x / 4));"},
        {"complement of a name", "Push \"x\"\nGetVariable\nPush 4294967295\nBitXor\nTrace", "trace(~x);"},
        {"StackSwap swaps", "Push 1, 2\nStackSwap\nSubtract\nTrace", "trace((2 - 1));"},
        {"a duplicate taken by an operator", "Push \"a\", 5\nPushDuplicate\nMultiply\nSetVariable", "a = 5 * 5;"},
        {"delete of a member as a value", "Push \"o\"\nGetVariable\nPush \"a\"\nDelete\nTrace", "trace(delete o.a);"},
        {"delete as a local's value", "Push \"r\", \"o\"\nGetVariable\nPush \"b\"\nDelete\nDefineLocal",
         "var r = delete o.b;"},
        {"delete of a name as a value", "Push \"x\"\nDelete2\nTrace", "trace(delete x);"},
        {"delete as a statement", "Push \"o\"\nGetVariable\nPush \"a\"\nDelete\nPop", "delete o.a;"},
        {"CastOp is a value", "Push \"o\", \"C\"\nGetVariable\nPush \"x\"\nGetVariable\nCastOp\nSetVariable",
         "o = C(x);"},
        {"Extends keeps the inheritance and takes its operands",
         "Push \"A\"\nGetVariable\nPush \"B\"\nGetVariable\nExtends\nPush \"v\", 1\nSetVariable",
         "A.prototype = {__proto__: B.prototype, __constructor__: B};\nv = 1;"},
        {"ImplementsOp takes its interfaces",
         "Push \"I1\"\nGetVariable\nPush \"I2\"\nGetVariable\nPush 2, \"A\"\nGetVariable\nImplementsOp\n"
         "Push \"v\", 1\nSetVariable",
         "/* A implements I1, I2 */;\nv = 1;"},
        {"a register's post-increment as a value keeps the old value",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", fend\nPush r:1, r:1\nIncrement\nStoreRegister 1\nPop\nTrace\nfend:",
         "function f(p) {\ntrace(p++);\n}"},
        {"a register's pre-decrement as a value",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", fend\nPush r:1\nDecrement\nStoreRegister 1\nTrace\nfend:",
         "function f(p) {\ntrace(--p);\n}"},
        {"a local register's post-increment returned",
         "DefineFunction2 \"f\", 3, 0, fend\nPush 120\nStoreRegister 2\nPop\nPush r:2, r:2\nIncrement\n"
         "StoreRegister 2\nPop\nReturn\nfend:",
         "function f() {\nvar Register_2_ = 120;\nreturn Register_2_++;\n}"},
        {"a register's pre-increment stored, then one as a statement",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", fend\nPush \"v\", r:1\nIncrement\nStoreRegister 1\nDefineLocal\n"
         "Push r:1\nIncrement\nStoreRegister 1\nPop\nfend:",
         "function f(p) {\nvar v = ++p;\np++;\n}"},
        {"a register's pre-increment set to a variable",
         "DefineFunction2 \"f\", 3, 0, fend\nPush 5\nStoreRegister 2\nPop\nPush \"x\", r:2\nIncrement\n"
         "StoreRegister 2\nSetVariable\nfend:",
         "function f() {\nvar Register_2_ = 5;\nx = ++Register_2_;\n}"},
        {"a literal stored in a register that is incremented later is a variable",
         "DefineFunction2 \"f\", 3, 0, fend\nPush 4\nStoreRegister 2\nTrace\nPush r:2, r:2\nIncrement\nStoreRegister 2\n"
         "Pop\nTrace\nPush r:2\nTrace\nfend:",
         "function f() {\ntrace((Register_2_ = 4));\ntrace(Register_2_++);\ntrace(Register_2_);\n}"},
        {"a register set to its own post-decrement",
         "DefineFunction2 \"f\", 3, 0, fend\nPush 4\nStoreRegister 2\nPop\nPush r:2, r:2\nDecrement\nStoreRegister 2\n"
         "Pop\nStoreRegister 2\nTrace\nPush r:2\nTrace\nfend:",
         "function f() {\nvar Register_2_ = 4;\ntrace((Register_2_ = Register_2_--));\ntrace(Register_2_);\n}"},
        {"a register stored from an expression of a parameter that changes later",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", fend\nPush r:1, 4294967295\nBitXor\nStoreRegister 2\nStoreRegister 1\n"
         "Pop\nPush r:1, 1\nAdd2\nStoreRegister 1\nPop\nPush r:2\nTrace\nfend:",
         "function f(p) {\np = (Register_2_ = ~p);\np = (p + 1);\ntrace(Register_2_);\n}"},
        {"a register stored from a name inside an expression",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", fend\nPush r:1\nStoreRegister 2\nPush 4\nBitRShift\nTrace\nPush r:2\n"
         "Trace\nfend:",
         "function f(p) {\ntrace(((Register_2_ = p) >> 4));\ntrace(Register_2_);\n}"},
        {"the same at the top level of a frame",
         "Push 5\nStoreRegister 1\nTrace\nPush r:1\nIncrement\nStoreRegister 1\nPop\nPush r:1\nTrace",
         "trace((Register_1_ = 5));\nRegister_1_++;\ntrace(Register_1_);"},
        {"a register's post-update as a branch of a conditional",
         "DefineFunction2 \"f\", 2, 0, 1, \"p\", fend\nPush \"c\"\nGetVariable\nIf t\nPush r:1, r:1\nDecrement\n"
         "StoreRegister 1\nPop\nJump e\nt:\nPush r:1, r:1\nIncrement\nStoreRegister 1\nPop\ne:\nTrace\nfend:",
         "function f(p) {\ntrace(c ? p++ : p--);\n}"},
        {"a variable's post-update as the false branch of a conditional",
         "Push \"c\"\nGetVariable\nIf t\nPush \"a\"\nGetVariable\nPush \"a\", \"a\"\nGetVariable\nDecrement\n"
         "SetVariable\nJump e\nt:\nPush 0\ne:\nTrace",
         "trace(c ? 0 : a--);"},
        {"a member's post-update as the false branch of a conditional",
         "Push \"c\"\nGetVariable\nIf t\nPush \"o\"\nGetVariable\nPush \"m\"\nGetMember\nPush \"o\"\nGetVariable\n"
         "Push \"m\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nIncrement\nSetMember\nJump e\nt:\nPush 1\ne:\nTrace",
         "trace(c ? 1 : o.m++);"},
        {"a register store as the false branch of a conditional",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", fend\nPush 1\nStoreRegister 2\nPop\nPush r:2, 5\nEquals2\nIf t\n"
         "Push r:2\nStoreRegister 1\nJump e\nt:\nPush 0\ne:\nTrace\nfend:",
         "function f(p) {\nvar Register_2_ = 1;\ntrace(Register_2_ == 5 ? 0 : (p = Register_2_));\n}"},
        {"value assignments inside a try keep their outer use",
         "Try \"e\", tend, cend, -\nPush \"b\", \"a\", 4\nStoreRegister 0\nSetVariable\nPush r:0\nSetVariable\n"
         "Push \"g\", 1\nAdd2\nPush \"b\", -5\nStoreRegister 0\nSetVariable\nPush r:0\nSetVariable\n"
         "Push \"a\", 5\nStoreRegister 0\nSetVariable\nPush r:0\nTrace\nJump cend\ntend:\nPush \"e\"\nGetVariable\n"
         "Trace\ncend:",
         "try { b = a = 4; set(\"g\" + 1, b = -5); trace((a = 5)); } catch ( e ) { trace(e); };"},
        {"ToString is a value", "Push \"v\"\nGetVariable\nToString\nPush 4\nAdd2\nTrace", "trace((String(v) + 4));"},
        {"pushed strings escape as pooled ones",
         "Push \"s\", \"a\\rb\\tc\\x0Bd'e\\\\f\\x01\"\nSetVariable", "s = \"a\\rb\\tc\\x0Bd'e\\\\f\\x01\";"},
    };
}

TEST(OperatorMeaning, ExpressionFormsPrintWhatTheyCompute) {
    test::ExpectDecompiledTextsThatParse(ExpressionCases());
}

// The forms run as their sources do: -(-x) is no decrement, ++ beside a read keeps its order,
// and the inheritance of Extends reaches the superclass's methods.
TEST(OperatorMeaning, ExpressionFormsRunAsTheirSources) {
    struct Run {
        const char* source;
        const char* code;
    };
    // Traced for the function case, f(3): p++ prints 3, p prints 4, --p prints 3, v++ prints 1,
    // ++v prints 3, and f returns v-- as 3, which is traced last. The actions keep p in register 1
    // and v in register 2.
    const Run runs[] = {
        {"var x = 5; trace(-(-x)); trace(x);",
         "Push \"x\", 5\nDefineLocal\nPush 0, 0, \"x\"\nGetVariable\nSubtract\nSubtract\nTrace\nPush \"x\"\nGetVariable\nTrace"},
        {"a = 2; trace(a + ++a); trace(a);",
         "Push \"a\", 2\nSetVariable\nPush \"a\"\nGetVariable\nPush \"a\", \"a\"\nGetVariable\nIncrement\nStoreRegister 0\n"
         "SetVariable\nPush r:0\nAdd2\nTrace\nPush \"a\"\nGetVariable\nTrace"},
        {"function f(p) { var v = 1; trace(p++); trace(p); trace(--p); trace(v++); trace(++v); return v--; } "
         "trace(f(3));",
         "DefineFunction2 \"f\", 3, 0, 1, \"p\", fend\nPush 1\nStoreRegister 2\nPop\nPush r:1, r:1\nIncrement\n"
         "StoreRegister 1\nPop\nTrace\nPush r:1\nTrace\nPush r:1\nDecrement\nStoreRegister 1\nTrace\n"
         "Push r:2, r:2\nIncrement\nStoreRegister 2\nPop\nTrace\nPush r:2\nIncrement\nStoreRegister 2\nTrace\n"
         "Push r:2, r:2\nDecrement\nStoreRegister 2\nPop\nReturn\nfend:\nPush 3, 1, \"f\"\nCallFunction\nTrace"},
        {"try { b = a = 4; trace(b + a); trace(a = 5); } catch (e) { trace(e); }",
         "Try \"e\", tend, cend, -\nPush \"b\", \"a\", 4\nStoreRegister 0\nSetVariable\nPush r:0\nSetVariable\n"
         "Push \"b\"\nGetVariable\nPush \"a\"\nGetVariable\nAdd2\nTrace\n"
         "Push \"a\", 5\nStoreRegister 0\nSetVariable\nPush r:0\nTrace\nJump cend\ntend:\nPush \"e\"\nGetVariable\n"
         "Trace\ncend:"},
        {"function f(p) { var v = p; v = p = ~p; p = p + 1; trace(v); trace(p); var w = 4; trace(w = w--); "
         "trace(w); } f(5);",
         "DefineFunction2 \"f\", 4, 0, 1, \"p\", fend\nPush r:1\nStoreRegister 2\nPop\nPush r:1, 4294967295\nBitXor\n"
         "StoreRegister 1\nStoreRegister 2\nPop\nPush r:1, 1\nAdd2\nStoreRegister 1\nPop\nPush r:2\nTrace\n"
         "Push r:1\nTrace\nPush 4\nStoreRegister 3\nPop\nPush r:3, r:3\nDecrement\nStoreRegister 3\nPop\n"
         "StoreRegister 3\nTrace\nPush r:3\nTrace\nfend:\nPush 5, 1, \"f\"\nCallFunction\nPop"},
        {"var v = 120; trace(String(v) + 4);",
         "Push \"v\", 120\nDefineLocal\nPush \"v\"\nGetVariable\nToString\nPush 4\nAdd2\nTrace"},
        {"function B() {} B.prototype.f = function () { return 7; }; function A() {} "
         "A.prototype = {__proto__: B.prototype}; trace(new A().f());",
         "DefineFunction \"B\", eb\neb:\nPush \"B\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"f\"\n"
         "DefineFunction \"\", ef\nPush 7\nReturn\nef:\nSetMember\nDefineFunction \"A\", ea\nea:\n"
         "Push \"A\"\nGetVariable\nPush \"B\"\nGetVariable\nExtends\n"
         "Push 0, 0, \"A\"\nNewObject\nPush \"f\"\nCallMethod\nTrace"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.source);
        const test::BothSides both = test::RunBothSides(r.source, test::Avm1(r.code));
        // A broken source would make the comparison meaningless, so the test stops here.
        ASSERT_EQ(both.source.error, "");
        EXPECT_EQ(both.decompiled.out, both.source.out) << both.decompiledText << "\n" << both.decompiled.error;
    }
}

}  // namespace
}  // namespace tarq
