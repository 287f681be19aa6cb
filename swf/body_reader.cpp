/*
 * Fills the reader's buffer from a span, the caller, a movie view or a file, and reads
 * little-endian values and texts from it; each way of filling sets a new size and resets the
 * cursor and the overrun flag. U8, U16, U32 and Skip test Fits before touching memory, and
 * otherwise call Seek just past the end, which puts the cursor at the end and sets the overrun
 * flag.
 */
#include "swf/body_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "swf/movie_view.h"

namespace tarq {

BodyReader::BodyReader(std::span<const uint8_t> body) : m_bytes(body.size() + kBodyPad, 0), m_size(body.size()) {
    if (!body.empty()) std::memcpy(m_bytes.data(), body.data(), body.size());
}

std::vector<uint8_t> BodyReader::TakeBody() {
    // Trims a buffer that Prepare left larger, so the caller gets exactly Size() bytes and the
    // pad; the reader keeps a pad-only buffer of size zero.
    m_bytes.resize(m_size + kBodyPad);
    std::vector<uint8_t> bytes = std::exchange(m_bytes, std::vector<uint8_t>(kBodyPad, 0));
    m_size = 0;
    m_pos = 0;
    m_overrun = false;
    return bytes;
}

std::span<uint8_t> BodyReader::Prepare(size_t length) {
    // The caller overwrites the body: only the bytes this buffer never held are zeroed, and the pad.
    if (m_bytes.size() < length + kBodyPad) m_bytes.resize(length + kBodyPad);
    // The pad sits right after `length`, so bytes of a longer earlier body are cleared there even
    // when no resize happened.
    std::memset(m_bytes.data() + length, 0, kBodyPad);
    m_size = length;
    m_pos = 0;
    m_overrun = false;
    return {m_bytes.data(), length};
}

void BodyReader::Assign(std::span<const uint8_t> body) {
    // Room for the pad first: growing for it would copy the body a second time.
    m_bytes.clear();
    m_bytes.reserve(body.size() + kBodyPad);
    m_bytes.assign(body.begin(), body.end());
    m_bytes.resize(body.size() + kBodyPad, 0);
    m_size = body.size();
    m_pos = 0;
    m_overrun = false;
}

bool BodyReader::ReadFrom(MovieView& view, uint64_t pos, size_t length) {
    m_bytes.clear();
    m_bytes.reserve(length + kBodyPad);
    while (m_bytes.size() < length) {
        // Each non-empty part is appended after the bytes already copied; an empty one ends the
        // loop, leaving a short body.
        const std::span<const uint8_t> part = view.Look(pos + m_bytes.size(), length - m_bytes.size());
        if (part.empty()) break;
        m_bytes.insert(m_bytes.end(), part.begin(), part.end());
    }
    const bool whole = m_bytes.size() == length;
    m_bytes.resize(length + kBodyPad, 0);
    m_size = length;
    m_pos = 0;
    m_overrun = false;
    return whole;
}

bool BodyReader::LoadFrom(std::FILE* file, uint32_t length) {
    // Zero-filling before the read leaves zeros behind whatever a short fread delivered.
    m_bytes.assign(static_cast<size_t>(length) + kBodyPad, 0);
    m_size = length;
    m_pos = 0;
    m_overrun = false;
    if (length == 0) return true;
    return std::fread(m_bytes.data(), 1, length, file) == length;
}

bool BodyReader::LoadFrom(std::FILE* file, uint32_t length, std::span<const uint8_t> head) {
    const size_t given = std::min<size_t>(head.size(), length);
    std::vector<uint8_t> bytes(static_cast<size_t>(length) + kBodyPad, 0);
    std::copy_n(head.begin(), given, bytes.begin());
    m_bytes = std::move(bytes);
    m_size = length;
    m_pos = 0;
    m_overrun = false;
    // given never exceeds length, so rest cannot wrap.
    const size_t rest = length - given;
    return rest == 0 || std::fread(m_bytes.data() + given, 1, rest, file) == rest;
}

uint8_t BodyReader::U8() {
    if (!Fits(1)) {
        Seek(m_size + 1);
        return 0;
    }
    return m_bytes[m_pos++];
}

uint16_t BodyReader::U16() {
    if (!Fits(2)) {
        Seek(m_size + 1);
        return 0;
    }
    const uint16_t v = static_cast<uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

uint32_t BodyReader::U32() {
    if (!Fits(4)) {
        Seek(m_size + 1);
        return 0;
    }
    const uint8_t* p = m_bytes.data() + m_pos;
    // The top byte is widened first, since an int shifted by 24 could reach its sign bit.
    const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    m_pos += 4;
    return v;
}

std::string BodyReader::CString() {
    const uint8_t* begin = m_bytes.data() + m_pos;
    const uint8_t* end = m_bytes.data() + m_size;
    // The search stops at Size() and never enters the pad; with the cursor already at the end, it
    // gives an empty text and an overrun.
    const uint8_t* zero = std::find(begin, end, uint8_t{0});
    std::string text(reinterpret_cast<const char*>(begin), static_cast<size_t>(zero - begin));
    if (zero == end) {
        m_pos = m_size;
        m_overrun = true;
    } else {
        m_pos = static_cast<size_t>(zero - m_bytes.data()) + 1;
    }
    return text;
}

void BodyReader::Skip(size_t count) {
    if (!Fits(count)) {
        Seek(m_size + 1);
        return;
    }
    m_pos += count;
}

void BodyReader::Seek(size_t pos) {
    if (pos > m_size) {
        m_pos = m_size;
        m_overrun = true;
        return;
    }
    m_pos = pos;
}

}  // namespace tarq
