// What the container tests need beyond the shared Compound File checks: a view of header,
// FAT and directory for the layout rules.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/compound_file_checks.h"
#include "support/olefile_compare.h"

namespace tarq::test {

std::vector<uint8_t> ReadFileBytes(const std::string& path);

struct CfbFile {
    Bytes bytes;
    CfbLayout layout;
    std::vector<CfbDirectoryEntry> entries;
    std::vector<std::string> names;  // the entries' names, ASCII
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    uint32_t fatSectors = 0, difatSectors = 0, firstDifat = 0;
    uint32_t U32At(uint64_t offset) const;
    const uint8_t* EntryBytes(size_t index) const { return bytes.data() + layout.directoryEntryOffsets.at(index); }
};
bool ReadCfb(const std::string& path, CfbFile& out, std::string* why = nullptr);
// The sectors of a FAT chain from `start`; empty on a broken chain.
std::vector<uint32_t> FatChain(const CfbFile& f, uint32_t start);
// The root's children in order of the sibling tree (directory indices).
std::vector<uint32_t> InOrder(const CfbFile& f);
// The shared directory-order check on the file's entries.
std::string DirectoryOrderProblems(const CfbFile& f);

}  // namespace tarq::test
