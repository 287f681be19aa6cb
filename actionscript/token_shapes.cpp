#include "actionscript/token_shapes.h"

#include <array>

namespace tarq {

bool IsBinaryOperatorToken(std::string_view token) {
    if (token.size() < 3 || token.front() != ' ' || token.back() != ' ') return false;
    const std::string_view inner = token.substr(1, token.size() - 2);
    switch (token.size()) {
        case 3:
            return std::string_view("=:?+-*/%&|^><").find(inner[0]) != std::string_view::npos;
        case 4: {
            static constexpr std::array<std::string_view, 15> kPairs = {
                "&&", "||", "<<", ">>", "eq", "ne", "ge", "gt", "le", "lt", ">=", "<=", "==", "!=", "or"};
            for (const auto pair : kPairs) {
                if (inner == pair) return true;
            }
            return false;
        }
        case 5:
            return inner == "add" || inner == ">>>" || inner == "and";
        default:
            return false;
    }
}

bool IsPlainStringLiteral(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.find('"', 1) == text.size() - 1;
}

bool IsStringLiteral(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    const size_t last = text.size() - 1;
    for (size_t k = 1; k < last; ++k) {
        if (text[k] == '"') return false;
        if (text[k] == '\\' && ++k == last) return false;  // the closing quote is escaped
    }
    return true;
}

bool IsQuoted(std::string_view text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

std::string Unquoted(std::string_view text) {
    if (!IsQuoted(text)) return std::string(text);
    return std::string(text.substr(1, text.size() - 2));
}

std::string Joined(std::string_view head, std::string_view tail) {
    std::string text;
    text.reserve(head.size() + tail.size());
    text.append(head).append(tail);
    return text;
}

bool IsPlainMemberName(std::string_view token) {
    if (!IsPlainStringLiteral(token)) return false;
    // Characters that cannot stand in a name after a dot; 0xB0 and 0xA7 are degree and section.
    static constexpr std::string_view kBreaking = "-+:*!/\\|^\xB0<>@~,;.\xA7%{}()=";
    if (token.substr(1).find_first_of(kBreaking) != std::string_view::npos) return false;
    if (token == "\"or\"" || token == "\"and\"" || token == "\"mod\"" || token == "\"div\"") return false;
    return !(token[1] >= '0' && token[1] <= '9');
}

}  // namespace tarq
