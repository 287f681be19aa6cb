// The desktop services the program needs, behind one interface: the desktop window (FLTK)
// implements it for users, the scripted implementation for tests and runs without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bitmap/bmp_file.h"

namespace tarq {

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class BoxIcon { None, Information, Exclamation, Error, Question };
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry };

enum class ProcessPriority { Idle, BelowNormal, Normal, AboveNormal, High, Realtime };

// Whether the system took a priority; when not, why (its own words).
struct PriorityChange {
    bool ok = true;
    std::string cause;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// The 512x512 picture the program paints; the window only shows it.
struct FrameBuffer {
    static constexpr int kSize = 512;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kSize * kSize, 0);  // 0x00RRGGBB
};

struct FileDialogRequest {
    std::string title;
    std::string filter;       // "Description|*.swf|..." pairs
    std::string defaultName;  // proposed path or file name
    bool mustExist = false;
    std::string folder;       // where the chooser starts; empty: where the platform likes
    // The proposed path less the extension the caller adds to a chosen name without one;
    // empty when it has none to add. A chooser that selects a name up to its extension
    // proposes this, so that a name typed with its extension does not get a second.
    std::string proposedStem = {};
};

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 0;  // 0 = Sunday
    bool operator==(const LocalTime&) const = default;
};

struct PopupMenuItem {
    std::string caption;  // empty with commandId 0: a separator
    int commandId = 0;
    bool checked = false;
    bool checkable = false;  // shows a check mark when checked
    bool radio = false;      // one of a group of which one item is checked
    bool enabled = true;
    std::shared_ptr<const SkinImage> image;  // shown beside the caption, or none
    std::vector<PopupMenuItem> submenu;
};

// What the window reports back; the dialog implements it.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void OnPlatformCommand(int commandId) = 0;  // menu commands and box clicks
    virtual void OnPlatformTimer(unsigned timerId) = 0;
    virtual void OnPlatformPaint(const Rect& area) = 0;
    virtual void OnPlatformMouseMove(Point at) = 0;
    // A move with the left button down.
    virtual void OnPlatformMouseDrag(Point at) { OnPlatformMouseMove(at); }
    virtual void OnPlatformButtonDown(Point at) = 0;
    virtual void OnPlatformButtonUp(Point at) = 0;
    virtual void OnPlatformDoubleClick(Point at) = 0;
    virtual void OnPlatformWheel(int delta, Point at) = 0;
    virtual void OnPlatformCaptureLost() = 0;
    virtual void OnPlatformDropFiles(const std::vector<std::string>& paths) = 0;
    virtual void OnPlatformClose() = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual void SetEventSink(WindowEvents* sink) = 0;

    // Modal boxes and dialogs. Texts are shown as they stand, never used as formats.
    virtual BoxAnswer MessageBox(const std::string& text, const std::string& title, BoxButtons buttons,
                                 BoxIcon icon) = 0;
    virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) = 0;

    // Timers: id 0 and unknown ids are no-ops for KillTimer.
    virtual void SetTimer(unsigned timerId, unsigned intervalMs) = 0;
    virtual void KillTimer(unsigned timerId) = 0;

    // Runs the events that are waiting now and returns; never blocks.
    virtual void PumpPending() = 0;
    // Runs the window until EndLoop; the modal dialog's loop.
    virtual void RunLoop() = 0;
    virtual void EndLoop() = 0;

    // Shows a rectangle of the program's picture.
    virtual void Present(const FrameBuffer& frame, const Rect& area) = 0;
    virtual void EnableWindow(bool enabled) = 0;
    virtual bool WindowEnabled() const = 0;
    virtual void SetStayOnTop(bool onTop) = 0;
    // Returns the chosen command id, or 0 when the menu was dismissed.
    virtual int TrackPopupMenu(const std::vector<PopupMenuItem>& items, Point at) = 0;
    // The modal About window: the program icon, the lines, and OK.
    virtual void ShowAbout(const std::string& title, const std::vector<std::string>& lines) = 0;
    // A line for a user who has no window to look at yet (a start waiting for the running
    // instance): on stderr, and in the transcript of a scripted run.
    virtual void Notice(const std::string& text) = 0;
    // Opens a file or address with the desktop's handler; never through a shell.
    [[nodiscard]] virtual bool ShellOpen(const std::string& target) = 0;
    // Whether the desktop names an application for this file's type: the opener runs apart
    // from the program and says nothing back when there is none.
    virtual bool HasOpenerFor(const std::string& path) = 0;
    // An ordinary user may lower the priority but not raise it again: the system may refuse.
    virtual PriorityChange SetPriority(ProcessPriority priority) = 0;
    // The priority the process has now.
    virtual ProcessPriority CurrentPriority() = 0;

    virtual std::vector<std::string> FontFamilies() = 0;
    virtual uint32_t CaptionColour() = 0;  // 0x00RRGGBB of the active caption
    virtual LocalTime Now() = 0;
    virtual uint64_t MonotonicMs() = 0;  // coarse is enough
    virtual void Sleep(unsigned ms) = 0;
    virtual std::string ProgramPath() = 0;
    // The media services' version code in the form 0xMmm (0x800 and up: new enough).
    virtual unsigned DirectXVersionCode() = 0;

    // A small box for a task that runs while the window is not shown (a conversion started
    // from the command line): it shows until CloseProgressBox, and pumping keeps it drawn.
    virtual void ShowProgressBox(const std::string& title, const std::string& text) = 0;
    virtual void CloseProgressBox() = 0;
};

}  // namespace tarq
