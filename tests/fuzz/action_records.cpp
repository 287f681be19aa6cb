// Arbitrary record buffers through WriteActionRecords. The first byte picks how the rest is
// used: odd, as the raw bytes of the buffer (frames of any length); even, as lines separated
// by '\n', each appended as the decompiler appends them. Its bit 2 sends the entries to a
// block in memory instead of a file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

struct Harness {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
    FILE* sink = std::fopen("/dev/null", "wb");
    std::string block;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size == 0 || !h.sink) return 0;
    auto& dlg = h.dlg;
    h.block.clear();
    dlg.m_nActionEntries = 0;
    dlg.m_strLogText.clear();
    dlg.m_decompiler.m_apszTokens = {"token"};
    dlg.m_decompiler.m_apszConstants = {"constant"};
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        dlg.m_decompiler.m_RecordBuffer.m_pRecordBuffer.assign(body);
    } else {
        size_t start = 0;
        while (start <= body.size()) {
            size_t end = body.find('\n', start);
            if (end == std::string_view::npos) end = body.size();
            dlg.m_decompiler.AppendRecordLine(body.substr(start, end - start), -1);
            start = end + 1;
        }
    }
    dlg.WriteActionRecords((data[0] & 2) ? tarq::ActionStream(h.block) : tarq::ActionStream(h.sink));
    if (dlg.m_decompiler.m_RecordBuffer.Used() != 0 || !dlg.m_decompiler.m_apszTokens.empty() ||
        !dlg.m_decompiler.m_apszConstants.empty()) {
        __builtin_trap();  // the stores must be empty after every script
    }
    return 0;
}
