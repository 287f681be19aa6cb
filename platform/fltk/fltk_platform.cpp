#include "platform/fltk/fltk_platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cstdio>

namespace tarq {

namespace {

// "Description|pattern" becomes FLTK's "Description\tpattern"; FLTK matches patterns
// without regard to case, so "*.SWF" also shows movie.swf.
std::string FltkFilter(const std::string& filter) {
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return filter;
    const size_t next = filter.find('|', bar + 1);
    const std::string pattern = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
    return filter.substr(0, bar) + "\t" + pattern;
}

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

FltkPlatform::FltkPlatform() {
    // FLTK's own chooser on every machine: the same dialog for users and for the GUI tests.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    fl_open_display();
}

FltkPlatform::~FltkPlatform() {
    for (auto& [id, timer] : timers_) Fl::remove_timeout(&FltkPlatform::OnTimeout, timer.get());
}

std::unique_ptr<Platform> FltkPlatform::CreateIfDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    XCloseDisplay(display);
    return std::make_unique<FltkPlatform>();
}

BoxAnswer FltkPlatform::MessageBox(const std::string& text, const std::string& title, BoxButtons buttons,
                                   BoxIcon icon) {
    fl_message_title(title.c_str());
    switch (buttons) {
        case BoxButtons::YesNo:
        case BoxButtons::YesNoCancel: {
            if (icon == BoxIcon::Exclamation) fl_message_icon()->label("!");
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
    if (icon == BoxIcon::Exclamation || icon == BoxIcon::Error) fl_alert("%s", text.c_str());
    else fl_message("%s", text.c_str());
    return BoxAnswer::Ok;
}

std::optional<std::string> FltkPlatform::Choose(const FileDialogRequest& request, bool save) {
    Fl_Native_File_Chooser chooser;
    chooser.type(save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
    // No overwrite question: the convert command replaces an existing FLA as asked.
    chooser.options(Fl_Native_File_Chooser::NO_OPTIONS);
    const std::string filter = FltkFilter(request.filter);
    chooser.filter(filter.c_str());
    if (!request.title.empty()) chooser.title(request.title.c_str());
    if (!request.defaultName.empty()) {
        const size_t slash = request.defaultName.rfind('/');
        if (slash != std::string::npos) {
            const std::string folder = slash == 0 ? "/" : request.defaultName.substr(0, slash);
            chooser.directory(folder.c_str());
            chooser.preset_file(request.defaultName.substr(slash + 1).c_str());
        } else {
            chooser.preset_file(request.defaultName.c_str());
        }
    }
    while (true) {
        if (chooser.show() != 0) return std::nullopt;
        const char* picked = chooser.filename();
        if (!picked || !*picked) return std::nullopt;
        std::string path = picked;
        if (save || !request.mustExist || IsExistingFile(path)) return path;
        // The open dialog insists on an existing file, as the desktop's own does.
    }
}

std::optional<std::string> FltkPlatform::OpenFileDialog(const FileDialogRequest& request) {
    return Choose(request, false);
}

std::optional<std::string> FltkPlatform::SaveFileDialog(const FileDialogRequest& request) {
    return Choose(request, true);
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
    // The skinned window is not built yet: nothing to run; the dialog closes at once.
    if (sink_) sink_->OnPlatformClose();
}

}  // namespace tarq
