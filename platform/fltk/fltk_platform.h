// The desktop platform on FLTK 1.3: message boxes, file choosers, the pump and timers.
// Links only into the program; core code reaches it through Platform.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix_services.h"

class Fl_Window;

namespace tarq {

// An image as FLTK's RGB bytes, top row first.
std::vector<unsigned char> FltkRgbBytes(const SkinImage& image);

class FltkPlatform : public Platform {
public:
    FltkPlatform();
    ~FltkPlatform() override;

    // A platform when an X display can be opened, else null. Tested before FLTK touches the
    // display, because FLTK ends the process when it cannot open one.
    static std::unique_ptr<Platform> CreateIfDisplay();

    void SetEventSink(WindowEvents* sink) override { sink_ = sink; }
    BoxAnswer MessageBox(const std::string& text, const std::string& title, BoxButtons buttons,
                         BoxIcon icon) override;
    // platform/fltk/file_choosers.cpp
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
    // Whether the dialogs are the desktop's (GTK's, where its libraries load) rather than
    // FLTK's own; TARQ_FILE_CHOOSER=fltk asks for FLTK's own.
    static bool UsesDesktopChooser();
    static constexpr char kFileChooserVariable[] = "TARQ_FILE_CHOOSER";
    // A box's text with its lines kept to the width of the screen under the pointer.
    static std::string BoxTextForScreen(const std::string& text);
    // What a box adds to its text's width: icon, margins and the window manager's frame.
    static constexpr int kBoxFrameWidth = 130;
    void SetTimer(unsigned timerId, unsigned intervalMs) override;
    void KillTimer(unsigned timerId) override;
    void PumpPending() override;
    void RunLoop() override;
    void EndLoop() override;
    void Present(const FrameBuffer& frame, const Rect& area) override;
    void EnableWindow(bool enabled) override { enabled_ = enabled; }
    bool WindowEnabled() const override { return enabled_; }
    void SetStayOnTop(bool onTop) override;
    int TrackPopupMenu(const std::vector<PopupMenuItem>& items, Point at) override;
    bool ShellOpen(const std::string& target) override { return services_.ShellOpen(target); }
    bool HasOpenerFor(const std::string& path) override { return PosixServices::HasOpenerFor(path); }
    // platform/fltk/about_window.cpp
    void ShowAbout(const std::string& title, const std::vector<std::string>& lines) override;
    void Notice(const std::string& text) override;
    PriorityChange SetPriority(ProcessPriority priority) override { return PosixServices::SetPriority(priority); }
    ProcessPriority CurrentPriority() override { return PosixServices::CurrentPriority(); }
    std::vector<std::string> FontFamilies() override { return PosixServices::FontFamilies(); }
    uint32_t CaptionColour() override { return captionColour_; }
    LocalTime Now() override { return PosixServices::Now(); }
    uint64_t MonotonicMs() override { return PosixServices::MonotonicMs(); }
    void Sleep(unsigned ms) override { PosixServices::Sleep(ms); }
    std::string ProgramPath() override { return PosixServices::ProgramPath(); }
    // Linux has no DirectX; the media services it stood for are always there (level 8).
    unsigned DirectXVersionCode() override { return 0x800; }
    void ShowProgressBox(const std::string& title, const std::string& text) override;
    void CloseProgressBox() override;

    // The caption colour the desktop offers in its X resources (the resource manager's text,
    // or null), else the classic caption blue.
    static uint32_t CaptionColourFromResources(const char* resources);
    // The desktop's resource database as it stands now (empty when it has none).
    static std::string DesktopResources();

    struct Timer {
        FltkPlatform* owner;
        unsigned id;
        double seconds;
    };

    class SkinWindow;
    // The window's events, as the window reports them.
    int HandleWindowEvent(int event);
    void OnWindowClose();
    const std::vector<unsigned char>& Pixels() const { return rgb_; }

private:
    void ApplyStayOnTop();
    std::optional<std::string> Choose(const FileDialogRequest& request, bool save);
    static void OnTimeout(void* data);

    WindowEvents* sink_ = nullptr;
    PosixServices services_;
    std::map<unsigned, std::unique_ptr<Timer>> timers_;
    std::unique_ptr<SkinWindow> window_;
    std::vector<unsigned char> rgb_;  // the shown picture, 512 x 512 x RGB
    std::string dumpPath_;
    bool enabled_ = true;
    bool stayOnTop_ = false;
    bool loopEnded_ = false;
    uint32_t captionColour_ = 0;
    // The progress box and the texts its window and label point at while it shows.
    std::unique_ptr<Fl_Window> progressBox_;
    std::string progressTitle_;
    std::string progressText_;
};

}  // namespace tarq
