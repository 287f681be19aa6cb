// The dialog template's controls are never shown; they only hold state.
#pragma once

#include <string>

namespace tarq {

struct HiddenCheckBox {
    bool checked = false;
    bool GetCheck() const { return checked; }
    void SetCheck(bool check) { checked = check; }
};

struct HiddenStatic {
    std::string text;
    const std::string& GetWindowText() const { return text; }
    void SetWindowText(std::string value) { text = std::move(value); }
};

}  // namespace tarq
