#include "actionscript/record_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace tarq {

namespace {

constexpr size_t kFirstCapacity = 256;

void PutLength(RecordBytes& out, uint32_t value) {
    const uint8_t word[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    out.append(word, sizeof word);
}

uint32_t LengthAt(const RecordBytes& bytes, size_t position) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[position + static_cast<size_t>(i)];
    return value;
}

}  // namespace

RecordBytes::RecordBytes(const RecordBytes& other) { append(other.m_pBytes, other.m_nSize); }

RecordBytes& RecordBytes::operator=(const RecordBytes& other) {
    if (this != &other) {
        m_nSize = 0;
        append(other.m_pBytes, other.m_nSize);
    }
    return *this;
}

RecordBytes::RecordBytes(RecordBytes&& other) noexcept
    : m_pBytes(std::exchange(other.m_pBytes, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0)) {}

RecordBytes& RecordBytes::operator=(RecordBytes&& other) noexcept {
    if (this != &other) {
        std::free(m_pBytes);
        m_pBytes = std::exchange(other.m_pBytes, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_nCapacity = std::exchange(other.m_nCapacity, 0);
    }
    return *this;
}

RecordBytes::~RecordBytes() { std::free(m_pBytes); }

void RecordBytes::Grow(size_t needed) {
    size_t capacity = m_nCapacity < kFirstCapacity ? kFirstCapacity : m_nCapacity;
    while (capacity < needed) {
        capacity = capacity > std::numeric_limits<size_t>::max() / 2 ? needed : capacity * 2;
    }
    void* grown = std::realloc(m_pBytes, capacity);
    if (!grown) throw std::bad_alloc();
    m_pBytes = static_cast<uint8_t*>(grown);
    m_nCapacity = capacity;
}

void RecordBytes::append(const void* bytes, size_t count) {
    if (count == 0) return;
    if (count > std::numeric_limits<size_t>::max() - m_nSize) throw std::length_error("record buffer too large");
    if (m_nSize + count > m_nCapacity) Grow(m_nSize + count);
    std::memcpy(m_pBytes + m_nSize, bytes, count);
    m_nSize += count;
}

void RecordBytes::assign(std::string_view bytes) {
    m_nSize = 0;
    append(bytes.data(), bytes.size());
}

void RecordBytes::truncate(size_t count) {
    if (count < m_nSize) m_nSize = count;
}

void RecordBytes::release() {
    std::free(m_pBytes);
    m_pBytes = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
}

void RecordBuffer::AppendFrame(std::string_view text) {
    // The reader measures lines as C strings, so a line never carries a NUL.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const uint32_t length = static_cast<uint32_t>(text.size());
    PutLength(m_pRecordBuffer, length);
    m_pRecordBuffer.append(text);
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
    m_pRecordBuffer.truncate(used - kRecordFrameOverhead - length);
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
    m_pRecordBuffer.release();
}

}  // namespace tarq
