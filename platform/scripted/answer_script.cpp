/*
 * Parses a line-based answers file into an AnswerScript: ordered steps that answer boxes, dialogs
 * and pop-ups or issue commands, plus settings for the version code, clock and font families. Each
 * line is a keyword, a single space, and its argument. Step lines add to script.steps in file
 * order, and setting lines overwrite the earlier value, so the last one wins. The first bad line
 * stops parsing with a status that names its line number.
 */
#include "platform/scripted/answer_script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarq {

namespace {

// Line numbers count from 1 and include blank and comment lines.
AnswerScriptStatus Fail(int line, const std::string& what) {
    return {false, "line " + std::to_string(line) + ": " + what};
}

// Base 0 accepts "0x10" as 16 and "010" as 8. Signs are refused, and trailing text ("12a") or an
// out-of-range value fails.
bool ParseNumber(const std::string& text, unsigned long& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

bool ParseClock(const std::string& text, LocalTime& clock) {
    int year, month, day, hour, minute, second;
    char tail = 0;
    // The %c takes any trailing character, making the count 7, so "2001-02-03 04:05:06x" is
    // rejected while an exact match gives 6.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                    &tail) != 6)
        return false;
    // The day is checked only against 31, whatever the month, and a second of 60 is allowed.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 0 ||
        hour < 0 || minute < 0 || second < 0)
        return false;
    clock = LocalTime{year, month, day, hour, minute, second, 0};
    return true;
}

}  // namespace

AnswerScriptStatus ParseAnswerScript(const std::string& text, AnswerScript& script) {
    // The script is reset first, but a failure leaves the steps of the lines before it in place.
    script = AnswerScript{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Drops the carriage return of CRLF line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Only the first space separates the keyword from its argument, so "box  yes" leaves "
        // yes" and fails.
        const size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        ScriptStep step;
        step.line = number;
        if (word == "box") {
            step.kind = ScriptStep::Kind::Box;
            // Only ok, yes and no can be scripted.
            if (rest == "ok") step.box = BoxAnswer::Ok;
            else if (rest == "yes") step.box = BoxAnswer::Yes;
            else if (rest == "no") step.box = BoxAnswer::No;
            else return Fail(number, "a box answer is ok, yes or no");
            script.steps.push_back(step);
        } else if (word == "open" || word == "save") {
            step.kind = word == "open" ? ScriptStep::Kind::Open : ScriptStep::Kind::Save;
            if (rest.empty()) return Fail(number, word + " needs a path or cancel");
            // The path is kept as written, spaces included; for cancel it stays unset.
            if (rest != "cancel") step.path = rest;
            script.steps.push_back(step);
        } else if (word == "popup") {
            // The pop-up menu's choice: a command id, or cancel (nothing chosen).
            unsigned long id = 0;
            // cancel leaves id at 0, so the step's command is 0; a number must be 1 to 65535.
            if (rest != "cancel" && (!ParseNumber(rest, id) || id == 0 || id > 0xFFFF))
                return Fail(number, "a pop-up answer is a command id or cancel");
            step.kind = ScriptStep::Kind::Popup;
            step.command = static_cast<int>(id);
            script.steps.push_back(step);
        } else if (word == "command") {
            unsigned long id = 0;
            if (!ParseNumber(rest, id) || id == 0 || id > 0xFFFF) return Fail(number, "a command id is 1 to 65535");
            step.kind = ScriptStep::Kind::Command;
            step.command = static_cast<int>(id);
            script.steps.push_back(step);
        } else if (word == "directx") {
            unsigned long code = 0;
            // The range check keeps the value inside 32 bits before the cast.
            if (!ParseNumber(rest, code) || code > 0xFFFFFFFFul) return Fail(number, "directx needs a number");
            script.directXCode = static_cast<unsigned>(code);
        } else if (word == "clock") {
            LocalTime clock;
            if (!ParseClock(rest, clock)) return Fail(number, "clock is YYYY-MM-DD hh:mm:ss");
            script.clock = clock;
        } else if (word == "fonts") {
            std::vector<std::string> fonts;
            size_t start = 0;
            // Empty pieces are skipped, so "a,,b," gives a and b, and a bare "fonts" gives an
            // empty list.
            while (!rest.empty() && start <= rest.size()) {
                const size_t comma = rest.find(',', start);
                const size_t end = comma == std::string::npos ? rest.size() : comma;
                if (end > start) fonts.push_back(rest.substr(start, end - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            script.fonts = std::move(fonts);
        } else {
            return Fail(number, "unknown line \"" + word + "\"");
        }
    }
    return {true, {}};
}

AnswerScriptStatus LoadAnswerScript(const std::string& path, AnswerScript& script) {
    // Binary mode keeps CRLF endings intact; the parser strips the carriage return itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {false, "cannot read the answers file " + path};
    std::ostringstream text;
    text << in.rdbuf();
    // bad() catches a read error during the copy; an empty file still parses as an empty script.
    if (in.bad()) return {false, "cannot read the answers file " + path};
    return ParseAnswerScript(text.str(), script);
}

}  // namespace tarq
