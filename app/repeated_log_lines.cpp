#include "app/repeated_log_lines.h"

#include <cstring>

namespace tarq {

namespace {

constexpr std::string_view kProgressEnd = "...";
// The distinct progress lines of a conversion are a few dozen; past this many (lines that only
// look like progress) the rest are kept as they come, so that a count costs a bounded search.
constexpr size_t kMaxCountedLines = 64;

bool IsProgressLine(std::string_view line) { return line.size() >= kProgressEnd.size() && line.ends_with(kProgressEnd); }

}  // namespace

size_t RepeatedLogLines::Counted::Increment() {
    ++count;
    if (count == 2) {
        shown.append(kCountMark);
        shown += '2';
        return lineSize;
    }
    // The decimal count goes up by one where it stands: a carry runs left over the nines.
    const size_t digits = lineSize + kCountMark.size();
    size_t digit = shown.size();
    while (digit > digits && shown[digit - 1] == '9') shown[--digit] = '0';
    if (digit > digits) {
        ++shown[digit - 1];
        return digit - 1;
    }
    // All nines: one digit more, "1" and zeros.
    shown[digits] = '1';
    shown += '0';
    return digits;
}

bool RepeatedLogLines::StillInText(const std::string& text, const Counted& counted) {
    const size_t end = counted.start + counted.shown.size();
    return end < text.size() && text[end] == '\n' &&
           std::memcmp(text.data() + counted.start, counted.shown.data(), counted.shown.size()) == 0;
}

size_t RepeatedLogLines::Find(std::string_view line) const {
    // Progress lines come round in the same order, sprite after sprite: the line that followed
    // the last one last time is tried first.
    if (m_nLast < m_lines.size()) {
        const size_t guess = m_lines[m_nLast].next;
        if (guess < m_lines.size() && m_lines[guess].Holds(line)) return guess;
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].Holds(line)) return i;
    }
    return kNone;
}

void RepeatedLogLines::AppendOrCount(std::string& text, std::string_view line) {
    if (IsProgressLine(line)) {
        const size_t found = Find(line);
        if (found != kNone && !StillInText(text, m_lines[found])) {
            // The text was replaced: nothing counted before is in it any more.
            Forget();
        } else if (found != kNone) {
            Counted& counted = m_lines[found];
            if (m_nLast < m_lines.size()) m_lines[m_nLast].next = found;
            m_nLast = found;
            const size_t before = counted.shown.size();
            const size_t changed = counted.Increment();
            if (counted.shown.size() == before) {
                // A carry: the digits that changed, copied byte by byte.
                char* at = text.data() + counted.start;
                for (size_t i = changed; i < before; ++i) at[i] = counted.shown[i];
                return;
            }
            text.replace(counted.start + counted.lineSize, before - counted.lineSize,
                         counted.shown.data() + counted.lineSize, counted.shown.size() - counted.lineSize);
            // The lines counted after this one moved with its longer count.
            for (size_t j = found + 1; j < m_lines.size(); ++j) m_lines[j].start += counted.shown.size() - before;
            return;
        }
        if (m_lines.size() < kMaxCountedLines) {
            m_lines.push_back({std::string(line), line.size(), text.size()});
            if (m_nLast < m_lines.size()) m_lines[m_nLast].next = m_lines.size() - 1;
            m_nLast = m_lines.size() - 1;
        }
    }
    text += line;
    text += '\n';
}

uint64_t RepeatedLogLines::Count(std::string_view line) const {
    const size_t found = Find(line);
    return found == kNone ? 0 : m_lines[found].count;
}

}  // namespace tarq
