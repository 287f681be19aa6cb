// Marks and extra cells of the jump passes: assembled patterns, and the indexed passes against
// plain linear scans on fixtures and on random lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "actionscript/decoded_action.h"
#include "actionscript/jump_passes.h"
#include "linear_jump_passes.h"
#include "support/avm1_assembler.h"

namespace tarq {
namespace {

using test::Avm1;
using test::Bytes;

// The passes read payloads from the bytes of the list decoded last; each test runs them on a
// list right after decoding it, so one store serves all.
ActionBytes& ListBytes() {
    // A function-local static, created on first use and kept for the whole run; Decode passes this
    // same object every time, so records from an earlier list must not go through the passes after
    // a later Decode.
    static ActionBytes bytes;
    return bytes;
}

DecodedActions Decode(const Bytes& bytes) {
    return DecodeActionList(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, ListBytes());
}

// Runs the indexed conditional pass, then the unconditional one, on fresh records; the step
// callback always allows another step, so no budget cuts either pass short.
DecodedActions Indexed(const Bytes& bytes) {
    DecodedActions records = Decode(bytes);
    const JumpPassStep step = [](bool) { return true; };
    AnalyseConditionalJumps(records, ListBytes(), step);
    AnalyseUnconditionalJumps(records, step);
    return records;
}

// Same decoding, then the reference scans in the same order, Conditional before Unconditional, so
// both results can be compared record for record.
DecodedActions Linear(const Bytes& bytes) {
    DecodedActions records = Decode(bytes);
    reference::LinearPasses passes(records, ListBytes());
    passes.Conditional();
    passes.Unconditional();
    return records;
}

// Marks of the Ifs and Jumps in order, '.' for an unmarked one.
std::string Marks(const DecodedActions& records) {
    std::string out;
    for (const auto& r : records) {
        if (r.code == kActionIf || r.code == kActionJump) {
            // A mark is stored as a number: zero means none and shows as '.', any other value as
            // its character, so an If marked 'i' followed by an unmarked Jump reads "i.".
            out += r.BranchMark() ? static_cast<char>(r.BranchMark()) : '.';
        }
    }
    return out;
}

// Code and target are compared on every record, extra only on marked ones, so values left in
// unmarked records do not count; SCOPED_TRACE names the failing index.
void ExpectSame(const DecodedActions& a, const DecodedActions& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(a[k].code, b[k].code);
        ASSERT_EQ(a[k].target, b[k].target);
        ASSERT_EQ(a[k].BranchMark(), b[k].BranchMark());
        if (a[k].BranchMark() != 0) {
            ASSERT_EQ(a[k].extra, b[k].extra);
        }
    }
}

// One table row: a name for SCOPED_TRACE, an assembler listing, and the marks expected on its Ifs
// and Jumps in order.
struct MarkCase {
    const char* name;
    const char* code;
    const char* marks;
};

const std::vector<MarkCase>& MarkCases() {
    static const std::vector<MarkCase> cases = {
        {"short-circuit chain", "Push 1\nPushDuplicate\nIf a\nPop\nPush 2\na:\nPushDuplicate\nNot\nIf b\nPop\nPush 3\nb:\nTrace",
         "||"},
        {"backward If without target", "Push 1\nPush 2\nIf -40", "d"},
        {"if else with assignment", "Push 1\nNot\nIf e\nPush \"x\", 1\nSetVariable\nJump end\ne:\nPlay\nend:", "ie"},
        {"conditional expression", "Push 1\nIf t\nPush 2\nJump end\nt:\nPush 3\nend:\nTrace", "?:"},
        {"break out of while", "top:\nPush 1\nNot\nIf out\nPush 2\nNot\nIf skip\nJump out\nskip:\nJump top\nout:",
         "wibw"},
        {"if in do-while leaving the loop",
         "Play\nhead:\nPush 1\nNot\nIf skip\nJump after\nskip:\nPush 2\nIf head\nafter:\nStop", "ibd"},
        {"for-in with cleanup",
         "Push \"o\"\nEnumerate2\nhead:\nStoreRegister 0\nPush null\nEquals2\nIf out\nPlay\nJump head\nPush null\n"
         "Equals2\nNot\nIf -8\nout:",
         "FF"},
        {"switch case", "Push 1\nPush 2\nStrictEquals\nIf c\nJump end\nc:\nPlay\nend:", "s."},
        // Without the Jump to the default that ends a switch's tests, the If tests a value.
        {"strict equality tested by an if", "Push 1\nPush 2\nStrictEquals\nIf c\nc:", "i"},
        {"case body before the Jump", "Push 1\nPush 2\nStrictEquals\nIf c\nc:\nPlay\nJump end\nend:", "i."},
        {"else-if chain of three", "Push 1\nNot\nIf b\nPlay\nJump end\nb:\nPush 2\nNot\nIf c\nStop\nJump end\nc:\n"
                                   "Push 3\nNot\nIf end\nNextFrame\nend:",
         "ixlxl"},
        // The second Jump leads where a Jump stands before its target, and nothing branches to it.
        {"two forward jumps folded", "Push 1\nNot\nIf e\nPlay\nJump end\nJump end\ne:\nStop\nJump end\nend:\nPlay",
         "iex."},
        {"conditional with an if among its branches repaired",
         "Push 1\nNot\nIf l1\nPush 5\nNot\nIf skip\nPlay\nskip:\nPush 2\nJump end\nl1:\nPush 6\nNot\nIf l2\n"
         "Push 7\nJump end\nl2:\nPush 8\nend:\nTrace",
         "IiXLE"},
        {"do-while break and continue",
         "Play\nhead:\nPush 1\nNot\nIf s\nJump after\ns:\nJump test\nPlay\ntest:\nPush 2\nIf head\nafter:", "ibcd"},
        {"continue in a while", "top:\nPush 1\nNot\nIf out\nPush 2\nNot\nIf skip\nJump top\nskip:\nPlay\nJump top\nout:",
         "wicw"},
        // Entered at its test, over the increment block; the continue goes to the increment.
        {"for loop entered at its test",
         "Push 0\nStoreRegister 7\nPop\nJump test\nincr:\nPush r:7\nIncrement\nStoreRegister 7\nPop\ntest:\n"
         "Push r:7, 3\nLess2\nNot\nIf out\nPush r:7, 1\nEquals2\nNot\nIf skip\nJump incr\nskip:\nPlay\nJump incr\nout:",
         "jwicw"},
        {"return from a function", "DefineFunction \"f\", end\nPush 1\nNot\nIf s\nJump end\nPlay\ns:\nStop\nend:",
         "ir"},
        {"return through register restores",
         "DefineFunction \"f\", end\nPush 1\nNot\nIf s\nJump restore\nPlay\ns:\nrestore:\nStoreRegister 1\nPop\n"
         "StoreRegister 2\nPop\nend:",
         "ir"},
    };
    return cases;
}

TEST(JumpPasses, MarksTable) {
    for (const auto& c : MarkCases()) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Avm1(c.code);
        std::string expected;
        // A space in a row's marks stands for an unmarked record and becomes '.', matching what
        // Marks writes.
        for (const char* p = c.marks; *p; ++p) expected += *p == ' ' ? '.' : *p;
        const auto records = Indexed(bytes);
        EXPECT_EQ(Marks(records), expected);
        // Each row is also checked against the reference scans, not only against its expected
        // marks.
        ExpectSame(records, Linear(bytes));
    }
}

TEST(JumpPasses, ExtraCellsOfAChain) {
    const Bytes bytes = Avm1("Push 1\nNot\nIf b\nPlay\nJump end\nb:\nPush 2\nNot\nIf end\nStop\nend:\nPlay");
    const auto records = Indexed(bytes);
    const int32_t end = records[records.size() - 2].offset;  // the Play after the chain
    EXPECT_EQ(records[2].BranchMark(), 'i');
    // The first If's extra holds the end of the whole chain, the target of the Jump after its then
    // part, not its own target.
    EXPECT_EQ(records[2].extra, end);
    EXPECT_EQ(records[7].BranchMark(), 'l');
}

// Each branch is Push, Not, If to the next branch's label, Play, Jump end, so 1500 branches give
// 3000 entries in Marks.
TEST(JumpPasses, LongElseIfChain) {
    std::string code;
    constexpr int kBranches = 1500;
    for (int b = 0; b < kBranches; ++b) {
        code += std::string("b").append(std::to_string(b)) + ":\nPush " + std::to_string(b) + "\nNot\nIf b" +
                std::to_string(b + 1) + "\nPlay\nJump end\n";
    }
    code += std::string("b").append(std::to_string(kBranches)) + ":\nStop\nend:\n";
    const Bytes bytes = Avm1(code);
    const auto records = Indexed(bytes);
    const std::string marks = Marks(records);
    ASSERT_EQ(marks.size(), 2u * kBranches);
    // The first If is 'i' with its Jump 'x', each middle If 'l' with 'x', and the last pair 'l'
    // and 'e', since no If follows its Jump.
    EXPECT_EQ(marks.substr(0, 2), "ix");
    for (int b = 1; b < kBranches - 1; ++b) ASSERT_EQ(marks.substr(2 * b, 2), "lx") << b;
    EXPECT_EQ(marks.substr(2 * (kBranches - 1)), "le");
}

// Random lists of Ifs, Jumps, DefineFunctions and the fillers their patterns look at.
Bytes RandomList(std::mt19937& rng) {
    std::uniform_int_distribution<int> count(2, 40);
    const int n = count(rng);
    struct Item {
        int kind;
        int target;
    };
    std::vector<Item> items;
    const std::vector<uint8_t> fillers = {0x06, 0x12, 0x17, 0x4C, 0x49, 0x1D, 0x55, 0x66, 0x0A, 0x26, 0x3E};
    std::uniform_int_distribution<int> pick(0, 99);
    // Targets are drawn from 0 to n inclusive; label L<n> sits after the last item, so a branch
    // can point at any item or past them all.
    std::uniform_int_distribution<int> anyIndex(0, n);
    for (int k = 0; k < n; ++k) {
        const int p = pick(rng);
        // Out of 100 draws: 25 Ifs, 20 Jumps, 5 definitions, 8 null pushes, 6 register stores, 4
        // register reads and 32 fillers.
        if (p < 25) {
            items.push_back({0, anyIndex(rng)});  // If
        } else if (p < 45) {
            items.push_back({1, anyIndex(rng)});  // Jump
        } else if (p < 50) {
            // A definition's end label is at least its next item, so its body never reaches
            // backward and is empty when k + 1 is drawn.
            items.push_back({2, std::max(k + 1, anyIndex(rng))});  // DefineFunction
        } else if (p < 58) {
            items.push_back({3, 0});  // Push null
        } else if (p < 64) {
            items.push_back({4, 0});  // StoreRegister 0
        } else if (p < 68) {
            items.push_back({5, 0});  // Push r:0
        } else {
            // Filler kinds start at 10, one per table entry, chosen by a second draw modulo the
            // table size; the switch below maps them back with kind - 10.
            items.push_back({10 + static_cast<int>(pick(rng) % fillers.size()), 0});
        }
    }
    std::string code;
    for (int k = 0; k < n; ++k) {
        code += std::string("L").append(std::to_string(k)) + ":\n";
        const Item& it = items[static_cast<size_t>(k)];
        const std::string label = std::string("L").append(std::to_string(it.target));
        switch (it.kind) {
            case 0: code += "If " + label + "\n"; break;
            case 1: code += "Jump " + label + "\n"; break;
            case 2: code += "DefineFunction \"\", " + label + "\n"; break;
            case 3: code += "Push null\n"; break;
            case 4: code += "StoreRegister 0\n"; break;
            case 5: code += "Push r:0\n"; break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", fillers[static_cast<size_t>(it.kind - 10)]);
                code += std::string("Action ") + hex + "\n";
                break;
            }
        }
    }
    // The closing label has no action after it and gives targets equal to n a place to land.
    code += std::string("L").append(std::to_string(n)) + ":\n";
    return Avm1(code);
}

TEST(JumpPasses, IndexedAgreesWithLinearScans) {
    // Mark table rows first, then 4000 random lists from a fixed seed, so a failing round number
    // reproduces.
    for (const auto& c : MarkCases()) ExpectSame(Indexed(Avm1(c.code)), Linear(Avm1(c.code)));
    std::mt19937 rng(20261214);
    for (int round = 0; round < 4000; ++round) {
        const Bytes bytes = RandomList(rng);
        SCOPED_TRACE(round);
        ExpectSame(Indexed(bytes), Linear(bytes));
        // ASSERT inside ExpectSame only returns from that helper; checking for a fatal failure
        // here stops the rounds at the first mismatch.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Every start and every offset, between records and past both ends, against a scan from the start.
TEST(JumpPasses, RecordSearchAgreesWithAScan) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 40; ++round) {
        const DecodedActions records = Decode(RandomList(rng));
        const int64_t n = static_cast<int64_t>(records.size());
        // Offsets run from -1 to two past the last record's offset, covering before the first
        // record, every gap and past the end; starts run two past both ends of the index range.
        const int64_t last = n == 0 ? 0 : int64_t{records.back().offset};
        for (int64_t from = -2; from <= n + 2; ++from) {
            for (int64_t offset = -1; offset <= last + 2; ++offset) {
                // Reference: clamp the start into [0, n], then step while the record's offset is
                // below the sought one. With offsets 0, 5, 8 and from = 1, offset 6 stops at index
                // 2 with no exact match (-1); offset 8 gives 2 for both; from = -2 starts at 0.
                int64_t expected = std::clamp<int64_t>(from, 0, n);
                while (expected < n && int64_t{records[static_cast<size_t>(expected)].offset} < offset) ++expected;
                const int64_t exact = expected < n && records[static_cast<size_t>(expected)].offset == offset ? expected : -1;
                ASSERT_EQ(FirstRecordNotBelow(records, offset, from), expected) << round << " " << from << " " << offset;
                ASSERT_EQ(FindRecordAtOffset(records, offset, from), exact) << round << " " << from << " " << offset;
            }
        }
    }
}

// The step callback allows only its first call; the expected ".." shows the conditional pass
// leaving both the If and the Jump unmarked once it is refused.
TEST(JumpPasses, StepBudgetEndsThePasses) {
    DecodedActions records = Decode(Avm1("Push 1\nNot\nIf e\nPlay\nJump end\ne:\nStop\nend:"));
    int steps = 0;
    const JumpPassStep step = [&steps](bool) { return ++steps <= 1; };
    AnalyseConditionalJumps(records, ListBytes(), step);
    EXPECT_EQ(Marks(records), "..");
}

}  // namespace
}  // namespace tarq
