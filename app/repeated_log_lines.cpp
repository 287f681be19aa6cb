#include "app/repeated_log_lines.h"

namespace tarq {

namespace {

constexpr std::string_view kProgressEnd = "...";
// The distinct progress lines of a conversion are a few dozen; past this many (lines that only
// look like progress) the rest are kept as they come, so that a count costs a bounded search.
constexpr size_t kMaxCountedLines = 64;

bool IsProgressLine(std::string_view line) { return line.size() >= kProgressEnd.size() && line.ends_with(kProgressEnd); }

// What follows a line said `count` times: nothing once, " ×count" (U+00D7 in UTF-8) after.
std::string CountSuffix(uint64_t count) {
    if (count < 2) return {};
    std::string suffix = " \xC3\x97";
    suffix += std::to_string(count);
    return suffix;
}

}  // namespace

bool RepeatedLogLines::StillInText(const std::string& text, const Counted& counted) {
    const std::string suffix = CountSuffix(counted.count);
    const size_t end = counted.start + counted.line.size() + suffix.size();
    return end < text.size() && text[end] == '\n' && text.compare(counted.start, counted.line.size(), counted.line) == 0 &&
           text.compare(counted.start + counted.line.size(), suffix.size(), suffix) == 0;
}

void RepeatedLogLines::Append(std::string& text, std::string_view line) {
    if (IsProgressLine(line)) {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            Counted& counted = m_lines[i];
            if (counted.line != line) continue;
            if (!StillInText(text, counted)) {
                // The text was replaced: nothing counted before is in it any more.
                m_lines.clear();
                break;
            }
            const std::string before = CountSuffix(counted.count);
            const std::string after = CountSuffix(++counted.count);
            text.replace(counted.start + counted.line.size(), before.size(), after);
            // The lines counted after this one moved with its longer count.
            for (size_t j = i + 1; j < m_lines.size(); ++j) m_lines[j].start += after.size() - before.size();
            return;
        }
        if (m_lines.size() < kMaxCountedLines) m_lines.push_back({std::string(line), text.size(), 1});
    }
    text += line;
    text += '\n';
}

uint64_t RepeatedLogLines::Count(std::string_view line) const {
    for (const Counted& counted : m_lines) {
        if (counted.line == line) return counted.count;
    }
    return 0;
}

}  // namespace tarq
