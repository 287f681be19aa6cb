// The movie as the converter reads it: a stdio stream over the work copy (or its inflated or
// class-less form) whose seeks cost no system call.
//
// The tag walk, the pre-passes and several handlers tell, seek and read the movie's FILE* for
// every tag; glibc turns each seek on a plain file into an lseek and a fresh read, even when
// the bytes are already in its buffer. This stream keeps its own position and a large window
// of the file in memory: a seek only moves the position, and reads are served from the window,
// which is refilled with one pread where the position leaves it. Writes (the mask pass
// rewrites tags in place) go to the file at once and into the window where it holds those
// bytes, so a read after a write sees what was written.
//
// To its users it is a file opened "rb+": reads, writes, seeks (SEEK_END asks the file for its
// size), ftell, ferror and fclose behave as they do there, with one exception: glibc misplaces
// a SEEK_CUR that directly follows a write on any stream of its own making, so seek with
// SEEK_SET or SEEK_END after writing (every user of the movie does).
#pragma once

#include <cstdio>
#include <string>

namespace tarq {

// Opens an existing file at `path` for reading and writing; nullptr, with errno set, when it
// cannot be opened.
std::FILE* OpenSwfInput(const std::string& path);

}  // namespace tarq
