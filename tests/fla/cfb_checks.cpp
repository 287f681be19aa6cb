/*
 * Reads an FLA's Compound File into CfbFile for the layout tests. The shared checks parse the
 * layout and the directory, then the FAT, the header counts and the mini FAT are read straight
 * from the bytes. FatChain and InOrder walk the FAT and the root's sibling tree, and both keep a
 * seen set so a loop ends the walk.
 */
#include "cfb_checks.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <set>


namespace tarq::test {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t CfbFile::U32At(uint64_t o) const {
    // A read past the end gives 0 rather than failing, so a short file shows up as wrong counts.
    if (o + 4 > bytes.size()) return 0;
    return uint32_t{bytes[o]} | uint32_t{bytes[o + 1]} << 8 | uint32_t{bytes[o + 2]} << 16 | uint32_t{bytes[o + 3]} << 24;
}

std::vector<uint32_t> FatChain(const CfbFile& f, uint32_t start) {
    std::vector<uint32_t> chain;
    std::set<uint32_t> seen;
    for (uint32_t s = start; s != kEndOfChain;) {
        // An index outside the FAT or a sector already visited marks the chain as broken.
        if (s >= f.fat.size() || !seen.insert(s).second) return {};
        chain.push_back(s);
        s = f.fat[s];
    }
    return chain;
}

bool ReadCfb(const std::string& path, CfbFile& f, std::string* why) {
    f = CfbFile{};
    f.bytes = ReadFileBytes(path);
    std::string error;
    if (!ReadCfbLayout(f.bytes, f.layout, error) || !ReadCfbDirectory(f.bytes, f.entries, error)) {
        if (why) *why = error;
        return false;
    }
    for (const auto& e : f.entries) {
        std::string ascii;
        // Each UTF-16 unit is narrowed to one byte, which keeps ASCII names exact.
        for (char16_t c : e.name) ascii.push_back(static_cast<char>(c));
        f.names.push_back(ascii);
    }
    for (size_t at : f.layout.fatEntryOffsets) f.fat.push_back(f.U32At(at));
    f.fatSectors = f.U32At(0x2C);
    f.firstDifat = f.U32At(0x44);
    f.difatSectors = f.U32At(0x48);
    // A non-zero mini-FAT sector count at 0x40 means the chain from 0x3C holds the mini FAT.
    // Sector s starts at (s + 1) * 512, after the 512-byte header, and holds 128 four-byte
    // entries.
    if (f.U32At(0x40)) {
        for (uint32_t s : FatChain(f, f.U32At(0x3C))) {
            for (uint32_t i = 0; i < 128; ++i) f.miniFat.push_back(f.U32At((uint64_t{s} + 1) * 512 + 4 * i));
        }
    }
    return true;
}

std::vector<uint32_t> InOrder(const CfbFile& f) {
    std::vector<uint32_t> order;
    std::set<uint32_t> seen;
    std::function<void(uint32_t)> walk = [&](uint32_t i) {
        // kNoStream ends a branch, and the seen set stops a cyclic tree from recursing forever.
        if (i == kNoStream || i >= f.entries.size() || !seen.insert(i).second) return;
        walk(f.entries[i].left);
        order.push_back(i);
        walk(f.entries[i].right);
    };
    // The root entry's child is the top of the sibling tree.
    if (!f.entries.empty()) walk(f.entries[0].child);
    return order;
}

std::string DirectoryOrderProblems(const CfbFile& f) { return CheckDirectoryOrder(f.entries); }

}  // namespace tarq::test
