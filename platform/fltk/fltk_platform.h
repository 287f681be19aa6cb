// The desktop platform on FLTK 1.3: message boxes, file choosers, the pump and timers.
// Links only into the program; core code reaches it through Platform.
#pragma once

#include <map>
#include <memory>

#include "platform/Platform.h"
#include "platform/posix_services.h"

namespace tarq {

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
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
    void SetTimer(unsigned timerId, unsigned intervalMs) override;
    void KillTimer(unsigned timerId) override;
    void PumpPending() override;
    void RunLoop() override;
    void EndLoop() override {}
    void Present(const FrameBuffer&, const Rect&) override {}
    void EnableWindow(bool) override {}
    bool WindowEnabled() const override { return true; }
    void SetStayOnTop(bool) override {}
    int TrackPopupMenu(const std::vector<PopupMenuItem>&, Point) override { return 0; }
    bool ShellOpen(const std::string& target) override { return services_.ShellOpen(target); }
    void SetPriority(ProcessPriority priority) override { PosixServices::SetPriority(priority); }
    std::vector<std::string> FontFamilies() override { return PosixServices::FontFamilies(); }
    uint32_t CaptionColour() override { return 0x0054E3; }
    LocalTime Now() override { return PosixServices::Now(); }
    uint64_t MonotonicMs() override { return PosixServices::MonotonicMs(); }
    void Sleep(unsigned ms) override { PosixServices::Sleep(ms); }
    std::string ProgramPath() override { return PosixServices::ProgramPath(); }
    // Linux has no DirectX; the media services it stood for are always there (level 8).
    unsigned DirectXVersionCode() override { return 0x800; }

    struct Timer {
        FltkPlatform* owner;
        unsigned id;
        double seconds;
    };

private:
    std::optional<std::string> Choose(const FileDialogRequest& request, bool save);
    static void OnTimeout(void* data);

    WindowEvents* sink_ = nullptr;
    PosixServices services_;
    std::map<unsigned, std::unique_ptr<Timer>> timers_;
};

}  // namespace tarq
