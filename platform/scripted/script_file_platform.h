// The program's platform without a desktop window. With an answers file (TARQ_SCRIPT) it
// answers boxes and dialogs from the file and writes a transcript; without one (no display)
// it prints every box and dialog and answers OK, No or cancel. Services that need no window
// are the real ones, except what the answers file injects.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "platform/frame_dump.h"
#include "platform/posix_services.h"
#include "platform/scripted/answer_script.h"

namespace tarq {

class ScriptFilePlatform : public Platform {
public:
    enum class Mode {
        Scripted,  // answers from the file; shell opens and priority only recorded
        Headless,  // no answers; the services act for real
    };

    // `transcript` stays owned by the caller (stderr, or a file it opened).
    ScriptFilePlatform(Mode mode, AnswerScript script, std::FILE* transcript);

    // An interaction the script did not provide, or an answer line nobody asked for.
    bool HadUnexpected() const { return unexpected_; }
    // Reports the lines never used; call when the dialog has ended.
    void FinishScript();

    // A task of the run failed: "failed" and the quoted line go to the transcript.
    void NoteFailedTask(const std::string& line) { Write("failed " + Quote(line)); }

    // The quoted form the transcript uses for a text.
    static std::string Quote(const std::string& text);

    void SetEventSink(WindowEvents* sink) override { sink_ = sink; }
    BoxAnswer MessageBox(const std::string& text, const std::string& title, BoxButtons buttons,
                         BoxIcon icon) override;
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
    void SetTimer(unsigned timerId, unsigned intervalMs) override;
    void KillTimer(unsigned timerId) override;
    void PumpPending() override;
    void RunLoop() override;
    void EndLoop() override { loopEnded_ = true; }
    void Present(const FrameBuffer& frame, const Rect& area) override;
    void EnableWindow(bool enabled) override { windowEnabled_ = enabled; }
    bool WindowEnabled() const override { return windowEnabled_; }
    void SetStayOnTop(bool onTop) override;
    int TrackPopupMenu(const std::vector<PopupMenuItem>& items, Point at) override;
    bool ShellOpen(const std::string& target) override;
    // Scripted: every file has one, as shell opens are only recorded there.
    bool HasOpenerFor(const std::string& path) override;
    void ShowAbout(const std::string& title, const std::vector<std::string>& lines) override;
    void Notice(const std::string& text) override;
    PriorityChange SetPriority(ProcessPriority priority) override;
    ProcessPriority CurrentPriority() override;
    std::vector<std::string> FontFamilies() override;
    uint32_t CaptionColour() override { return 0x0054E3; }
    LocalTime Now() override;
    uint64_t MonotonicMs() override { return PosixServices::MonotonicMs(); }
    void Sleep(unsigned ms) override { PosixServices::Sleep(ms); }
    std::string ProgramPath() override { return PosixServices::ProgramPath(); }
    unsigned DirectXVersionCode() override;
    void ShowProgressBox(const std::string& title, const std::string& text) override;
    void CloseProgressBox() override;

private:
    void Write(const std::string& line);
    void Unexpected(const std::string& what);
    // The next step when it is of `kind`; else null (and the step stays).
    const ScriptStep* Take(ScriptStep::Kind kind);
    std::optional<std::string> Dialog(const char* kind, ScriptStep::Kind step, const FileDialogRequest& request);

    Mode mode_;
    AnswerScript script_;
    size_t next_ = 0;
    std::FILE* transcript_;
    PosixServices services_;
    WindowEvents* sink_ = nullptr;
    bool loopEnded_ = false;
    bool windowEnabled_ = true;
    std::string dumpPath_ = FrameDumpPath();
    bool unexpected_ = false;
    ProcessPriority priority_ = ProcessPriority::Normal;  // as recorded in a scripted run
};

}  // namespace tarq
