// A small JSON reader for the output of the independent checkers (node, python).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarq::test {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    // Null with a message when the text is not one JSON value.
    static JsonValue Parse(std::string_view text, std::string* error = nullptr);

    Kind kind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool Has(const std::string& key) const;
    // A missing key or index reads as null, so chains of lookups need no checks.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;
    size_t size() const;  // array items or object members
    std::vector<std::string> Keys() const;

    bool AsBool() const { return m_kind == Kind::Bool && m_bool; }
    double AsNumber() const { return m_kind == Kind::Number ? m_number : 0; }
    int64_t AsInt() const { return static_cast<int64_t>(AsNumber()); }
    const std::string& AsString() const;  // strings only; empty otherwise

private:
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    std::map<std::string, JsonValue> m_members;

    friend class JsonParser;
};

}  // namespace tarq::test
