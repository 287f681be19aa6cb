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
uint32_t UnitsOf(uint64_t size, uint32_t unit);

}  // namespace tarq::cfb_io
