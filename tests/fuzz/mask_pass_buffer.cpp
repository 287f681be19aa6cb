// Fuzzes the mask pass in buffer mode: the input is a DefineSprite body (id, frame count,
// tags). The pass must end, keep the body's size and change only placement and removal bodies.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/ConverterDlg.h"
#include "mask_pass_fields.h"
#include "platform/scripted/ScriptedPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tarq::ScriptedPlatform platform;
    static tarq::CConverterDlg dlg{platform};
    dlg.m_bOptionTimeline = 1;
    dlg.m_strMessages.clear();
    dlg.m_strLogText.clear();
    const std::vector<uint8_t> before(data, data + size);
    std::vector<uint8_t> body = before;
    std::vector<tarq::ScheduledEnd> ends;
    dlg.OptimizeSpriteMaskLayers(body, ends);
    if (body.size() != before.size()) std::abort();
    const std::vector<bool> writable = tarq::fuzz::MaskPassWritable(before, 4, false);
    for (size_t i = 0; i < size; ++i)
        if (body[i] != before[i] && (size < 4 || !writable[i])) std::abort();
    for (const tarq::ScheduledEnd& e : ends)
        if (e.frame == 0 || e.depth == 0) std::abort();
    return 0;
}
