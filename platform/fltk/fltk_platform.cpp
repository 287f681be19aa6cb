#include "platform/fltk/fltk_platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multi_Label.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/path_rules.h"
#include "platform/bitmap/program_icon.h"
#include "platform/fltk/box_text.h"
#include "platform/frame_dump.h"

namespace tarq {

namespace {

constexpr char kDefaultBoxTitle[] = "VELDMARSH TARQ";
constexpr char kWindowTitle[] = "VELDMARSH TARQ";
constexpr int kSize = FrameBuffer::kSize;
constexpr int kWheelDelta = 120;

// The big and the small icon (_NET_WM_ICON); without the icon file the window manager's own.
void SetProgramIcons(Fl_Window& window, const std::string& programPath) {
    const std::optional<SkinImage> big = LoadProgramIcon(programPath);
    if (!big) return;
    const SkinImage small = HalfSize(*big);
    const std::vector<unsigned char> bigRgb = FltkRgbBytes(*big), smallRgb = FltkRgbBytes(small);
    // The window copies the images.
    const Fl_RGB_Image bigImage(bigRgb.data(), big->width, big->height, 3);
    const Fl_RGB_Image smallImage(smallRgb.data(), small.width, small.height, 3);
    const Fl_RGB_Image* icons[] = {&bigImage, &smallImage};
    window.icons(icons, 2);
}

}  // namespace

std::vector<unsigned char> FltkRgbBytes(const SkinImage& image) {
    std::vector<unsigned char> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (const uint32_t p : image.pixels) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    return rgb;
}

// The main window: shows the program's picture and hands its events to the platform.
class FltkPlatform::SkinWindow : public Fl_Double_Window {
public:
    explicit SkinWindow(FltkPlatform& owner) : Fl_Double_Window(kSize, kSize, kWindowTitle), owner_(owner) {
        size_range(kSize, kSize, kSize, kSize);
        // The desktop matches the window to the program's entry by its class.
        xclass(kWindowInstanceName);
        SetProgramIcons(*this, owner.ProgramPath());
        callback([](Fl_Widget*, void* data) { static_cast<FltkPlatform*>(data)->OnWindowClose(); }, &owner);
        end();
    }
    void draw() override { fl_draw_image(owner_.Pixels().data(), 0, 0, kSize, kSize, 3, kSize * 3); }
    int handle(int event) override {
        const int handled = owner_.HandleWindowEvent(event);
        return handled >= 0 ? handled : Fl_Double_Window::handle(event);
    }

private:
    FltkPlatform& owner_;
};

FltkPlatform::FltkPlatform() : rgb_(static_cast<size_t>(kSize) * kSize * 3, 0), dumpPath_(FrameDumpPath()) {
    // FLTK's own alerts (the chooser's "choose an existing file") carry the program's name.
    fl_message_title_default(kDefaultBoxTitle);
    fl_open_display();
    captionColour_ = CaptionColourFromResources(DesktopResources().c_str());
}

std::string FltkPlatform::DesktopResources() {
    // Read from the root window, not Xlib's copy from when the display was first opened.
    if (!fl_display) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(fl_display, DefaultRootWindow(fl_display), XA_RESOURCE_MANAGER, 0, 1 << 20, False,
                           XA_STRING, &type, &format, &count, &after, &data) == Success &&
        type == XA_STRING && format == 8 && data)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return text;
}

uint32_t FltkPlatform::CaptionColourFromResources(const char* resources) {
    // X11 leaves captions to the window manager and tells programs no colour of them. The
    // desktop hands its colours to X programs through the resource database, where the
    // selection colour is the active highlight that X toolkits (FLTK's too) take.
    constexpr uint32_t kClassicCaption = 0x0054E3;
    if (!resources || !*resources || !fl_display) return kClassicCaption;
    XrmInitialize();
    const XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return kClassicCaption;
    uint32_t colour = kClassicCaption;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "tarq.selectBackground", "Tarq.SelectBackground", &type, &value) && value.addr &&
        value.size > 0) {
        const std::string text(value.addr, strnlen(value.addr, value.size));
        XColor parsed{};
        if (XParseColor(fl_display, DefaultColormap(fl_display, DefaultScreen(fl_display)), text.c_str(), &parsed))
            colour = (static_cast<uint32_t>(parsed.red >> 8) << 16) | (static_cast<uint32_t>(parsed.green >> 8) << 8) |
                     static_cast<uint32_t>(parsed.blue >> 8);
    }
    XrmDestroyDatabase(database);
    return colour;
}

FltkPlatform::~FltkPlatform() {
    for (auto& [id, timer] : timers_) Fl::remove_timeout(&FltkPlatform::OnTimeout, timer.get());
    if (window_) window_->hide();
}

std::unique_ptr<Platform> FltkPlatform::CreateIfDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    XCloseDisplay(display);
    return std::make_unique<FltkPlatform>();
}

std::string FltkPlatform::BoxTextForScreen(const std::string& text) {
    // The box is as wide as its longest line plus its icon and margins, and shows where the
    // pointer is: its lines are kept to the width of the screen there.
    int x = 0, y = 0, width = 0, height = 0;
    Fl::screen_work_area(x, y, width, height);
    fl_font(fl_message_font_, fl_message_size_ > 0 ? fl_message_size_ : FL_NORMAL_SIZE);
    return WrapToWidth(text, std::max(width - kBoxFrameWidth, kBoxFrameWidth), [](std::string_view line) {
        return static_cast<int>(fl_width(line.data(), static_cast<int>(line.size())) + 0.5);
    });
}

BoxAnswer FltkPlatform::MessageBox(const std::string& shownText, const std::string& title, BoxButtons buttons,
                                   BoxIcon icon) {
    const std::string text = BoxTextForScreen(shownText);
    fl_message_title(title.c_str());
    fl_message_icon()->label(icon == BoxIcon::Exclamation || icon == BoxIcon::Error ? "!"
                             : icon == BoxIcon::Question                            ? "?"
                                                                                    : "i");
    switch (buttons) {
        case BoxButtons::YesNo:
        case BoxButtons::YesNoCancel: {
            // Button 0 answers Escape, button 1 Enter.
            const int choice = buttons == BoxButtons::YesNo
                                   ? fl_choice("%s", fl_no, fl_yes, nullptr, text.c_str())
                                   : fl_choice("%s", fl_cancel, fl_yes, fl_no, text.c_str());
            if (choice == 1) return BoxAnswer::Yes;
            if (choice == 2) return BoxAnswer::No;
            return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
        }
        case BoxButtons::OkCancel:
        case BoxButtons::RetryCancel: {
            const char* accept = buttons == BoxButtons::OkCancel ? fl_ok : "Retry";
            const int choice = fl_choice("%s", fl_cancel, accept, nullptr, text.c_str());
            if (choice == 1) return buttons == BoxButtons::OkCancel ? BoxAnswer::Ok : BoxAnswer::Retry;
            return BoxAnswer::Cancel;
        }
        case BoxButtons::Ok:
            break;
    }
    // One button, "OK", the Return button; Escape closes the box as well, as OK.
    fl_choice("%s", nullptr, fl_ok, nullptr, text.c_str());
    return BoxAnswer::Ok;
}

void FltkPlatform::OnTimeout(void* data) {
    auto* timer = static_cast<Timer*>(data);
    Fl::repeat_timeout(timer->seconds, &FltkPlatform::OnTimeout, data);
    if (timer->owner->sink_) timer->owner->sink_->OnPlatformTimer(timer->id);
}

void FltkPlatform::SetTimer(unsigned timerId, unsigned intervalMs) {
    if (timerId == 0) return;
    KillTimer(timerId);
    auto timer = std::make_unique<Timer>(Timer{this, timerId, intervalMs / 1000.0});
    Fl::add_timeout(timer->seconds, &FltkPlatform::OnTimeout, timer.get());
    timers_[timerId] = std::move(timer);
}

void FltkPlatform::KillTimer(unsigned timerId) {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    Fl::remove_timeout(&FltkPlatform::OnTimeout, it->second.get());
    timers_.erase(it);
}

void FltkPlatform::PumpPending() {
    Fl::check();
    services_.ReapChildren();
}

void FltkPlatform::RunLoop() {
    loopEnded_ = false;
    if (!window_) window_ = std::make_unique<SkinWindow>(*this);
    window_->show();
    ApplyStayOnTop();
    // The first expose: the dialog composes the whole picture.
    if (sink_) sink_->OnPlatformPaint({0, 0, kSize, kSize});
    while (!loopEnded_ && window_->shown()) Fl::wait(1.0);
}

void FltkPlatform::EndLoop() {
    loopEnded_ = true;
    if (window_) window_->hide();
}

void FltkPlatform::OnWindowClose() {
    // The window manager's close and Escape; a running task finishes first (EndDialog).
    if (sink_) sink_->OnPlatformClose();
}

int FltkPlatform::HandleWindowEvent(int event) {
    const Point at{Fl::event_x(), Fl::event_y()};
    switch (event) {
        case FL_ENTER:
        case FL_LEAVE:
            return 1;
        case FL_MOVE:
        case FL_DRAG:
            if (!sink_ || !enabled_) return 1;
            if (Fl::event_state(FL_BUTTON1)) sink_->OnPlatformMouseDrag(at);
            else sink_->OnPlatformMouseMove(at);
            return 1;
        case FL_PUSH:
            if (!sink_ || !enabled_ || Fl::event_button() != FL_LEFT_MOUSE) return 1;
            if (Fl::event_clicks() > 0) sink_->OnPlatformDoubleClick(at);
            else sink_->OnPlatformButtonDown(at);
            return 1;
        case FL_RELEASE:
            if (sink_ && enabled_ && Fl::event_button() == FL_LEFT_MOUSE) sink_->OnPlatformButtonUp(at);
            return 1;
        case FL_MOUSEWHEEL:
            // FLTK's dy is positive downwards; the program's delta is positive upwards.
            if (sink_ && enabled_ && Fl::event_dy() != 0)
                sink_->OnPlatformWheel(Fl::event_dy() > 0 ? -kWheelDelta : kWheelDelta, at);
            return 1;
        case FL_DND_ENTER:
        case FL_DND_DRAG:
        case FL_DND_RELEASE:
            return enabled_ ? 1 : 0;
        case FL_DND_LEAVE:
            return 1;
        case FL_PASTE: {
            if (!sink_ || !enabled_) return 1;
            const std::string path = FirstLocalPathFromUriList(Fl::event_text() ? Fl::event_text() : "");
            if (!path.empty()) sink_->OnPlatformDropFiles({path});
            return 1;
        }
        default:
            return -1;
    }
}

void FltkPlatform::Present(const FrameBuffer& frame, const Rect& area) {
    const int left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int right = std::min(area.right, kSize), bottom = std::min(area.bottom, kSize);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint32_t p = frame.pixels[static_cast<size_t>(y) * kSize + x];
            unsigned char* out = &rgb_[(static_cast<size_t>(y) * kSize + x) * 3];
            out[0] = static_cast<unsigned char>(p >> 16);
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p);
        }
    }
    if (window_ && window_->shown() && right > left && bottom > top) {
        window_->damage(FL_DAMAGE_ALL, left, top, right - left, bottom - top);
        // Drawn now, so the bar moves while a conversion does not pump.
        Fl::flush();
    }
    // A dump the smoke test cannot read fails that test; the window itself goes on.
    if (!dumpPath_.empty()) (void)WriteFramePpm(dumpPath_, frame);
}

void FltkPlatform::SetStayOnTop(bool onTop) {
    stayOnTop_ = onTop;
    ApplyStayOnTop();
}

void FltkPlatform::ApplyStayOnTop() {
    if (!window_ || !window_->shown()) return;  // applied when the window is shown
    Display* display = fl_display;
    const Window xid = fl_xid(window_.get());
    if (!display || !xid) return;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(display, xid, &attributes) && attributes.map_state == IsViewable;
    if (!viewable) {
        // Not managed yet: the window manager reads the state from the window when it maps it.
        if (stayOnTop_) XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(&above), 1);
        else XDeleteProperty(display, xid, state);
    }
    // A mapped window asks the window manager (a request it ignores for an unmanaged one).
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = stayOnTop_ ? 1 : 0;  // add or remove
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

namespace {

// What an FLTK menu points at while it shows: captions, the images' pixels and labels.
struct MenuStorage {
    std::vector<std::unique_ptr<std::string>> captions;
    std::vector<std::unique_ptr<std::vector<unsigned char>>> pixels;
    std::vector<std::unique_ptr<Fl_RGB_Image>> images;
    std::vector<std::unique_ptr<Fl_Multi_Label>> labels;
};

// An item with an image shows it left of the caption: a multi-label of image and text.
void SetImageLabel(Fl_Menu_Item& entry, const SkinImage& image, MenuStorage& storage) {
    const size_t count = static_cast<size_t>(image.width) * image.height;
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != count) return;
    auto rgb = std::make_unique<std::vector<unsigned char>>(FltkRgbBytes(image));
    auto picture = std::make_unique<Fl_RGB_Image>(rgb->data(), image.width, image.height, 3);
    // Registers FLTK's image label type, which the multi-label draws through.
    Fl_Menu_Item scratch{};
    picture->label(&scratch);
    storage.captions.push_back(std::make_unique<std::string>(std::string("  ") + entry.text));
    auto label = std::make_unique<Fl_Multi_Label>();
    label->labela = reinterpret_cast<const char*>(picture.get());
    label->typea = _FL_IMAGE_LABEL;
    label->labelb = storage.captions.back()->c_str();
    label->typeb = FL_NORMAL_LABEL;
    label->label(&entry);
    storage.pixels.push_back(std::move(rgb));
    storage.images.push_back(std::move(picture));
    storage.labels.push_back(std::move(label));
}

// FLTK's menu: sub-menus end with an empty item; a separator is a divider on the item before.
void AppendMenuItems(const std::vector<PopupMenuItem>& items, std::vector<Fl_Menu_Item>& out,
                     MenuStorage& storage) {
    size_t last = out.size();  // this level's last item, which a separator marks
    for (const PopupMenuItem& item : items) {
        if (item.caption.empty() && item.commandId == 0) {
            if (last < out.size()) out[last].flags |= FL_MENU_DIVIDER;
            continue;
        }
        last = out.size();
        storage.captions.push_back(std::make_unique<std::string>(item.caption));
        Fl_Menu_Item entry{};
        entry.text = storage.captions.back()->c_str();
        entry.user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(item.commandId));
        if (!item.submenu.empty()) entry.flags |= FL_SUBMENU;
        else if (item.radio) entry.flags |= FL_MENU_RADIO;
        else if (item.checkable) entry.flags |= FL_MENU_TOGGLE;
        if (item.checked) entry.flags |= FL_MENU_VALUE;
        if (!item.enabled) entry.flags |= FL_MENU_INACTIVE;
        if (item.image) SetImageLabel(entry, *item.image, storage);
        out.push_back(entry);
        if (!item.submenu.empty()) {
            AppendMenuItems(item.submenu, out, storage);
            out.push_back(Fl_Menu_Item{});
        }
    }
}

}  // namespace

void FltkPlatform::Notice(const std::string& text) { std::fprintf(stderr, "VELDMARSH TARQ: %s\n", text.c_str()); }

void FltkPlatform::ShowProgressBox(const std::string& title, const std::string& text) {
    CloseProgressBox();
    progressTitle_ = title;
    progressText_ = text;
    // As wide as the text needs, within the screen; a longer line wraps.
    constexpr int kMargin = 16, kNarrowest = 320;
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int width = 0, height = 0;
    fl_measure(progressText_.c_str(), width, height, 0);
    width = std::clamp(width + 2 * kMargin, kNarrowest, std::max(kNarrowest, Fl::w() - 2 * kMargin));
    int wrappedWidth = width - 2 * kMargin;
    height = 0;
    fl_measure(progressText_.c_str(), wrappedWidth, height, 0);
    progressBox_ = std::make_unique<Fl_Window>(width, height + 2 * kMargin, progressTitle_.c_str());
    auto* label = new Fl_Box(kMargin, kMargin, width - 2 * kMargin, height, progressText_.c_str());
    label->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    progressBox_->end();
    progressBox_->xclass(kWindowInstanceName);
    SetProgramIcons(*progressBox_, ProgramPath());
    // Closing it would not end the conversion: it goes when the conversion does.
    progressBox_->callback([](Fl_Widget*, void*) {});
    progressBox_->show();
    Fl::flush();
}

void FltkPlatform::CloseProgressBox() {
    if (!progressBox_) return;
    progressBox_->hide();
    progressBox_.reset();
    Fl::flush();
}

int FltkPlatform::TrackPopupMenu(const std::vector<PopupMenuItem>& items, Point at) {
    std::vector<Fl_Menu_Item> menu;
    MenuStorage storage;
    AppendMenuItems(items, menu, storage);
    menu.push_back(Fl_Menu_Item{});
    if (window_ && window_->shown()) Fl::first_window(window_.get());
    // Coordinates are the window's: FLTK places the menu from the last event's window.
    const Fl_Menu_Item* picked = menu.front().popup(at.x, at.y);
    if (!picked) return 0;
    return static_cast<int>(reinterpret_cast<intptr_t>(picked->user_data_));
}

}  // namespace tarq
