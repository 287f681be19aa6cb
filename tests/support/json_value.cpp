/*
 * Parses JSON text into JsonValue trees by recursive descent and answers lookups on them.
 * JsonParser moves one cursor over a string_view, writes JsonValue's private fields directly as a
 * friend, and keeps only the first error message with its offset. Parse turns any failure into a
 * fresh null value. Lookups on the wrong kind, or on a missing key or index, return shared empty
 * constants by reference, so a chain of lookups needs no checks.
 */
#include "json_value.h"

#include <cstdlib>

namespace tarq::test {

namespace {
// Shared results for failed lookups; they are returned by reference, so they must outlive every
// caller.
const JsonValue kNull;
const std::string kEmpty;
// ParseValue fails when its depth passes this bound; the top value has depth 0, so 256 levels of
// nesting below it still parse.
constexpr int kMaxDepth = 256;
}  // namespace

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : m_text(text) {}

    bool ParseDocument(JsonValue& out) {
        if (!ParseValue(out, 0)) return false;
        SkipBlanks();
        // Only blanks may follow the value; Fail returns false, so any other trailing text fails
        // the whole document.
        return m_pos == m_text.size() || Fail("text after the value");
    }
    const std::string& error() const { return m_error; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_error;

    bool Fail(const std::string& why) {
        // Only the first message is kept, with the cursor offset at the moment of failure.
        if (m_error.empty()) m_error = why + " at offset " + std::to_string(m_pos);
        return false;
    }
    void SkipBlanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    bool Literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) return Fail("bad literal");
        m_pos += word.size();
        return true;
    }
    // Encodes a code point as 1 to 4 UTF-8 bytes; e.g. 0xE9 is below 0x800 and gives 0xC0|3 =
    // 0xC3, then 0x80|0x29 = 0xA9.
    static void AppendUtf8(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    // Reads exactly four hex digits of either case, most significant first, moving the cursor past
    // each digit it reads.
    bool Hex4(uint32_t& out) {
        if (m_pos + 4 > m_text.size()) return Fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
            else return Fail("bad \\u escape");
        }
        return true;
    }
    bool ParseString(std::string& out) {
        // The cursor must be on the opening quote; bytes other than a backslash are copied as they
        // are, with no UTF-8 or control-character check.
        ++m_pos;  // opening quote
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_pos >= m_text.size()) break;
            const char e = m_text[m_pos++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                uint32_t cp = 0;
                if (!Hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && m_text.substr(m_pos, 2) == "\\u") {
                    m_pos += 2;
                    uint32_t low = 0;
                    if (!Hex4(low)) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            // Any other escaped character, such as a quote, a backslash or a slash, stands for
            // itself.
            default: out.push_back(e); break;
            }
        }
        return Fail("unterminated string");
    }
    bool ParseValue(JsonValue& v, int depth) {
        if (depth > kMaxDepth) return Fail("nested too deeply");
        SkipBlanks();
        if (m_pos >= m_text.size()) return Fail("missing value");
        const char c = m_text[m_pos];
        // The kind stays Null; Literal only checks and skips the word.
        if (c == 'n') return Literal("null");
        if (c == 't' || c == 'f') {
            v.m_kind = JsonValue::Kind::Bool;
            v.m_bool = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == '"') {
            v.m_kind = JsonValue::Kind::String;
            return ParseString(v.m_string);
        }
        if (c == '[') {
            v.m_kind = JsonValue::Kind::Array;
            ++m_pos;
            SkipBlanks();
            // The comma expression steps past the bracket and then returns true.
            if (m_pos < m_text.size() && m_text[m_pos] == ']') return ++m_pos, true;
            while (true) {
                v.m_items.emplace_back();
                if (!ParseValue(v.m_items.back(), depth + 1)) return false;
                SkipBlanks();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') { ++m_pos; continue; }
                if (m_pos < m_text.size() && m_text[m_pos] == ']') return ++m_pos, true;
                return Fail("expected , or ]");
            }
        }
        if (c == '{') {
            v.m_kind = JsonValue::Kind::Object;
            ++m_pos;
            SkipBlanks();
            if (m_pos < m_text.size() && m_text[m_pos] == '}') return ++m_pos, true;
            while (true) {
                SkipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != '"') return Fail("expected a key");
                std::string key;
                if (!ParseString(key)) return false;
                SkipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != ':') return Fail("expected :");
                ++m_pos;
                if (!ParseValue(v.m_members[key], depth + 1)) return false;
                SkipBlanks();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') { ++m_pos; continue; }
                if (m_pos < m_text.size() && m_text[m_pos] == '}') return ++m_pos, true;
                return Fail("expected , or }");
            }
        }
        const size_t start = m_pos;
        while (m_pos < m_text.size() && std::string_view("+-0123456789.eE").find(m_text[m_pos]) != std::string_view::npos) ++m_pos;
        if (start == m_pos) return Fail("unexpected character");
        const std::string number(m_text.substr(start, m_pos - start));
        char* end = nullptr;
        v.m_kind = JsonValue::Kind::Number;
        v.m_number = std::strtod(number.c_str(), &end);
        return end == number.c_str() + number.size() || Fail("bad number");
    }
};

JsonValue JsonValue::Parse(std::string_view text, std::string* error) {
    JsonValue v;
    JsonParser p(text);
    if (!p.ParseDocument(v)) {
        if (error) *error = p.error();
        // A fresh value, not the half-filled one, so a failed parse is plain null; a text that is
        // just null gives the same value, and only the error text tells them apart.
        return JsonValue();
    }
    return v;
}

bool JsonValue::Has(const std::string& key) const {
    // False for every kind but Object, whatever the key.
    return m_kind == Kind::Object && m_members.count(key) != 0;
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
    if (m_kind != Kind::Object) return kNull;
    const auto it = m_members.find(key);
    return it == m_members.end() ? kNull : it->second;
}

const JsonValue& JsonValue::operator[](size_t index) const {
    // An index past the end reads as null, like a missing key.
    return m_kind == Kind::Array && index < m_items.size() ? m_items[index] : kNull;
}

size_t JsonValue::size() const {
    // Strings, numbers and the other kinds count as 0.
    return m_kind == Kind::Array ? m_items.size() : m_kind == Kind::Object ? m_members.size() : 0;
}

// Keys come in std::map order, sorted; a value that is not an object has no members and gives
// none.
std::vector<std::string> JsonValue::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : m_members) keys.push_back(k);
    return keys;
}

const std::string& JsonValue::AsString() const {
    // A number or any other kind reads as the shared empty string, not as its text.
    return m_kind == Kind::String ? m_string : kEmpty;
}

}  // namespace tarq::test
