// Repaints of the right panel (log, bar, scroll bar) and the left-upper panel with logs of
// 10^3, 10^4 and 10^5 lines, with the skin the build drew. Reports only; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

int main(int argc, char** argv) {
    // The program folder holding Skin/: the build folder by default.
    const std::string folder = argc > 1 ? argv[1] : ".";
    for (int lines : {1000, 10000, 100000}) {
        tarq::ScriptedPlatform platform;
        tarq::CConverterDlg dlg(platform);
        dlg.m_strProgramFolder = folder;
        dlg.LoadSkin();
        dlg.m_dwReady = tarq::kReadyMarker;
        for (int i = 0; i < lines; ++i) dlg.m_strLogText += "Line " + std::to_string(i) + " of the conversion log\n";
        dlg.PaintSkinRect(tarq::kWholeSkinRect);  // the first layout
        for (const auto& [name, rect] : {std::pair{"right", tarq::kRightPanelRect},
                                         std::pair{"left-upper", tarq::kLeftUpperPanelRect}}) {
            constexpr int kRepaints = 50;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRepaints; ++i) dlg.PaintSkinRect(rect);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::printf("%7d lines, %-10s panel: %.3f ms per repaint\n", lines, name, ms / kRepaints);
        }
    }
    return 0;
}
