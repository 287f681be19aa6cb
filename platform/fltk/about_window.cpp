// The About window on FLTK: light grey text on black, its lines and an OK button, modal.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>

#include "platform/fltk/fltk_platform.h"

namespace tarq {

namespace {

constexpr int kWidth = 400;
constexpr int kLineHeight = 22;
constexpr int kTop = 16;

void CloseWindow(Fl_Widget* widget, void*) { widget->window()->hide(); }

}  // namespace

void FltkPlatform::ShowAbout(const std::string& title, const std::vector<std::string>& lines) {
    const Fl_Color text = fl_rgb_color(0xEE, 0xEE, 0xEE);
    const int height = kTop + static_cast<int>(lines.size()) * kLineHeight + 60;
    Fl_Double_Window window(kWidth, height);
    window.copy_label(title.c_str());
    window.color(FL_BLACK);
    int y = kTop;
    for (const std::string& line : lines) {
        auto* box = new Fl_Box(10, y, kWidth - 20, kLineHeight);
        box->copy_label(line.c_str());
        box->labelcolor(text);
        box->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        y += kLineHeight;
    }
    // Return presses OK; Escape closes the window as FLTK closes every window.
    auto* ok = new Fl_Return_Button(kWidth / 2 - 45, y + 16, 90, 26, "OK");
    ok->callback(CloseWindow);
    window.end();
    window.set_modal();
    window.show();
    while (window.shown()) Fl::wait();
}

}  // namespace tarq
