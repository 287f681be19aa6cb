// The writer's quick read of a record line: only the fields its entry reads.
#pragma once

#include <string_view>

#include "fla/action_records.h"

namespace tarq {

// The fields the entry of the line's statement reads, the others left empty or 0: what
// AppendActionEntry makes of it is what it makes of ParseActionRecordView's whole record.
ActionRecordView ParseActionRecordEntryFields(std::string_view line);

}  // namespace tarq
