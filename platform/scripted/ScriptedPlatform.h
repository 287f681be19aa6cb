// The headless platform: queued answers for boxes and dialogs, recorded calls, injected
// clock, time and fonts. Tests use it; so does the program when run without a display.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tarq {

// One box as shown: its text, title, buttons and icon, and the answer it got, which is Cancel when
// nothing was queued.
struct RecordedBox {
    std::string text;
    std::string title;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    BoxAnswer answer = BoxAnswer::Ok;
};

// A queued box answer; with a title or text, a box that differs is reported as unexpected.
struct ScriptedBox {
    BoxAnswer answer = BoxAnswer::Ok;
    std::optional<std::string> title;
    std::optional<std::string> text;
};

// save is true for a save dialog; answer is nullopt for a cancel or an unscripted dialog.
struct RecordedDialog {
    bool save = false;
    FileDialogRequest request;
    std::optional<std::string> answer;
};

class ScriptedPlatform : public Platform {
public:
    // Called for a box or dialog with nothing queued; the answer it returns is used.
    using UnexpectedHandler = std::function<void(const std::string& what)>;

    ScriptedPlatform();

    // --- scripting ---
    void QueueBoxAnswer(BoxAnswer answer);
    // Boxes take answers from one queue in order, whatever their title.
    void QueueBox(ScriptedBox box);
    void QueueOpenAnswer(std::optional<std::string> path);  // nullopt: cancel
    void QueueSaveAnswer(std::optional<std::string> path);
    // Runs at the next real pump, as if the user had acted while a task runs.
    void QueueEvent(std::function<void()> event);
    void SetUnexpectedHandler(UnexpectedHandler handler) { unexpected_ = std::move(handler); }
    // Forgets queued answers and pop-up choices that were never used.
    void ClearScripts();
    // MonotonicMs returns this value; only these setters and Sleep change it.
    void SetClockMs(uint64_t ms) { clockMs_ = ms; }
    void AdvanceClockMs(uint64_t ms) { clockMs_ += ms; }
    void SetNow(const LocalTime& now) { now_ = now; }
    void SetFontFamilies(std::vector<std::string> families) { fonts_ = std::move(families); }
    void SetDirectXVersionCode(unsigned code) { directXCode_ = code; }
    void SetProgramPath(std::string path) { programPath_ = std::move(path); }
    void SetCaptionColour(uint32_t rgb) { captionColour_ = rgb; }
    void SetShellOpenResult(bool ok) { shellOpenResult_ = ok; }
    void SetHasOpener(bool has) { hasOpener_ = has; }
    // Answers pop-up menus in queue order; 0 stands for cancel.
    void QueuePopupAnswer(int commandId) { popupAnswers_.push_back(commandId); }
    // Priorities the system refuses from now on, with the cause it gives.
    void RefusePriorities(std::vector<ProcessPriority> refused, std::string cause) {
        // Replaces the earlier list rather than adding to it.
        refusedPriorities_ = std::move(refused);
        refusalCause_ = std::move(cause);
    }

    // --- what happened ---
    const std::vector<RecordedBox>& Boxes() const { return boxes_; }
    const std::vector<RecordedDialog>& Dialogs() const { return dialogs_; }
    const std::vector<Rect>& Presented() const { return presented_; }
    void ClearPresented() { presented_.clear(); }
    struct RecordedPopup {
        std::vector<PopupMenuItem> items;
        Point at;
    };
    const std::vector<RecordedPopup>& Popups() const { return popups_; }
    const std::vector<std::string>& ShellOpened() const { return shellOpened_; }
    struct RecordedAbout {
        std::string title;
        std::vector<std::string> lines;
    };
    const std::vector<RecordedAbout>& Abouts() const { return abouts_; }
    const std::vector<std::string>& Notices() const { return notices_; }
    // Maps each active timer id to its interval in milliseconds.
    const std::map<unsigned, unsigned>& ActiveTimers() const { return timers_; }
    bool WindowEnabled() const override { return windowEnabled_; }
    bool StayOnTop() const { return stayOnTop_; }
    // nullopt until a SetPriority call is accepted.
    std::optional<ProcessPriority> Priority() const { return priority_; }
    int PumpCount() const { return pumpCount_; }
    // How often the installed font families were asked for.
    int FontListings() const { return fontListings_; }
    uint64_t SleptMs() const { return sleptMs_; }
    bool LoopEnded() const { return loopEnded_; }
    size_t PendingBoxAnswers() const { return boxAnswers_.size(); }
    // The sum of the open and save queues.
    size_t PendingDialogAnswers() const { return openAnswers_.size() + saveAnswers_.size(); }
    size_t PendingOpenAnswers() const { return openAnswers_.size(); }
    size_t PendingSaveAnswers() const { return saveAnswers_.size(); }
    size_t PendingEvents() const { return events_.size(); }
    WindowEvents* Sink() const { return sink_; }
    // Fires a timer as the window would.
    void FireTimer(unsigned timerId);

    // --- Platform ---
    void SetEventSink(WindowEvents* sink) override { sink_ = sink; }
    BoxAnswer MessageBox(const std::string& text, const std::string& title, BoxButtons buttons,
                         BoxIcon icon) override;
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
    void SetTimer(unsigned timerId, unsigned intervalMs) override;
    void KillTimer(unsigned timerId) override;
    void PumpPending() override;
    void RunLoop() override;
    // Stays set: a later RunLoop returns at once.
    void EndLoop() override { loopEnded_ = true; }
    void Present(const FrameBuffer& frame, const Rect& area) override;
    void EnableWindow(bool enabled) override { windowEnabled_ = enabled; }
    void SetStayOnTop(bool onTop) override { stayOnTop_ = onTop; }
    int TrackPopupMenu(const std::vector<PopupMenuItem>& items, Point at) override;
    bool ShellOpen(const std::string& target) override;
    bool HasOpenerFor(const std::string&) override { return hasOpener_; }
    void ShowAbout(const std::string& title, const std::vector<std::string>& lines) override {
        abouts_.push_back({title, lines});
    }
    void Notice(const std::string& text) override { notices_.push_back(text); }
    PriorityChange SetPriority(ProcessPriority priority) override;
    // Normal while no priority has been accepted.
    ProcessPriority CurrentPriority() override { return priority_.value_or(ProcessPriority::Normal); }
    std::vector<std::string> FontFamilies() override {
        ++fontListings_;
        return fonts_;
    }
    uint32_t CaptionColour() override { return captionColour_; }
    LocalTime Now() override { return now_; }
    uint64_t MonotonicMs() override { return clockMs_; }
    void Sleep(unsigned ms) override;
    std::string ProgramPath() override { return programPath_; }
    unsigned DirectXVersionCode() override { return directXCode_; }
    void ShowProgressBox(const std::string& title, const std::string& text) override {
        progressBoxes_.push_back({title, text});
        progressBoxShown_ = true;
    }
    void CloseProgressBox() override { progressBoxShown_ = false; }
    struct RecordedProgressBox {
        std::string title;
        std::string text;
    };
    const std::vector<RecordedProgressBox>& ProgressBoxes() const { return progressBoxes_; }
    bool ProgressBoxShown() const { return progressBoxShown_; }

private:
    void ReportUnexpected(const std::string& what);

    // Receives fired timers; it is never deleted here.
    WindowEvents* sink_ = nullptr;
    UnexpectedHandler unexpected_;
    // Each queue is consumed from the front, and ClearScripts empties all of them except events_.
    std::deque<ScriptedBox> boxAnswers_;
    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::deque<std::function<void()>> events_;
    std::deque<int> popupAnswers_;
    std::vector<RecordedBox> boxes_;
    std::vector<RecordedDialog> dialogs_;
    std::vector<Rect> presented_;
    std::vector<RecordedPopup> popups_;
    std::vector<std::string> shellOpened_;
    std::vector<RecordedAbout> abouts_;
    std::vector<std::string> notices_;
    std::vector<RecordedProgressBox> progressBoxes_;
    bool progressBoxShown_ = false;
    // Kept ordered by timer id so ActiveTimers lists them in a stable order.
    std::map<unsigned, unsigned> timers_;
    std::vector<std::string> fonts_;
    int fontListings_ = 0;
    std::optional<ProcessPriority> priority_;
    std::vector<ProcessPriority> refusedPriorities_;
    std::string refusalCause_;
    // A fixed default, so runs that never call SetNow still all see the same Now().
    LocalTime now_{2026, 1, 1, 12, 0, 0, 4};
    uint64_t clockMs_ = 0;
    uint64_t sleptMs_ = 0;
    std::string programPath_ = "/opt/tarq/tarq";
    unsigned directXCode_ = 0x800;
    uint32_t captionColour_ = 0x0054E3;
    bool shellOpenResult_ = true;
    bool hasOpener_ = true;
    bool windowEnabled_ = true;
    bool stayOnTop_ = false;
    bool loopEnded_ = false;
    // Counts every PumpPending call, including those made by RunLoop.
    int pumpCount_ = 0;
};

}  // namespace tarq
