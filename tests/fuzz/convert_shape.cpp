// Fuzz target: any bytes as the body of a DefineShape, DefineShape2 or DefineShape3 (the first
// byte picks the tag), converted and stored as the driver does it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

struct ShapeFuzzRun {
    ShapeFuzzRun() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarq-fuzz-shape-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dlg.m_szWorkFolder = pattern;
        dlg.m_bOptionShapes = 1;
    }
    ~ShapeFuzzRun() {
        dlg.m_storage.Discard();
        ::rmdir(dlg.m_szWorkFolder.c_str());
    }
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ShapeFuzzRun run;
    static const uint16_t kTags[] = {2, 22, 32};
    if (size == 0) return 0;
    const uint16_t tag = kTags[data[0] % 3];
    std::vector<uint8_t> body(data + 1, data + size);
    if (!run.dlg.m_storage.Begin(run.dlg.m_szWorkFolder, run.dlg.m_szWorkFolder + "/fuzz.fla")) std::abort();
    run.dlg.m_libraryItems.clear();
    run.dlg.m_characterOfId.clear();
    run.dlg.m_strMessages.clear();
    run.dlg.m_strLogText.clear();
    // Input can never make a file operation fail; odd bodies still give a stored symbol.
    const tarq::StoreResult stored = run.dlg.ConvertShape(tag, body.data(), body.size());
    if (!stored.status) std::abort();
    if (run.dlg.m_storage.m_pStoredStreams.size() != 1) std::abort();
    if (stored.size != run.dlg.m_storage.m_pStoredStreams[0].size) std::abort();
    return 0;
}
