#include "actionscript/statement_record.h"

#include "actionscript/record_buffer.h"

namespace tarq {

std::string ComposeRecordLine(const StatementRecord& record) {
    std::string line;
    auto field = [&line](std::string_view text) {
        line += text;
        line += kFieldSeparator;
    };
    field(std::to_string(record.id));
    field(std::to_string(record.p1));
    field(std::to_string(record.p2));
    for (const auto& text : record.texts) field(text);
    for (const auto flag : record.flags) field(std::to_string(flag));
    return line;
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
