/*
 * Builds the "Contents" stream byte by byte in 512-byte pages. Every put passes through
 * PutContentsValue to PutByte, which writes at the cursor of the last page and opens a new zeroed
 * page when one fills. Begin must run before any put, because PutByte needs a page to write into.
 */
#include "fla/contents_stream.h"

#include "fla/archive.h"

namespace tarq {

void ContentsStream::PutByte(uint8_t b) {
    m_apContentsPages.back()[m_wContentsCursor] = b;
    // A full page is followed at once by a fresh one, even when no byte follows.
    if (++m_wContentsCursor == kContentsPageSize) {
        m_apContentsPages.emplace_back().fill(0);
        ++m_nContentsPages;
        m_wContentsCursor = 0;
    }
}

void ContentsStream::PutContentsValue(uint8_t kind, uint32_t value, std::string_view text) {
    switch (kind) {
        case 1:
            PutByte(static_cast<uint8_t>(value));
            break;
        case 2:
            PutByte(static_cast<uint8_t>(value));
            PutByte(static_cast<uint8_t>(value >> 8));
            break;
        case 3:
            // Little-endian: 0x01020304 goes out as 04 03 02 01.
            for (int i = 0; i < 4; ++i) PutByte(static_cast<uint8_t>(value >> (8 * i)));
            break;
        case 4:
            for (char ch : text) PutByte(static_cast<uint8_t>(ch));
            break;
        // Any other kind writes nothing.
        default:
            break;
    }
}

std::vector<uint8_t> ContentsStream::Bytes() const {
    std::vector<uint8_t> out;
    out.reserve(Size());
    for (uint32_t i = 0; i < m_nContentsPages; ++i) {
        // Only the last page stops at the cursor; a last page whose cursor is 0 adds nothing.
        const size_t n = i + 1 == m_nContentsPages ? m_wContentsCursor : kContentsPageSize;
        out.insert(out.end(), m_apContentsPages[i].begin(), m_apContentsPages[i].begin() + n);
    }
    return out;
}

void ContentsStream::Begin() {
    m_apContentsPages.assign(1, {});
    m_apContentsPages[0].fill(0);
    m_nContentsPages = 1;
    // The cursor starts past the header, so the 13 bytes after 29 01 stay zero.
    m_wContentsCursor = kContentsHeaderSize;
    m_apContentsPages[0][0] = 0x29;
    m_apContentsPages[0][1] = 0x01;

    // The main page: the first object of the archive, so it declares the CDocumentPage class.
    PutU16(0xFFFF);
    PutU16(1);
    // 13 is the length of "CDocumentPage".
    PutU16(13);
    PutBytes("CDocumentPage");
    PutU8(0x11);
    PutBytes(ShortString("Page 1").bytes);
    PutBytes(ShortString("Scene 1").bytes);
    PutU16(0);
    PutU32(0);
    for (uint32_t v : {1u, 5u, 1u, 0u}) PutU32(v);
    PutU32(0);
    for (uint32_t v : {1u, 0u}) PutU32(v);
    PutU32(0);
    PutU32(0);
    for (uint32_t v : {3u, 0u}) PutU32(v);
    for (uint32_t v : {1u, 0u, 0u, 0x10000u, 0u}) PutU32(v);
    PutU16(0);
    for (uint32_t v : {0xFFFFFFFFu, 0u, 0x20000u}) PutU32(v);
    PutU16(0);
    PutU8(0);
    for (uint32_t v : {1u, 1u, 3u, 0u, 1u, 0u, 0u}) PutU32(v);
    PutU16(0);
    for (uint32_t v : {1u, 0u, 0xFFFFFFFFu, 0x200u, 0u}) PutU32(v);
    PutU32(0x2000000);
    for (int i = 0; i < 6; ++i) PutU32(0);
    PutU32(0x10002);
    PutU16(2);
}

}  // namespace tarq
