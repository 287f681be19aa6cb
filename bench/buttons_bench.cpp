// Time of the button block: 5,000 distinct buttons whose pages all have one size (each is
// compared with the earlier ones before it is stored), timed per 500; and one button of 90
// records with 5,000 conditions.
//
// The first/last-500 ratio is taken from the thread's CPU time, each block's least over several
// whole runs: a machine shared with other builds stretches single wall-clock blocks by more
// than the factor of two being checked, while the least CPU time of a block is steady.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// DefineButton2: `records` records of character `character` at depths 1.., identity matrix
// and colour transform, then `conditions` conditions of one Stop each.
Bytes Button2(uint16_t id, uint16_t character, size_t records, size_t conditions) {
    Bytes recs;
    for (size_t i = 0; i < records; ++i) {
        recs.push_back(0x0F);
        Put16(recs, character);
        Put16(recs, static_cast<uint16_t>(1 + i % 4));
        recs.push_back(0);  // MATRIX
        recs.push_back(0);  // CXFORMWITHALPHA
    }
    recs.push_back(0);
    Bytes b;
    Put16(b, id);
    b.push_back(0);
    Put16(b, conditions ? static_cast<uint16_t>(2 + recs.size()) : 0);
    b.insert(b.end(), recs.begin(), recs.end());
    for (size_t c = 0; c < conditions; ++c) {
        Put16(b, c + 1 == conditions ? 0 : 6);
        b.push_back(0x08);
        b.push_back(0);
        b.push_back(0x07);
        b.push_back(0x00);
    }
    return b;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kRuns = 7;
constexpr uint16_t kButtons = 5000;
constexpr uint16_t kBlock = 500;

struct Run {
    Run() {
        char pattern[] = "/tmp/tarq-bench-button-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        dlg.m_szWorkFolder = pattern;
        dlg.m_bOptionButtons = 1;
        if (!dlg.m_storage.Begin(dlg.m_szWorkFolder, dlg.m_szWorkFolder + "/bench.fla")) std::abort();
    }
    ~Run() {
        dlg.m_storage.Discard();
        ::rmdir(dlg.m_szWorkFolder.c_str());
    }
    bool Handle(const Bytes& body) {
        tarq::TagContext tag;
        tag.code = 34;
        tag.length = static_cast<uint32_t>(body.size());
        tag.body = tarq::BodyReader(body);
        return static_cast<bool>(dlg.HandleButton(tag));
    }
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

}  // namespace

int main() {
    bool ok = true;
    {
        // Per block of 500 buttons: the least CPU time over the runs; per run: the wall time.
        std::vector<double> least(kButtons / kBlock, 1e30);
        double fastestWall = 1e30;
        bool counted = true;
        for (int r = 0; r < kRuns; ++r) {
            Run run;
            const auto wall = std::chrono::steady_clock::now();
            double blockStart = ThreadCpuSeconds();
            for (uint16_t i = 0; i < kButtons; ++i) {
                // Distinct characters, so no page equals another; each page has the same size.
                ok = run.Handle(Button2(static_cast<uint16_t>(10000 + i), static_cast<uint16_t>(20000 + i), 4, 0)) && ok;
                if ((i + 1) % kBlock == 0) {
                    const double now = ThreadCpuSeconds();
                    double& block = least[static_cast<size_t>(i / kBlock)];
                    block = std::min(block, now - blockStart);
                    blockStart = now;
                }
            }
            fastestWall = std::min(fastestWall, Seconds(wall));
            counted = counted && run.dlg.m_libraryItems.size() == kButtons && run.dlg.m_pIdAliases.empty();
        }
        const double ratio = least.back() / least.front();
        std::printf("5,000 distinct buttons of one page size: %.3f s wall, fastest of %d runs (limit 5 s)%s\n",
                    fastestWall, kRuns, counted ? "" : "   WRONG COUNT");
        std::printf("  least CPU time per 500:");
        for (double b : least) std::printf(" %.4f", b);
        std::printf("\n  last 500 / first 500: %.2f (limit 2)\n", ratio);
        ok = ok && counted;
    }
    {
        Run run;
        const auto start = std::chrono::steady_clock::now();
        ok = run.Handle(Button2(42, 7, 90, 5000)) && ok;
        std::printf("one button of 90 records and 5,000 conditions: %.3f s (limit 2 s)\n", Seconds(start));
    }
    if (!ok) std::printf("FAILED: a button was not converted, or the library rows are wrong\n");
    return ok ? 0 : 1;
}
