// The movie as the converter reads it: a stdio stream over the work copy (or its inflated or
// class-less form) whose seeks cost no system call.
//
// glibc turns each seek on a plain file into an lseek and a fresh read, even when the bytes are
// already in its buffer. This stream keeps its own position and reads through the movie's view
// (swf/movie_view.h): a large window of the file in memory, refilled with one pread where the
// position leaves it. The passes over the tags read that view directly, without the stream;
// writes through either go to the file at once and into the window, so every reader sees them.
//
// To its users it is a file opened "rb+": reads, writes, seeks (SEEK_END asks the file for its
// size), ftell, ferror and fclose behave as they do there, with one exception: glibc misplaces
// a SEEK_CUR that directly follows a write on any stream of its own making, so seek with
// SEEK_SET or SEEK_END after writing (every user of the movie does).
#pragma once

#include <cstdio>
#include <string>

namespace tarq {

class MovieView;

// Opens an existing file at `path` for reading and writing; nullptr, with errno set, when it
// cannot be opened.
std::FILE* OpenSwfInput(const std::string& path);

// The view behind a stream OpenSwfInput made, or nullptr for any other stream.
MovieView* SwfInputView(std::FILE* file);

}  // namespace tarq
