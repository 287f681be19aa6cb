// Fuzz target: any bytes as a movie file, converted from start to finish with the shape
// converter replaced by a fake (it has a target of its own); morphs go through the real
// converter and the tween writer. Every option is on. Pictures of more than 2^16 pixels are
// skipped, as in the pictures target: one input must not spend seconds on a huge picture.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "fuzz_folder.h"

namespace {

struct DriverFuzzRun {
    DriverFuzzRun() {
        dlg.m_szWorkFolder = tarq::fuzz::PathOf("work");
        if (::mkdir(dlg.m_szWorkFolder.c_str(), 0700) != 0) std::abort();
        for (uint8_t* option : {&dlg.m_bOptionButtons, &dlg.m_bOptionMorphShapes, &dlg.m_bOptionTimeline,
                                &dlg.m_bOptionSprites, &dlg.m_bOptionSounds, &dlg.m_bOptionShapes, &dlg.m_bOptionTexts,
                                &dlg.m_bOptionFrameActions, &dlg.m_bOptionObjectActions, &dlg.m_bOptionPictures,
                                &dlg.m_bOptionFrameLabels, &dlg.m_bOptionLinkages}) {
            *option = 1;
        }
        dlg.m_maxPicturePixels = uint64_t(1) << 16;
        dlg.m_driverServices.convertShape = [](tarq::CConverterDlg& d, uint16_t, uint8_t*, size_t) {
            static const uint8_t kPage[] = {1, 2, 3, 4};
            return d.m_storage.StoreStream(tarq::StreamKind::Symbol, kPage);
        };
    }
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DriverFuzzRun run;
    const std::string movie = tarq::fuzz::PathOf("in.swf");
    const std::string fla = tarq::fuzz::PathOf("out.fla");
    if (!tarq::fuzz::WriteFile(movie, data, size)) std::abort();
    ::unlink(fla.c_str());
    run.dlg.m_strMessages.clear();
    run.dlg.m_strLogText.clear();
    const tarq::ConvertStatus status = run.dlg.ConvertSwfToFla(movie, fla);
    // Every outcome but success is reported, and a failure never leaves an FLA behind.
    if (status.outcome != tarq::ConvertOutcome::Converted && run.dlg.m_strMessages.empty()) std::abort();
    if (status.outcome == tarq::ConvertOutcome::Failed && ::access(fla.c_str(), F_OK) == 0) std::abort();
    return 0;
}
