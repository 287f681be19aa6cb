// Checks of a Compound File (an FLA): in process, our own reading of its chains and of the
// directory's red-black trees; outside, independent readers, olefile in strict mode and `7zz t`,
// which the test of the "readers" label runs once over every FLA the other tests checked.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/swf_builder.h"

namespace tarq::test {

struct OlefileCheck {
    bool ok = false;
    std::string error;
    JsonValue listing;  // {"ok": true, "entries": [{"path", "type", "size"}...]}
};
// /usr/bin/python3 on purpose: the first python3 on PATH may lack Debian's olefile.
OlefileCheck CheckWithOlefile(const std::string& path);

struct SevenZipCheck {
    bool ok = false;  // exit 0 and "Everything is Ok"
    int exitCode = -1;
    std::string output;
};
SevenZipCheck CheckWith7zz(const std::string& path);

constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

struct CfbDirectoryEntry {
    std::u16string name;
    uint8_t type = 0;   // 0 unused, 1 storage, 2 stream, 5 root
    uint8_t color = 1;  // 0 red, 1 black
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
};

// Empty when every storage's children form a red-black binary search tree (by name length,
// then upper-cased UTF-16 units) and every used entry is reached exactly once from the root
// (entry 0); otherwise the causes, one per line.
std::string CheckDirectoryOrder(const std::vector<CfbDirectoryEntry>& entries);

// Where things sit in a version 3 or 4 file, for reading and for tests that corrupt copies.
struct CfbLayout {
    uint32_t sectorSize = 512;
    std::vector<size_t> directoryEntryOffsets;  // file offset of each 128-byte entry
    std::vector<size_t> fatEntryOffsets;        // file offset of the FAT entry of sector i
};
bool ReadCfbLayout(const Bytes& file, CfbLayout& layout, std::string& error);
bool ReadCfbDirectory(const Bytes& file, std::vector<CfbDirectoryEntry>& entries, std::string& error);
// Every stream of the file by its own name (its storage left out), read in process: many files
// read faster than through olefile. False with `error` when a chain leaves the file.
bool ReadCfbStreams(const Bytes& file, std::map<std::string, Bytes>& streams, std::string& error);

// Empty when every stream's chain (and the mini stream's and the mini FAT's) holds exactly the
// sectors its size needs, inside the file, ends there and shares no sector with another chain;
// otherwise the causes, one per line.
std::string CheckCfbChains(const Bytes& file);

// The in-process checks above on one file, empty when all pass; the file is also kept for the
// outside readers (KeepForOutsideReaders). The second form checks bytes and keeps nothing.
std::string CompoundFileProblems(const std::string& path);
std::string CompoundFileProblems(const Bytes& file);

// olefile (strict) and `7zz t` on one file; empty when both pass.
std::string OutsideReaderProblems(const std::string& path);

// The environment variable naming the folder where the FLAs of a ctest run are kept for the
// outside readers, and the copy into it (named after the running test); without the variable,
// as when a test executable runs by itself, nothing is kept.
constexpr char kOutsideReaderFolderVariable[] = "TARQ_OUTSIDE_READER_FOLDER";
void KeepForOutsideReaders(const std::string& path);

bool ReadFileBytes(const std::string& path, Bytes& out);

}  // namespace tarq::test
