/*
 * Plays a parsed answers file against the program's platform calls and writes one transcript line
 * per call. MessageBox, the two file dialogs and TrackPopupMenu each ask Take for the next step,
 * and Take moves the shared cursor next_ only when that step's kind matches. RunLoop then uses the
 * remaining steps as menu commands until the script runs out or EndLoop is called, and
 * FinishScript reports whatever is left. Each mismatch goes through Unexpected, which in Scripted
 * mode sets the flag that HadUnexpected reports. Clock, fonts and the media version code come from
 * the script when it sets them, and otherwise from PosixServices.
 */
#include "platform/scripted/script_file_platform.h"

#include <cstdio>

namespace tarq {

namespace {

// Lower-case names used in transcript lines; a value outside these switches prints as "?".
const char* ButtonsName(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok: return "ok";
        case BoxButtons::OkCancel: return "okcancel";
        case BoxButtons::YesNo: return "yesno";
        case BoxButtons::YesNoCancel: return "yesnocancel";
        case BoxButtons::RetryCancel: return "retrycancel";
    }
    return "?";
}

const char* IconName(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None: return "none";
        case BoxIcon::Information: return "information";
        case BoxIcon::Exclamation: return "exclamation";
        case BoxIcon::Error: return "error";
        case BoxIcon::Question: return "question";
    }
    return "?";
}

const char* AnswerName(BoxAnswer answer) {
    switch (answer) {
        case BoxAnswer::Ok: return "ok";
        case BoxAnswer::Cancel: return "cancel";
        case BoxAnswer::Yes: return "yes";
        case BoxAnswer::No: return "no";
        case BoxAnswer::Retry: return "retry";
    }
    return "?";
}

const char* PriorityName(ProcessPriority priority) {
    switch (priority) {
        case ProcessPriority::Idle: return "idle";
        case ProcessPriority::BelowNormal: return "belownormal";
        case ProcessPriority::Normal: return "normal";
        case ProcessPriority::AboveNormal: return "abovenormal";
        case ProcessPriority::High: return "high";
        case ProcessPriority::Realtime: return "realtime";
    }
    return "?";
}

// What a box is answered with when nobody can answer it: the choice that changes nothing.
BoxAnswer DefaultAnswer(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok: return BoxAnswer::Ok;
        case BoxButtons::YesNo:
        case BoxButtons::YesNoCancel: return BoxAnswer::No;
        case BoxButtons::OkCancel:
        case BoxButtons::RetryCancel: return BoxAnswer::Cancel;
    }
    return BoxAnswer::Cancel;
}

// Checks whether a scripted answer is one of the box's buttons. Only ok, yes and no can be
// scripted, so an OkCancel box accepts only ok and a RetryCancel box accepts nothing: in Scripted
// mode a RetryCancel box always keeps DefaultAnswer and is always reported.
bool AnswerFits(BoxAnswer answer, BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok: return answer == BoxAnswer::Ok;
        case BoxButtons::OkCancel: return answer == BoxAnswer::Ok;
        case BoxButtons::YesNo:
        case BoxButtons::YesNoCancel: return answer == BoxAnswer::Yes || answer == BoxAnswer::No;
        case BoxButtons::RetryCancel: return false;
    }
    return false;
}

// "Description|pattern" of the first filter pair.
void SplitFilter(const std::string& filter, std::string& description, std::string& pattern) {
    // For "Text|*.txt|All|*.*" the description is "Text" and the pattern is "*.txt"; a filter
    // without '|' is all description, with an empty pattern.
    const size_t bar = filter.find('|');
    description = filter.substr(0, bar);
    pattern.clear();
    if (bar != std::string::npos) {
        // The pattern ends at the next bar, or runs to the end of the text when there is none.
        const size_t next = filter.find('|', bar + 1);
        pattern = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
    }
}

std::string Hex(unsigned value) {
    char text[16];
    // Eight upper-case hex digits, so 255 becomes 0x000000FF; the 16-byte buffer holds the ten
    // characters and the terminator.
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

ScriptFilePlatform::ScriptFilePlatform(Mode mode, AnswerScript script, std::FILE* transcript)
    : mode_(mode), script_(std::move(script)), transcript_(transcript) {}

// Quote, backslash and the common control characters get a backslash escape, and any other byte
// below 0x20 or equal to 0x7F becomes \xNN. Bytes from 0x80 up pass through unchanged, so UTF-8
// text stays readable.
std::string ScriptFilePlatform::Quote(const std::string& text) {
    std::string out = "\"";
    // Iterating as unsigned char keeps bytes above 0x7F out of the c < 0x20 test, where a signed
    // char would be negative.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// Does nothing without a transcript; each line is flushed at once, so the transcript holds every
// line written so far.
void ScriptFilePlatform::Write(const std::string& line) {
    if (!transcript_) return;
    std::fputs(line.c_str(), transcript_);
    std::fputc('\n', transcript_);
    std::fflush(transcript_);
}

void ScriptFilePlatform::Unexpected(const std::string& what) {
    // Without answers nothing is unexpected: every box is printed and answered by default.
    if (mode_ == Mode::Headless) return;
    // The flag is never cleared, so HadUnexpected stays true for the rest of the run.
    unexpected_ = true;
    Write("unexpected " + what);
}

// Order matters: a box step waiting in front of an expected open step makes the open dialog return
// cancel and be reported, while the box step stays for the next box.
const ScriptStep* ScriptFilePlatform::Take(ScriptStep::Kind kind) {
    if (next_ >= script_.steps.size() || script_.steps[next_].kind != kind) return nullptr;
    return &script_.steps[next_++];
}

BoxAnswer ScriptFilePlatform::MessageBox(const std::string& text, const std::string& title, BoxButtons buttons,
                                         BoxIcon icon) {
    // Starts from the harmless default so that a missing or unfitting step still yields a valid
    // button.
    BoxAnswer answer = DefaultAnswer(buttons);
    const ScriptStep* step = Take(ScriptStep::Kind::Box);
    if (!step) {
        Unexpected("box " + Quote(title));
    } else if (!AnswerFits(step->box, buttons)) {
        Unexpected("box " + Quote(title) + ": line " + std::to_string(step->line) + " answers " +
                   AnswerName(step->box));
    } else {
        answer = step->box;
    }
    // Written in every case with the answer actually returned, so the transcript shows defaults as
    // well as scripted answers.
    Write(std::string("box title=") + Quote(title) + " text=" + Quote(text) + " buttons=" + ButtonsName(buttons) +
          " icon=" + IconName(icon) + " answer=" + AnswerName(answer));
    return answer;
}

std::optional<std::string> ScriptFilePlatform::Dialog(const char* kind, ScriptStep::Kind stepKind,
                                                      const FileDialogRequest& request) {
    // An empty optional means cancel; both a missing step and a "cancel" line (path nullopt)
    // return it.
    std::optional<std::string> answer;
    const ScriptStep* step = Take(stepKind);
    if (!step) Unexpected(std::string(kind) + " dialog");
    else answer = step->path;
    std::string description, pattern;
    SplitFilter(request.filter, description, pattern);
    // folder= appears only when the request names one; answer= is the quoted path or the bare word
    // cancel.
    Write(std::string("dialog ") + kind + " title=" + Quote(request.title) + " filter=" + Quote(description) +
          " pattern=" + Quote(pattern) + " default=" + Quote(request.defaultName) +
          (request.folder.empty() ? std::string() : " folder=" + Quote(request.folder)) + " answer=" + (answer ? Quote(*answer) : std::string("cancel")));
    return answer;
}

std::optional<std::string> ScriptFilePlatform::OpenFileDialog(const FileDialogRequest& request) {
    return Dialog("open", ScriptStep::Kind::Open, request);
}

std::optional<std::string> ScriptFilePlatform::SaveFileDialog(const FileDialogRequest& request) {
    return Dialog("save", ScriptStep::Kind::Save, request);
}

void ScriptFilePlatform::SetTimer(unsigned timerId, unsigned intervalMs) {
    Write("timer set " + Hex(timerId) + " " + std::to_string(intervalMs));
}

void ScriptFilePlatform::KillTimer(unsigned timerId) {
    // A zero id writes nothing.
    if (timerId != 0) Write("timer kill " + Hex(timerId));
}

// There are no window events here; pumping only reaps child processes through the services.
void ScriptFilePlatform::PumpPending() { services_.ReapChildren(); }

void ScriptFilePlatform::RunLoop() {
    // The first expose of a window: one full paint.
    if (sink_ && !loopEnded_) sink_->OnPlatformPaint({0, 0, FrameBuffer::kSize, FrameBuffer::kSize});
    // Each pass consumes one step. When a command's handling calls EndLoop, loopEnded_ stops the
    // loop after that command returns.
    while (!loopEnded_) {
        if (next_ >= script_.steps.size()) {
            // The script's end closes the window as Exit would.
            if (sink_) sink_->OnPlatformClose();
            break;
        }
        // The cursor moves before dispatch, so a box or dialog opened while the command runs takes
        // the steps that follow this one.
        const ScriptStep& step = script_.steps[next_++];
        if (step.kind != ScriptStep::Kind::Command) {
            // A step that is not a command has no caller at this point; it is reported and
            // skipped, not kept for later.
            Unexpected("answer on line " + std::to_string(step.line) + " that nothing asked for");
            continue;
        }
        Write("command " + std::to_string(step.command));
        if (sink_) sink_->OnPlatformCommand(step.command);
        // Reaps after each command, as PumpPending would between events.
        services_.ReapChildren();
    }
}

void ScriptFilePlatform::FinishScript() {
    // Each leftover step gets its own unexpected line naming its file line; the cursor ends at the
    // end, so a second call reports nothing.
    while (next_ < script_.steps.size()) {
        Unexpected("line " + std::to_string(script_.steps[next_].line) + " never used");
        ++next_;
    }
}

void ScriptFilePlatform::SetStayOnTop(bool onTop) { Write(onTop ? "topmost on" : "topmost off"); }

// Returns 0 both when no popup step is waiting and for a popup step whose id is 0, which the
// transcript shows as cancel; the id is not checked against the items.
int ScriptFilePlatform::TrackPopupMenu(const std::vector<PopupMenuItem>&, Point at) {
    const ScriptStep* step = Take(ScriptStep::Kind::Popup);
    if (!step) {
        Unexpected("pop-up menu");
        return 0;
    }
    Write("popup at " + std::to_string(at.x) + "," + std::to_string(at.y) + " -> " +
          (step->command ? std::to_string(step->command) : std::string("cancel")));
    return step->command;
}

// Each presented frame overwrites the same dump file, which therefore holds the last frame; the
// area is not passed on.
void ScriptFilePlatform::Present(const FrameBuffer& frame, const Rect&) {
    // A dump the test cannot read fails that test; the run itself goes on.
    if (!dumpPath_.empty()) (void)WriteFramePpm(dumpPath_, frame);
}

// Scripted runs only record the request and report success; headless runs hand it to
// PosixServices.
bool ScriptFilePlatform::ShellOpen(const std::string& target) {
    Write("shell-open " + Quote(target));
    if (mode_ == Mode::Headless) return services_.ShellOpen(target);
    return true;
}

bool ScriptFilePlatform::HasOpenerFor(const std::string& path) {
    return mode_ == Mode::Scripted || PosixServices::HasOpenerFor(path);
}

void ScriptFilePlatform::ShowAbout(const std::string& title, const std::vector<std::string>& lines) {
    // Appended piece by piece: a text put in front trips the optimiser's overlap warning.
    std::string line = "about ";
    line += Quote(title);
    for (const std::string& text : lines) {
        line += ' ';
        line += Quote(text);
    }
    Write(line);
}

void ScriptFilePlatform::Notice(const std::string& text) {
    Write("notice " + Quote(text));
    // A transcript in a file is read afterwards: the shell that started the run hears it now.
    if (transcript_ != stderr) std::fprintf(stderr, "VELDMARSH TARQ: %s\n", text.c_str());
}

// A scripted run keeps the level in priority_ for CurrentPriority and returns a
// default-constructed PriorityChange without touching the process. Otherwise the real change is
// made, and a refusal is written with its cause.
PriorityChange ScriptFilePlatform::SetPriority(ProcessPriority priority) {
    if (mode_ == Mode::Scripted) {
        Write(std::string("priority ") + PriorityName(priority));
        priority_ = priority;
        return {};
    }
    const PriorityChange change = PosixServices::SetPriority(priority);
    Write(std::string("priority ") + PriorityName(priority) + (change.ok ? "" : " refused: " + change.cause));
    return change;
}

ProcessPriority ScriptFilePlatform::CurrentPriority() {
    return mode_ == Mode::Scripted ? priority_ : PosixServices::CurrentPriority();
}

// Injected values win: a "fonts" line, even one naming no families, replaces the real list, and a
// "clock" line replaces the real time.
std::vector<std::string> ScriptFilePlatform::FontFamilies() {
    if (script_.fonts) return *script_.fonts;
    return PosixServices::FontFamilies();
}

LocalTime ScriptFilePlatform::Now() {
    if (script_.clock) return *script_.clock;
    return PosixServices::Now();
}

void ScriptFilePlatform::ShowProgressBox(const std::string& title, const std::string& text) {
    Write("progress-box " + Quote(title) + " " + Quote(text));
}

void ScriptFilePlatform::CloseProgressBox() { Write("progress-box closed"); }

unsigned ScriptFilePlatform::DirectXVersionCode() {
    // Linux has no DirectX; the media services it stood for are always there.
    return script_.directXCode.value_or(0x800);
}

}  // namespace tarq
