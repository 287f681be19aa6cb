#include "fla/action_records.h"
#include "fla/action_record_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fla/le_bytes.h"

namespace tarq {
namespace {

constexpr std::string_view kFieldSeparator{"\x5E\xB0", 2};
constexpr size_t kArchiveStringShortMax = 63;
constexpr size_t kArchiveStringMediumMax = 16383;
constexpr std::string_view kDoubledVar = "var var ";
constexpr size_t kDoubledVarCut = 4;

// Operand rows after the u32 StatementId: P = P1, Q = P2, 1..5 = T1..T5, a..f = F1..F6.
// Goto and the component-action head have forms of their own.
struct OperandRow {
    int32_t id;
    std::string_view operands;
};
constexpr OperandRow kOperandRows[] = {
    {5, "P12abc"},     {6, "P1a2b"},     {7, "PQ1ab2cd"}, {8, "P1a"},      {10, "P12a"},
    {15, "P1"},        {17, "P1"},       {20, "P1"},      {22, "P1a"},     {23, "PQ1a2b"},
    {24, "P1a2b"},     {25, "PQ1a2b3"},  {26, "P1a2345bcd"}, {27, "P1a"},  {28, "P1"},
    {30, "P1a"},       {31, "P1ab"},     {32, "P1ab2cd"}, {36, "P1a"},     {37, "P12"},
    {39, "P1"},        {40, "P1"},       {41, "P1"},      {43, "P1"},      {47, "P12"},
    {50, "P1a"},       {53, "P1"},       {55, "P1a"},     {56, "P1a"},     {58, ""},
    // Method definition head, after the pattern of the function declaration head.
    {60, "P123"},
};

// The rows indexed by statement id, so that every entry finds its row at once.
constexpr int32_t kOperandIdLimit = 64;
struct OperandIndex {
    std::array<std::string_view, kOperandIdLimit> operands{};
    std::array<bool, kOperandIdLimit> known{};
};
constexpr OperandIndex kOperandIndex = [] {
    OperandIndex index;
    for (const auto& row : kOperandRows) {
        index.operands[static_cast<size_t>(row.id)] = row.operands;
        index.known[static_cast<size_t>(row.id)] = true;
    }
    return index;
}();

std::optional<std::string_view> OperandsOf(int32_t id) {
    if (id < 0 || id >= kOperandIdLimit || !kOperandIndex.known[static_cast<size_t>(id)]) return std::nullopt;
    return kOperandIndex.operands[static_cast<size_t>(id)];
}

// The first separator at or after `pos`, or npos: the same as find, with the search for its
// first byte left to memchr and no general comparison per candidate.
size_t NextSeparator(std::string_view line, size_t pos) {
    const char* const data = line.data();
    // Most fields are a few digits: a plain look at their bytes ends sooner than a call.
    constexpr size_t kShortField = 16;
    for (const size_t shortEnd = std::min(line.size(), pos + kShortField); pos + 1 < shortEnd; ++pos) {
        if (data[pos] == kFieldSeparator[0] && data[pos + 1] == kFieldSeparator[1]) return pos;
    }
    while (pos + 1 < line.size()) {
        const void* hit = std::memchr(data + pos, kFieldSeparator[0], line.size() - 1 - pos);
        if (!hit) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
        if (data[at + 1] == kFieldSeparator[1]) return at;
        pos = at + 1;
    }
    return std::string_view::npos;
}

int32_t IntegerField(std::string_view field) {
    uint32_t value = 0;
    for (char c : field) value = value * 10 + (static_cast<uint8_t>(c) - 0x30u);
    return static_cast<int32_t>(value);
}

void AppendArchiveString(std::string& out, std::string_view text) {
    const size_t n = text.size();
    if (n <= kArchiveStringShortMax) {
        AppendLe8(out, static_cast<uint8_t>(n));
    } else if (n <= kArchiveStringMediumMax) {
        AppendLe8(out, 0xFF);
        AppendLe16(out, static_cast<uint16_t>(n));
    } else {
        out.append("\xFF\xFF\xFF", 3);
        AppendLe32(out, static_cast<uint32_t>(n));
    }
    out.append(text);
}

// The quote rule on a view: the text itself, or the part inside its outer quotes.
std::string_view QuoteRuleView(std::string_view text) {
    const size_t n = text.size();
    if (n <= 1 || text.front() != '"' || text.back() != '"') return text;
    for (size_t i = 1; i + 1 < n; ++i) {
        if (text[i] == '"' && text[i - 1] != '\\') return text;
    }
    return text.substr(1, n - 2);
}

}  // namespace

std::string ArchiveString(std::string_view text) {
    std::string out;
    AppendArchiveString(out, text);
    return out;
}

std::string ApplyQuoteRule(std::string_view text) { return std::string(QuoteRuleView(text)); }

namespace {

// How many leading fields the entry of statement `id` reads (all of its operands lie in them).
size_t FieldsReadByEntry(int32_t id) {
    constexpr size_t kFirstText = 3;
    constexpr size_t kFirstFlag = kFirstText + kActionRecordTexts;
    if (id == kStatementGoto) return kFirstFlag + 1;  // up to F1
    if (id == kStatementComponentActions) return 3;   // up to P2
    const auto row = OperandsOf(id);
    if (!row) return 1;
    size_t count = 1;
    for (const char op : *row) {
        size_t needed = 0;
        if (op == 'P') needed = 2;
        else if (op == 'Q') needed = 3;
        else if (op >= '1' && op <= '5') needed = kFirstText + static_cast<size_t>(op - '1') + 1;
        else if (op >= 'a' && op <= 'f') needed = kFirstFlag + static_cast<size_t>(op - 'a') + 1;
        count = std::max(count, needed);
    }
    return count;
}

// Text `t` of a record whose id is set: the field with the quote rule applied where it applies.
void SetText(ActionRecordView& r, size_t t, std::string_view field) {
    // A switch's subject, like a returned value and a case, is an expression: a string literal
    // there keeps its quotes.
    const int32_t id = r.head.StatementId;
    const bool literal = (t == 0 && (id == kStatementReturn || id == kStatementCase || id == kStatementSwitch)) ||
                         (t == 1 && id == kStatementGoto);
    r.T[t] = literal ? field : QuoteRuleView(field);
    r.quoted[t] = r.T[t].size() != field.size();
}

// Reads the line's fields in order into a view, stopping after `limit` fields, or, with no
// limit, after as many as the statement's entry reads.
ActionRecordView ParseFields(std::string_view line, std::optional<size_t> limit) {
    ActionRecordView r;
    size_t count = limit.value_or(kActionRecordFields);
    size_t pos = 0;
    for (size_t i = 0; i < count && pos <= line.size(); ++i) {
        std::string_view field;
        const size_t sep = NextSeparator(line, pos);
        if (sep == std::string_view::npos) {
            field = line.substr(pos);
            pos = line.size() + 1;  // the fields after it are missing
        } else {
            field = line.substr(pos, sep - pos);
            pos = sep + kFieldSeparator.size();
        }
        if (i == 0) {
            r.head.StatementId = IntegerField(field);
            if (!limit) count = FieldsReadByEntry(r.head.StatementId);
        } else if (i == 1) {
            r.head.P1 = IntegerField(field);
        } else if (i == 2) {
            r.P2 = IntegerField(field);
        } else if (i < 3 + kActionRecordTexts) {
            SetText(r, i - 3, field);
        } else {
            r.F[i - 3 - kActionRecordTexts] = IntegerField(field);
        }
    }
    return r;
}

constexpr size_t kNoFlag = kActionRecordFlags;

// The flag that tells whether text `t` is an expression (1) or a literal string (0), or kNoFlag
// for a text that has none.
size_t ExpressionFlagOf(const ActionRecordView& record, size_t t) {
    switch (record.head.StatementId) {
        case 5: case 6: case 23: case 25:  // getURL, fscommand, setProperty, duplicateMovieClip
            return t <= 1 ? t : kNoFlag;
        case 8: case 22: case 26: case 27: case 30:  // tellTarget, call, startDrag, trace, removeMovieClip
            return t == 0 ? 0 : kNoFlag;
        case 7: case 32:  // loadMovie, loadVariables: the target's flag only when loading into a target
            if (t == 0) return 0;
            return t == 1 && record.F[3] == 1 ? 2 : kNoFlag;
        case 31:  // unloadMovie from a target, not from a level
            return t == 0 && record.F[1] == 1 ? 0 : kNoFlag;
        default: return kNoFlag;
    }
}

// A text that was one quoted string literal in a field that takes a literal: the authoring tool
// takes such a field as the string it stands as (expression flag 0), not as source.
bool IsLiteralOperand(const ActionRecordView& record, size_t t) {
    if (!record.quoted[t]) return false;
    // A frame label is a string whatever it holds, and has no flag.
    const bool label = record.head.StatementId == kStatementGoto && record.P2 == kGotoLabel && t == 0;
    return label || ExpressionFlagOf(record, t) != kNoFlag;
}

// Flag `f` as written: a literal operand's flag is 0 even where the decompiler called the quoted
// string an expression, since its quotes are gone.
int32_t WrittenFlag(const ActionRecordView& record, size_t f) {
    for (size_t t = 0; t < kActionRecordTexts; ++t) {
        if (IsLiteralOperand(record, t) && ExpressionFlagOf(record, t) == f) return 0;
    }
    return record.F[f];
}

// The string a quoted literal's inner text stands for: the decompiler escapes backspace, tab,
// line feed, form feed, carriage return, both quotes and the backslash, pushed control bytes as
// \xNN, and the line and paragraph separators of UTF-8 text as \u2028 and \u2029.
void AppendUnescaped(std::string& out, std::string_view text) {
    auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const char letter = k + 1 < text.size() ? text[k + 1] : 0;
        char value = 0;
        switch (c == '\\' ? letter : 0) {
            case 'b': value = '\b'; break;
            case 't': value = '\t'; break;
            case 'n': value = '\n'; break;
            case 'f': value = '\f'; break;
            case 'r': value = '\r'; break;
            case '"': case '\'': case '\\': value = letter; break;
            case 'x':
                if (k + 3 < text.size() && hexDigit(text[k + 2]) >= 0 && hexDigit(text[k + 3]) >= 0) {
                    out += static_cast<char>(hexDigit(text[k + 2]) * 16 + hexDigit(text[k + 3]));
                    k += 3;
                    continue;
                }
                break;
            case 'u': {
                uint32_t codePoint = 0;
                size_t digits = 0;
                for (; digits < 4 && k + 2 + digits < text.size() && hexDigit(text[k + 2 + digits]) >= 0; ++digits) {
                    codePoint = codePoint * 16 + static_cast<uint32_t>(hexDigit(text[k + 2 + digits]));
                }
                // Only the three-byte characters the decompiler escapes so: the text is UTF-8.
                if (digits == 4 && codePoint >= 0x800 && (codePoint < 0xD800 || codePoint > 0xDFFF)) {
                    out += static_cast<char>(0xE0 | (codePoint >> 12));
                    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (codePoint & 0x3F));
                    k += 5;
                    continue;
                }
                break;
            }
            default: break;
        }
        if (value == 0) {
            out += c;  // no escape: the byte stands for itself
        } else {
            out += value;
            ++k;
        }
    }
}

}  // namespace

ActionRecordView ParseActionRecordView(std::string_view line) { return ParseFields(line, kActionRecordFields); }

ActionRecordView ParseActionRecordEntryFields(std::string_view line) { return ParseFields(line, std::nullopt); }

ActionRecordView ActionRecordFromFields(const RecordFields& fields) {
    ActionRecordView r;
    r.head.StatementId = static_cast<int32_t>(fields.id);
    r.head.P1 = static_cast<int32_t>(fields.p1);
    r.P2 = static_cast<int32_t>(fields.p2);
    for (size_t t = 0; t < kActionRecordTexts; ++t) {
        if (!fields.texts[t].empty()) SetText(r, t, fields.texts[t]);
    }
    for (size_t f = 0; f < kActionRecordFlags; ++f) r.F[f] = static_cast<int32_t>(fields.flags[f]);
    return r;
}

ActionRecord ParseActionRecordLine(std::string_view line) {
    const ActionRecordView view = ParseActionRecordView(line);
    ActionRecord r;
    r.head = view.head;
    r.P2 = view.P2;
    for (size_t t = 0; t < kActionRecordTexts; ++t) {
        if (IsLiteralOperand(view, t)) {
            AppendUnescaped(r.T[t], view.T[t]);
        } else {
            r.T[t] = std::string(view.T[t]);
        }
    }
    for (size_t f = 0; f < kActionRecordFlags; ++f) r.F[f] = WrittenFlag(view, f);
    return r;
}

bool AppendActionEntry(std::string& out, const ActionRecordView& record) {
    const int32_t id = record.head.StatementId;
    if (id == kStatementComponentActions) {
        AppendLe32(out, static_cast<uint32_t>(id));
        // A decimal number: one plain length byte is enough.
        const std::string digits = std::to_string(record.P2);
        AppendLe32(out, 0);
        AppendLe8(out, static_cast<uint8_t>(digits.size()));
        out.append(digits);
        return true;
    }
    std::string_view operands;
    if (id == kStatementGoto) {
        operands = record.P2 == 1 ? "PQz1a" : "PQ12a";  // z: a zero byte in place of T2
    } else if (auto row = OperandsOf(id)) {
        operands = *row;
    } else {
        return false;
    }
    AppendLe32(out, static_cast<uint32_t>(id));
    for (char op : operands) {
        if (op == 'P') {
            AppendLe32(out, static_cast<uint32_t>(record.head.P1));
        } else if (op == 'Q') {
            AppendLe32(out, static_cast<uint32_t>(record.P2));
        } else if (op == 'z') {
            AppendLe8(out, 0);
        } else if (op >= '1' && op <= '5') {
            std::string_view text = record.T[static_cast<size_t>(op - '1')];
            if (id == kStatementEvaluate && op == '1' && text.starts_with(kDoubledVar)) {
                text.remove_prefix(kDoubledVarCut);
            }
            if (IsLiteralOperand(record, static_cast<size_t>(op - '1'))) {
                std::string unescaped;
                AppendUnescaped(unescaped, text);
                AppendArchiveString(out, unescaped);
            } else {
                AppendArchiveString(out, text);
            }
        } else {
            AppendLe32(out, static_cast<uint32_t>(WrittenFlag(record, static_cast<size_t>(op - 'a'))));
        }
    }
    return true;
}

namespace {

// An evaluate's entry: id, P1 and its one text, as AppendActionEntry writes it for the record.
void AppendEvaluateEntry(std::string& out, uint32_t p1, std::string_view statement) {
    std::string_view text = QuoteRuleView(statement);
    if (text.starts_with(kDoubledVar)) text.remove_prefix(kDoubledVarCut);
    constexpr uint32_t kId = kStatementEvaluate;
    if (text.size() > kArchiveStringShortMax) {
        AppendLe32(out, kId);
        AppendLe32(out, p1);
        AppendArchiveString(out, text);
        return;
    }
    // A short text's whole entry is one piece of known size: id, P1, the length byte and the
    // text, put together here and appended at once.
    constexpr size_t kHead = 9;
    std::array<char, kHead + kArchiveStringShortMax> entry;
    for (size_t k = 0; k < 4; ++k) {
        entry[k] = static_cast<char>(kId >> (8 * k));
        entry[4 + k] = static_cast<char>(p1 >> (8 * k));
    }
    entry[8] = static_cast<char>(text.size());
    if (!text.empty()) std::memcpy(entry.data() + kHead, text.data(), text.size());
    out.append(entry.data(), kHead + text.size());
}

}  // namespace

bool AppendFieldsEntry(std::string& out, const RecordFields& fields) {
    if (fields.id != static_cast<uint32_t>(kStatementEvaluate)) {
        return AppendActionEntry(out, ActionRecordFromFields(fields));
    }
    // Nearly every statement is free text: its one operand is written without the whole record.
    AppendEvaluateEntry(out, fields.p1, fields.texts[0]);
    return true;
}

void AppendFreeStatementEntry(std::string& out, std::string_view text) {
    AppendEvaluateEntry(out, FreeStatementFields({}).p1, text);
}

std::optional<std::string> BuildActionEntry(const ActionRecord& record) {
    // The texts already had the quote rule applied when the record was read.
    ActionRecordView view;
    view.head = record.head;
    view.P2 = record.P2;
    for (size_t t = 0; t < kActionRecordTexts; ++t) view.T[t] = record.T[t];
    view.F = record.F;
    std::string out;
    if (!AppendActionEntry(out, view)) return std::nullopt;
    return out;
}

}  // namespace tarq
