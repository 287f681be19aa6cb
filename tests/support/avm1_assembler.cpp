/*
 * Turns line-based mnemonic text into AVM1 action bytes for test fixtures. AssembleAvm1 strips
 * comments, records labels, splits operands into tokens and passes each statement to
 * AssembleStatement, which checks the operands and calls one Avm1Assembler method. The assembler
 * appends action records to one byte buffer. Every label-relative 16-bit field is first written as
 * zero and queued as a fixup, and Finish patches it once all labels are known, so Finish has to
 * run after the last statement. Avm1 wraps the whole pass and turns an assembly error into a
 * non-fatal gtest failure.
 */
#include "avm1_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "swf_builder.h"

namespace tarq::test {

namespace {

// Pairs a mnemonic with its code for actions that take no operands; every code in the table is
// below 0x80, so each one is emitted as a single byte.
struct SimpleAction {
    const char* name;
    uint8_t code;
};

// Searched linearly and case-insensitively by Avm1SimpleActionCode. Because AssembleStatement
// checks this table before any other mnemonic, an entry here always wins, and "End" can be placed
// mid-stream as a bare 0x00.
constexpr SimpleAction kSimpleActions[] = {
    {"End", 0x00}, {"NextFrame", 0x04}, {"PreviousFrame", 0x05}, {"Play", 0x06},
    {"Stop", 0x07}, {"ToggleQuality", 0x08}, {"StopSounds", 0x09}, {"Add", 0x0A},
    {"Subtract", 0x0B}, {"Multiply", 0x0C}, {"Divide", 0x0D}, {"Equals", 0x0E},
    {"Less", 0x0F}, {"And", 0x10}, {"Or", 0x11}, {"Not", 0x12}, {"StringEquals", 0x13},
    {"StringLength", 0x14}, {"StringExtract", 0x15}, {"Pop", 0x17}, {"ToInteger", 0x18},
    {"GetVariable", 0x1C}, {"SetVariable", 0x1D}, {"SetTarget2", 0x20}, {"StringAdd", 0x21},
    {"GetProperty", 0x22}, {"SetProperty", 0x23}, {"CloneSprite", 0x24},
    {"RemoveSprite", 0x25}, {"Trace", 0x26}, {"StartDrag", 0x27}, {"EndDrag", 0x28},
    {"StringLess", 0x29}, {"Throw", 0x2A}, {"CastOp", 0x2B}, {"ImplementsOp", 0x2C},
    {"RandomNumber", 0x30}, {"MBStringLength", 0x31}, {"CharToAscii", 0x32},
    {"AsciiToChar", 0x33}, {"GetTime", 0x34}, {"MBStringExtract", 0x35},
    {"MBCharToAscii", 0x36}, {"MBAsciiToChar", 0x37}, {"Delete", 0x3A}, {"Delete2", 0x3B},
    {"DefineLocal", 0x3C}, {"CallFunction", 0x3D}, {"Return", 0x3E}, {"Modulo", 0x3F},
    {"NewObject", 0x40}, {"DefineLocal2", 0x41}, {"InitArray", 0x42}, {"InitObject", 0x43},
    {"TypeOf", 0x44}, {"TargetPath", 0x45}, {"Enumerate", 0x46}, {"Add2", 0x47},
    {"Less2", 0x48}, {"Equals2", 0x49}, {"ToNumber", 0x4A}, {"ToString", 0x4B},
    {"PushDuplicate", 0x4C}, {"StackSwap", 0x4D}, {"GetMember", 0x4E}, {"SetMember", 0x4F},
    {"Increment", 0x50}, {"Decrement", 0x51}, {"CallMethod", 0x52}, {"NewMethod", 0x53},
    {"InstanceOf", 0x54}, {"Enumerate2", 0x55}, {"BitAnd", 0x60}, {"BitOr", 0x61},
    {"BitXor", 0x62}, {"BitLShift", 0x63}, {"BitRShift", 0x64}, {"BitURShift", 0x65},
    {"StrictEquals", 0x66}, {"Greater", 0x67}, {"StringGreater", 0x68}, {"Extends", 0x69},
};

// ASCII case-insensitive equality; the size check comes first, so "Call" never matches
// "CallFunction", which is why both can be looked up by exact word.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A label or mnemonic must start with a letter or underscore, so numbers and "-" are never read as
// label names.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// Allows '.' inside a word, so "a.b" scans as one label or mnemonic.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// The quoted flag keeps "null" the string apart from the null keyword, and a quoted word apart
// from a label.
struct Token {
    bool quoted = false;
    std::string text;
};

// Splits operands on commas and blanks; quoted strings keep their escapes decoded.
bool Tokenize(std::string_view s, std::vector<Token>& out, std::string& error) {
    // Commas and blanks both separate, and runs of them collapse, so "1,,2" yields two tokens and
    // an empty operand list is valid. Inside quotes, \n \t \r \0 and \xHH are decoded, and any
    // other escaped character stands for itself (\" and \\). A trailing lone backslash leaves the
    // string unclosed. An unquoted token runs to the next separator and keeps any quote characters
    // literally.
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char d = s[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= s.size()) break;
                    const char e = s[i++];
                    switch (e) {
                    case 'n': d = '\n'; break;
                    case 't': d = '\t'; break;
                    case 'r': d = '\r'; break;
                    case '0': d = '\0'; break;
                    case 'x': {
                        // \x needs exactly two hex digits. With "\x4" before the closing quote,
                        // the pair is `4"` and strtoul stops after one character, so the end check
                        // rejects it.
                        if (i + 2 > s.size()) {
                            error = "bad \\x escape";
                            return false;
                        }
                        const std::string hex(s.substr(i, 2));
                        char* end = nullptr;
                        d = static_cast<char>(std::strtoul(hex.c_str(), &end, 16));
                        if (end != hex.c_str() + 2) {
                            error = "bad \\x escape";
                            return false;
                        }
                        i += 2;
                        break;
                    }
                    default: d = e; break;
                    }
                }
                t.text.push_back(d);
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
        } else {
            while (i < s.size() && s[i] != ',' && !std::isspace(static_cast<unsigned char>(s[i]))) t.text.push_back(s[i++]);
        }
        out.push_back(std::move(t));
    }
    return true;
}

// Base 0 lets strtoll read 0x-prefixed hex and leading-zero octal ("010" is 8). The whole string
// must be consumed, errno catches long long overflow, and lo and hi are inclusive.
bool ParseInteger(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// NaN and the infinities are matched by their exact spellings before strtod. An empty string is
// rejected explicitly because strtod would leave end at its start, which equals start plus a size
// of zero and would pass the final check.
bool ParseNumber(const std::string& s, double& out) {
    if (s == "NaN") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "Infinity" || s == "-Infinity") {
        out = s[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// The order of checks decides the type: keywords first, then a kind:value prefix, then a bare
// integer within int32, then a double. "3" is an Integer and "3.0" a Double. "3000000000" exceeds
// INT32_MAX and so becomes a Double, but "int:3000000000" stays an Integer (up to UINT32_MAX), to
// be written later as a uint32. A colon with an unknown kind or a bad value fails instead of
// falling through to a number.
bool ParsePushValue(const Token& t, PushValue& v, std::string& error) {
    if (t.quoted) {
        v = PushValue::Str(t.text);
        return true;
    }
    const std::string& s = t.text;
    if (s == "null") { v = PushValue::Null(); return true; }
    if (s == "undefined") { v = PushValue::Undefined(); return true; }
    if (s == "true" || s == "false") { v = PushValue::Bool(s == "true"); return true; }
    const size_t colon = s.find(':');
    int64_t n = 0;
    double d = 0;
    if (colon != std::string::npos) {
        const std::string kind = s.substr(0, colon), value = s.substr(colon + 1);
        if (kind == "r" && ParseInteger(value, 0, 255, n)) { v = PushValue::Reg(static_cast<uint8_t>(n)); return true; }
        if (kind == "c" && ParseInteger(value, 0, 255, n)) { v = PushValue::Const8(static_cast<uint8_t>(n)); return true; }
        if (kind == "c16" && ParseInteger(value, 0, 65535, n)) { v = PushValue::Const16(static_cast<uint16_t>(n)); return true; }
        if (kind == "int" && ParseInteger(value, INT32_MIN, UINT32_MAX, n)) { v = PushValue::Int(n); return true; }
        if (kind == "float" && ParseNumber(value, d)) { v = PushValue::F32(d); return true; }
        if (kind == "double" && ParseNumber(value, d)) { v = PushValue::F64(d); return true; }
        error = "bad push value " + s;
        return false;
    }
    if (ParseInteger(s, INT32_MIN, INT32_MAX, n)) { v = PushValue::Int(n); return true; }
    if (ParseNumber(s, d)) { v = PushValue::F64(d); return true; }
    error = "bad push value " + s;
    return false;
}

// Quoted or empty tokens are never labels; the text must be an identifier start followed by
// identifier characters.
bool IsLabelName(const Token& t) {
    if (t.quoted || t.text.empty() || !IsIdentifierStart(t.text[0])) return false;
    for (char c : t.text)
        if (!IsIdentifierChar(c)) return false;
    return true;
}

// Every token from `from` on must hold an even count of hex digits, and each pair becomes one
// byte, so "0300" gives two bytes. The pair is prefixed with "0x" so ParseInteger reads it as hex,
// which means a token that itself starts with "0x" fails. No tokens gives empty output.
bool ParseHexBytes(const std::vector<Token>& tokens, size_t from, Bytes& out, std::string& error) {
    for (size_t i = from; i < tokens.size(); ++i) {
        const std::string& s = tokens[i].text;
        if (tokens[i].quoted || s.size() % 2 != 0) {
            error = "bad payload bytes " + s;
            return false;
        }
        for (size_t k = 0; k < s.size(); k += 2) {
            int64_t b = 0;
            if (!ParseInteger("0x" + s.substr(k, 2), 0, 255, b)) {
                error = "bad payload bytes " + s;
                return false;
            }
            out.push_back(static_cast<uint8_t>(b));
        }
    }
    return true;
}

// One statement into the assembler; false with a cause.
bool AssembleStatement(Avm1Assembler& a, const std::string& mnemonic, const std::vector<Token>& ops,
                       std::string& error) {
    namespace code = avm1_code;
    // These helpers write an error prefixed with the mnemonic and return false; `integer` rejects
    // quoted tokens even when their text is numeric.
    auto count = [&](size_t lo, size_t hi) {
        if (ops.size() < lo || ops.size() > hi) {
            error = mnemonic + ": wrong number of operands";
            return false;
        }
        return true;
    };
    auto integer = [&](size_t i, int64_t lo, int64_t hi, int64_t& out) {
        if (ops[i].quoted || !ParseInteger(ops[i].text, lo, hi, out)) {
            error = mnemonic + ": bad number " + ops[i].text;
            return false;
        }
        return true;
    };
    auto string = [&](size_t i, std::string& out) {
        if (!ops[i].quoted) {
            error = mnemonic + ": expected a quoted string";
            return false;
        }
        out = ops[i].text;
        return true;
    };
    int64_t n = 0, m = 0;
    std::string s1, s2;
    // One writer is shared by the branches; each branch returns after using it, so it never
    // carries bytes over between statements.
    ByteWriter w;

    // The simple table is checked first, and its actions take no operands.
    if (const int simple = Avm1SimpleActionCode(mnemonic); simple >= 0) {
        if (!count(0, 0)) return false;
        a.Action(static_cast<uint8_t>(simple));
        return true;
    }
    // The first operand is the code, the rest are hex payload. Below 0x80 no payload is allowed.
    // From 0x80 up, a length is always written, so "Action 0x81" emits 81 followed by a zero
    // length.
    if (SameWord(mnemonic, "Action")) {
        if (!count(1, SIZE_MAX) || !integer(0, 0, 255, n)) return false;
        Bytes payload;
        if (!ParseHexBytes(ops, 1, payload, error)) return false;
        if (n < code::kFirstWithPayload && !payload.empty()) {
            error = "Action: codes below 0x80 carry no payload";
            return false;
        }
        if (n < code::kFirstWithPayload) a.Action(static_cast<uint8_t>(n));
        else a.Action(static_cast<uint8_t>(n), payload);
        return true;
    }
    // Each operand becomes one typed value. With no operands, a Push carrying an empty payload is
    // still emitted.
    if (SameWord(mnemonic, "Push")) {
        std::vector<PushValue> values;
        for (const auto& t : ops) {
            PushValue v;
            if (!ParsePushValue(t, v, error)) return false;
            values.push_back(v);
        }
        a.Push(values);
        return true;
    }
    // Every operand must be quoted; none may be a bare word.
    if (SameWord(mnemonic, "ConstantPool")) {
        std::vector<std::string> strings;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (!string(i, s1)) return false;
            strings.push_back(s1);
        }
        a.ConstantPool(strings);
        return true;
    }
    // A label-shaped operand becomes a patched, signed, label-relative branch; anything else must
    // be a literal signed 16-bit offset. Digits cannot start a label, so "-4" or "12" always take
    // the literal path.
    if (SameWord(mnemonic, "If") || SameWord(mnemonic, "Jump")) {
        if (!count(1, 1)) return false;
        const uint8_t c = SameWord(mnemonic, "If") ? code::kIf : code::kJump;
        if (IsLabelName(ops[0])) {
            a.Branch(c, ops[0].text);
            return true;
        }
        if (!integer(0, INT16_MIN, INT16_MAX, n)) return false;
        a.BranchBy(c, static_cast<int16_t>(n));
        return true;
    }
    if (SameWord(mnemonic, "GotoFrame")) {
        if (!count(1, 1) || !integer(0, 0, 65535, n)) return false;
        w.U16(static_cast<uint16_t>(n));
        a.Action(code::kGotoFrame, w.bytes());
        return true;
    }
    if (SameWord(mnemonic, "GetURL")) {
        if (!count(2, 2) || !string(0, s1) || !string(1, s2)) return false;
        w.String(s1);
        w.String(s2);
        a.Action(code::kGetUrl, w.bytes());
        return true;
    }
    if (SameWord(mnemonic, "StoreRegister")) {
        if (!count(1, 1) || !integer(0, 0, 255, n)) return false;
        a.Action(code::kStoreRegister, {static_cast<uint8_t>(n)});
        return true;
    }
    // The frame is written as a 16-bit field, followed by the one-byte skip count.
    if (SameWord(mnemonic, "WaitForFrame")) {
        if (!count(2, 2) || !integer(0, 0, 65535, n) || !integer(1, 0, 255, m)) return false;
        w.U16(static_cast<uint16_t>(n));
        w.U8(static_cast<uint8_t>(m));
        a.Action(code::kWaitForFrame, w.bytes());
        return true;
    }
    if (SameWord(mnemonic, "SetTarget") || SameWord(mnemonic, "GoToLabel")) {
        if (!count(1, 1) || !string(0, s1)) return false;
        w.String(s1);
        a.Action(SameWord(mnemonic, "SetTarget") ? code::kSetTarget : code::kGoToLabel, w.bytes());
        return true;
    }
    // Both take a single byte operand as their whole payload.
    if (SameWord(mnemonic, "WaitForFrame2") || SameWord(mnemonic, "GetURL2")) {
        if (!count(1, 1) || !integer(0, 0, 255, n)) return false;
        a.Action(SameWord(mnemonic, "GetURL2") ? code::kGetUrl2 : code::kWaitForFrame2, {static_cast<uint8_t>(n)});
        return true;
    }
    if (SameWord(mnemonic, "GotoFrame2")) {
        // play flag, then an optional scene bias
        if (!count(1, 2) || !integer(0, 0, 1, n)) return false;
        // Bit 0 is the play flag given as the operand, and bit 1 is set when a scene bias follows.
        // For example, "GotoFrame2 1, 5" writes flags 0x03 and then a 16-bit 5.
        w.U8(static_cast<uint8_t>(n | (ops.size() == 2 ? 2 : 0)));
        if (ops.size() == 2) {
            if (!integer(1, 0, 65535, m)) return false;
            w.U16(static_cast<uint16_t>(m));
        }
        a.Action(code::kGotoFrame2, w.bytes());
        return true;
    }
    if (SameWord(mnemonic, "Call")) {
        if (!count(0, 0)) return false;
        // An explicit empty payload picks the length-writing overload, so Call is emitted with a
        // zero length even though it has no operands.
        a.Action(code::kCall, {});
        return true;
    }
    if (SameWord(mnemonic, "With")) {
        if (!count(1, 1) || !IsLabelName(ops[0])) {
            error = "With: expected the label ending the block";
            return false;
        }
        // With's payload is nothing but the patched block-size field.
        a.ActionSizedToLabel(code::kWith, {}, ops[0].text);
        return true;
    }
    if (SameWord(mnemonic, "DefineFunction")) {
        if (!count(2, SIZE_MAX) || !string(0, s1)) return false;
        if (!IsLabelName(ops.back())) {
            error = "DefineFunction: expected the label ending the body";
            return false;
        }
        w.String(s1);
        // The parameter count excludes the name and the end label: "f", "a", "b", end is 4
        // operands, so 2 parameters.
        w.U16(static_cast<uint16_t>(ops.size() - 2));
        for (size_t i = 1; i + 1 < ops.size(); ++i) {
            if (!string(i, s2)) return false;
            w.String(s2);
        }
        a.ActionSizedToLabel(code::kDefineFunction, w.bytes(), ops.back().text);
        return true;
    }
    if (SameWord(mnemonic, "DefineFunction2")) {
        // name, registers, flags, (register, name) pairs, end label
        if (ops.size() < 4 || (ops.size() - 4) % 2 != 0) {
            error = "DefineFunction2: expected name, registers, flags, register/name pairs and the end label";
            return false;
        }
        if (!string(0, s1) || !integer(1, 0, 255, n) || !integer(2, 0, 65535, m)) return false;
        if (!IsLabelName(ops.back())) {
            error = "DefineFunction2: expected the label ending the body";
            return false;
        }
        std::vector<Avm1Assembler::FunctionParameter> parameters;
        for (size_t i = 3; i + 1 < ops.size(); i += 2) {
            int64_t reg = 0;
            if (!integer(i, 0, 255, reg) || !string(i + 1, s2)) return false;
            parameters.push_back({static_cast<uint8_t>(reg), s2});
        }
        a.DefineFunction2(s1, static_cast<uint8_t>(n), static_cast<uint16_t>(m), parameters, ops.back().text);
        return true;
    }
    // The five-operand form is tried before the general Try. It writes the flags exactly as given
    // rather than deriving them from the labels, and all three labels are required.
    if (SameWord(mnemonic, "Try") && ops.size() == 5) {
        // flags, the labels ending the try, catch and finally blocks, then the catch name or r:N
        if (!integer(0, 0, 255, n)) return false;
        for (size_t i = 1; i <= 3; ++i) {
            if (!IsLabelName(ops[i])) {
                error = "Try: expected the labels ending the try, catch and finally blocks";
                return false;
            }
        }
        w.U8(static_cast<uint8_t>(n));
        w.U16(0);
        w.U16(0);
        w.U16(0);
        // When flags bit 2 is set, the catch operand must parse as an r:N push value; otherwise it
        // must be a quoted name.
        constexpr int64_t kCatchInRegister = 4;
        if (n & kCatchInRegister) {
            PushValue reg;
            if (!ParsePushValue(ops[4], reg, error) || reg.type != PushValue::Type::Register) {
                error = "Try: expected r:N for a catch register";
                return false;
            }
            w.U8(static_cast<uint8_t>(reg.integer));
        } else {
            if (!string(4, s1)) return false;
            w.String(s1);
        }
        a.ActionWithLabelSpans(code::kTry, w.bytes(),
                               {{1, "", ops[1].text}, {3, ops[1].text, ops[2].text}, {5, ops[2].text, ops[3].text}});
        return true;
    }
    // In the four-operand form the flags are derived in Avm1Assembler::Try from which labels are
    // present.
    if (SameWord(mnemonic, "Try")) {
        if (!count(4, 4)) return false;
        Avm1Assembler::CatchTarget target;
        if (ops[0].quoted) {
            target.name = ops[0].text;
        } else if (ops[0].text.rfind("r:", 0) == 0 && ParseInteger(ops[0].text.substr(2), 0, 255, n)) {
            target.inRegister = true;
            target.reg = static_cast<uint8_t>(n);
        } else {
            error = "Try: the catch target is a quoted name or r:N";
            return false;
        }
        std::string ends[3];
        for (int i = 0; i < 3; ++i) {
            const Token& t = ops[static_cast<size_t>(i) + 1];
            // "-" is accepted only for the catch and finally ends. It leaves that end as an empty
            // string, which Try takes to mean the block is absent.
            if (t.text == "-" && !t.quoted && i > 0) continue;
            if (!IsLabelName(t)) {
                error = "Try: expected block end labels (\"-\" for no catch or finally)";
                return false;
            }
            ends[i] = t.text;
        }
        a.Try(target, ends[0], ends[1], ends[2]);
        return true;
    }
    if (SameWord(mnemonic, "Bytes")) {
        Bytes raw;
        if (!ParseHexBytes(ops, 0, raw, error)) return false;
        a.Raw(raw);
        return true;
    }
    error = "unknown mnemonic " + mnemonic;
    return false;
}

}  // namespace

// Returns an int so that -1 can signal that the mnemonic has no entry.
int Avm1SimpleActionCode(std::string_view mnemonic) {
    for (const auto& s : kSimpleActions)
        if (SameWord(mnemonic, s.name)) return s.code;
    return -1;
}

void Avm1Assembler::Action(uint8_t code) {
    m_bytes.push_back(code);
}

// The record form is the code, a 16-bit payload length and the payload.
void Avm1Assembler::Action(uint8_t code, const Bytes& payload) {
    ByteWriter w;
    w.U8(code);
    w.U16(static_cast<uint16_t>(payload.size()));
    w.Append(payload);
    m_bytes.insert(m_bytes.end(), w.bytes().begin(), w.bytes().end());
}

// Each value is written as its type byte followed by data chosen by type. Null and Undefined carry
// only the type byte, Register, Boolean and Constant8 carry one byte, and Float is narrowed from
// the stored double.
void Avm1Assembler::Push(const std::vector<PushValue>& values) {
    ByteWriter w;
    for (const auto& v : values) {
        w.U8(static_cast<uint8_t>(v.type));
        switch (v.type) {
        case PushValue::Type::String: w.String(v.text); break;
        case PushValue::Type::Float: w.F32(static_cast<float>(v.number)); break;
        case PushValue::Type::Null:
        case PushValue::Type::Undefined: break;
        case PushValue::Type::Register:
        case PushValue::Type::Boolean:
        case PushValue::Type::Constant8: w.U8(static_cast<uint8_t>(v.integer)); break;
        case PushValue::Type::Double: {
            // AVM1 stores the high 32 bits of the double first.
            ByteWriter d;
            // The eight bytes from F64 are rotated by four, so b0..b7 are written as b4..b7 and
            // then b0..b3.
            d.F64(v.number);
            const Bytes& b = d.bytes();
            w.Append(Bytes(b.begin() + 4, b.end()));
            w.Append(Bytes(b.begin(), b.begin() + 4));
            break;
        }
        case PushValue::Type::Integer: w.U32(static_cast<uint32_t>(v.integer)); break;
        case PushValue::Type::Constant16: w.U16(static_cast<uint16_t>(v.integer)); break;
        }
    }
    Action(avm1_code::kPush, w.bytes());
}

// The string count comes first as a 16-bit field, then the strings in order.
void Avm1Assembler::ConstantPool(const std::vector<std::string>& strings) {
    ByteWriter w;
    w.U16(static_cast<uint16_t>(strings.size()));
    for (const auto& s : strings) w.String(s);
    Action(avm1_code::kConstantPool, w.bytes());
}

void Avm1Assembler::Branch(uint8_t code, const std::string& label) {
    // A zero offset is a placeholder. The fixup targets the last two bytes and counts from the end
    // of this action, signed, so a label placed right after the branch resolves to 0.
    Action(code, {0, 0});
    m_fixups.push_back({m_bytes.size() - 2, m_bytes.size(), {}, label, true});
}

// The literal offset is written unchanged; no fixup is recorded.
void Avm1Assembler::BranchBy(uint8_t code, int16_t offset) {
    ByteWriter w;
    w.S16(offset);
    Action(code, w.bytes());
}

// Appends a zero size placeholder as the last payload field, with an unsigned fixup measured from
// the action's end, so the label must come at or after that point.
void Avm1Assembler::ActionSizedToLabel(uint8_t code, const Bytes& payloadBeforeSize, const std::string& label) {
    Bytes payload = payloadBeforeSize;
    payload.push_back(0);
    payload.push_back(0);
    Action(code, payload);
    m_fixups.push_back({m_bytes.size() - 2, m_bytes.size(), {}, label, false});
}

void Avm1Assembler::DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                                    const std::vector<FunctionParameter>& parameters, const std::string& endLabel) {
    // Layout: name, parameter count, register count, flags, the (register, name) pairs, then the
    // patched code size.
    ByteWriter w;
    w.String(name);
    w.U16(static_cast<uint16_t>(parameters.size()));
    w.U8(registerCount);
    w.U16(flags);
    for (const auto& p : parameters) {
        w.U8(p.reg);
        w.String(p.name);
    }
    ActionSizedToLabel(avm1_code::kDefineFunction2, w.bytes(), endLabel);
}

void Avm1Assembler::Try(const CatchTarget& target, const std::string& tryEnd, const std::string& catchEnd,
                        const std::string& finallyEnd) {
    constexpr uint8_t kHasCatch = 0x01, kHasFinally = 0x02, kCatchInRegister = 0x04;
    ByteWriter w;
    // For example, a named target with catchEnd set and finallyEnd empty gives flags 0x01.
    w.U8(static_cast<uint8_t>((catchEnd.empty() ? 0 : kHasCatch) | (finallyEnd.empty() ? 0 : kHasFinally) |
                              (target.inRegister ? kCatchInRegister : 0)));
    w.U16(0);
    w.U16(0);
    w.U16(0);
    if (target.inRegister) w.U8(target.reg);
    else w.String(target.name);
    // Taken before Action runs, so it is the offset of the payload's first byte. The size fields
    // follow the one-byte flags at start+1, +3 and +5.
    const size_t start = m_bytes.size() + 3;  // the payload follows code and length
    Action(avm1_code::kTry, w.bytes());
    const size_t end = m_bytes.size();
    m_fixups.push_back({start + 1, end, {}, tryEnd, false});
    // The catch size counts from the tryEnd label. Finally counts from catchEnd, or from tryEnd
    // when there is no catch. The size of an absent block stays 0.
    if (!catchEnd.empty()) m_fixups.push_back({start + 3, 0, tryEnd, catchEnd, false});
    if (!finallyEnd.empty())
        m_fixups.push_back({start + 5, 0, catchEnd.empty() ? tryEnd : catchEnd, finallyEnd, false});
}

void Avm1Assembler::ActionWithLabelSpans(uint8_t code, const Bytes& payload, const std::vector<LabelSpan>& spans) {
    Action(code, payload);
    // Computed after Action, from the buffer's end. The span fields are payload-relative, and an
    // empty `from` leaves the base at the end of the action.
    const size_t payloadStart = m_bytes.size() - payload.size();
    for (const auto& span : spans) {
        m_fixups.push_back({payloadStart + span.field, m_bytes.size(), span.from, span.to, false});
    }
}

// No length and no fixup, so any bytes can be placed, including malformed records.
void Avm1Assembler::Raw(const Bytes& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

void Avm1Assembler::Label(const std::string& name) {
    // Records the offset the next action will start at. Duplicates are accepted here and rejected
    // by Finish.
    m_labels.emplace_back(name, m_bytes.size());
}

// Finish is const and patches a copy, so it can be called more than once. Duplicate labels are
// found by pairwise comparison.
bool Avm1Assembler::Finish(Bytes& out, std::string& error, bool appendEnd) const {
    for (size_t i = 0; i < m_labels.size(); ++i)
        for (size_t k = i + 1; k < m_labels.size(); ++k)
            if (m_labels[i].first == m_labels[k].first) {
                error = "duplicate label " + m_labels[i].first;
                return false;
            }
    out = m_bytes;
    auto find = [&](const std::string& name, size_t& at) {
        const auto it = std::find_if(m_labels.begin(), m_labels.end(), [&](const auto& l) { return l.first == name; });
        if (it == m_labels.end()) {
            error = "unknown label " + name;
            return false;
        }
        at = it->second;
        return true;
    };
    for (const auto& f : m_fixups) {
        // The base is the end of the fixup's own action, or the offset of its base label when one
        // is set.
        size_t target = 0, base = f.base;
        if (!find(f.label, target) || (!f.baseLabel.empty() && !find(f.baseLabel, base))) return false;
        // For example, a Jump written at offset 10 takes 5 bytes, so its base is 15; a label at 20
        // gives 5, and a label at 3 gives -12, which only signed fields accept.
        const int64_t distance = static_cast<int64_t>(target) - static_cast<int64_t>(base);
        const bool fits = f.isSigned ? distance >= INT16_MIN && distance <= INT16_MAX : distance >= 0 && distance <= UINT16_MAX;
        if (!fits) {
            error = "label " + f.label + " out of reach";
            return false;
        }
        // The low byte comes first. A negative distance is written in two's complement through the
        // uint64 cast, so -12 becomes F4 FF.
        out[f.field] = static_cast<uint8_t>(distance);
        out[f.field + 1] = static_cast<uint8_t>(static_cast<uint64_t>(distance) >> 8);
    }
    // End is added after patching, so a label after the last statement names the End byte's
    // offset.
    if (appendEnd) out.push_back(avm1_code::kEnd);
    return true;
}

Avm1Result AssembleAvm1(std::string_view text, const Avm1Options& options) {
    Avm1Result result;
    Avm1Assembler a;
    int lineNumber = 0;
    size_t pos = 0;
    // Using <= processes a last line that has no newline. Text that ends in a newline yields one
    // extra empty line, which is skipped.
    while (pos <= text.size()) {
        const size_t eol = std::min(text.find('\n', pos), text.size());
        std::string line(text.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNumber;
        // Returns at once with ok false. The bytes are still empty at this point, because they are
        // filled only by Finish.
        auto fail = [&](const std::string& cause) {
            result.error = "line " + std::to_string(lineNumber) + ": " + cause;
            return result;
        };
        // Comments start outside strings only.
        bool inString = false;
        // A backslash inside a string skips the next character, so \" does not toggle the string
        // state. A ';' or "//" outside a string cuts the rest of the line.
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && inString) { ++i; continue; }
            if (line[i] == '"') inString = !inString;
            if (!inString && (line[i] == ';' || (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/'))) {
                line.resize(i);
                break;
            }
        }
        size_t i = 0;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Blank and comment-only lines are skipped but still counted in lineNumber.
        if (i == line.size()) continue;
        size_t word = i;
        while (word < line.size() && IsIdentifierChar(line[word])) ++word;
        // A word followed by ':' is a label, and the loop allows several on one line, as in "a: b:
        // Push 1". A word such as "1:" fails the start check and is read as the mnemonic "1".
        while (word > i && word < line.size() && line[word] == ':' && IsIdentifierStart(line[i])) {
            a.Label(line.substr(i, word - i));
            i = word + 1;
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            word = i;
            while (word < line.size() && IsIdentifierChar(line[word])) ++word;
        }
        // A line holding only labels emits nothing.
        if (i == line.size()) continue;
        const std::string mnemonic = line.substr(i, word - i);
        // Happens when the first non-blank character cannot be part of a word, such as a quote.
        if (mnemonic.empty()) return fail("expected a mnemonic");
        std::vector<Token> ops;
        std::string error;
        // Operands start right after the mnemonic word, so "Push1" reads as the mnemonic "Push1",
        // not as Push with 1.
        if (!Tokenize(std::string_view(line).substr(word), ops, error)) return fail(error);
        if (!AssembleStatement(a, mnemonic, ops, error)) return fail(error);
    }
    std::string error;
    // Finish errors carry no line number. The bytes are cleared because Finish copies the buffer
    // into `out` before it fails.
    if (!a.Finish(result.bytes, error, options.appendEnd)) {
        result.error = error;
        result.bytes.clear();
        return result;
    }
    result.ok = true;
    return result;
}

Bytes Avm1(std::string_view text, const Avm1Options& options) {
    Avm1Result r = AssembleAvm1(text, options);
    // ADD_FAILURE does not stop the test; on failure the returned bytes are empty.
    if (!r.ok) ADD_FAILURE() << "AVM1 text does not assemble: " << r.error;
    return r.bytes;
}

}  // namespace tarq::test
