// One view of the movie file for every pass over its tags: a large window of the file in
// memory, refilled with one pread where a read leaves it, and writes that go to the file at
// once and into the window where it holds those bytes. A pass asks for bytes at a position; it
// never seeks, so walking the tags costs no call per tag. The input stream of the walk
// (OpenSwfInput) reads through the same view, so both see every write.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace tarq {

class MovieView {
public:
    // Large enough that a 100 MB movie is read in a hundred calls, small beside the memory goal.
    static constexpr size_t kWindowSize = 1 << 20;

    // Reads and writes `fd`, which stays the caller's.
    explicit MovieView(int fd) : m_fd(fd) {}
    // Reads and writes a stream that has no descriptor (a stream in memory), through its own
    // seeks, one per window.
    explicit MovieView(std::FILE* stream) : m_stream(stream) {}

    // Up to `size` bytes at `pos`, served from the window: fewer where the file ends, and no
    // more than the window holds. Valid until the next call. Empty when nothing could be read.
    std::span<const uint8_t> Look(uint64_t pos, size_t size);
    // Exactly `size` bytes at `pos` into `out`; false when the file ends first or a read fails.
    [[nodiscard]] bool Read(uint64_t pos, uint8_t* out, size_t size);
    // Exactly `size` bytes written at `pos`; false when a write fails.
    [[nodiscard]] bool Write(uint64_t pos, const uint8_t* bytes, size_t size);

    // As many bytes as can be read at `pos` (0 at the file's end), or -1 when a read fails
    // before any byte was read.
    ssize_t ReadSome(uint64_t pos, uint8_t* out, size_t size);
    // As many bytes as could be written at `pos`.
    size_t WriteSome(uint64_t pos, const uint8_t* bytes, size_t size);

private:
    bool InWindow(uint64_t pos) const { return pos >= m_windowStart && pos - m_windowStart < m_windowLength; }
    // Makes the window start at `pos`; false at the file's end or on a failed read.
    bool Refill(uint64_t pos);

    ssize_t ReadAt(uint8_t* out, size_t size, uint64_t pos);
    ssize_t WriteAt(const uint8_t* bytes, size_t size, uint64_t pos);

    int m_fd = -1;
    std::FILE* m_stream = nullptr;
    // Bytes [m_windowStart, m_windowStart + m_windowLength) of the file.
    std::vector<uint8_t> m_window;
    uint64_t m_windowStart = 0;
    size_t m_windowLength = 0;
    bool m_readFailed = false;
};

// The view a pass reads a movie stream through: the stream's own when OpenSwfInput made it,
// else one over the stream's descriptor, else one that reads through the stream itself (and so
// moves it: a pass that needs its position puts it back). The stream's pending writes are
// flushed first; when the pass has written through the view, Resync drops what the stream
// itself buffered and puts it at `pos`, so its next read sees those writes.
class StreamView {
public:
    explicit StreamView(std::FILE* file);
    StreamView(const StreamView&) = delete;
    StreamView& operator=(const StreamView&) = delete;
    MovieView* operator->() { return m_view; }
    MovieView& operator*() { return *m_view; }
    explicit operator bool() const { return m_view != nullptr; }
    [[nodiscard]] bool Resync(uint64_t pos);

private:
    std::FILE* m_file;
    std::unique_ptr<MovieView> m_own;
    MovieView* m_view = nullptr;
};

}  // namespace tarq
