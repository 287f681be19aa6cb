/*
 * Serves every pass's reads from one in-memory window of the file and sends writes straight to the
 * file. ReadSome, Look and Read get bytes through Refill, which reads a whole window at the asked
 * position with ReadAt. WriteSome writes through WriteAt, then copies the written bytes into the
 * part of the window they overlap, so later reads from memory see them. ReadAt and WriteAt use
 * pread and pwrite on a descriptor when the view has one, else they seek the stream before each
 * call. StreamView chooses which MovieView a stream's pass uses.
 */
#include "swf/movie_view.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "swf/swf_input_file.h"

namespace tarq {

ssize_t MovieView::ReadAt(uint8_t* out, size_t size, uint64_t pos) {
    if (m_fd < 0) {
        // The stream path seeks before every read, so it never relies on where the stream was
        // left.
        if (fseeko(m_stream, static_cast<off_t>(pos), SEEK_SET) != 0) return -1;
        const size_t got = std::fread(out, 1, size, m_stream);
        // A short read without an error, as at the file's end, gives the count read; -1 comes only
        // when nothing was read and the stream's error flag is set.
        return got == 0 && std::ferror(m_stream) ? -1 : static_cast<ssize_t>(got);
    }
    for (;;) {
        const ssize_t got = ::pread(m_fd, out, size, static_cast<off_t>(pos));
        // An interrupted pread is retried; any other error gives -1 with errno as pread left it.
        if (got >= 0 || errno != EINTR) return got;
    }
}

ssize_t MovieView::WriteAt(const uint8_t* bytes, size_t size, uint64_t pos) {
    if (m_fd < 0) {
        if (fseeko(m_stream, static_cast<off_t>(pos), SEEK_SET) != 0) return -1;
        const size_t put = std::fwrite(bytes, 1, size, m_stream);
        // Flushed at once so the bytes are in the file before anything reads it by another path; a
        // failed flush or nothing written gives -1.
        return std::fflush(m_stream) == 0 && put > 0 ? static_cast<ssize_t>(put) : -1;
    }
    for (;;) {
        const ssize_t put = ::pwrite(m_fd, bytes, size, static_cast<off_t>(pos));
        if (put >= 0 || errno != EINTR) return put;
    }
}

bool MovieView::Refill(uint64_t pos) {
    // The window's memory is taken on first use, so a view that is never read holds none.
    if (m_window.empty()) m_window.resize(kWindowSize);
    const ssize_t got = ReadAt(m_window.data(), m_window.size(), pos);
    if (got < 0) {
        m_windowLength = 0;
        m_readFailed = true;
        return false;
    }
    // At the file's end the old window is kept as it was, still valid for later reads.
    if (got == 0) return false;
    m_windowStart = pos;
    m_windowLength = static_cast<size_t>(got);
    return true;
}

ssize_t MovieView::ReadSome(uint64_t pos, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (!InWindow(pos)) {
            // The movie's end is asked for by every pass (a read there finds no byte): the last
            // window stays, so a pass that seeks back into it reads it from memory.
            if (m_windowLength > 0 && pos == m_windowStart + m_windowLength && m_windowLength < m_window.size()) break;
            // Cleared here so a failure left by an earlier call cannot turn a plain end of file
            // into -1.
            m_readFailed = false;
            if (!Refill(pos)) {
                // Bytes already copied are returned as a short count; -1 comes only when the
                // failure hits before any byte.
                if (m_readFailed) return done > 0 ? static_cast<ssize_t>(done) : -1;
                break;
            }
        }
        const size_t offset = static_cast<size_t>(pos - m_windowStart);
        const size_t take = std::min(size - done, m_windowLength - offset);
        std::memcpy(out + done, m_window.data() + offset, take);
        done += take;
        pos += take;
    }
    return static_cast<ssize_t>(done);
}

std::span<const uint8_t> MovieView::Look(uint64_t pos, size_t size) {
    size = std::min(size, kWindowSize);
    // Example: a 300-byte file gives a window from 0 with length 300, shorter than kWindowSize;
    // Look(290, 50) is not whole, but the window ends where the file ends, so 10 bytes come from
    // memory with no read.
    const bool whole = InWindow(pos) && size <= m_windowLength - static_cast<size_t>(pos - m_windowStart);
    // A window that ends where the file ends holds all there is.
    const bool fileEndsInWindow = InWindow(pos) && m_windowLength < m_window.size();
    if (!whole && !fileEndsInWindow && !Refill(pos)) return {};
    const size_t offset = static_cast<size_t>(pos - m_windowStart);
    return {m_window.data() + offset, std::min(size, m_windowLength - offset)};
}

bool MovieView::Read(uint64_t pos, uint8_t* out, size_t size) {
    return size == 0 || ReadSome(pos, out, size) == static_cast<ssize_t>(size);
}

size_t MovieView::WriteSome(uint64_t pos, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = WriteAt(bytes + done, size - done, pos + done);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    // The window keeps what the file now holds.
    const uint64_t from = std::max(pos, m_windowStart);
    // Only the overlap of [pos, pos + done) with the window is copied; a write wholly outside it
    // leaves the window unchanged.
    const uint64_t to = std::min(pos + done, m_windowStart + m_windowLength);
    if (from < to) {
        std::memcpy(m_window.data() + (from - m_windowStart), bytes + (from - pos), static_cast<size_t>(to - from));
    }
    // A short window ends where the file ended: a write past that end makes it say too little.
    if (m_windowLength < m_window.size() && pos + done > m_windowStart + m_windowLength) m_windowLength = 0;
    return done;
}

bool MovieView::Write(uint64_t pos, const uint8_t* bytes, size_t size) { return WriteSome(pos, bytes, size) == size; }

StreamView::StreamView(std::FILE* file) : m_file(file) {
    // The stream's pending writes must reach the file before the view reads beneath it; a null
    // stream or a failed flush leaves the view null.
    if (!file || (::__fwriting(file) && std::fflush(file) != 0)) return;
    m_view = SwfInputView(file);
    if (m_view) return;
    // A stream with no descriptor, as one in memory, is read through the stream itself.
    if (const int fd = ::fileno(file); fd >= 0) {
        m_own = std::make_unique<MovieView>(fd);
    } else {
        m_own = std::make_unique<MovieView>(file);
    }
    m_view = m_own.get();
}

bool StreamView::Resync(uint64_t pos) {
    ::__fpurge(m_file);
    return fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) == 0;
}

}  // namespace tarq
