#include "support/script_balance.h"

#include <map>

namespace tarq::test {

int LineId(std::string_view line) {
    int id = 0;
    size_t k = 0;
    for (; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k) id = id * 10 + (line[k] - '0');
    return k == 0 ? -1 : id;
}

std::string ScriptBalanceFault(const std::vector<std::string>& lines) {
    // Heads and the end that closes each; 42 (do) is a bare code closed by record 43.
    static const std::map<int, int> kEndOf = {{8, 9},   {10, 19}, {15, 18}, {20, 21}, {37, 38},
                                              {47, 48}, {50, 51}, {53, 54}, {60, 61}, {42, 43}};
    std::vector<int> open;
    for (size_t k = 0; k < lines.size(); ++k) {
        const int id = LineId(lines[k]);
        const std::string where = "line " + std::to_string(k) + " (" + std::to_string(id) + ")";
        if (kEndOf.contains(id)) {
            open.push_back(id);
            continue;
        }
        if (id == 16 || id == 17) {
            if (open.empty() || open.back() != 15) return where + ": else outside an if";
            continue;
        }
        for (const auto& [head, end] : kEndOf) {
            if (end != id) continue;
            if (open.empty() || open.back() != head) return where + ": end without its head";
            open.pop_back();
        }
    }
    if (!open.empty()) return "head " + std::to_string(open.back()) + " never closed";
    return {};
}

}  // namespace tarq::test
