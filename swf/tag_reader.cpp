/*
 * Implements the tag cursor over either the movie's view or an in-memory sprite body. Both sources
 * are reached through Look, which clamps each request to the list's end. Next decodes one header
 * and moves the cursor past the tag only when the whole tag fits. PeekBody, ReadBody and LoadBody
 * read from a header that Next returned, and they check each range against both the body and the
 * list.
 */
#include "swf/tag_reader.h"

#include <algorithm>
#include <cstring>

namespace tarq {

std::span<const uint8_t> TagReader::Look(uint64_t pos, size_t size) {
    if (pos >= m_end) return {};
    size = static_cast<size_t>(std::min<uint64_t>(size, m_end - pos));
    if (m_view) return m_view->Look(pos, size);
    return m_bytes.subspan(static_cast<size_t>(pos), size);
}

TagReader::Step TagReader::Next(TagHeader& tag) {
    tag = TagHeader{};
    tag.pos = m_pos;
    if (m_pos >= m_end) return Step::Done;
    // Asks for the long header's size even for a short header; near the end, Look returns only
    // what is left.
    const std::span<const uint8_t> head = Look(m_pos, kLongTagHeaderSize);
    const uint64_t left = m_end - m_pos;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, kLongTagHeaderSize));
    // Fewer bytes than the list holds means the source could not supply them, which is a read
    // failure rather than a cut header.
    if (head.size() < wanted) return Step::ReadFailed;
    if (head.size() < kShortTagHeaderSize) return Step::Cut;
    const uint16_t value = static_cast<uint16_t>(head[0] | (head[1] << 8));
    // The little-endian value's top ten bits are the code, e.g. bytes 0x43 0x02 give 0x0243 and
    // code 9.
    tag.code = static_cast<uint16_t>(value >> 6);
    tag.length = value & kTagLongLength;
    tag.headerSize = kShortTagHeaderSize;
    if (tag.length == kTagLongLength) {
        if (head.size() < kLongTagHeaderSize) {
            tag.length = 0;
            return Step::Cut;
        }
        tag.length = head[2] | (head[3] << 8) | (head[4] << 16) | (static_cast<uint32_t>(head[5]) << 24);
        tag.headerSize = kLongTagHeaderSize;
    }
    // Added in 64 bits, so a long length near 4 GiB cannot wrap. On PastEnd the cursor stays on
    // the tag.
    if (tag.headerSize + static_cast<uint64_t>(tag.length) > left) return Step::PastEnd;
    m_pos = tag.End();
    return Step::Tag;
}

bool TagReader::PeekBody(const TagHeader& tag, size_t size, std::span<const uint8_t>& bytes) {
    // A size beyond the body is clamped to its length; size 0 reads nothing and succeeds.
    size = std::min<size_t>(size, tag.length);
    bytes = size == 0 ? std::span<const uint8_t>() : Look(tag.BodyPos(), size);
    return bytes.size() == size;
}

bool TagReader::ReadBody(const TagHeader& tag, uint64_t from, uint8_t* out, size_t size) {
    // Checked as differences, so from + size cannot overflow past the body's length.
    if (from > tag.length || size > tag.length - from) return false;
    if (size == 0) return true;
    const uint64_t at = tag.BodyPos() + from;
    if (m_view) return at + size <= m_end && m_view->Read(at, out, size);
    if (at > m_bytes.size() || size > m_bytes.size() - at) return false;
    std::memcpy(out, m_bytes.data() + at, size);
    return true;
}

bool TagReader::LoadBody(const TagHeader& tag, BodyReader& body) {
    if (!m_view) {
        // The in-memory path checks against the span itself, not m_end, before taking a subspan
        // without copying.
        if (tag.BodyPos() > m_bytes.size() || tag.length > m_bytes.size() - tag.BodyPos()) return false;
        body.Assign(m_bytes.subspan(static_cast<size_t>(tag.BodyPos()), tag.length));
        return true;
    }
    const uint64_t at = tag.BodyPos();
    if (at > m_end || tag.length > m_end - at) {
        body.Assign({});
        return false;
    }
    return body.ReadFrom(*m_view, at, tag.length);
}

}  // namespace tarq
