// Statement records of the record buffer: fourteen fields, each closed by the separator pair.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "actionscript/record_buffer.h"

namespace tarq {

// Statement ids and block codes the emitter writes.
enum StatementId : uint32_t {
    kStmtGoToFrame = 0,
    kBlockPlay = 1,
    kBlockStop = 2,
    kBlockToggleQuality = 3,
    kBlockStopSounds = 4,
    kStmtTellTarget = 8,
    kBlockEndTellTarget = 9,
    kStmtCall = 22,
    kStmtDuplicateClip = 25,
    kStmtStartDrag = 26,
    kStmtTrace = 27,
    kBlockStopDrag = 29,
    kStmtRemoveClip = 30,
    kStmtDelete = 36,
    kStmtVar = 39,
    kStmtReturnValue = 40,
    kStmtFree = 41,
    kBlockBreak = 46,
    kBlockContinue = 52,
};

inline constexpr uint32_t kGoToNextFrame = 3;
inline constexpr uint32_t kGoToPreviousFrame = 4;

struct StatementRecord {
    uint32_t id = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    std::array<std::string, 5> texts;
    std::array<uint32_t, 6> flags{};
};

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
