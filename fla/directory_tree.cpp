/*
 * Sorts a storage's child names and links them into a balanced tree. BuildDirectoryTree sorts the
 * indexes with SortNames; Builder then makes the middle of each sorted run the root of its subtree
 * and colours the nodes at one depth red. Names compare by length first, then byte by byte in
 * upper case.
 */
#include "fla/directory_tree.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "fla/compound_file.h"

namespace tarq {

bool DirectoryNameLess(const std::string& a, const std::string& b) {
    // Length decides first, so "Zz" sorts before "abc"; names that differ only in case compare
    // equal both ways.
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return false;
}

namespace {

struct Builder {
    const std::vector<uint32_t>& order;
    DirectoryTree& tree;
    int redDepth;  // -1: nothing red

    uint32_t Build(size_t lo, size_t hi, int depth) {  // the half-open run [lo, hi)
        if (lo >= hi) return kNoSibling;
        // For [0, 4) the middle is 2, which leaves two names on the left and one on the right.
        const size_t mid = lo + (hi - lo) / 2;  // upper middle of an even run
        const uint32_t node = order[mid];
        tree.left[node] = Build(lo, mid, depth + 1);
        tree.right[node] = Build(mid + 1, hi, depth + 1);
        tree.colour[node] = depth == redDepth ? kDirRed : kDirBlack;
        return node;
    }
};

// Sorts `order` (indexes into `names`) by DirectoryNameLess, keeping equal names in order. A
// large directory puts each name in upper case once rather than once per comparison.
void SortNames(const std::vector<std::string>& names, std::vector<uint32_t>& order) {
    // Below 64 names the plain comparison is used; from 64 up, upper-case copies give the same
    // order with each name converted only once.
    constexpr size_t kUpperKeysFrom = 64;
    if (order.size() < kUpperKeysFrom) {
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return DirectoryNameLess(names[a], names[b]); });
        return;
    }
    std::vector<std::string> upper(names.size());
    for (const uint32_t i : order) {
        upper[i].resize(names[i].size());
        std::transform(names[i].begin(), names[i].end(), upper[i].begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const std::string& ua = upper[a];
        const std::string& ub = upper[b];
        if (ua.size() != ub.size()) return ua.size() < ub.size();
        return std::char_traits<char>::compare(ua.data(), ub.data(), ua.size()) < 0;
    });
}

}  // namespace

DirectoryTree BuildDirectoryTree(const std::vector<std::string>& names, size_t first) {
    DirectoryTree tree;
    tree.left.assign(names.size(), kNoSibling);
    tree.right.assign(names.size(), kNoSibling);
    tree.colour.assign(names.size(), kDirBlack);
    // With nothing past `first`, every entry keeps empty links and black colour, and the root
    // keeps its none value.
    if (first >= names.size()) return tree;

    std::vector<uint32_t> order;
    order.reserve(names.size() - first);
    for (size_t i = first; i < names.size(); ++i) order.push_back(static_cast<uint32_t>(i));
    SortNames(names, order);

    const size_t n = order.size();
    int deepest = 0;
    while ((size_t{2} << deepest) <= n) ++deepest;  // floor(log2 n)
    // A run of 2^k - 1 names fills every level, so no node is red; n = 5 gives deepest 2 and is
    // not full, so the two nodes at depth 2 are red.
    const bool full = ((n + 1) & n) == 0;
    Builder builder{order, tree, full ? -1 : deepest};
    tree.root = builder.Build(0, n, 0);
    return tree;
}

}  // namespace tarq
