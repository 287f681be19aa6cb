// Byte-level pieces shared by the storage and the assembly of the Compound File: little-endian
// puts, directory entries, and checked stdio reads, writes and copies.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fla/compound_file.h"

namespace tarq::cfb_io {

inline constexpr uint8_t kTypeStream = 2;
inline constexpr uint8_t kTypeRoot = 5;

using Sector = std::array<uint8_t, kSectorSize>;
using DirEntry = std::array<uint8_t, kDirEntrySize>;

void Put16(uint8_t* p, uint32_t v);
void Put32(uint8_t* p, uint32_t v);
uint32_t Get32(const uint8_t* p);
std::string Errno();
std::string PathIn(const std::string& folder, const char* name);

// A stream or storage entry: name, type, start and size; black, no links, all else zero.
DirEntry MakeDirEntry(const std::string& name, uint8_t type, uint32_t start, uint32_t size);
DirEntry UnusedDirEntry();

// Flushes, then seeks to the end and reports the length.
StorageStatus FileLength(std::FILE* f, uint64_t& length);
StorageStatus WriteAll(std::FILE* f, const void* data, size_t n, const char* what);
StorageStatus WriteZeros(std::FILE* f, uint64_t n);
// Copies exactly `bytes` bytes from the start of `from` to the current position of `to`.
StorageStatus CopyFile(std::FILE* from, std::FILE* to, uint64_t bytes, const char* what);

// Positioned writes and reads on the file under a stdio stream, past its buffer and position.
// The part files only ever grow at offsets the storage counts itself: a store then costs no
// seek and no size query, whoever moved the stream's position meanwhile.
StorageStatus PutAt(std::FILE* f, const void* data, size_t n, uint64_t offset, const char* what);
StorageStatus GetAt(std::FILE* f, void* data, size_t n, uint64_t offset, const char* what);

// The length of a staged stream, flushed first: one size query for a file, a seek to the end
// for a stream without one (a window in memory).
StorageStatus StagedLength(std::FILE* staged, uint64_t& length);

// Copies the `bytes` bytes of `staged` from its start to `offset` of the file under `to`,
// followed by `padding` zeros, in large blocks.
StorageStatus CopyStaged(std::FILE* staged, uint64_t bytes, std::FILE* to, uint64_t offset, uint32_t padding,
                         const char* what);
uint32_t UnitsOf(uint64_t size, uint32_t unit);

// Moves the `length` bytes at `from` of the file under `f` to `to`, later in the same file; the
// two ranges may overlap. The kernel copies within the file where it can (no pass through this
// process); else, or when `inKernel` is false, the bytes go through a buffer, last block first.
StorageStatus MoveForward(std::FILE* f, uint64_t from, uint64_t to, uint64_t length, const char* what,
                          bool inKernel = true);

}  // namespace tarq::cfb_io
