// Expression texts that keep the script's meaning and parse: the compound assignment only where
// its operator is the right side's top operator, the right operand of a multiplicative operator
// that keeps its parentheses, for..in over a name, member names after a dot only when they are
// identifiers, and numbers from 1e21 on in exponent form for both signs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_script_check.h"
#include "support/script_source.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using testing::DecompileReadable;
using testing::FreeLine;
using testing::ListCase;
using testing::TraceLine;

// Pairs an operator's source text with the action that computes it, so one table can build both
// the ECMAScript expression and the action list for the same computation.
struct Operator {
    const char* text;    // as ECMAScript writes it
    const char* action;  // the action that computes it
};

// The binary operators whose actions take two numbers, one of each strength; the first eleven
// have a compound assignment.
const std::vector<Operator>& NumberOperators() {
    // The eleven operators with a compound assignment come first and the comparisons last, because
    // kCompoundOperators counts a prefix of this vector. The vector is a function-local static
    // built once, so references returned to callers stay valid.
    static const std::vector<Operator> operators = {
        {"+", "Add2"},       {"-", "Subtract"},  {"*", "Multiply"}, {"/", "Divide"},  {"%", "Modulo"},
        {"<<", "BitLShift"}, {">>", "BitRShift"}, {">>>", "BitURShift"}, {"&", "BitAnd"}, {"|", "BitOr"},
        {"^", "BitXor"},     {"==", "Equals2"},  {"<", "Less2"},    {">", "Greater"},
    };
    return operators;
}
// This is how many leading entries of NumberOperators() the compound-assignment test uses as the
// outer operator. Moving a comparison below index 11 would make the test build forms such as "x ==
// ...".
constexpr size_t kCompoundOperators = 11;

// x = (x first a) second b, or x = x first (a second b), as the compiler lays them out.
std::string AssignmentList(const Operator& first, const Operator& second, bool groupRight) {
    // Both layouts start the same way: "x" is pushed twice, the first copy staying underneath as
    // the name SetVariable writes and the second read as the left operand.
    const std::string get = "Push \"x\", \"x\"\nGetVariable\n";
    // With groupRight, a and b are both read before second's action, so second combines them first
    // and first then joins x to that result. For example, "+" then "*" computes x + (a * b).
    if (groupRight) {
        return get + "Push \"a\"\nGetVariable\nPush \"b\"\nGetVariable\n" + second.action + "\n" + first.action +
               "\nSetVariable";
    }
    // Here first's action runs right after a is read, and b is read only afterwards, giving (x
    // first a) second b.
    return get + "Push \"a\"\nGetVariable\n" + first.action + "\nPush \"b\"\nGetVariable\n" + second.action +
           "\nSetVariable";
}

// Every pair of operator strengths, grouped both ways, prints in node what its source prints.
TEST(EmitMeaning, CompoundAssignmentKeepsTheMeaningForEveryPairOfOperators) {
    // The fixed values 7, 3 and 2 give each pair a concrete result for node to print. For example,
    // x = (x - a) * b traces 8, while a wrong "x -= a * b" would trace 1.
    const std::string setUp = "Push \"x\", 7\nSetVariable\nPush \"a\", 3\nSetVariable\nPush \"b\", 2\nSetVariable\n";
    const std::string traceX = "\nPush \"x\"\nGetVariable\nTrace";
    std::vector<std::string> names;
    std::vector<std::string> texts;
    const auto& operators = NumberOperators();
    for (size_t f = 0; f < kCompoundOperators; ++f) {
        for (const Operator& second : operators) {
            for (const bool groupRight : {false, true}) {
                const Operator& first = operators[f];
                const std::string expression =
                    groupRight ? std::string("x ") + first.text + " (a " + second.text + " b)"
                               : std::string("(x ") + first.text + " a) " + second.text + " b";
                names.push_back("x = " + expression);
                texts.push_back("x = 7; a = 3; b = 2; x = " + expression + "; trace(x);");
                texts.push_back(test::DecompiledSource(test::Avm1(setUp + AssignmentList(first, second, groupRight) + traceX)).text);
            }
        }
    }
    // All texts run in one node batch. The size check guards the 2k and 2k+1 indexing below.
    const std::vector<test::NodeRun> runs = test::RunInNode(texts);
    ASSERT_EQ(runs.size(), texts.size());
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        ASSERT_EQ(runs[2 * k].error, "");
        EXPECT_EQ(runs[2 * k + 1].out, runs[2 * k].out) << texts[2 * k + 1] << "\n" << runs[2 * k + 1].error;
    }
}

// Each case pairs an action list with the single line expected. A compound assignment appears only
// when the right side's top operator is the assignment's own, as in u += z * 2, where Multiply
// sits under Add2. A right operand of equal strength, as in w -= (1 - z), keeps its parentheses,
// since dropping them would change the value.
std::vector<ListCase> AssignmentCases() {
    return {
        {"a product then a sum stays long", "Push \"n\", \"n\"\nGetVariable\nPush 10\nMultiply\nPush \"d\"\nGetVariable\nAdd2\nSetVariable",
         {FreeLine("n = n * 10 + d")}},
        {"the same on a member",
         "Push \"o\"\nGetVariable\nPush \"p\", \"o\"\nGetVariable\nPush \"p\"\nGetMember\nPush 2\nMultiply\nPush 1\nAdd2\nSetMember",
         {FreeLine("o.p = o.p * 2 + 1")}},
        {"a tighter right side is compound", "Push \"u\", \"u\"\nGetVariable\nPush \"z\"\nGetVariable\nPush 2\nMultiply\nAdd2\nSetVariable",
         {FreeLine("u += z * 2")}},
        {"a right operand of the same strength keeps its parentheses",
         "Push \"w\", \"w\"\nGetVariable\nPush 1, \"z\"\nGetVariable\nSubtract\nSubtract\nSetVariable", {FreeLine("w -= (1 - z)")}},
        {"so does a product under a remainder",
         "Push \"x\", \"x\"\nGetVariable\nPush 10, \"d\"\nGetVariable\nMultiply\nModulo\nSetVariable", {FreeLine("x %= (10 * d)")}},
        {"a grouped left side stays long",
         "Push \"y\", \"y\"\nGetVariable\nPush 1\nSubtract\nPush \"z\"\nGetVariable\nSubtract\nSetVariable", {FreeLine("y = (y - 1) - z")}},
        {"a comparison stays long", "Push \"x\", \"x\"\nGetVariable\nPush 1\nAdd2\nPush \"y\"\nGetVariable\nEquals2\nSetVariable",
         {FreeLine("x = (x + 1) == y")}},
        {"a product of a quotient keeps its parentheses",
         "Push \"r\", \"a\"\nGetVariable\nPush \"b\"\nGetVariable\nPush \"c\"\nGetVariable\nMultiply\nDivide\nSetVariable",
         {FreeLine("r = a / (b * c)")}},
    };
}

// Three ways of naming the enumerated object share one loop body. Enumerate gets the object by a
// pushed name or a computed string, while Enumerate2 gets the object's value.
std::vector<ListCase> ForInCases() {
    // Each pass stores the enumerated value in register 0 and leaves the loop when it equals null.
    // Otherwise it assigns the value to k, traces it and jumps back to top.
    constexpr const char* kLoop = "\ntop:\nStoreRegister 0\nPush null\nEquals2\nIf end\nPush \"k\", r:0\nSetVariable\n"
                                  "Push \"k\"\nGetVariable\nTrace\nJump top\nend:";
    const std::string byName = "Push \"k\"\nPush \"o\"\nEnumerate";
    const std::string computed = "Push \"k\"\nPush \"o\", \"i\"\nGetVariable\nAdd2\nEnumerate";
    const std::string byValue = "Push \"k\"\nPush \"o\"\nGetVariable\nEnumerate2";
    // Builds the expected loop-head record; only the object text differs between the three cases.
    auto head = [](std::string_view object) {
        return "47^°1^°0^°k^°" + std::string(object) + "^°^°^°^°0^°0^°0^°0^°0^°0^°";
    };
    // The vector is static so that the c_str() pointers handed to each ListCase still point at
    // live strings after this function returns.
    static const std::vector<std::string> lists = {byName + kLoop, computed + kLoop, byValue + kLoop};
    return {
        {"a name writes the object once", lists[0].c_str(), {head("o"), TraceLine("k", 1), "48"}},
        {"a computed name is evaluated", lists[1].c_str(), {head("eval((\"o\" + i))"), TraceLine("k", 1), "48"}},
        {"an object by value is as it was", lists[2].c_str(), {head("o"), TraceLine("k", 1), "48"}},
    };
}

// Dotted names cover letters, digits after the first character, "$", "_" and a non-ASCII letter.
// Names that are empty, start with a digit, hold spaces or punctuation, contain a lone high byte,
// or are reserved words all go in brackets, for reads, writes and method calls alike.
std::vector<ListCase> MemberCases() {
    return {
        {"identifiers after a dot",
         "Push \"o\"\nGetVariable\nPush \"a$_9\", 1\nSetMember\nPush \"o\"\nGetVariable\nPush \"_x\"\nGetMember\nTrace\n"
         "Push \"o\"\nGetVariable\nPush \"$\", 2\nSetMember\nPush \"o\"\nGetVariable\nPush \"caf\xC3\xA9\", 3\nSetMember",
         {FreeLine("o.a$_9 = 1"), TraceLine("o._x", 1), FreeLine("o.$ = 2"), FreeLine("o.caf\xC3\xA9 = 3")}},
        {"every other name in brackets",
         "Push \"o\"\nGetVariable\nPush \"my key\", 7\nSetMember\nPush \"o\"\nGetVariable\nPush \"\", 7\nSetMember\n"
         "Push \"o\"\nGetVariable\nPush \"1st\", 1\nSetMember\nPush \"o\"\nGetVariable\nPush \"a[0]\", 1\nSetMember\n"
         "Push \"o\"\nGetVariable\nPush \"a&b?c\", 1\nSetMember\nPush \"o\"\nGetVariable\nPush \"it's#\", 1\nSetMember\n"
         "Push \"o\"\nGetVariable\nPush \"a\xB0\", 1\nSetMember",
         {FreeLine("o[\"my key\"] = 7"), FreeLine("o[\"\"] = 7"), FreeLine("o[\"1st\"] = 1"), FreeLine("o[\"a[0]\"] = 1"),
          FreeLine("o[\"a&b?c\"] = 1"), FreeLine("o[\"it's#\"] = 1"), FreeLine("o[\"a\xB0\"] = 1")}},
        {"reserved words in brackets",
         "Push \"o\"\nGetVariable\nPush \"class\", 3\nSetMember\nPush \"o\"\nGetVariable\nPush \"int\"\nGetMember\nTrace\n"
         "Push \"o\"\nGetVariable\nPush \"or\", 1\nSetMember\nPush 0, \"o\"\nGetVariable\nPush \"delete\"\nCallMethod\nPop",
         {FreeLine("o[\"class\"] = 3"), TraceLine("o[\"int\"]", 1), FreeLine("o[\"or\"] = 1"), FreeLine("o[\"delete\"]()")}},
        {"a method call by a name that is no identifier",
         "Push 0, \"o\"\nGetVariable\nPush \"my key\"\nCallMethod\nPop\nPush 0, \"o\"\nGetVariable\nPush \"go\"\nCallMethod\nPop",
         {FreeLine("o[\"my key\"]()"), FreeLine("o.go()")}},
    };
}

// -1e20 stays in plain digits while -1e21 and -1e300 switch to exponent form, so the 1e21 boundary
// is checked on the negative side as well as the positive.
std::vector<ListCase> NumberCases() {
    return {
        {"from 1e21 on in exponent form, both signs",
         "Push \"a\", double:1e21\nSetVariable\nPush \"b\", double:-1e21\nSetVariable\nPush \"c\", double:-1e300\nSetVariable\n"
         "Push \"d\", double:-1e20\nSetVariable\nPush \"e\", double:-2.5\nSetVariable",
         {FreeLine("a = 1e+21"), FreeLine("b = -1e+21"), FreeLine("c = -1e+300"), FreeLine("d = -100000000000000000000"),
          FreeLine("e = -2.5")}},
    };
}

// Compares each case's whole list of emitted lines, with the case name attached to any failure.
void RunMeaningTable(const std::vector<ListCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecompileReadable(c.code), c.lines);
    }
}

TEST(EmitMeaning, AssignmentForms) { RunMeaningTable(AssignmentCases()); }
TEST(EmitMeaning, ForInOverANameWritesTheObjectOnce) { RunMeaningTable(ForInCases()); }
TEST(EmitMeaning, MemberNamesAfterADotOnlyWhenIdentifiers) { RunMeaningTable(MemberCases()); }
TEST(EmitMeaning, LargeNumbersInExponentForm) { RunMeaningTable(NumberCases()); }

// The bracketed and dotted forms, and the for..in head, parse as ECMAScript 3.
TEST(EmitMeaning, MemberAndForInTextsParse) {
    std::vector<std::string> texts;
    for (const auto& table : {MemberCases(), ForInCases()}) {
        for (const auto& c : table) texts.push_back(test::DecompiledSource(test::Avm1(c.code)).text);
    }
    const std::vector<test::SyntaxVerdict> verdicts = test::CheckEs3Syntax(texts);
    ASSERT_EQ(verdicts.size(), texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        EXPECT_TRUE(verdicts[k].ok) << texts[k] << "\n" << verdicts[k].message;
    }
}

}  // namespace
}  // namespace tarq
