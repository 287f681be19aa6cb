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

void ComposeRecordLine(const StatementRecord& record, std::string& line) {
    constexpr size_t kNumberFields = 3 + std::tuple_size_v<decltype(record.flags)>;
    constexpr size_t kDigitsMax = 10;  // a u32 in decimal
    // The numbers are formatted first so that the line is sized once and filled in place.
    std::array<std::array<char, kDigitsMax>, kNumberFields> digits;
    std::array<size_t, kNumberFields> lengths{};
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
    for (const auto& text : record.texts) size += text.size();
    line.resize(size);
    char* out = line.data();
    const auto field = [&out](const char* text, size_t length) {
        if (length != 0) std::memcpy(out, text, length);
        out += length;
        std::memcpy(out, kFieldSeparator.data(), kFieldSeparator.size());
        out += kFieldSeparator.size();
    };
    const auto number = [&](size_t i) { field(digits[i].data(), lengths[i]); };
    number(0);
    number(1);
    number(2);
    for (const auto& text : record.texts) field(text.data(), text.size());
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
