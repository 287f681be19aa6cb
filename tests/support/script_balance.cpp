/*
 * Two pairing checks for tests. ScriptBalanceFault keeps a stack of open block heads over a
 * script's record lines and matches each end id to the head on top. TextBalanceFault keeps a stack
 * of open brackets with their line numbers, skipping quoted strings and comments. Each returns the
 * first problem found, or empty text when everything pairs.
 */
#include "support/script_balance.h"

#include <map>

namespace tarq::test {

int LineId(std::string_view line) {
    int id = 0;
    size_t k = 0;
    // Reads leading digits only: "15x" gives 15, and a line that starts with no digit gives -1.
    for (; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k) id = id * 10 + (line[k] - '0');
    return k == 0 ? -1 : id;
}

std::string ScriptBalanceFault(const std::vector<std::string>& lines) {
    // Heads and the end that closes each; 42 (do) is a bare code closed by record 43.
    static const std::map<int, int> kEndOf = {{8, 9},   {10, 19}, {15, 18}, {20, 21}, {37, 38},
                                              {47, 48}, {50, 51}, {53, 54}, {60, 61}, {42, 43}};
    std::vector<int> open;
    for (size_t k = 0; k < lines.size(); ++k) {
        const int id = LineId(lines[k]);
        const std::string where = "line " + std::to_string(k) + " (" + std::to_string(id) + ")";
        // A head is pushed and checked no further until an end arrives.
        if (kEndOf.contains(id)) {
            open.push_back(id);
            continue;
        }
        // 16 and 17 must sit directly inside an open 15 and neither open nor close anything.
        if (id == 16 || id == 17) {
            if (open.empty() || open.back() != 15) return where + ": else outside an if";
            continue;
        }
        // An end must match the innermost open head; ids that are neither heads nor ends are
        // ignored.
        for (const auto& [head, end] : kEndOf) {
            if (end != id) continue;
            if (open.empty() || open.back() != head) return where + ": end without its head";
            open.pop_back();
        }
    }
    if (!open.empty()) return "head " + std::to_string(open.back()) + " never closed";
    return {};
}

TextBalance TextBalanceFault(std::string_view text) {
    struct Open {
        char bracket;
        int line;
    };
    std::vector<Open> open;
    int line = 1;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\n') {
            ++line;
        } else if (c == '"' || c == '\'') {
            const size_t start = k;
            // A backslash skips the next character, so an escaped quote does not end the string; a
            // string may not run past its line.
            for (++k; k < text.size() && text[k] != c && text[k] != '\n'; ++k) {
                if (text[k] == '\\') ++k;
            }
            if (k >= text.size() || text[k] != c) return {"string opened at offset " + std::to_string(start) + " never closed", line};
        } else if (text.substr(k, 2) == "//") {
            while (k + 1 < text.size() && text[k + 1] != '\n') ++k;
        } else if (text.substr(k, 2) == "/*") {
            const size_t end = text.find("*/", k + 2);
            if (end == std::string_view::npos) return {"comment never closed", line};
            // Counts the newlines inside the block comment and leaves k on its closing '/'.
            for (; k < end + 1; ++k) line += text[k] == '\n';
        } else if (c == '(' || c == '[' || c == '{') {
            open.push_back({c, line});
        } else if (c == ')' || c == ']' || c == '}') {
            const char wanted = c == ')' ? '(' : c == ']' ? '[' : '{';
            if (open.empty() || open.back().bracket != wanted) return {std::string("'") + c + "' closes nothing it opened", line};
            open.pop_back();
        }
    }
    // An unclosed bracket is reported at the line of the innermost one still open.
    if (!open.empty()) return {std::string("'") + open.back().bracket + "' never closed", open.back().line};
    return {};
}

}  // namespace tarq::test
