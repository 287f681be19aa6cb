// Time of DecompileActions on lists of 10^3, 10^4 and 10^5 if/else statements, nested if/else
// that fold, long else-if chains, do-while loops with breaks and continues, while loops, plain
// do-while loops, 20-case switches, function declarations, single statements of that many
// terms joined by +, by add and by mixed operators (grouped from the left: sum-terms is the
// left-nested row), the same sum grouped from the right (a0 + (a1 + (... + aN))) and calls
// nested that deep (f(f(... f(a)))). Each tenfold size should take about tenfold time (at
// most 15-fold from 10^4 to 10^5; at most 12-fold for the single statements, whose text grows
// at one or both ends). Each size runs in a fresh process
// (the program calls itself with the shape and the size). Reports only; asserts nothing.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "actionscript/decompiler.h"

namespace {

// A few actions with branches to labels, patched when the list is finished.
class ListBuilder {
public:
    void Simple(uint8_t code) { m_bytes.push_back(code); }
    void PushOne() {
        m_bytes.insert(m_bytes.end(), {0x96, 5, 0, 7, 1, 0, 0, 0});
    }
    void Branch(uint8_t code, const std::string& label) {
        m_bytes.insert(m_bytes.end(), {code, 2, 0, 0, 0});
        m_fixups.push_back({m_bytes.size() - 2, label});
    }
    void Label(const std::string& name) { m_labels[name] = m_bytes.size(); }
    void Raw(std::initializer_list<uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes); }
    void PushName(const std::string& name) {
        const uint16_t length = static_cast<uint16_t>(name.size() + 2);
        Raw({0x96, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), 0});
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        m_bytes.push_back(0);
    }
    void PushInteger(int32_t v) {
        m_bytes.insert(m_bytes.end(), {0x96, 5, 0, 7, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                       static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
    // DefineFunction with no parameters whose body ends at a label.
    void Function(const std::string& name, const std::string& end) {
        m_bytes.push_back(0x9B);
        const uint16_t length = static_cast<uint16_t>(name.size() + 1 + 2 + 2);
        m_bytes.push_back(static_cast<uint8_t>(length & 0xFF));
        m_bytes.push_back(static_cast<uint8_t>(length >> 8));
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        m_bytes.insert(m_bytes.end(), {0, 0, 0, 0, 0});
        m_fixups.push_back({m_bytes.size() - 2, end});
    }
    std::vector<uint8_t> Finish() {
        for (const auto& [at, label] : m_fixups) {
            const auto distance = static_cast<int16_t>(static_cast<int64_t>(m_labels[label]) - static_cast<int64_t>(at + 2));
            m_bytes[at] = static_cast<uint8_t>(distance & 0xFF);
            m_bytes[at + 1] = static_cast<uint8_t>((distance >> 8) & 0xFF);
        }
        m_bytes.push_back(0);
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
    std::map<std::string, size_t> m_labels;
    std::vector<std::pair<size_t, std::string>> m_fixups;
};

constexpr uint8_t kNot = 0x12, kPlay = 0x06, kStop = 0x07, kNext = 0x04, kIf = 0x9D, kJump = 0x99;
constexpr uint8_t kGetVariable = 0x1C, kSetVariable = 0x1D, kAdd2 = 0x47, kStringAdd = 0x21, kMultiply = 0x0C,
                  kSubtract = 0x0B, kBitOr = 0x61, kDivide = 0x0D, kLess2 = 0x48, kBitAnd = 0x60, kModulo = 0x3F,
                  kCallFunction = 0x3D;

std::vector<uint8_t> IfElses(int n) {
    ListBuilder b;
    for (int k = 0; k < n; ++k) {
        const std::string s = std::to_string(k);
        b.PushOne();
        b.Simple(kNot);
        b.Branch(kIf, "e" + s);
        b.Simple(kPlay);
        b.Branch(kJump, "x" + s);
        b.Label("e" + s);
        b.Simple(kStop);
        b.Label("x" + s);
    }
    return b.Finish();
}

// if (x) { if (y) play(); else stop(); } else nextFrame();  the inner if's Jump lands on the
// outer one, which the jump pass folds.
std::vector<uint8_t> NestedIfElses(int n) {
    ListBuilder b;
    for (int k = 0; k < n; ++k) {
        const std::string s = std::to_string(k);
        b.PushOne();
        b.Simple(kNot);
        b.Branch(kIf, "oe" + s);
        b.PushOne();
        b.Simple(kNot);
        b.Branch(kIf, "ie" + s);
        b.Simple(kPlay);
        b.Branch(kJump, "ix" + s);
        b.Label("ie" + s);
        b.Simple(kStop);
        b.Label("ix" + s);
        b.Branch(kJump, "ox" + s);
        b.Label("oe" + s);
        b.Simple(kNext);
        b.Label("ox" + s);
    }
    return b.Finish();
}

// Chains of ten branches: the else analysis follows each chain once.
std::vector<uint8_t> ElseIfChains(int n) {
    ListBuilder b;
    for (int k = 0; k < n; k += 10) {
        const std::string s = std::to_string(k);
        for (int branch = 0; branch < 10; ++branch) {
            const std::string here = s + "_" + std::to_string(branch);
            b.PushOne();
            b.Simple(kNot);
            b.Branch(kIf, "n" + here);
            b.Simple(kPlay);
            b.Branch(kJump, "end" + s);
            b.Label("n" + here);
        }
        b.Simple(kStop);
        b.Label("end" + s);
    }
    return b.Finish();
}

// do { if (x) break; if (y) continue; play(); } while (z);
std::vector<uint8_t> Loops(int n) {
    ListBuilder b;
    for (int k = 0; k < n; ++k) {
        const std::string s = std::to_string(k);
        b.Simple(kNext);
        b.Label("head" + s);
        b.PushOne();
        b.Simple(kNot);
        b.Branch(kIf, "a" + s);
        b.Branch(kJump, "after" + s);
        b.Label("a" + s);
        b.PushOne();
        b.Simple(kNot);
        b.Branch(kIf, "c" + s);
        b.Branch(kJump, "test" + s);
        b.Label("c" + s);
        b.Simple(kPlay);
        b.Label("test" + s);
        b.PushOne();
        b.Branch(kIf, "head" + s);
        b.Label("after" + s);
    }
    return b.Finish();
}

// while (x) { play(); }
std::vector<uint8_t> Whiles(int n) {
    ListBuilder b;
    for (int k = 0; k < n; ++k) {
        const std::string s = std::to_string(k);
        b.Label("top" + s);
        b.PushOne();
        b.Simple(kNot);
        b.Branch(kIf, "end" + s);
        b.Simple(kPlay);
        b.Branch(kJump, "top" + s);
        b.Label("end" + s);
    }
    return b.Finish();
}

// nextFrame(); do { play(); } while (x);
std::vector<uint8_t> PlainDoWhiles(int n) {
    ListBuilder b;
    for (int k = 0; k < n; ++k) {
        const std::string s = std::to_string(k);
        b.Simple(kNext);
        b.Label("head" + s);
        b.Simple(kPlay);
        b.PushOne();
        b.Branch(kIf, "head" + s);
    }
    return b.Finish();
}

// switch (1) { case 0: play(); break; ... case 19: play(); break; }, n cases in all.
std::vector<uint8_t> Switches(int n) {
    constexpr uint8_t kStoreRegister0[] = {0x87, 1, 0, 0};
    constexpr uint8_t kPushRegister0[] = {0x96, 2, 0, 4, 0};
    constexpr uint8_t kStrictEquals = 0x66;
    ListBuilder b;
    for (int k = 0; k < n / 20; ++k) {
        const std::string s = std::to_string(k);
        b.PushOne();
        b.Raw({kStoreRegister0[0], kStoreRegister0[1], kStoreRegister0[2], kStoreRegister0[3]});
        for (int c = 0; c < 20; ++c) {
            if (c > 0) b.Raw({kPushRegister0[0], kPushRegister0[1], kPushRegister0[2], kPushRegister0[3], kPushRegister0[4]});
            b.PushInteger(c);
            b.Simple(kStrictEquals);
            b.Branch(kIf, "c" + s + "_" + std::to_string(c));
        }
        b.Branch(kJump, "end" + s);
        for (int c = 0; c < 20; ++c) {
            b.Label("c" + s + "_" + std::to_string(c));
            b.Simple(kPlay);
            b.Branch(kJump, "end" + s);
        }
        b.Label("end" + s);
    }
    return b.Finish();
}

// function fN() { play(); }
std::vector<uint8_t> Functions(int n) {
    ListBuilder b;
    for (int k = 0; k < n; ++k) {
        const std::string s = std::to_string(k);
        b.Function("f" + s, "end" + s);
        b.Simple(kPlay);
        b.Label("end" + s);
    }
    return b.Finish();
}

// x = a0 op a1 op ... op aN as one statement, op cycling through `ops`.
std::vector<uint8_t> TermStatement(int n, std::initializer_list<uint8_t> ops) {
    ListBuilder b;
    b.PushName("x");
    b.PushName("a0");
    b.Simple(kGetVariable);
    const std::vector<uint8_t> cycle(ops);
    for (int k = 1; k < n; ++k) {
        b.PushName("a" + std::to_string(k));
        b.Simple(kGetVariable);
        b.Simple(cycle[static_cast<size_t>(k) % cycle.size()]);
    }
    b.Simple(kSetVariable);
    return b.Finish();
}

// x = a0 + (a1 + (... + aN)): every term pushed first, then the additions from the innermost
// out, so each one joins a term to the long sum on top.
std::vector<uint8_t> RightNestedTerms(int n) {
    ListBuilder b;
    b.PushName("x");
    for (int k = 0; k < n; ++k) {
        b.PushName("a" + std::to_string(k));
        b.Simple(kGetVariable);
    }
    for (int k = 1; k < n; ++k) b.Simple(kAdd2);
    b.Simple(kSetVariable);
    return b.Finish();
}

// x = f(f(... f(a) ...)), n calls deep: each call takes the one inside as its one argument.
std::vector<uint8_t> NestedCalls(int n) {
    ListBuilder b;
    b.Raw({0x96, 3, 0, 0, 'x', 0});
    b.Raw({0x96, 3, 0, 0, 'a', 0});
    b.Simple(kGetVariable);
    for (int k = 0; k < n; ++k) {
        b.Raw({0x96, 8, 0, 7, 1, 0, 0, 0, 0, 'f', 0});
        b.Simple(kCallFunction);
    }
    b.Simple(kSetVariable);
    return b.Finish();
}

std::vector<uint8_t> SumTerms(int n) { return TermStatement(n, {kAdd2}); }
std::vector<uint8_t> StringAddTerms(int n) { return TermStatement(n, {kStringAdd}); }
std::vector<uint8_t> MixedTerms(int n) {
    return TermStatement(n, {kAdd2, kMultiply, kSubtract, kBitOr, kDivide, kLess2, kBitAnd, kModulo});
}

struct Shape {
    const char* name;
    std::vector<uint8_t> (*make)(int);
};

const Shape kShapes[] = {
    {"if/else", IfElses},       {"nested-if/else", NestedIfElses}, {"else-if-chains", ElseIfChains},
    {"do-while+break", Loops},  {"while", Whiles},                 {"do-while", PlainDoWhiles},
    {"switch", Switches},       {"functions", Functions},
    {"sum-terms", SumTerms},    {"add-terms", StringAddTerms},     {"mixed-terms", MixedTerms},
    {"right-nested", RightNestedTerms}, {"nested-calls", NestedCalls},
};

void MeasureOne(const char* name, std::vector<uint8_t> (*make)(int), int n) {
    {
        const std::vector<uint8_t> bytes = make(n);
        tarq::ActionDecompiler d;
        d.ResetDecompilerState();
        const auto start = std::chrono::steady_clock::now();
        d.DecompileActions(bytes.data(), static_cast<int32_t>(bytes.size()));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-14s %7d statements %9zu bytes %8u lines %10.1f ms%s\n", name, n, bytes.size(),
                    d.m_RecordBuffer.m_nRecordLines, ms, d.WorkBudgetSpent() ? "  (budget spent)" : "");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        for (const Shape& shape : kShapes) {
            if (std::strcmp(shape.name, argv[1]) == 0) MeasureOne(shape.name, shape.make, std::atoi(argv[2]));
        }
        return 0;
    }
    for (const Shape& shape : kShapes) {
        for (const int n : {1000, 10000, 100000}) {
            const std::string command = std::string("\"") + argv[0] + "\" " + shape.name + " " + std::to_string(n);
            if (std::system(command.c_str()) != 0) return 1;
        }
    }
    return 0;
}
