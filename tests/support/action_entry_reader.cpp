/*
 * Parses FLA action-entry bytes back into records. ReadActionEntries calls ReadOneActionEntry from
 * offset zero until the bytes run out, and each call reads a little-endian u32 code and then the
 * operands that OperandTable or the goto rule lists for it, in stream order. Text operands go
 * through ReadArchiveString, whose length prefix grows from one byte to a u16 and then to a u32.
 * Block codes carry no operands and leave statement false. RecordLine builds a
 * separator-terminated line from fields.
 */
#include "action_entry_reader.h"

#include <map>

namespace tarq::test {
namespace {

// Statement ids and the operands each record holds after its u32 id, in stream order: this
// reader's own account of the record layouts, kept apart from the writer.
const std::map<uint32_t, std::string>& OperandTable() {
    // Each token names the next operand: P is P1 and Q is P2 (u32s), 1 to 5 is a text into T[0] to
    // T[4], and a letter from a on is a u32 into F. Tokens are one character with a space between,
    // and the reader steps over them two at a time; 58 has no operands.
    static const std::map<uint32_t, std::string> table = {
        {5, "P 1 2 a b c"},  {6, "P 1 a 2 b"},   {7, "P Q 1 a b 2 c d"}, {8, "P 1 a"},
        {10, "P 1 2 a"},     {15, "P 1"},        {17, "P 1"},            {20, "P 1"},
        {22, "P 1 a"},       {23, "P Q 1 a 2 b"}, {24, "P 1 a 2 b"},     {25, "P Q 1 a 2 b 3"},
        {26, "P 1 a 2 3 4 5 b c d"}, {27, "P 1 a"}, {28, "P 1"},         {30, "P 1 a"},
        {31, "P 1 a b"},     {32, "P 1 a b 2 c d"}, {36, "P 1 a"},       {37, "P 1 2"},
        {39, "P 1"},         {40, "P 1"},        {41, "P 1"},            {43, "P 1"},
        {47, "P 1 2"},       {50, "P 1 a"},      {53, "P 1"},            {55, "P 1 a"},
        {56, "P 1 a"},       {58, ""},           {60, "P 1 2 3"},
    };
    return table;
}

// Codes of bare block markers: the u32 code has no operands after it.
bool IsBlockCode(uint32_t v) {
    switch (v) {
        case 1: case 2: case 3: case 4: case 9: case 16: case 18: case 19: case 21: case 29:
        case 38: case 42: case 46: case 48: case 51: case 52: case 54: case 61:
            return true;
        default:
            return false;
    }
}

// Little-endian: byte pos+3 is shifted in first, so bytes 01 00 00 00 give 1. It fails without
// moving pos when fewer than four bytes remain.
bool U32(std::string_view b, size_t& pos, uint32_t& v) {
    if (b.size() - pos < 4) return false;
    v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[pos + static_cast<size_t>(i)]);
    pos += 4;
    return true;
}

}  // namespace

bool ReadArchiveString(std::string_view b, size_t& pos, std::string& text) {
    if (pos >= b.size()) return false;
    uint64_t length = static_cast<uint8_t>(b[pos++]);
    // FF switches to a u16 length, and FF FF after it switches to a u32. So FF 40 00 gives 64 and
    // FF FF FF 00 40 00 00 gives 16384, as entry::Text writes them.
    if (length == 0xFF) {
        if (b.size() - pos < 2) return false;
        length = static_cast<uint8_t>(b[pos]) | (static_cast<uint8_t>(b[pos + 1]) << 8);
        pos += 2;
        if (length == 0xFFFF) {
            uint32_t wide = 0;
            if (!U32(b, pos, wide)) return false;
            length = wide;
        }
    }
    if (b.size() - pos < length) return false;
    text.assign(b.substr(pos, length));
    pos += length;
    return true;
}

// Stops at the first bad entry and returns false with error set; the entries read before it stay
// in the vector.
bool ReadActionEntries(std::string_view b, std::vector<ReadActionEntry>& entries, std::string& error) {
    size_t pos = 0;
    while (pos < b.size()) {
        ReadActionEntry e;
        if (!ReadOneActionEntry(b, pos, e, error)) return false;
        entries.push_back(std::move(e));
    }
    return true;
}

bool ReadOneActionEntry(std::string_view b, size_t& pos, ReadActionEntry& e, std::string& error) {
    const size_t at = pos;
    if (!U32(b, pos, e.code)) {
        error = "short entry code at " + std::to_string(at);
        return false;
    }
    // A block code returns here with statement false and no operands read.
    if (IsBlockCode(e.code)) return true;
    e.statement = true;
    bool ok = true;
    // Entry 57 holds a u32 that must be zero, then a one-byte length and that many bytes of
    // component index.
    if (e.code == 57) {
        uint32_t zero = 0;
        ok = U32(b, pos, zero) && zero == 0 && pos < b.size();
        if (ok) {
            const size_t n = static_cast<uint8_t>(b[pos++]);
            ok = b.size() - pos >= n;
            if (ok) e.componentIndex.assign(b.substr(pos, n));
            pos += ok ? n : 0;
        }
    } else {
        std::string operands;
        if (e.code == 0) {
            // P2 decides the form: a zero byte and T1, or T1 and T2.
            ok = U32(b, pos, e.P1) && U32(b, pos, e.P2);
            e.order = {'P', 'Q'};
            // With P2 equal to 1 the record goes on with a zero byte, T1 and F1; otherwise with
            // T1, T2 and F1. P and Q are already in order.
            operands = e.P2 == 1 ? "z 1 a" : "1 2 a";
        } else if (auto it = OperandTable().find(e.code); it != OperandTable().end()) {
            operands = it->second;
        } else {
            error = "unknown entry code " + std::to_string(e.code) + " at " + std::to_string(at);
            return false;
        }
        // order gets each token as it is read, so it lists the operands in the order the bytes
        // held them.
        for (size_t i = 0; ok && i < operands.size(); i += 2) {
            const char op = operands[i];
            e.order.push_back(op);
            if (op == 'P') {
                ok = U32(b, pos, e.P1);
            } else if (op == 'Q') {
                ok = U32(b, pos, e.P2);
            } else if (op == 'z') {
                ok = pos < b.size() && b[pos] == 0;
                ++pos;
            } else if (op >= '1' && op <= '5') {
                const size_t t = static_cast<size_t>(op - '1');
                ok = ReadArchiveString(b, pos, e.T[t]);
                e.hasT[t] = true;
            } else {
                const size_t f = static_cast<size_t>(op - 'a');
                ok = U32(b, pos, e.F[f]);
                e.hasF[f] = true;
            }
        }
    }
    if (!ok) {
        error = "entry " + std::to_string(e.code) + " at " + std::to_string(at) + " is cut short";
        return false;
    }
    return true;
}

std::string RecordLine(const std::vector<std::string>& fields) {
    std::string line;
    for (const auto& f : fields) {
        line += f;
        // Every field, the last included, is followed by the two-byte separator; an empty field
        // list gives an empty line.
        line += "\x5E\xB0";
    }
    return line;
}

}  // namespace tarq::test
