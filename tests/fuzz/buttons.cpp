// Fuzz target: any bytes as the body of a DefineButton or DefineButton2 against seeded tables
// (graphic and movie-clip items, a converted sound) and a DefineButtonSound of the same button
// whose data are taken from the input too. The first byte picks the tag and where the sound
// data start.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

struct ButtonFuzzRun {
    ButtonFuzzRun() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarq-fuzz-button-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dlg.m_szWorkFolder = pattern;
        dlg.m_bOptionButtons = 1;
    }
    ~ButtonFuzzRun() {
        dlg.m_storage.Discard();
        ::rmdir(dlg.m_szWorkFolder.c_str());
    }
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ButtonFuzzRun run;
    tarq::CConverterDlg& dlg = run.dlg;
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::vector<uint8_t> body(data + 1, data + size);
    if (!dlg.m_storage.Begin(dlg.m_szWorkFolder, dlg.m_szWorkFolder + "/fuzz.fla")) std::abort();

    // Items 1 (graphic) and 2 (movie clip), without stored pages; sound 9.
    dlg.m_nSymbolStreams = 0;
    dlg.m_libraryItems.clear();
    dlg.m_characterOfId.clear();
    dlg.m_pIdAliases.clear();
    dlg.m_pageIndex.clear();
    dlg.m_nPageIndexRows = 0;
    dlg.m_buttonActionBlocks.clear();
    dlg.AddLibraryItem(1, tarq::LibraryItemKind::Graphic);
    dlg.AddLibraryItem(2, tarq::LibraryItemKind::MovieClip);
    dlg.m_pSoundIds = {9};
    dlg.m_nSoundCount = 1;
    dlg.m_strMessages.clear();
    dlg.m_strLogText.clear();
    dlg.m_pButtonSounds.clear();
    if (body.size() >= 2) {
        tarq::ButtonSoundEntry sound;
        sound.wButtonId = static_cast<uint16_t>(body[0] | body[1] << 8);
        const size_t from = std::min<size_t>(body.size(), pick >> 1);
        sound.pData.assign(body.begin() + static_cast<std::ptrdiff_t>(from), body.end());
        sound.nDataLength = static_cast<uint32_t>(sound.pData.size() + (pick & 0x40 ? 1000 : 0));
        dlg.m_pButtonSounds.push_back(sound);
    }
    dlg.m_nButtonSounds = static_cast<uint32_t>(dlg.m_pButtonSounds.size());

    // The same button twice: the second is stored or aliased.
    for (int round = 0; round < 2; ++round) {
        tarq::TagContext tag;
        tag.code = (pick & 1) ? 34 : 7;
        tag.length = static_cast<uint32_t>(body.size());
        tag.body = tarq::BodyReader(body);
        if (!dlg.HandleButton(tag)) std::abort();
    }
    if (dlg.m_storage.m_pStoredStreams.size() != dlg.m_nSymbolStreams) std::abort();
    if (dlg.m_libraryItems.size() + dlg.m_pIdAliases.size() > 4) std::abort();
    dlg.m_storage.Discard();
    return 0;
}
