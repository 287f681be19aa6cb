// Throughput of WriteActionRecords: a script of many short lines and one single very long
// line, and the same statements handed over as fields, as the decompiler hands them. Time should
// follow the bytes, not the number of lines times a fixed line buffer. Reports only; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

std::string Line(const std::string& id, const std::string& text) {
    const std::string sep = "\x5E\xB0";
    std::string line = id + sep + "0" + sep + "0" + sep + text + sep;
    for (int i = 0; i < 10; ++i) line += (i < 4 ? "" : "0") + sep;
    return line;
}

void PutLength(tarq::RecordBytes& out, size_t length) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uint8_t byte = static_cast<uint8_t>(length >> shift);
        out.append(&byte, 1);
    }
}

void Measure(const char* name, tarq::CConverterDlg& dlg, size_t lines, size_t bytes) {
    dlg.m_nActionEntries = 0;
    const auto start = std::chrono::steady_clock::now();
    dlg.WriteActionRecords(tarq::ActionStream(dlg.m_fpMainPage));
    std::fflush(dlg.m_fpMainPage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-24s %8zu lines %10zu bytes %8u entries %9.3f ms %8.1f MB/s\n", name, lines, bytes,
                dlg.m_nActionEntries, seconds * 1e3, seconds > 0 ? bytes / seconds / 1e6 : 0.0);
}

void Run(const char* name, tarq::CConverterDlg& dlg, const std::vector<std::string>& lines) {
    // The frames are laid down directly: only the writer's walk is measured.
    size_t bytes = 0;
    auto& raw = dlg.m_decompiler.m_RecordBuffer.m_pRecordBuffer;
    for (const auto& l : lines) {
        PutLength(raw, l.size());
        raw.append(l);
        PutLength(raw, l.size());
        bytes += l.size();
    }
    Measure(name, dlg, lines.size(), bytes);
}

// The same statements as fields: a statement of id 27 or 41 with its text, a break every tenth.
void RunFields(const char* name, tarq::CConverterDlg& dlg, const std::vector<std::string>& texts) {
    size_t bytes = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i % 10 == 9) {
            dlg.m_decompiler.AppendRecordLine("46", -1);
            continue;
        }
        tarq::RecordFields fields;
        fields.id = i % 2 ? 27 : 41;
        fields.texts[0] = texts[i];
        dlg.m_decompiler.AppendRecord(fields);
        bytes += texts[i].size();
    }
    Measure(name, dlg, texts.size(), bytes);
}

}  // namespace

int main() {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg(platform);
    dlg.m_fpMainPage = std::fopen("/dev/null", "wb");
    if (!dlg.m_fpMainPage) return 1;

    std::vector<std::string> many;
    many.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        if (i % 10 == 9) many.push_back("46");
        else many.push_back(Line(i % 2 ? "27" : "41", "x = x + " + std::to_string(i)));
    }
    Run("100,000 lines", dlg, many);
    Run("one 10 MB line", dlg, {Line("41", std::string(10 * 1024 * 1024, 'v'))});
    std::vector<std::string> texts;
    texts.reserve(100000);
    for (int i = 0; i < 100000; ++i) texts.push_back("x = x + " + std::to_string(i));
    RunFields("100,000 as fields", dlg, texts);
    RunFields("one 10 MB text as fields", dlg, {std::string(10 * 1024 * 1024, 'v')});
    std::fclose(dlg.m_fpMainPage);
    return 0;
}
