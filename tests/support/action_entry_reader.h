// Reads FLA action entries back by its own list of each action's operands rather than through
// the writer: a statement entry with its operands, or a bare block code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq::test {

struct ReadActionEntry {
    uint32_t code = 0;       // StatementId or block code
    bool statement = false;  // false: a bare block code
    std::vector<char> order;  // operands in stream order: P, Q (P2), 1..5 (texts), a..f (flags), z (zero byte)
    uint32_t P1 = 0;
    uint32_t P2 = 0;
    std::array<std::string, 5> T;
    std::array<bool, 5> hasT{};
    std::array<uint32_t, 6> F{};
    std::array<bool, 6> hasF{};
    std::string componentIndex;  // the decimal text of a component-action head
};

// Reads entries until the bytes end; false (with `error`) on an unknown code or a short entry.
bool ReadActionEntries(std::string_view bytes, std::vector<ReadActionEntry>& entries, std::string& error);

// Reads the one entry at `pos` and advances it; false (with `error`) as above.
bool ReadOneActionEntry(std::string_view bytes, size_t& pos, ReadActionEntry& entry, std::string& error);

// Reads one text operand in its length form; advances `pos`.
bool ReadArchiveString(std::string_view bytes, size_t& pos, std::string& text);

// Joins fields into a record line, each closed by the separator 5E B0.
std::string RecordLine(const std::vector<std::string>& fields);

}  // namespace tarq::test
