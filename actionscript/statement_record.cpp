/*
 * Turns statement records into the text lines of the record buffer. Both record forms go through
 * the RecordFields overload, which formats the six flags and three numbers, sizes the line once
 * and writes each of the fourteen fields followed by the separator pair. ComposedLineLength counts
 * the same bytes without building the line, so the two must change together.
 */
#include "actionscript/statement_record.h"

#include <charconv>
#include <cstring>
#include <tuple>

#include "actionscript/record_buffer.h"

namespace tarq {

std::string ComposeRecordLine(const StatementRecord& record) {
    std::string line;
    ComposeRecordLine(record, line);
    return line;
}

// The texts are views into `record`, so the record must outlive the fields and must not be changed
// while they are used.
RecordFields FieldsOf(const StatementRecord& record) {
    RecordFields fields;
    fields.id = record.id;
    fields.p1 = record.p1;
    fields.p2 = record.p2;
    for (size_t t = 0; t < record.texts.size(); ++t) fields.texts[t] = record.texts[t];
    fields.flags = record.flags;
    return fields;
}

// The views from FieldsOf live only for this call, while `record` is still held.
void ComposeRecordLine(const StatementRecord& record, std::string& line) { ComposeRecordLine(FieldsOf(record), line); }

namespace {

size_t DecimalDigits(uint32_t value) {
    size_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

}  // namespace

// Equals the size ComposeRecordLine gives: fourteen separators of two bytes, the digits of the
// nine numbers and the text bytes. For id 41, p1 1, p2 1, one text "x" and flags 1,1,0,0,0,0, that
// is 28 + 10 + 1 = 39.
size_t ComposedLineLength(const RecordFields& fields) {
    size_t size = (3 + fields.texts.size() + fields.flags.size()) * kFieldSeparator.size();
    size += DecimalDigits(fields.id) + DecimalDigits(fields.p1) + DecimalDigits(fields.p2);
    for (const uint32_t flag : fields.flags) size += DecimalDigits(flag);
    for (const std::string_view text : fields.texts) size += text.size();
    return size;
}

void ComposeRecordLine(const RecordFields& record, std::string& line) {
    constexpr size_t kNumberFields = 3 + std::tuple_size_v<decltype(record.flags)>;
    constexpr size_t kDigitsMax = 10;  // a u32 in decimal
    // The numbers are formatted first so that the line is sized once and filled in place.
    std::array<std::array<char, kDigitsMax>, kNumberFields> digits;
    std::array<size_t, kNumberFields> lengths{};
    // Ten bytes hold any u32 in decimal (4294967295), so to_chars always fits and its end pointer
    // gives the length.
    const auto format = [&](size_t i, uint32_t value) {
        lengths[i] = static_cast<size_t>(std::to_chars(digits[i].data(), digits[i].data() + kDigitsMax, value).ptr -
                                         digits[i].data());
    };
    format(0, record.id);
    format(1, record.p1);
    format(2, record.p2);
    for (size_t f = 0; f < record.flags.size(); ++f) format(3 + f, record.flags[f]);

    size_t size = (kNumberFields + record.texts.size()) * kFieldSeparator.size();
    for (const size_t length : lengths) size += length;
    for (const std::string_view text : record.texts) size += text.size();
    line.resize(size);
    char* out = line.data();
    const auto field = [&out](const char* text, size_t length) {
        // An empty text's view may hold no pointer, so nothing is copied for it, but its separator
        // is still written.
        if (length != 0) std::memcpy(out, text, length);
        out += length;
        std::memcpy(out, kFieldSeparator.data(), kFieldSeparator.size());
        out += kFieldSeparator.size();
    };
    const auto number = [&](size_t i) { field(digits[i].data(), lengths[i]); };
    number(0);
    number(1);
    number(2);
    // The order is id, p1, p2, the five texts, then the six flags; the reader of the line depends
    // on it.
    for (const std::string_view text : record.texts) field(text.data(), text.size());
    for (size_t f = 0; f < record.flags.size(); ++f) number(3 + f);
}

std::string BlockCodeLine(uint32_t code) { return std::to_string(code); }

StatementRecord FreeStatement(std::string text) {
    StatementRecord record;
    record.id = kStmtFree;
    record.p1 = 1;
    record.p2 = 1;
    record.texts[0] = std::move(text);
    record.flags[0] = 1;
    record.flags[1] = 1;
    return record;
}

}  // namespace tarq
