// Fakes for the conversion driver's seams: the shape and morph converters, the mask pass and
// recording stand-ins for the handlers of every dispatch row. They plug into a dialog through
// m_driverServices and m_tagHandlerOverrides and stay bound while the fake object lives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"

namespace tarq::test {

// ConvertShape: stores a minimal shape page as "Symbol N" when the Shapes option is on and
// says where, as the real one does; in failure mode it stores nothing and reports a write
// failure.
class ConvertShapeFake {
public:
    struct Call {
        uint16_t code = 0;
        std::vector<uint8_t> data;
    };
    explicit ConvertShapeFake(CConverterDlg& dlg);
    ~ConvertShapeFake();
    bool failing = false;
    std::vector<Call> calls;
    // The page it stores.
    static std::vector<uint8_t> Page();

private:
    CConverterDlg& dlg_;
};

// ConvertMorphShape: records the data and answers `result`.
class ConvertMorphShapeFake {
public:
    explicit ConvertMorphShapeFake(CConverterDlg& dlg);
    ~ConvertMorphShapeFake();
    uint8_t result = 1;
    std::vector<std::vector<uint8_t>> calls;

private:
    CConverterDlg& dlg_;
};

// Records which row handled which tag code; `act` runs for a row when set (replacing the
// handler), otherwise the row does nothing. Rows listed in `passThrough` keep the production
// handler.
class HandlerRecorder {
public:
    struct Call {
        DispatchRow row;
        uint16_t code;
        uint32_t length;
    };
    HandlerRecorder(CConverterDlg& dlg, std::vector<DispatchRow> passThrough = {});
    ~HandlerRecorder();
    std::vector<Call> calls;
    std::map<DispatchRow, std::function<TagStatus(CConverterDlg&, TagContext&)>> act;

private:
    CConverterDlg& dlg_;
};

}  // namespace tarq::test
