// The answers file of a headless run (TARQ_SCRIPT): one line per expected interaction, in
// order, plus injected values. Lines:
//   box ok|yes|no            the next message box's answer
//   open <path>|cancel       the next open dialog's answer
//   save <path>|cancel       the next save dialog's answer
//   command <id>             after start-up: a menu choice, dispatched as the menu would
//   popup <id>|cancel        the next pop-up menu's choice
//   directx <code>           the media services' version code (e.g. 0x700)
//   clock YYYY-MM-DD hh:mm:ss  the local time
//   fonts A,B,C              the installed font families ("fonts" alone: none)
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tarq {

struct ScriptStep {
    enum class Kind { Box, Open, Save, Command, Popup };
    Kind kind = Kind::Box;
    BoxAnswer box = BoxAnswer::Ok;
    std::optional<std::string> path;  // open/save; nullopt: cancel
    int command = 0;
    int line = 0;  // 1-based line of the file, for messages
};

struct AnswerScript {
    std::vector<ScriptStep> steps;
    std::optional<unsigned> directXCode;
    std::optional<LocalTime> clock;
    std::optional<std::vector<std::string>> fonts;
};

struct [[nodiscard]] AnswerScriptStatus {
    bool ok = false;
    std::string error;  // "line N: ..." when !ok
};

AnswerScriptStatus ParseAnswerScript(const std::string& text, AnswerScript& script);
AnswerScriptStatus LoadAnswerScript(const std::string& path, AnswerScript& script);

}  // namespace tarq
