// Time of the button block: 5,000 distinct buttons whose pages all have one size (each is
// compared with the earlier ones before it is stored), timed per 500; and one button of 90
// records with 5,000 conditions.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

struct Run {
    Run() {
        char pattern[] = "/tmp/tarq-bench-button-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        dlg.m_szWorkFolder = pattern;
        dlg.m_bOptionButtons = 1;
        if (!dlg.m_storage.Begin(dlg.m_szWorkFolder)) std::abort();
    }
    ~Run() {
        dlg.m_storage.Discard();
        for (uint16_t id : dlg.m_pButtonActionIds) ::unlink(dlg.WorkPath(tarq::CConverterDlg::MakeTempName(id)).c_str());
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
        Run run;
        auto start = std::chrono::steady_clock::now();
        const auto all = start;
        std::vector<double> blocks;
        for (uint16_t i = 0; i < 5000; ++i) {
            // Distinct characters, so no page equals another; each page has the same size.
            ok = run.Handle(Button2(static_cast<uint16_t>(10000 + i), static_cast<uint16_t>(20000 + i), 4, 0)) && ok;
            if ((i + 1) % 500 == 0) {
                blocks.push_back(Seconds(start));
                start = std::chrono::steady_clock::now();
            }
        }
        const double total = Seconds(all);
        std::printf("5,000 distinct buttons of one page size: %.3f s (limit 5 s); first 500 %.3f s, last 500 %.3f s "
                    "(limit twice the first)%s\n",
                    total, blocks.front(), blocks.back(),
                    run.dlg.m_nItemCount == 5000 && run.dlg.m_pIdAliases.empty() ? "" : "   WRONG COUNT");
    }
    {
        Run run;
        const auto start = std::chrono::steady_clock::now();
        ok = run.Handle(Button2(42, 7, 90, 5000)) && ok;
        std::printf("one button of 90 records and 5,000 conditions: %.3f s (limit 2 s)\n", Seconds(start));
    }
    if (!ok) std::printf("FAILED: a button was not converted\n");
    return ok ? 0 : 1;
}
