// A stdio stream whose newest bytes stay in memory until they are old, over a work file.
//
// The page and layer writers seek back after every frame, script, placement and style set to
// patch a span or a count a few bytes behind the end. On a plain stdio file each patch is a
// flush, a seek, a read of the block and a seek back. Here the last bytes of the stream are a
// window in memory: a patch inside it costs no system call, and bytes leave for the file in
// large writes as the window moves on. A patch behind the window goes to the file in place.
// Memory stays bounded by the window, whatever the stream's size.
//
// Closing the window writes what is still in memory to the file, so the file is whole for
// whoever reads it after, through its own FILE* or by name. The writers see an ordinary FILE*:
// reads, writes, seeks (also past the end, which reads back as zeros) and errors behave as on
// a file opened "wb+"; a write the file refuses sets the stream's error flag, and a refusal
// while closing makes fclose fail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tarq {

enum class WindowEnd { KeepFileOpen, CloseFile };

// A stream opened below, closed when its owner goes (a stream kept from one use to the next).
struct WindowCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using WindowStream = std::unique_ptr<std::FILE, WindowCloser>;

// A window over `file`, which must be empty and open for reading and writing. Closing the
// window leaves `file` flushed and positioned at its end, or closes it too with CloseFile.
// nullptr, with errno set, when no stream can be had; `file` is then left as it was.
std::FILE* OpenPatchWindow(std::FILE* file, WindowEnd end);

// Creates or empties the file at `path` (as fopen "wb+") and returns a window over it that
// closes it; nullptr when the file cannot be created.
std::FILE* OpenPatchWindowFile(const std::string& path);

// A window for bytes nobody reads by name (a layer joined through its stream): the file at
// `path` is made ("wb+") only once the stream outgrows the window, and removed when the stream
// closes. A small stream never touches the disk. nullptr, with errno set, when no stream can be
// had; a file that cannot be made later fails the write that needed it.
std::FILE* OpenScratchWindow(const std::string& path);

// Empties a stream opened by OpenScratchWindow for its next use, as if it were opened anew: no
// bytes, the position at 0, the error flag clear, and the file it made (if any) gone; the
// memory it took stays for the next bytes. False for any other stream, or when what stdio
// still holds cannot be flushed: the caller then opens another.
bool EmptyScratchWindow(std::FILE* fp);

// The `size` bytes at offset `at` of a stream opened above, for a patch in place, when all of
// them are still in memory: in the window, or in stdio's buffer among the bytes it has yet to
// write (stdio's buffer is flushed first only when they straddle the two, or stdio last read);
// the stream's position does not move. Valid until the stream's next call. Empty for any other
// stream or bytes, or when the flush fails: the caller then patches through stdio, as on any
// file.
std::span<char> BytesInPatchWindow(std::FILE* fp, uint64_t at, size_t size);

// The stream's position as ftello gives it; for a stream opened above without the seek through
// the window that ftello makes. -1 when ftello fails.
int64_t StreamPosition(std::FILE* fp);

// Reads the `size` bytes at offset `at` of a stream opened above from the window and its file,
// without passing them through stdio's buffer; the stream's position does not move. Nothing
// for any other stream (or when stdio's buffer cannot be flushed); false, with errno set, when
// the bytes cannot be read or the stream is shorter.
std::optional<bool> ReadPatchWindowAt(std::FILE* fp, uint64_t at, void* data, size_t size);

// Every byte of a stream opened above while none has left the window's memory (stdio's buffer
// flushed first), for a caller that stores the stream from there instead of reading it back.
// Nothing for any other stream, for one whose older bytes went to its file, or when the flush
// fails. Valid until the stream is written, seeked or closed.
std::optional<std::span<const char>> WholeStreamInWindow(std::FILE* fp);

}  // namespace tarq
