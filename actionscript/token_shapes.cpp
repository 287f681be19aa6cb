#include "actionscript/token_shapes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "actionscript/name_characters.h"

namespace tarq {

namespace {

int PlainOperatorPrecedence(std::string_view op);

}  // namespace

bool IsBinaryOperatorToken(std::string_view token) {
    if (token.size() < 3 || token.front() != ' ' || token.back() != ' ') return false;
    const std::string_view inner = token.substr(1, token.size() - 2);
    switch (token.size()) {
        case 3:
        case 4:
            // Every operator of one or two bytes the emitter writes has a binding.
            return PlainOperatorPrecedence(inner) > 0;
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

namespace {

// ASCII letters, "_" and "$" anywhere in a name, digits after its first character. The bytes
// above ASCII are read as characters of their own (NameCharacterAt).
enum NameByte : uint8_t { kNotInName, kAnywhereInName, kAfterFirstInName, kAboveAscii };

constexpr std::array<uint8_t, 256> kNameBytes = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$') {
            table[static_cast<size_t>(c)] = kAnywhereInName;
        } else if (c >= '0' && c <= '9') {
            table[static_cast<size_t>(c)] = kAfterFirstInName;
        } else if (c >= 0x80) {
            table[static_cast<size_t>(c)] = kAboveAscii;
        }
    }
    return table;
}();

// The UTF-8 character at `at`: its length, 0 when no well-formed one starts there.
size_t Utf8CharacterAt(std::string_view text, size_t at, uint32_t& codePoint) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + k) & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past Unicode's are no characters.
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kLeast[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) return 0;
    return length;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
    uint32_t codePoint = 0;
    for (size_t at = 0; at < text.size();) {
        if (static_cast<uint8_t>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const size_t length = Utf8CharacterAt(text, at, codePoint);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

namespace {

// How the bytes above ASCII of one name are read: as UTF-8 when the name is well-formed UTF-8
// (the strings of SWF 6 and later), else each as its Latin-1 character (a SWF 5 movie's code
// page, as the document's readers take it). Asked only of a name that holds such a byte.
struct NameReading {
    std::string_view name;
    int utf8 = -1;  // not asked yet

    bool Utf8() {
        if (utf8 < 0) utf8 = IsWellFormedUtf8(name) ? 1 : 0;
        return utf8 == 1;
    }
};

// The length of the name character at `at`, or 0 when the byte there starts none.
size_t NameCharacterAt(NameReading& reading, size_t at, bool first) {
    const auto c = static_cast<unsigned char>(reading.name[at]);
    const uint8_t kind = kNameBytes[c];
    if (kind == kAnywhereInName || (kind == kAfterFirstInName && !first)) return 1;
    if (kind != kAboveAscii) return 0;
    if (!reading.Utf8()) return IsNameCodePoint(c, first) ? 1 : 0;
    uint32_t codePoint = 0;
    const size_t length = Utf8CharacterAt(reading.name, at, codePoint);
    return length != 0 && IsNameCodePoint(codePoint, first) ? length : 0;
}

// Words that ActionScript 2 or ECMAScript 3 reserve, and the old word operators.
bool IsReservedWord(std::string_view name) {
    static constexpr std::string_view kReserved[] = {
        "abstract", "add", "and", "boolean", "break", "byte", "case", "catch", "char", "class",
        "const", "continue", "debugger", "default", "delete", "div", "do", "double", "dynamic", "else",
        "enum", "eq", "export", "extends", "false", "final", "finally", "float", "for", "function",
        "ge", "get", "goto", "gt", "if", "ifFrameLoaded", "implements", "import", "in", "instanceof",
        "int", "interface", "intrinsic", "le", "long", "lt", "mod", "native", "ne", "new",
        "not", "null", "on", "onClipEvent", "or", "package", "private", "protected", "public", "return",
        "set", "short", "static", "super", "switch", "synchronized", "tellTarget", "this", "throw", "throws",
        "transient", "true", "try", "typeof", "var", "void", "volatile", "while", "with"};
    for (const auto word : kReserved) {
        if (name == word) return true;
    }
    return false;
}

// The words no script can use as a name: the statements' keywords, the literals and the old
// word operators. Answered by the first letter, as every name part of every path is asked.
bool IsKeyword(std::string_view name) {
    if (name.size() < 2 || name.size() > 10) return false;
    const auto isOneOf = [name](std::initializer_list<std::string_view> words) {
        return std::find(words.begin(), words.end(), name) != words.end();
    };
    switch (name[0]) {
        case 'a': return isOneOf({"add", "and"});
        case 'b': return name == "break";
        case 'c': return isOneOf({"case", "catch", "continue"});
        case 'd': return isOneOf({"default", "delete", "do"});
        case 'e': return isOneOf({"else", "eq"});
        case 'f': return isOneOf({"false", "finally", "for", "function"});
        case 'g': return isOneOf({"ge", "gt"});
        case 'i': return isOneOf({"if", "in", "instanceof"});
        case 'l': return isOneOf({"le", "lt"});
        case 'n': return isOneOf({"ne", "new", "not", "null"});
        case 'o': return name == "or";
        case 'r': return name == "return";
        case 's': return name == "switch";
        case 't': return isOneOf({"this", "throw", "true", "try", "typeof"});
        case 'v': return isOneOf({"var", "void"});
        case 'w': return isOneOf({"while", "with"});
        default: return false;
    }
}

}  // namespace

bool IsNameText(std::string_view name) {
    if (name.empty()) return false;
    NameReading reading{name};
    for (size_t k = 0; k < name.size();) {
        const size_t length = NameCharacterAt(reading, k, k == 0);
        if (length == 0) return false;
        k += length;
    }
    return true;
}

bool IsPlainMemberName(std::string_view token) {
    if (!IsPlainStringLiteral(token) || token.size() < 3) return false;
    const std::string_view name = token.substr(1, token.size() - 2);
    return IsNameText(name) && !IsReservedWord(name);
}

bool IsVariablePath(std::string_view name) {
    const size_t n = name.size();
    if (n == 0) return false;
    if (n == 12 && name == "getVersion()") return true;
    // One pass over the bytes: each part ends at a dot or at the end of the name.
    const auto partAllowed = [name](size_t start, size_t end) {
        if (end == start) return false;
        // Every keyword ends in a lower-case letter: any other part is never looked up.
        const char last = name[end - 1];
        if (last < 'a' || last > 'z') return true;
        const std::string_view part = name.substr(start, end - start);
        // Keywords and the word operators name no variable, but for the object a path starts from.
        return !IsKeyword(part) || (start == 0 && part == "this");
    };
    NameReading reading{name};
    size_t start = 0;
    for (size_t k = 0; k < n;) {
        if (name[k] == '.') {
            if (!partAllowed(start, k)) return false;
            start = ++k;
            continue;
        }
        const size_t length = NameCharacterAt(reading, k, k == start);
        if (length == 0) return false;
        k += length;
    }
    return partAllowed(start, n);
}

bool IsQuotedVariablePath(std::string_view token) {
    // A quote inside the text is no name byte, so the path check also finds an inner quote.
    return IsQuoted(token) && IsVariablePath(token.substr(1, token.size() - 2));
}

namespace {

// The operators as the emitter writes them, each answered by its length and bytes.
int PlainOperatorPrecedence(std::string_view op) {
    switch (op.size()) {
        case 1:
            switch (op[0]) {
                case '*': case '/': case '%': return 12;
                case '+': case '-': return 11;
                case '<': case '>': return 9;
                case '&': return 7;
                case '^': return 6;
                case '|': return 5;
                case '?': case ':': return 2;
                case '=': return 1;
                default: return 0;
            }
        case 2:
            switch (op[0]) {
                case '<': return op[1] == '<' ? 10 : op[1] == '=' ? 9 : 0;
                case '>': return op[1] == '>' ? 10 : op[1] == '=' ? 9 : 0;
                case 'l': case 'g': return op[1] == 't' || op[1] == 'e' ? 9 : 0;
                case '=': case '!': return op[1] == '=' ? 8 : 0;
                case 'e': return op[1] == 'q' ? 8 : 0;
                case 'n': return op[1] == 'e' ? 8 : 0;
                case '&': return op[1] == '&' ? 4 : 0;
                case '|': return op[1] == '|' ? 3 : 0;
                case 'o': return op[1] == 'r' ? 3 : 0;
                default: return 0;
            }
        case 3:
            if (op == "add") return 11;
            if (op == ">>>") return 10;
            if (op == "===" || op == "!==") return 8;
            return op == "and" ? 4 : 0;
        case 10:
            return op == "instanceof" ? 9 : 0;
        default:
            return 0;
    }
}

}  // namespace

int BinaryOperatorPrecedence(std::string_view op) {
    if (const int precedence = PlainOperatorPrecedence(op); precedence > 0) return precedence;
    // The compound assignments bind as weakly as "=".
    if (op.size() >= 2 && op.back() == '=' && PlainOperatorPrecedence(op.substr(0, op.size() - 1)) >= 5) return 1;
    return 0;
}

int WeakestTopLevelPrecedence(std::string_view text) {
    int weakest = kNoTopLevelOperator;
    int depth = 0;
    bool inString = false;
    size_t wordStart = 0;
    bool wordAtTop = true;  // every byte of the word so far lay outside brackets and strings
    for (size_t k = 0; k <= text.size(); ++k) {
        const char c = k < text.size() ? text[k] : ' ';
        if (inString) {
            wordAtTop = false;
            if (c == '\\') {
                ++k;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == ' ' && depth == 0) {
            if (wordAtTop && k > wordStart) {
                const int precedence = BinaryOperatorPrecedence(text.substr(wordStart, k - wordStart));
                if (precedence > 0) weakest = std::min(weakest, precedence);
            }
            wordStart = k + 1;
            wordAtTop = true;
            continue;
        }
        if (depth > 0) wordAtTop = false;
        switch (c) {
            case '"': inString = true; wordAtTop = false; break;
            case '(': case '[': case '{': ++depth; wordAtTop = false; break;
            case ')': case ']': case '}': if (depth > 0) --depth; wordAtTop = false; break;
            case ',': if (depth == 0) return 0; break;
            default: break;
        }
    }
    return weakest;
}

}  // namespace tarq
