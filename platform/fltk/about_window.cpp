// The About window on FLTK: light grey text on black, the program icon, its lines and an OK
// button, modal.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Return_Button.H>

#include <memory>

#include "platform/bitmap/program_icon.h"
#include "platform/fltk/fltk_platform.h"

namespace tarq {

namespace {

constexpr int kWidth = 400;
constexpr int kLineHeight = 22;
constexpr int kTop = 16;
constexpr int kIconGap = 10;

void CloseWindow(Fl_Widget* widget, void*) { widget->window()->hide(); }

// The icon as FLTK's RGB bytes; none when the file is missing or unreadable, and the window
// then shows the lines alone.
std::vector<unsigned char> IconBytes(const std::string& programPath, int& width, int& height) {
    const std::optional<SkinImage> icon = LoadProgramIcon(programPath);
    if (!icon) return {};
    width = icon->width;
    height = icon->height;
    return FltkRgbBytes(*icon);
}

}  // namespace

void FltkPlatform::ShowAbout(const std::string& title, const std::vector<std::string>& lines) {
    const Fl_Color text = fl_rgb_color(0xEE, 0xEE, 0xEE);
    int iconWidth = 0, iconHeight = 0;
    // The pixels outlive the image and the window that draws it.
    const std::vector<unsigned char> iconPixels = IconBytes(ProgramPath(), iconWidth, iconHeight);
    std::unique_ptr<Fl_RGB_Image> icon;
    if (!iconPixels.empty()) icon = std::make_unique<Fl_RGB_Image>(iconPixels.data(), iconWidth, iconHeight, 3);
    const int iconBand = icon ? iconHeight + kIconGap : 0;
    const int height = kTop + iconBand + static_cast<int>(lines.size()) * kLineHeight + 60;
    Fl_Double_Window window(kWidth, height);
    window.copy_label(title.c_str());
    window.color(FL_BLACK);
    int y = kTop;
    if (icon) {
        auto* box = new Fl_Box((kWidth - iconWidth) / 2, y, iconWidth, iconHeight);
        box->image(icon.get());
        y += iconBand;
    }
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
