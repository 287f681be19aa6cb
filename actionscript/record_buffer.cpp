#include "actionscript/record_buffer.h"

namespace tarq {

namespace {

void PutLength(std::vector<uint8_t>& out, uint32_t value) {
    const uint8_t word[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    out.insert(out.end(), word, word + sizeof word);
}

uint32_t LengthAt(const std::vector<uint8_t>& bytes, size_t position) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[position + static_cast<size_t>(i)];
    return value;
}

}  // namespace

void RecordBuffer::AppendFrame(std::string_view text) {
    // The reader measures lines as C strings, so a line never carries a NUL.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const uint32_t length = static_cast<uint32_t>(text.size());
    PutLength(m_pRecordBuffer, length);
    m_pRecordBuffer.insert(m_pRecordBuffer.end(), text.begin(), text.end());
    PutLength(m_pRecordBuffer, length);
}

void RecordBuffer::AppendCountedLine(std::string_view text) {
    AppendFrame(text);
    ++m_nRecordLines;
}

std::string_view RecordBuffer::LastLine() const {
    const size_t used = m_pRecordBuffer.size();
    if (used < kRecordFrameOverhead) return {};
    const uint32_t length = LengthAt(m_pRecordBuffer, used - 4);
    if (length > used - kRecordFrameOverhead) return {};
    return {reinterpret_cast<const char*>(m_pRecordBuffer.data()) + (used - 4 - length), length};
}

void RecordBuffer::TakeBackLastLine() {
    const size_t used = m_pRecordBuffer.size();
    if (used < kRecordFrameOverhead) return;
    const uint32_t length = LengthAt(m_pRecordBuffer, used - 4);
    if (length > used - kRecordFrameOverhead) return;
    m_pRecordBuffer.resize(used - kRecordFrameOverhead - length);
}

bool RecordBuffer::PatchLastLine(size_t position, char byte) {
    const std::string_view line = LastLine();
    if (position >= line.size() || byte == '\0') return false;
    const size_t start = m_pRecordBuffer.size() - 4 - line.size();
    m_pRecordBuffer[start + position] = static_cast<uint8_t>(byte);
    return true;
}

bool RecordBuffer::ReadFrame(size_t& position, std::string_view& line) const {
    const size_t used = m_pRecordBuffer.size();
    if (position > used || used - position < kRecordFrameOverhead) return false;
    const uint32_t length = LengthAt(m_pRecordBuffer, position);
    if (length > used - position - kRecordFrameOverhead) return false;
    if (LengthAt(m_pRecordBuffer, position + 4 + length) != length) return false;
    line = {reinterpret_cast<const char*>(m_pRecordBuffer.data()) + position + 4, length};
    position += kRecordFrameOverhead + length;
    return true;
}

void RecordBuffer::Release() {
    std::vector<uint8_t>().swap(m_pRecordBuffer);
}

}  // namespace tarq
