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

void RepeatedLogLines::Counted::Increment() {
    ++count;
    if (count == 2) {
        std::memcpy(suffix, kCountMark.data(), kCountMark.size());
        suffix[kCountMark.size()] = '2';
        suffixSize = kCountMark.size() + 1;
        return;
    }
    // The decimal count goes up by one where it stands: a carry runs left over the nines.
    size_t digit = suffixSize;
    while (digit > kCountMark.size() && suffix[digit - 1] == '9') suffix[--digit] = '0';
    if (digit > kCountMark.size()) {
        ++suffix[digit - 1];
        return;
    }
    // All nines: one digit more, "1" and zeros.
    suffix[kCountMark.size()] = '1';
    suffix[suffixSize++] = '0';
}

bool RepeatedLogLines::StillInText(const std::string& text, const Counted& counted) {
    const size_t end = counted.start + counted.line.size() + counted.suffixSize;
    if (end >= text.size() || text[end] != '\n') return false;
    const char* at = text.data() + counted.start;
    return std::memcmp(at, counted.line.data(), counted.line.size()) == 0 &&
           std::memcmp(at + counted.line.size(), counted.suffix, counted.suffixSize) == 0;
}

size_t RepeatedLogLines::Find(std::string_view line) const {
    auto same = [line](const Counted& counted) {
        return counted.line.size() == line.size() && std::memcmp(counted.line.data(), line.data(), line.size()) == 0;
    };
    // Progress lines come round in the same order, sprite after sprite: the line that followed
    // the last one last time is tried first.
    if (m_nLast < m_lines.size()) {
        const size_t guess = m_lines[m_nLast].next;
        if (guess < m_lines.size() && same(m_lines[guess])) return guess;
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (same(m_lines[i])) return i;
    }
    return kNone;
}

void RepeatedLogLines::Append(std::string& text, std::string_view line) {
    if (IsProgressLine(line)) {
        const size_t found = Find(line);
        if (found != kNone && !StillInText(text, m_lines[found])) {
            // The text was replaced: nothing counted before is in it any more.
            Forget();
        } else if (found != kNone) {
            Counted& counted = m_lines[found];
            if (m_nLast < m_lines.size()) m_lines[m_nLast].next = found;
            m_nLast = found;
            const size_t before = counted.suffixSize;
            counted.Increment();
            const size_t at = counted.start + counted.line.size();
            if (counted.suffixSize == before) {
                std::memcpy(text.data() + at, counted.suffix, before);
                return;
            }
            text.replace(at, before, counted.suffix, counted.suffixSize);
            // The lines counted after this one moved with its longer count.
            for (size_t j = found + 1; j < m_lines.size(); ++j) m_lines[j].start += counted.suffixSize - before;
            return;
        }
        if (m_lines.size() < kMaxCountedLines) {
            m_lines.push_back({std::string(line), text.size()});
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
