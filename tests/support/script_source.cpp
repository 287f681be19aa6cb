#include "support/script_source.h"

#include <array>
#include <cstring>
#include <memory>

#include "actionscript/decompiler.h"
#include "actionscript/token_shapes.h"

namespace tarq::test {

namespace {

// The two-byte separator between a record line's fields; ReadableRecord swaps it for a printable
// sequence.
constexpr std::string_view kSeparator = "\x5E\xB0";

// A host whose callbacks do nothing, so a run writes no log, shows no progress and pumps no
// messages.
class QuietHost : public DecompilerHost {
public:
    void PumpMessages() override {}
    void AppendLogLine(std::string_view) override {}
    void StepProgress(int32_t) override {}
};

// The property names of setProperty, by number, as the language lists them.
constexpr std::array<const char*, 22> kProperties = {
    "_x",           "_y",          "_xscale",  "_yscale",     "_currentframe", "_totalframes",
    "_alpha",       "_visible",    "_width",   "_height",     "_rotation",     "_target",
    "_framesloaded", "_name",      "_droptarget", "_url",     "_highquality",  "_focusrect",
    "_soundbuftime", "_quality",   "_xmouse",  "_ymouse"};

bool IsBlockCode(std::string_view line) {
    // A line made only of digits is a bare block code; an empty line is not.
    if (line.empty()) return false;
    for (char c : line) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// One double-quoted string literal: quotes at both ends and none unescaped between them.
bool IsQuotedLiteral(std::string_view t) {
    // "\"ab\"" passes, but "\"a\"b\"" fails, since its inner quote has no backslash before it.
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] == '"' && t[i - 1] != '\\') return false;
    }
    return true;
}

std::string Escape(std::string_view raw) { return EscapedString(raw); }

struct Record : ScriptRecord {
    explicit Record(const ScriptRecord& record) : ScriptRecord(record) {}

    // A text as the FLA's reader passes it: a quoted literal loses its quotes (but where kept).
    std::string Text(int k, bool keepQuotes = false) const {
        // k is 1-based: Text(1) reads t[0].
        const std::string& s = t[k - 1];
        // Texts kept as written are returned unchanged, quotes and all.
        if (!asWritten && !keepQuotes && IsQuotedLiteral(s)) return s.substr(1, s.size() - 2);
        return s;
    }
    // A text that is always a string, such as a frame label, as a literal of the source.
    std::string Literal(int k) const {
        const std::string& s = t[k - 1];
        // A text already holding one quoted literal is kept; any other text is quoted and escaped.
        if (!asWritten && IsQuotedLiteral(s)) return s;
        return "\"" + Escape(s) + "\"";
    }
    // An operand whose flag tells expression (1) from literal string (0).
    std::string Operand(int k, int flag) const {
        const std::string& s = t[k - 1];
        // flag is 1-based too; a nonzero flag marks an expression, passed through Text, and a zero
        // flag makes a string literal.
        if (f[flag - 1] != 0) return Text(k);
        if (IsQuotedLiteral(s)) return s;
        return "\"" + Escape(s) + "\"";
    }
};

unsigned Number(std::string_view s) {
    unsigned v = 0;
    // Non-digits are skipped instead of ending the number, so "1a2" gives 12 and an empty field
    // gives 0.
    for (char c : s) v = c >= '0' && c <= '9' ? v * 10 + static_cast<unsigned>(c - '0') : v;
    return v;
}

}  // namespace

ScriptRecord ScriptRecordOfLine(std::string_view line) {
    ScriptRecord r;
    if (IsBlockCode(line)) {
        r.blockCode = true;
        r.id = Number(line);
        return r;
    }
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find(kSeparator, at);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(at));
            break;
        }
        fields.push_back(line.substr(at, end - at));
        at = end + kSeparator.size();
    }
    // Missing fields become empty, so a short line still yields a record: field 0 is the id, 2 is
    // p2, 3 to 7 are the five texts and 8 to 13 the six flags; field 1 is not read.
    fields.resize(14);
    r.id = Number(fields[0]);
    r.p2 = Number(fields[2]);
    for (int k = 0; k < 5; ++k) r.t[k] = std::string(fields[3 + k]);
    for (int k = 0; k < 6; ++k) r.f[k] = Number(fields[8 + k]);
    return r;
}

namespace {

// Method 1 or 2 appends a quoted request method; any other value adds nothing.
std::string Method(unsigned m) { return m == 1 ? ", \"GET\"" : m == 2 ? ", \"POST\"" : ""; }

std::string BlockCodeSource(int code) {
    switch (code) {
        case 1: return "play();";
        case 2: return "stop();";
        case 3: return "toggleHighQuality();";
        case 4: return "stopAllSounds();";
        // Each of these end codes closes a block with a bare brace.
        case 9: case 18: case 19: case 21: case 38: case 48: case 51: case 54: return "}";
        case 16: return "} else {";
        case 29: return "stopDrag();";
        case 42: return "do {";
        case 46: return "break;";
        case 52: return "continue;";
        case 61: return "};";
        default: return "/* block code " + std::to_string(code) + " */";
    }
}

std::string RecordSource(const ScriptRecord& record) {
    const Record r(record);
    switch (r.id) {
        case 0: {
            // f[0] chooses play or stop; p2 chooses the target: 0 and 2 give text 2 with its
            // quotes, 1 gives text 1 as a quoted label, 3 gives nextFrame and anything above gives
            // prevFrame.
            const std::string go = r.f[0] ? "gotoAndPlay(" : "gotoAndStop(";
            if (r.p2 == 0) return go + r.Text(2, true) + ");";
            if (r.p2 == 1) return go + r.Literal(1) + ");";
            if (r.p2 == 2) return go + r.Text(2, true) + ");";
            return r.p2 == 3 ? "nextFrame();" : "prevFrame();";
        }
        case 5: {
            std::string s = "getURL(" + r.Operand(1, 1);
            // The second operand is written when it has text or when f[2] sets a method.
            if (!r.t[1].empty() || r.f[2] != 0) s += ", " + r.Operand(2, 2);
            return s + Method(r.f[2]) + ");";
        }
        case 6: {
            std::string s = "fscommand(" + r.Operand(1, 1);
            if (!r.t[1].empty()) s += ", " + r.Operand(2, 2);
            return s + ");";
        }
        case 7:
        case 32: {
            const std::string name = r.id == 7 ? "loadMovie" : "loadVariables";
            // f[2] == 1 with f[3] == 0 selects the Num form, which takes text 2 bare.
            if (r.f[2] == 1 && r.f[3] == 0)
                return name + "Num(" + r.Operand(1, 1) + ", " + r.Text(2) + Method(r.f[1]) + ");";
            return name + "(" + r.Operand(1, 1) + ", " + r.Operand(2, 3) + Method(r.f[1]) + ");";
        }
        case 8: return "tellTarget (" + r.Operand(1, 1) + ") {";
        case 10: return "ifFrameLoaded (" + (r.f[0] == 2 ? r.Text(2) : r.Text(2, true)) + ") {";
        case 15: return "if (" + r.Text(1) + ") {";
        case 17: return "} else if (" + r.Text(1) + ") {";
        case 20: return "while (" + r.Text(1) + ") {";
        case 22: return "call(" + r.Operand(1, 1) + ");";
        case 23: {
            // p2 indexes the property table, so p2 = 13 gives _name; a number past its end becomes
            // a comment.
            const std::string property =
                r.p2 < kProperties.size() ? kProperties[r.p2] : "/* property " + std::to_string(r.p2) + " */";
            // The target is text 2 and the value text 1, so the written order differs from the
            // field order.
            return "setProperty(" + r.Operand(2, 2) + ", " + property + ", " + r.Operand(1, 1) + ");";
        }
        case 24: return r.Text(1) + " = " + r.Operand(2, 2) + ";";
        case 25:
            return "duplicateMovieClip(" + r.Operand(1, 1) + ", " + r.Operand(2, 2) + ", " + r.Text(3) + ");";
        case 26: {
            std::string s = "startDrag(" + r.Operand(1, 1) + ", " + (r.f[1] ? "true" : "false");
            if (r.f[2]) {
                // With f[2] set, texts 2 to 5 follow as four more bare arguments.
                for (int k = 2; k <= 5; ++k) s += ", " + r.Text(k);
            }
            return s + ");";
        }
        case 27: return "trace(" + r.Operand(1, 1) + ");";
        case 30: return "removeMovieClip(" + r.Operand(1, 1) + ");";
        case 31:
            if (r.f[0] == 1 && r.f[1] == 0) return "unloadMovieNum(" + r.Text(1) + ");";
            return "unloadMovie(" + r.Operand(1, 1) + ");";
        case 36: return "delete " + r.Text(1) + ";";
        case 37: return "function " + r.Text(1) + "(" + r.Text(2) + ") {";
        case 39: return "var " + r.Text(1) + ";";
        case 40: return "return " + r.Text(1, true) + ";";
        case 41: {
            std::string s = r.Text(1);
            // A doubled prefix is cut to one: "var var x = 1" becomes "var x = 1".
            if (s.starts_with("var var ")) s.erase(0, 4);
            return s + ";";
        }
        case 43: return "} while (" + r.Text(1) + ");";
        case 47: return "for (" + r.Text(1) + " in " + r.Text(2) + ") {";
        case 50: return "with (" + r.Text(1) + ") {";
        case 53: return "switch (" + r.Text(1, true) + ") {";
        case 55: return "case " + r.Text(1, true) + ":";
        case 56: return "default:";
        case 60: return r.Text(1) + "." + r.Text(2) + " = function (" + r.Text(3) + ") {";
        default: return "/* record " + std::to_string(r.id) + " */";
    }
}

}  // namespace

namespace {

// Every frame the decompiler left in the buffer of one action list decompiled on its own.
template <typename Visit>
void VisitDecompiledFrames(const Bytes& actions, Visit visit) {
    QuietHost host;
    ActionDecompiler d(&host);
    d.ResetDecompilerState();
    // The actions go in as a separately owned writable copy; an empty list still allocates one
    // byte, so the pointer is never null while the length passed is 0.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[actions.empty() ? 1 : actions.size()]);
    if (!actions.empty()) std::memcpy(copy.get(), actions.data(), actions.size());
    d.DecompileActions(copy.get(), static_cast<int32_t>(actions.size()));
    size_t position = 0;
    std::string_view frame;
    while (d.m_RecordBuffer.ReadFrame(position, frame)) visit(frame);
}

}  // namespace

std::vector<ScriptRecord> DecompiledRecords(const Bytes& actions) {
    std::vector<ScriptRecord> records;
    VisitDecompiledFrames(actions, [&records](std::string_view frame) {
        RecordFields fields;
        // Frames that do not parse as record fields fall back to ScriptRecordOfLine, which reads
        // all-digit frames as block codes.
        if (!ReadRecordFields(frame, fields)) {
            records.push_back(ScriptRecordOfLine(frame));
            return;
        }
        ScriptRecord r;
        r.id = fields.id;
        r.p2 = fields.p2;
        for (size_t k = 0; k < r.t.size(); ++k) r.t[k] = std::string(fields.texts[k]);
        for (size_t k = 0; k < r.f.size(); ++k) r.f[k] = fields.flags[k];
        records.push_back(std::move(r));
    });
    return records;
}

std::vector<std::string> DecompiledRecordLines(const Bytes& actions) {
    std::vector<std::string> lines;
    VisitDecompiledFrames(actions, [&lines](std::string_view frame) { lines.push_back(RecordLineText(frame)); });
    return lines;
}

ScriptSource SourceFromRecords(const std::vector<std::string>& lines) {
    // An empty line separates scripts and stands for no record.
    std::vector<ScriptRecord> records;
    std::vector<size_t> lineOfRecord;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].empty()) continue;
        records.push_back(ScriptRecordOfLine(lines[k]));
        lineOfRecord.push_back(k);
    }
    // This last entry maps the record index records.size(), used by the closing braces added for
    // unclosed tellTarget blocks, to one past the last line.
    lineOfRecord.push_back(lines.size());
    ScriptSource source = SourceFromRecords(records);
    for (size_t& record : source.recordOfLine) record = lineOfRecord[record];
    return source;
}

ScriptSource SourceFromRecords(const std::vector<ScriptRecord>& records) {
    ScriptSource source;
    int openTellTargets = 0;
    bool lastWasBreak = false;
    for (size_t k = 0; k < records.size(); ++k) {
        const ScriptRecord& r = records[k];
        std::string text;
        if (r.blockCode) {
            const int code = static_cast<int>(r.id);
            // A break code right after another is dropped, so a run of breaks prints once.
            if (code == 46 && lastWasBreak) continue;
            lastWasBreak = code == 46;
            // Code 9 closes a tellTarget; the counter never drops below zero.
            if (code == 9 && openTellTargets > 0) --openTellTargets;
            text = BlockCodeSource(code);
        } else {
            lastWasBreak = false;
            if (r.id == 8) ++openTellTargets;
            text = RecordSource(r);
        }
        if (!source.text.empty()) source.text += '\n';
        source.text += text;
        source.recordOfLine.push_back(k);
    }
    // Each tellTarget still open at the end gets a closing brace, mapped to the index
    // records.size().
    for (; openTellTargets > 0; --openTellTargets) {
        source.text += source.text.empty() ? "}" : "\n}";
        source.recordOfLine.push_back(records.size());
    }
    return source;
}

namespace {

// The flag that tells whether text `t` (T1 or T2) of an entry is an expression, or -1.
int LiteralFlagOf(const ReadActionEntry& e, size_t t) {
    switch (e.code) {
        // Gives the index into F of text t's flag: for 5, 6, 23 and 25 text 0 uses F[0] and text 1
        // uses F[1]; for 7 and 32, text 1 has a flag only when F[3] is 1.
        case 5: case 6: case 23: case 25: return static_cast<int>(t);
        case 8: case 22: case 26: case 27: case 30: return t == 0 ? 0 : -1;
        case 7: case 32: return t == 0 ? 0 : e.F[3] == 1 ? 2 : -1;
        case 31: return t == 0 && e.F[1] == 1 ? 0 : -1;
        default: return -1;
    }
}

}  // namespace

std::string SourceOfEntries(const std::vector<ReadActionEntry>& entries) {
    std::vector<ScriptRecord> records;
    for (const auto& e : entries) {
        ScriptRecord r;
        // asWritten stops Text from stripping the quotes added below.
        r.asWritten = true;
        r.id = e.code;
        if (!e.statement) {
            r.blockCode = true;
            records.push_back(std::move(r));
            continue;
        }
        r.p2 = e.P2;
        r.t = e.T;
        for (size_t t = 0; t < 2; ++t) {
            const int flag = LiteralFlagOf(e, t);
            // A text whose flag is 0 is a string, so it is escaped and quoted here, e.g. hello
            // becomes "hello".
            if (flag >= 0 && e.F[static_cast<size_t>(flag)] == 0) r.t[t] = "\"" + EscapedString(r.t[t]) + "\"";
        }
        r.f = e.F;
        records.push_back(std::move(r));
    }
    return SourceFromRecords(records).text;
}

ScriptSource DecompiledSource(const Bytes& actions) { return SourceFromRecords(DecompiledRecords(actions)); }

std::string ReadableRecord(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // Each two-byte separator becomes a fixed printable sequence, and i skips its second byte.
        if (line.substr(i, 2) == kSeparator) {
            out += "^\xC2\xB0";
            ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}

std::string EscapedString(std::string_view raw) {
    std::string out;
    // The separator escapes apply only when the whole text is well-formed UTF-8, so lone bytes of
    // other encodings are left alone.
    const bool utf8 = IsWellFormedUtf8(raw);
    for (size_t k = 0; k < raw.size(); ++k) {
        const char c = raw[k];
        // The line and paragraph separators end a line of source: a UTF-8 text escapes them.
        if (utf8 && k + 2 < raw.size() && raw.substr(k, 2) == "\xE2\x80" &&
            (raw[k + 2] == '\xA8' || raw[k + 2] == '\xA9')) {
            out += raw[k + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            k += 2;
            continue;
        }
        switch (c) {
            case '"': case '\\': out += '\\'; out += c; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                // Other control characters below 0x20 become two-digit hex escapes, e.g. byte 0x01
                // gives \x01.
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kDigits[] = "0123456789ABCDEF";
                    out.append("\\x").append(1, kDigits[(c >> 4) & 0xF]).append(1, kDigits[c & 0xF]);
                } else {
                    // Bytes from 0x20 up, high bytes included, are copied unchanged.
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace tarq::test
