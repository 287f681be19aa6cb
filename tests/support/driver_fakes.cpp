/*
 * Test doubles for the conversion dialog's driver hooks. Each constructor installs a lambda that
 * captures this, and each destructor clears the hook, so the fake must outlive any conversion that
 * calls it. ConvertShapeFake builds its page with the production PageRecordWriter. The fakes
 * record each call before deciding what to do.
 */
#include "support/driver_fakes.h"

#include <algorithm>
#include <cstdio>

namespace tarq::test {

std::vector<uint8_t> ConvertShapeFake::Page() {
    // The writer writes to a FILE*, so the page goes through a temporary file. It is read back to
    // the size ftell reports, then trimmed to the bytes actually read.
    std::FILE* f = std::tmpfile();
    PageRecordWriter writer;
    writer.WritePageClassDecls(f);
    writer.WritePageTail(f, 2);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    return bytes;
}

ConvertShapeFake::ConvertShapeFake(CConverterDlg& dlg) : dlg_(dlg) {
    dlg_.m_driverServices.convertShape = [this](CConverterDlg& d, uint16_t code, uint8_t* body, size_t length) {
        calls.push_back({code, std::vector<uint8_t>(body, body + length)});
        // failing is tested before the Shapes option, so failure mode reports the failure even
        // with Shapes off. The call is recorded in either case.
        if (failing) return StoreResult{StorageStatus::Fail("the fake cannot write")};
        if (!d.m_bOptionShapes) return StoreResult{};
        return d.m_storage.StoreStream(StreamKind::Symbol, Page());
    };
}
ConvertShapeFake::~ConvertShapeFake() { dlg_.m_driverServices.convertShape = nullptr; }

ConvertMorphShapeFake::ConvertMorphShapeFake(CConverterDlg& dlg) : dlg_(dlg) {
    dlg_.m_driverServices.convertMorphShape = [this](CConverterDlg&, uint8_t* body, size_t length) {
        calls.emplace_back(body, body + length);
        return result;
    };
}
ConvertMorphShapeFake::~ConvertMorphShapeFake() { dlg_.m_driverServices.convertMorphShape = nullptr; }

HandlerRecorder::HandlerRecorder(CConverterDlg& dlg, std::vector<DispatchRow> passThrough) : dlg_(dlg) {
    for (size_t i = 0; i < kDispatchRowCount; ++i) {
        const auto row = static_cast<DispatchRow>(i);
        // Rows listed in passThrough get no override, so the production handler runs for them.
        if (std::find(passThrough.begin(), passThrough.end(), row) != passThrough.end()) continue;
        dlg_.m_tagHandlerOverrides[i] = [this, row](CConverterDlg& d, TagContext& tag) {
            calls.push_back({row, tag.code, tag.length});
            if (auto it = act.find(row); it != act.end()) return it->second(d, tag);
            // End still ends the walk, so a recorded movie finishes.
            if (row == DispatchRow::EndOrShowFrame && tag.code == 0) d.m_run.bWalkRunning = false;
            return TagStatus{};
        };
    }
}
HandlerRecorder::~HandlerRecorder() {
    // Clears every row's override, including rows this recorder left alone.
    for (auto& handler : dlg_.m_tagHandlerOverrides) handler = nullptr;
}

}  // namespace tarq::test
