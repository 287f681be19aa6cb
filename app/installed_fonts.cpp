/*
 * Keeps the installed fonts' face names as one pool of zero-terminated strings plus an index of
 * end offsets, so that every name is read by position. Example: collecting "Arial" then "Courier"
 * gives the index {2, 6, 14} and the pool "Arial\0Courier\0", and name 1 is the 7 bytes from
 * offset 6.
 */
#include "app/installed_fonts.h"

namespace tarq {

std::vector<uint32_t> g_pFontNameIndex{0};
std::string g_pszFontNames;

void ResetInstalledFontTable() {
    g_pFontNameIndex.assign(1, 0);
    g_pszFontNames.clear();
}

void ReleaseInstalledFontTable() {
    // Swapping with empty objects gives back the memory. The empty index then reads as a count of
    // 0 until CollectFontName restores word 0.
    std::vector<uint32_t>().swap(g_pFontNameIndex);
    std::string().swap(g_pszFontNames);
}

int CollectFontName(std::string_view faceName) {
    if (g_pFontNameIndex.empty()) g_pFontNameIndex.push_back(0);
    const uint32_t n = g_pFontNameIndex[0];
    // Word n is where this name starts: for n = 0 that is word 0, the count, which is 0.
    const uint32_t start = g_pFontNameIndex[n];
    const uint32_t end = start + static_cast<uint32_t>(faceName.size()) + 1;
    g_pFontNameIndex.push_back(end);
    // Cutting the pool back to the index's own end keeps pool and index in step, even if the pool
    // held more.
    g_pszFontNames.resize(start);
    g_pszFontNames.append(faceName);
    g_pszFontNames.push_back('\0');
    g_pFontNameIndex[0] = n + 1;
    return 1;
}

uint32_t InstalledFontCount() { return g_pFontNameIndex.empty() ? 0 : g_pFontNameIndex[0]; }

std::string_view InstalledFontName(uint32_t i) {
    if (i >= InstalledFontCount()) return {};
    const uint32_t start = i == 0 ? 0 : g_pFontNameIndex[i];
    const uint32_t end = g_pFontNameIndex[i + 1];
    if (end <= start || end > g_pszFontNames.size()) return {};
    return std::string_view(g_pszFontNames).substr(start, end - start - 1);
}

}  // namespace tarq
