#include "tools/tool_paths.h"

namespace tarq {

std::string ProposedToolTarget(std::string_view source, std::string_view suffix, size_t limit) {
    std::string proposed(source);
    if (proposed.size() < limit && proposed.size() >= 4) {
        proposed.resize(proposed.size() - 4);
        proposed += suffix;
    }
    return proposed;
}

std::string ApplySwfExtension(std::string chosen) {
    if (chosen.find(".swf") != std::string::npos || chosen.find(".SWF") != std::string::npos) return chosen;
    if (chosen.empty() || chosen.back() != '.') chosen += '.';
    chosen += "swf";
    return chosen;
}

}  // namespace tarq
