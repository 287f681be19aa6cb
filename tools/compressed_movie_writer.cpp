/*
 * A sink that compresses a movie while it is being written. Write passes the first eight bytes
 * straight to the file, with the first one made "C", and collects the rest into kCompressBlock
 * blocks that Deflate sends through the zlib stream. PatchFileLength can rewrite the
 * still-uncompressed header once it is complete, then returns to the file's end. Finish deflates
 * the partial last block with Z_FINISH. Any failure sets m_failed, which stays set and makes every
 * later call return false.
 */
#include "tools/compressed_movie_writer.h"

#include <algorithm>

#include "swf/records.h"
#include "tools/compress_swf.h"

namespace tarq {

namespace {

constexpr long kFileLengthOffset = 4;
constexpr uint8_t kCompressedMark = 'C';

}  // namespace

CompressedMovieWriter::CompressedMovieWriter(std::FILE* out) : m_out(out) {
    m_ready = deflateInit(&m_stream, kSwfCompressionLevel) == Z_OK;
    // A failed deflateInit fails the writer at once, so no later call reaches deflate.
    m_failed = !m_ready;
    m_input.reserve(kCompressBlock);
    m_output.resize(kCompressBlock);
}

CompressedMovieWriter::~CompressedMovieWriter() {
    if (m_ready) deflateEnd(&m_stream);
}

bool CompressedMovieWriter::Write(const uint8_t* bytes, size_t size) {
    if (m_failed) return false;
    if (m_headerWritten < kSwfHeaderFixedSize) {
        const size_t n = std::min(size, kSwfHeaderFixedSize - m_headerWritten);
        for (size_t i = 0; i < n; ++i) {
            // Only the byte at offset 0 is replaced; a header split over several calls is still
            // tracked through m_headerWritten.
            const uint8_t byte = m_headerWritten + i == 0 ? kCompressedMark : bytes[i];
            if (std::fputc(byte, m_out) == EOF) m_failed = true;
        }
        m_headerWritten += n;
        bytes += n;
        size -= n;
    }
    // Whole blocks of the compress tool's size go to zlib, as its own reads would hand them.
    while (size > 0 && !m_failed) {
        const size_t n = std::min(size, kCompressBlock - m_input.size());
        m_input.insert(m_input.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (m_input.size() == kCompressBlock && !Deflate(Z_NO_FLUSH)) m_failed = true;
    }
    return !m_failed;
}

bool CompressedMovieWriter::PatchFileLength(uint32_t length) {
    if (m_failed || m_headerWritten < kSwfHeaderFixedSize) return false;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(length >> (8 * i));
    if (std::fseek(m_out, kFileLengthOffset, SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, m_out) != 4 ||
        std::fseek(m_out, 0, SEEK_END) != 0)
        m_failed = true;
    return !m_failed;
}

bool CompressedMovieWriter::Finish() {
    if (m_failed || m_headerWritten < kSwfHeaderFixedSize || !Deflate(Z_FINISH)) m_failed = true;
    return !m_failed;
}

bool CompressedMovieWriter::Deflate(int flush) {
    m_stream.next_in = m_input.data();
    m_stream.avail_in = static_cast<uInt>(m_input.size());
    int rc = Z_OK;
    do {
        m_stream.next_out = m_output.data();
        m_stream.avail_out = static_cast<uInt>(m_output.size());
        rc = deflate(&m_stream, flush);
        if (rc == Z_STREAM_ERROR) return false;
        const size_t produced = m_output.size() - m_stream.avail_out;
        if (std::fwrite(m_output.data(), 1, produced, m_out) != produced) return false;
    } while (m_stream.avail_out == 0);
    // The input is discarded once deflate has been given it; a block that was not fully taken
    // fails on the next line.
    m_input.clear();
    if (m_stream.avail_in != 0) return false;
    return flush != Z_FINISH || rc == Z_STREAM_END;
}

}  // namespace tarq
