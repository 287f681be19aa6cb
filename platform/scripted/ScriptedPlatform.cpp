/*
 * Acts as a platform that shows nothing, taking each answer from queues that a test or an answer
 * script fills in advance and recording each call for later inspection. Box, dialog and pop-up
 * calls pop their answer from the front of their queue. When a queue is empty they record the
 * call, report it through the unexpected-handler and return a cancel-like answer. Queued events,
 * timers, the clock and sleeping only move in-memory state, and nothing waits in real time.
 */
#include "platform/scripted/ScriptedPlatform.h"

#include <cstdio>

namespace tarq {

// By default an unexpected call is printed to stderr; SetUnexpectedHandler can replace this, and
// an empty handler silences it.
ScriptedPlatform::ScriptedPlatform()
    : unexpected_([](const std::string& what) { std::fprintf(stderr, "unexpected: %s\n", what.c_str()); }) {}

void ScriptedPlatform::ReportUnexpected(const std::string& what) {
    if (unexpected_) unexpected_(what);
}

// A bare answer leaves the title and text unset, so any box accepts it.
void ScriptedPlatform::QueueBoxAnswer(BoxAnswer answer) { boxAnswers_.push_back(ScriptedBox{answer, {}, {}}); }
void ScriptedPlatform::QueueBox(ScriptedBox box) { boxAnswers_.push_back(std::move(box)); }

void ScriptedPlatform::ClearScripts() {
    boxAnswers_.clear();
    openAnswers_.clear();
    saveAnswers_.clear();
    popupAnswers_.clear();
}
void ScriptedPlatform::QueueOpenAnswer(std::optional<std::string> path) { openAnswers_.push_back(std::move(path)); }
void ScriptedPlatform::QueueSaveAnswer(std::optional<std::string> path) { saveAnswers_.push_back(std::move(path)); }
void ScriptedPlatform::QueueEvent(std::function<void()> event) { events_.push_back(std::move(event)); }

BoxAnswer ScriptedPlatform::MessageBox(const std::string& text, const std::string& title, BoxButtons buttons,
                                       BoxIcon icon) {
    // Cancel is the answer when nothing is queued.
    RecordedBox box{text, title, buttons, icon, BoxAnswer::Cancel};
    if (boxAnswers_.empty()) {
        // The box is recorded before the report, so a handler already sees it in Boxes().
        boxes_.push_back(box);
        ReportUnexpected("message box \"" + title + "\": " + text);
        return box.answer;
    }
    ScriptedBox script = std::move(boxAnswers_.front());
    boxAnswers_.pop_front();
    box.answer = script.answer;
    boxes_.push_back(box);
    // Only the fields the script set are compared. The message shows the expected values, falling
    // back to the actual ones for unset fields.
    if ((script.title && *script.title != title) || (script.text && *script.text != text)) {
        ReportUnexpected("message box \"" + title + "\": " + text + " (expected \"" + script.title.value_or(title) +
                         "\": " + script.text.value_or(text) + ")");
    }
    return box.answer;
}

std::optional<std::string> ScriptedPlatform::OpenFileDialog(const FileDialogRequest& request) {
    RecordedDialog dialog{false, request, std::nullopt};
    if (openAnswers_.empty()) {
        dialogs_.push_back(dialog);
        ReportUnexpected("open dialog \"" + request.title + "\"");
        return std::nullopt;
    }
    // A queued nullopt is a scripted cancel and does not count as unexpected.
    dialog.answer = openAnswers_.front();
    openAnswers_.pop_front();
    dialogs_.push_back(dialog);
    return dialog.answer;
}

std::optional<std::string> ScriptedPlatform::SaveFileDialog(const FileDialogRequest& request) {
    RecordedDialog dialog{true, request, std::nullopt};
    if (saveAnswers_.empty()) {
        dialogs_.push_back(dialog);
        ReportUnexpected("save dialog \"" + request.title + "\"");
        return std::nullopt;
    }
    dialog.answer = saveAnswers_.front();
    saveAnswers_.pop_front();
    dialogs_.push_back(dialog);
    return dialog.answer;
}

void ScriptedPlatform::SetTimer(unsigned timerId, unsigned intervalMs) {
    // Timer id 0 is ignored, and setting an active id again replaces its interval.
    if (timerId != 0) timers_[timerId] = intervalMs;
}

void ScriptedPlatform::KillTimer(unsigned timerId) { timers_.erase(timerId); }

void ScriptedPlatform::FireTimer(unsigned timerId) {
    // Nothing fires without a sink or for a timer that is not active.
    if (sink_ && timers_.count(timerId)) sink_->OnPlatformTimer(timerId);
}

void ScriptedPlatform::PumpPending() {
    ++pumpCount_;
    // Events queued while they run wait for the next pump, as a real queue would.
    auto ready = std::move(events_);
    // A moved-from deque is valid but unspecified, so it is cleared explicitly.
    events_.clear();
    for (auto& event : ready) event();
}

void ScriptedPlatform::RunLoop() {
    while (!loopEnded_ && !events_.empty()) PumpPending();
}

void ScriptedPlatform::Present(const FrameBuffer&, const Rect& area) { presented_.push_back(area); }

int ScriptedPlatform::TrackPopupMenu(const std::vector<PopupMenuItem>& items, Point at) {
    popups_.push_back({items, at});
    if (popupAnswers_.empty()) {
        ReportUnexpected("pop-up menu");
        // 0 stands for no choice, the same value the answer script gives for cancel.
        return 0;
    }
    int answer = popupAnswers_.front();
    popupAnswers_.pop_front();
    return answer;
}

bool ScriptedPlatform::ShellOpen(const std::string& target) {
    shellOpened_.push_back(target);
    return shellOpenResult_;
}

PriorityChange ScriptedPlatform::SetPriority(ProcessPriority priority) {
    // A refused priority leaves priority_ unchanged and returns the scripted cause.
    for (const ProcessPriority refused : refusedPriorities_)
        if (refused == priority) return {false, refusalCause_};
    priority_ = priority;
    return {};
}

void ScriptedPlatform::Sleep(unsigned ms) {
    // The monotonic clock moves too, so code that sleeps and then reads MonotonicMs sees the time
    // pass without waiting.
    sleptMs_ += ms;
    clockMs_ += ms;
}

}  // namespace tarq
