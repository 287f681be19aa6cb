// FLA action entries: the statements of a decompiled script as the authoring tool stores them
// in a frame script. The dialog's WriteActionRecords walks the record buffer and writes them;
// the pieces here turn one record line into one entry.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "actionscript/decompiler_codes.h"

namespace tarq {

inline constexpr int32_t kActionMarkerKind = 6;  // the one PutActionMarker kind that writes

// Where a script's action entries go: the action layer stream of a timeline, or a block in
// memory that its caller keeps whole (the handlers of a button or a clip). Neither: the
// entries are lost, each one reported.
class ActionStream {
public:
    explicit ActionStream(std::FILE* file) : m_file(file) {}
    explicit ActionStream(std::string& block) : m_block(&block) {}

    std::FILE* File() const { return m_file; }
    std::string* Block() const { return m_block; }
    bool IsOpen() const { return m_file != nullptr || m_block != nullptr; }

private:
    std::FILE* m_file = nullptr;
    std::string* m_block = nullptr;
};

// Statement ids the record lines and the other writers use.
inline constexpr int32_t kStatementGoto = 0;
inline constexpr int32_t kGotoLabel = 1;  // the goto's P2 when T1 holds a frame label
inline constexpr int32_t kStatementTellTarget = 8;
inline constexpr int32_t kStatementTrace = 27;
inline constexpr int32_t kStatementReturn = 40;
inline constexpr int32_t kStatementEvaluate = 41;
inline constexpr int32_t kStatementSwitch = 53;
inline constexpr int32_t kStatementCase = 55;
inline constexpr int32_t kStatementComponentActions = 57;
inline constexpr int32_t kStatementComponentActionsEnd = 58;
inline constexpr int32_t kStatementMethodHead = 60;

// The block codes the writer itself acts on, kBlockEndTellTarget and kBlockBreak, are the
// decompiler's (decompiler_codes.h).

inline constexpr size_t kActionRecordFields = 14;
inline constexpr size_t kActionRecordTexts = 5;
inline constexpr size_t kActionRecordFlags = 6;

struct ActionRecordHead {
    int32_t StatementId = 0;
    int32_t P1 = 0;
};

// One ActionRecordLine: StatementId, P1, P2, T1..T5, F1..F6.
struct ActionRecord {
    ActionRecordHead head;
    int32_t P2 = 0;
    std::array<std::string, kActionRecordTexts> T;
    std::array<int32_t, kActionRecordFlags> F{};
};

// A text operand: length 0..63 in one byte, up to 16383 as FF and a u16, above as FF FF FF and
// a u32; then the bytes as they stand.
std::string ArchiveString(std::string_view text);

// A quoted text loses its outer quotes unless an inner quote stands without a backslash.
std::string ApplyQuoteRule(std::string_view text);

// Splits a line at each 5E B0 from the front into the fourteen fields; a missing field reads
// as empty or 0, bytes after the fourteenth separator are ignored. Integer fields take
// value × 10 + byte − '0' in unsigned 32-bit arithmetic; the quote rule is applied to the texts
// (not to T1 of return, switch and case, nor T2 of goto), and a literal operand (a quoted string
// in a text that has an expression flag: a target, URL, window, command, value, name or message;
// and a goto's frame label) holds the string its escapes stand for, its flag 0.
ActionRecord ParseActionRecordLine(std::string_view line);

// The entry's bytes (u32 StatementId and its operands), or nothing for a statement id that
// has no operand row. Applies the "var var " repair of an evaluate's text.
std::optional<std::string> BuildActionEntry(const ActionRecord& record);

// The same record with its texts as views into the line it was read from: the writer reads
// a script's lines through it, so no text is copied between the line and the entry.
struct ActionRecordView {
    ActionRecordHead head;
    int32_t P2 = 0;
    std::array<std::string_view, kActionRecordTexts> T;
    std::array<int32_t, kActionRecordFlags> F{};
    // Texts that were one quoted string literal: a literal operand of them is written unescaped.
    std::array<bool, kActionRecordTexts> quoted{};
};

// ParseActionRecordLine without copies: the views point into `line`, which must outlive them.
ActionRecordView ParseActionRecordView(std::string_view line);

// Appends what BuildActionEntry returns to `out`; false, with `out` as it was, for a
// statement id that has no operand row.
[[nodiscard]] bool AppendActionEntry(std::string& out, const ActionRecordView& record);

}  // namespace tarq
