// Sibling links of a Compound File storage's children: a balanced binary search tree in the
// directory name order with a valid red-black colouring, so that readers which walk it
// recursively stay shallow however many streams the document has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarq {

inline constexpr uint8_t kDirRed = 0;
inline constexpr uint8_t kDirBlack = 1;

struct DirectoryTree {
    // Indexed like the names given; kNoSibling where a link is empty.
    std::vector<uint32_t> left;
    std::vector<uint32_t> right;
    std::vector<uint8_t> colour;
    uint32_t root = 0xFFFFFFFF;  // index of the tree's root, or none for no names
};

// Builds the tree over names[first..]: the sorted run's upper middle is the root of every
// sub-run, so all levels but the deepest are full; the deepest is red unless it is full too.
// Entries before `first` (the root storage) get no links.
DirectoryTree BuildDirectoryTree(const std::vector<std::string>& names, size_t first);

}  // namespace tarq
