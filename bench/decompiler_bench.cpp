// Time of DecompileActions on lists of 10^3, 10^4 and 10^5 if/else statements, nested if/else
// that fold, long else-if chains and do-while loops with breaks and continues. Each tenfold size should take about
// tenfold time. Reports only; asserts nothing.
#include <chrono>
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

void Measure(const char* name, std::vector<uint8_t> (*make)(int)) {
    for (const int n : {1000, 10000, 100000}) {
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

int main() {
    Measure("if/else", IfElses);
    Measure("nested if/else", NestedIfElses);
    Measure("else-if chains", ElseIfChains);
    Measure("do-while", Loops);
    return 0;
}
