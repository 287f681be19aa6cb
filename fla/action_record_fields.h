// The writer's quick read of a record: a line's fields that its entry reads, or a statement's
// fields as the decompiler produced them.
#pragma once

#include <string_view>

#include "actionscript/record_buffer.h"
#include "fla/action_records.h"

namespace tarq {

// The fields the entry of the line's statement reads, the others left empty or 0: what
// AppendActionEntry makes of it is what it makes of ParseActionRecordView's whole record.
ActionRecordView ParseActionRecordEntryFields(std::string_view line);

// The record of a statement's fields, as ParseActionRecordView reads the line they compose; the
// views point into the fields' texts.
ActionRecordView ActionRecordFromFields(const RecordFields& fields);

// What AppendActionEntry appends for ActionRecordFromFields(fields), false as it is.
[[nodiscard]] bool AppendFieldsEntry(std::string& out, const RecordFields& fields);

// What AppendFieldsEntry appends for FreeStatementFields(text).
void AppendFreeStatementEntry(std::string& out, std::string_view text);

}  // namespace tarq
