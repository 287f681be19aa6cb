// The InstalledFontTable: the face names of the installed fonts, filled at start-up and read
// by the driver when it checks a movie's fonts.
//   g_pFontNameIndex: word 0 the number n of names; word k (1..n) the offset just past the
//                     zero of name k-1, so name i starts at 0 for i = 0 and at word i else.
//   g_pszFontNames:   the zero-terminated names one after another; empty while n is 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

extern std::vector<uint32_t> g_pFontNameIndex;
extern std::string g_pszFontNames;

// An empty table: the index holds the single word 0 and there is no pool.
void ResetInstalledFontTable();
void ReleaseInstalledFontTable();
// Appends one face name; returns 1 so that an enumeration goes on.
int CollectFontName(std::string_view faceName);
uint32_t InstalledFontCount();
// Name i without its zero; empty for an index out of range.
std::string_view InstalledFontName(uint32_t i);

}  // namespace tarq
