// The decompiler's record lines as the ActionScript source they stand for, one line of source
// per record, written from the record table rather than from the emitter, so that the text can
// go to an outside parser or be run.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/action_entry_reader.h"
#include "support/avm1_assembler.h"

namespace tarq::test {

// One record of a script as the FLA's reader takes it: a bare block code, or a statement's
// fields, each text whole whatever bytes it holds.
struct ScriptRecord {
    bool blockCode = false;
    unsigned id = 0;  // the block code or the StatementId
    unsigned p2 = 0;
    std::array<std::string, 5> t;
    std::array<unsigned, 6> f{};
    // The texts as an FLA holds them, its reader's quote rule already applied.
    bool asWritten = false;
};

// A record line split at its separators, or a bare block code.
ScriptRecord ScriptRecordOfLine(std::string_view line);

// The records of one action list decompiled on its own, as the driver hands it over.
std::vector<ScriptRecord> DecompiledRecords(const Bytes& actions);

// The same records as lines, their fields joined by the separator (a text holding the
// separator's bytes no longer reads back alone from such a line).
std::vector<std::string> DecompiledRecordLines(const Bytes& actions);

struct ScriptSource {
    std::string text;  // one source line per record line, joined by '\n'
    // The record line that gave each source line (0-based), for naming a fault's record.
    std::vector<size_t> recordOfLine;
};

// The source of record lines as the FLA's reader takes them: a repeated break is one, a
// tellTarget still open at the end is closed, "var var " loses its first "var ".
ScriptSource SourceFromRecords(const std::vector<std::string>& lines);
ScriptSource SourceFromRecords(const std::vector<ScriptRecord>& records);

// DecompiledRecordLines, then SourceFromRecords.
ScriptSource DecompiledSource(const Bytes& actions);

// The source of action entries read back from a document, as its reader shows them: a
// literal operand (expression flag 0) is the string itself, shown as a literal again.
std::string SourceOfEntries(const std::vector<ReadActionEntry>& entries);

// A string as a literal shows it between its quotes: quotes, backslashes and control bytes
// escaped.
std::string EscapedString(std::string_view raw);

// A record line with its separators shown as "^°", for failure messages.
std::string ReadableRecord(std::string_view line);

}  // namespace tarq::test
