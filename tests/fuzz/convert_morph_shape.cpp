// Fuzz target: any bytes as the body of a DefineMorphShape after its id, converted into the
// morph table as the driver does it, then written as a tween into a page stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

struct MorphFuzzRun {
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MorphFuzzRun run;
    tarq::CConverterDlg& dlg = run.dlg;
    std::vector<uint8_t> body(data, data + size);
    dlg.m_pMorphs.assign(1, tarq::MorphEntry{});
    dlg.m_pMorphs[0].wCharacterId = 1;
    dlg.m_nMorphCount = 0;
    dlg.m_characterOfId.clear();
    dlg.m_strMessages.clear();
    dlg.m_strLogText.clear();
    const uint8_t result = dlg.ConvertMorphShape(body.data(), body.size());
    if (result > 1) std::abort();
    if (result == 0) return 0;

    // Whatever was converted pairs segment for segment and is written without a stray read.
    const tarq::MorphEntry& m = dlg.m_pMorphs[0];
    if (m.pSegments.size() != m.wSegmentCount || m.wSegmentCount != 2u * m.wStartSegmentCount) std::abort();
    for (size_t i = 0; i < m.wStartSegmentCount; ++i) {
        if (m.pSegments[i].pCurves.size() != m.pSegments[i + m.wStartSegmentCount].pCurves.size()) std::abort();
    }
    dlg.AddMorph(std::move(dlg.m_pMorphs[0]));
    tarq::FrameRow row;
    row.byKind = tarq::kPlacedMorph;
    row.nItemIndex = 0;
    row.wUseCount = 2;
    tarq::FrameRow move = row;
    move.bMove = 1;
    move.wUseCount = 0;
    move.wFirstFrame = 1;
    row.wEndFrame = 1;
    const std::vector<const tarq::FrameRow*> rows = {&row, &move};
    std::FILE* page = std::tmpfile();
    if (!page) std::abort();
    tarq::PageRecordWriter writer = dlg.PageWriter(page);
    tarq::ElementClassRefs refs;
    if (dlg.WriteMorphKeyFrames(writer, rows, 0, refs, 4) != 2) std::abort();
    std::fclose(page);
    return 0;
}
