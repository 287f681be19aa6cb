// Compound File checks for the container tests: the independent readers (olefile in strict
// mode, `7zz t`) and a raw view of header, FAT and directory for the layout rules.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarq::test {

struct RunResult {
    int exitCode = -1;
    std::string output;
};
RunResult RunProgram(const std::vector<std::string>& argv);

// olefile, strict: every stream read to its declared size and written to outDir/<name>.
struct OleDump {
    bool ok = false;
    std::string output;
    std::map<std::string, uint64_t> sizes;
};
OleDump OleStrictDump(const std::string& path, const std::string& outDir);

// `7zz t`: exit 0 and "Everything is Ok".
bool SevenZipTest(const std::string& path, std::string* output = nullptr);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

struct CfbEntry {
    std::string name;
    uint8_t type = 0;
    uint8_t colour = 0;
    uint32_t left = 0, right = 0, child = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    std::vector<uint8_t> raw;
};

struct CfbFile {
    std::vector<uint8_t> bytes;
    uint32_t fatSectors = 0, firstDirSector = 0, firstMiniFat = 0, miniFatSectors = 0, firstDifat = 0, difatSectors = 0;
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    std::vector<CfbEntry> entries;
    uint32_t dirSectors = 0;
    uint32_t U32At(uint64_t offset) const;
};
// Reads header, FAT (through the DIFAT), directory and mini FAT; empty on a damaged file.
bool ReadCfb(const std::string& path, CfbFile& out, std::string* why = nullptr);
// The sectors of a chain from `start`, or an empty list and why.
std::vector<uint32_t> FatChain(const CfbFile& f, uint32_t start, std::string* why = nullptr);

// The root's children as a binary search tree in directory order (length, then upper-case
// characters), every entry reached once, red-black rules kept. Empty when all hold.
std::string CheckDirectoryTree(const CfbFile& f);
// The in-order sequence of the root's children (directory indices).
std::vector<uint32_t> InOrder(const CfbFile& f);

}  // namespace tarq::test
