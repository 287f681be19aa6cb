// Fuzz target: any bytes as the body of a DefineEditText, read into the edit-text table.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tarq::ScriptedPlatform platform;
    static tarq::CConverterDlg dlg{platform};
    dlg.m_pEditTexts.clear();
    dlg.m_run.nEditTexts = 0;
    dlg.m_characterOfId.clear();
    dlg.m_strMessages.clear();
    dlg.m_strLogText.clear();
    const std::vector<uint8_t> body(data, data + size);
    tarq::TagContext tag;
    tag.code = 37;
    tag.length = static_cast<uint32_t>(size);
    tag.body = tarq::BodyReader(body);
    if (!dlg.HandleEditText(tag)) std::abort();
    if (dlg.m_run.nEditTexts > 1) std::abort();
    // A body too short for its fields makes no row and says so.
    if (dlg.m_run.nEditTexts == 0 && dlg.m_strMessages.empty()) std::abort();
    if (dlg.m_run.nEditTexts == 1) {
        const tarq::EditTextEntry& e = dlg.m_pEditTexts[0];
        if (e.pszVariable.size() > 254 || e.pszLinkUrl.size() > 249 || e.pszLinkTarget.size() > 49) std::abort();
        if (e.pszEditText.size() >= size) std::abort();
        if (e.pszEditText.empty() != ((e.dwEditFlags & 0x4000) != 0)) std::abort();
    }
    return 0;
}
