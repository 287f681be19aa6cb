// The compress and protect commands' rules for their proposed and chosen names.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

inline constexpr char kCompressedSuffix[] = "_compressed.swf";
inline constexpr size_t kCompressedNameLimit = 249;
inline constexpr char kProtectedSuffix[] = "_protected.swf";
inline constexpr size_t kProtectedNameLimit = 250;

// The source with its last four characters replaced by the suffix when the source is
// shorter than `limit` characters; otherwise the source itself.
std::string ProposedToolTarget(std::string_view source, std::string_view suffix, size_t limit);
// A chosen name without ".swf" or ".SWF" anywhere gets "." (unless it ends with one) and "swf".
std::string ApplySwfExtension(std::string chosen);

}  // namespace tarq
