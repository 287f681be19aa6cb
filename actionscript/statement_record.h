// Statement records of the record buffer: fourteen fields, each closed by the separator pair.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "actionscript/decompiler_codes.h"
#include "actionscript/record_buffer.h"

namespace tarq {

struct StatementRecord {
    uint32_t id = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    std::array<std::string, 5> texts;
    std::array<uint32_t, 6> flags{};
};

// A statement of `id` with its first two texts; the rest of its fields 0 or empty.
inline StatementRecord MakeStatement(uint32_t id, std::string t1 = {}, std::string t2 = {}) {
    StatementRecord record;
    record.id = id;
    record.texts[0] = std::move(t1);
    record.texts[1] = std::move(t2);
    return record;
}

// The record's fields, their texts pointing into the record.
RecordFields FieldsOf(const StatementRecord& record);

// The record as one line: id, p1, p2, t1..t5, f1..f6, each followed by 5E B0.
std::string ComposeRecordLine(const StatementRecord& record);
void ComposeRecordLine(const RecordFields& fields, std::string& line);
// The length of that line, which the work budget counts.
size_t ComposedLineLength(const RecordFields& fields);

// The same line composed into `line`, replacing what it held: a caller that keeps one string
// for all its lines composes without allocating once the string has grown.
void ComposeRecordLine(const StatementRecord& record, std::string& line);

// A block code line: the decimal code alone.
std::string BlockCodeLine(uint32_t code);

// The free statement record (id 41) for a whole statement text.
StatementRecord FreeStatement(std::string text);

}  // namespace tarq
