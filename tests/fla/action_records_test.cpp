#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/action_records.h"
#include "fla/action_record_fields.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/action_entry_reader.h"
#include "support/avm1_assembler.h"
#include "support/scratch_folder.h"
#include "support/temp_stream.h"

namespace tarq {
namespace {

using test::Hex;
using test::LeBytes;
using test::ReadActionEntries;
using test::ReadActionEntry;
using test::RecordLine;
using test::TempStream;

// Fixture with one platform, one dialog and a temp file standing in for the main page. `script`
// starts as mainPage's FILE*, and many tests point it at a fresh stream for each case so that
// earlier cases never mix into the bytes read back.
class ActionRecordsTest : public ::testing::Test {
protected:
    void Line(std::string_view text) { dlg.m_decompiler.AppendRecordLine(text, -1); }
    // Order matters here: the writer pairs tellTarget heads with ends and folds runs of breaks, so
    // lines must reach the buffer in script order.
    void Lines(const std::vector<std::string>& lines) {
        for (const auto& l : lines) Line(l);
    }

    // Writes the buffer and reads the main page back as entries.
    std::vector<ReadActionEntry> WriteAndRead() {
        // Reads only mainPage, so this helper gives the script's entries only while `script` still
        // points at mainPage.
        dlg.WriteActionRecords(ActionStream(script));
        std::vector<ReadActionEntry> entries;
        std::string error;
        // EXPECT rather than ASSERT, so a failed parse is reported and whatever entries were read
        // are still returned to the caller.
        EXPECT_TRUE(ReadActionEntries(mainPage.Bytes(), entries, error)) << error;
        return entries;
    }

    // Reduces entries to their codes so whole sequences, such as 8, 27, 8, 9, 9, can be compared
    // in one check.
    static std::vector<uint32_t> Codes(const std::vector<ReadActionEntry>& entries) {
        std::vector<uint32_t> codes;
        for (const auto& e : entries) codes.push_back(e.code);
        return codes;
    }

    // After every write, and after a discard, the tokens, the constants and the record buffer's
    // used bytes must all be empty. Tests call this even when nothing was written or the stream
    // was missing, to show the script is still freed.
    void ExpectStoresEmpty() {
        EXPECT_TRUE(dlg.m_decompiler.m_apszTokens.empty());
        EXPECT_TRUE(dlg.m_decompiler.m_apszConstants.empty());
        EXPECT_EQ(dlg.m_decompiler.m_RecordBuffer.Used(), 0u);
    }

    ScriptedPlatform platform;
    // Members are built in declaration order, so platform exists before dlg is given a reference
    // to it.
    CConverterDlg dlg{platform};
    // Converts to the FILE* held in `script`. When a test rebinds `script`, mainPage itself is
    // left untouched.
    TempStream mainPage;
    // The stream the scripts are written to.
    std::FILE* script = mainPage;
};

// A writer of its own on a stream of its own, its lines spilled through a small threshold when
// asked.
struct SpillableWriter {
    // A spill threshold of 64 bytes sends even a short script out to lines.tmp in the scratch
    // folder. Without spill, every line stays in memory. The members are destroyed in reverse
    // order, so the writer goes before the folder holding its spill file.
    explicit SpillableWriter(bool spill) {
        if (spill) writer.m_decompiler.m_RecordBuffer.SetSpill(folder.File("lines.tmp"), 64);
    }
    ScratchFolder folder;
    TempStream out;
    ScriptedPlatform platform;
    CConverterDlg writer{platform};
};

// Every field distinct: id, P1 101, P2 202, T1..T5 named, F1..F6 1001..1006.
std::vector<std::string> DistinctFields(int id, int p2 = 202) {
    // Fourteen fields, each with its own value, so an operand taken from the wrong slot shows up
    // as the wrong value. For example, id 27 gives 27, 101, 202, alpha…echo, 1001…1006.
    return {std::to_string(id), "101", std::to_string(p2), "alpha", "bravo", "charlie", "delta", "echo",
            "1001", "1002", "1003", "1004", "1005", "1006"};
}

TEST_F(ActionRecordsTest, EveryStatementPutsEachOperandInItsPlace) {
    // Operands of each statement in stream order, as the record of that statement lays them out.
    const std::map<int, std::string> table = {
        {0, "PQ12a"},      {5, "P12abc"},   {6, "P1a2b"},  {7, "PQ1ab2cd"}, {8, "P1a"},   {10, "P12a"},
        {15, "P1"},        {17, "P1"},      {20, "P1"},    {22, "P1a"},     {23, "PQ1a2b"}, {24, "P1a2b"},
        {25, "PQ1a2b3"},   {26, "P1a2345bcd"}, {27, "P1a"}, {28, "P1"},     {30, "P1a"},  {31, "P1ab"},
        {32, "P1ab2cd"},   {36, "P1a"},     {37, "P12"},   {39, "P1"},      {40, "P1"},   {41, "P1"},
        {43, "P1"},        {47, "P12"},     {50, "P1a"},   {53, "P1"},      {55, "P1a"},  {56, "P1a"},
        {60, "P123"},
    };
    // texts[t] is what T(t+1) holds in DistinctFields. An entry that carries T3 must therefore
    // read back "charlie".
    const std::string texts[] = {"alpha", "bravo", "charlie", "delta", "echo"};
    // Each id gets its own stream and a zeroed counter, so the single entry read back (or two, for
    // id 8) belongs to that id alone.
    for (const auto& [id, order] : table) {
        SCOPED_TRACE(id);
        TempStream out;
        script = out;
        dlg.m_nActionEntries = 0;
        Line(RecordLine(DistinctFields(id)));
        dlg.WriteActionRecords(ActionStream(script));
        std::vector<ReadActionEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadActionEntries(out.Bytes(), entries, error)) << error;
        // A tellTarget head left open gets its end.
        const size_t count = id == 8 ? 2u : 1u;
        ASSERT_EQ(entries.size(), count);
        EXPECT_EQ(dlg.m_nActionEntries, count);
        // Id 8 opens a tellTarget that no line closes, so the second entry must be the end code 9.
        if (id == 8) {
            EXPECT_EQ(entries[1].code, 9u);
        }
        const auto& e = entries[0];
        EXPECT_EQ(e.code, static_cast<uint32_t>(id));
        EXPECT_EQ(std::string(e.order.begin(), e.order.end()), order);
        EXPECT_EQ(e.P1, 101u);
        // Only ids whose layout carries P2 are checked for 202. The others write no P2.
        if (order.find('Q') != std::string::npos) {
            EXPECT_EQ(e.P2, 202u);
        }
        for (size_t t = 0; t < 5; ++t) {
            if (e.hasT[t]) {
                EXPECT_EQ(e.T[t], texts[t]);
            }
        }
        for (size_t f = 0; f < 6; ++f) {
            if (e.hasF[f]) {
                EXPECT_EQ(e.F[f], 1001u + f);
            }
        }
    }
}

// Writes entries directly, with no record buffer. In the expected bytes, each 57 writes its code,
// a zero word whatever its second id field (99 or 0), and its number as decimal text. -12345 is
// six characters, so its length byte is 6. The texts passed in and the flags never appear. 58
// writes its code alone. Each call counts one, giving three.
TEST_F(ActionRecordsTest, ComponentActionEntriesGoThroughWriteActionRecord) {
    const std::array<int32_t, 6> flags = {1, 2, 3, 4, 5, 6};
    dlg.WriteActionRecord(ActionStream(script), {57, 99}, -12345, "ignored", "", "", "", "", flags);
    dlg.WriteActionRecord(ActionStream(script), {57, 0}, 7, "", "", "", "", "", flags);
    dlg.WriteActionRecord(ActionStream(script), {58, 99}, 3, "x", "y", "", "", "", flags);
    EXPECT_EQ(Hex(mainPage.Bytes()), Hex(LeBytes()
                                            .u32(57)
                                            .u32(0)
                                            .u8(6)
                                            .text("-12345")
                                            .u32(57)
                                            .u32(0)
                                            .u8(1)
                                            .text("7")
                                            .u32(58)));
    EXPECT_EQ(dlg.m_nActionEntries, 3u);
}

// A method definition head (id 60, fourteen separated fields) followed by its end line "61". Each
// adds one to the counter, taking it from 10 to 12, and their bytes must match the pinned hex
// exactly.
TEST_F(ActionRecordsTest, MethodDefinitionHeadAndItsEnd) {
    dlg.m_nActionEntries = 10;
    Line("60\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "o\x5E\xB0" "m\x5E\xB0" "x, y\x5E\xB0\x5E\xB0\x5E\xB0"
         "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0" "0\x5E\xB0");
    Line("61");
    dlg.WriteActionRecords(ActionStream(script));
    EXPECT_EQ(Hex(mainPage.Bytes()), "3C 00 00 00 00 00 00 00 01 6F 01 6D 04 78 2C 20 79 3D 00 00 00");
    EXPECT_EQ(dlg.m_nActionEntries, 12u);
}

// With no lines buffered, the stream stays empty and the counter keeps its 5. The token and
// constant lists, filled by hand, must still be cleared.
TEST_F(ActionRecordsTest, EmptyBufferWritesNothingAndIsFreed) {
    dlg.m_nActionEntries = 5;
    dlg.m_decompiler.m_apszTokens = {"a", "b"};
    dlg.m_decompiler.m_apszConstants = {"c"};
    dlg.WriteActionRecords(ActionStream(script));
    EXPECT_EQ(mainPage.Bytes(), "");
    EXPECT_EQ(dlg.m_nActionEntries, 5u);
    ExpectStoresEmpty();
}

// Each case sits on one side of a boundary where the prefix grows (63/64 and 16383/16384). The
// body after the prefix must be the text unchanged, byte for byte.
TEST(ArchiveStringForm, LengthPrefixes) {
    struct Case {
        size_t length;
        const char* prefix;
    };
    const Case cases[] = {
        {0, "00"}, {1, "01"}, {63, "3F"}, {64, "FF 40 00"}, {16383, "FF FF 3F"}, {16384, "FF FF FF 00 40 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'q');
        const std::string got = ArchiveString(text);
        // Turns the hex prefix into bytes so its length can be subtracted from the result.
        const std::string prefix = LeBytes().hex(c.prefix);
        ASSERT_EQ(got.size(), prefix.size() + c.length);
        EXPECT_EQ(Hex(got.substr(0, prefix.size())), c.prefix);
        EXPECT_EQ(got.substr(prefix.size()), text);
    }
}

// Break lines ("46") in a row collapse to one, and an empty line does not end a run. Any other
// code between breaks keeps them apart. Each tellTarget head (8) left open gets its own end (9) at
// the end of the script. The "extra end" case shows that an end with no head is written but leaves
// the depth at zero, so a later head still gets its end.
TEST_F(ActionRecordsTest, BreaksTellTargetsAndEmptyLines) {
    const std::string stmt = RecordLine({"27", "0", "0", "x"});  // trace
    const std::string tell = RecordLine({"8", "0", "0", "_root"});
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<uint32_t> codes;
    };
    // For example, "nested, none closed" has two heads open when the script ends, so two 9s follow
    // the second 8.
    const Case cases[] = {
        {"three breaks", {"46", "46", "46"}, {46}},
        {"break, statement, break", {"46", stmt, "46"}, {46, 27, 46}},
        {"an empty line is no statement", {"46", "", "46"}, {46}},
        {"another code between", {"46", "52", "46"}, {46, 52, 46}},
        {"tellTarget left open", {tell}, {8, 9}},
        {"tellTarget closed", {tell, "9"}, {8, 9}},
        {"nested, one closed", {tell, tell, "9"}, {8, 8, 9, 9}},
        {"nested, none closed", {tell, stmt, tell}, {8, 27, 8, 9, 9}},
        {"end without head", {"9"}, {9}},
        {"extra end does not go below zero", {"9", tell}, {9, 8, 9}},
        {"script separators only", {"", ""}, {}},
    };
    // The count must equal the number of codes written. An empty expected list means nothing is
    // written and nothing is counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStream out;
        script = out;
        dlg.m_nActionEntries = 0;
        Lines(c.lines);
        dlg.WriteActionRecords(ActionStream(script));
        std::vector<ReadActionEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadActionEntries(out.Bytes(), entries, error)) << error;
        EXPECT_EQ(Codes(entries), c.codes);
        EXPECT_EQ(dlg.m_nActionEntries, c.codes.size());
        ExpectStoresEmpty();
    }
}

// A T field that starts and ends with a quote and has no unescaped quote inside loses those
// quotes. An inner escaped quote stays as backslash-quote in startDrag's T5. Return (40), case
// (55) and switch (53) keep T1's quotes, and goto (0) keeps them in T2 but not in T1.
TEST_F(ActionRecordsTest, QuoteRule) {
    struct Case {
        const char* name;
        int id;
        size_t field;  // 0..4 = T1..T5
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"plain literal", 27, 0, R"("abc")", "abc"},
        {"inner unescaped quote", 27, 0, R"("a"b")", R"("a"b")"},
        {"inner escaped quote", 26, 4, R"("a\"b")", R"(a\"b)"},
        {"empty literal", 27, 0, R"("")", ""},
        {"lone quote", 27, 0, R"(")", R"(")"},
        {"quote at one end only", 27, 0, R"("abc)", R"("abc)"},
        {"return keeps T1", 40, 0, R"("abc")", R"("abc")"},
        {"case keeps T1", 55, 0, R"("abc")", R"("abc")"},
        {"goto keeps T2", 0, 1, R"("abc")", R"("abc")"},
        {"goto T1 loses them", 0, 0, R"("abc")", "abc"},
        {"switch keeps T1", 53, 0, R"("abc")", R"("abc")"},
        {"other fields too", 26, 4, R"("abc")", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStream out;
        script = out;
        // Id, P1, P2 and T1..T5, with no flag fields. Field 0 goes into slot 3, T1.
        std::vector<std::string> fields = {std::to_string(c.id), "0", "0", "", "", "", "", ""};
        fields[3 + c.field] = c.text;
        Line(RecordLine(fields));
        dlg.WriteActionRecords(ActionStream(script));
        std::vector<ReadActionEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadActionEntries(out.Bytes(), entries, error)) << error;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].T[c.field], c.written);
    }
}

// A trace's literal text (flag 0) is the string the authoring tool shows between quotes: its
// escapes are undone; an expression (flag 1) keeps its source text.
TEST_F(ActionRecordsTest, TraceLiteralHoldsTheStringItself) {
    // With flag 0 the trace's quoted text is unescaped. "a\qb" shows that a backslash before an
    // unknown letter stays. A quoted text marked 1 is still written as a literal with flag 0. Only
    // an unquoted expression keeps its source and flag 1.
    struct Case {
        const char* name;
        std::string text;
        const char* flag;
        std::string written;
        uint32_t writtenFlag;
    };
    const Case cases[] = {
        {"line feed", R"("a\nb")", "0", "a\nb", 0},
        {"escaped quote", R"("q\"uote")", "0", "q\"uote", 0},
        {"backslash", R"("c:\\d")", "0", "c:\\d", 0},
        {"tab, carriage return and a control byte", R"("\t\r\x0B.")", "0", "\t\r\x0B.", 0},
        {"a backslash before no escape letter", R"("a\qb")", "0", R"(a\qb)", 0},
        {"a quoted string called an expression is a literal too", R"("a\nb")", "1", "a\nb", 0},
        {"an unquoted expression", R"(x + "\n")", "1", R"(x + "\n")", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStream out;
        script = out;
        Line(RecordLine({"27", "0", "0", c.text, "", "", "", "", c.flag}));
        dlg.WriteActionRecords(ActionStream(script));
        std::vector<ReadActionEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadActionEntries(out.Bytes(), entries, error)) << error;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].T[0], c.written);
        EXPECT_EQ(entries[0].F[0], c.writtenFlag);
        // Parsing the line alone already gives the unescaped text and the chosen flag, matching
        // what the writer put on the stream.
        const ActionRecord parsed = ParseActionRecordLine(RecordLine({"27", "0", "0", c.text, "", "", "", "", c.flag}));
        EXPECT_EQ(parsed.T[0], c.written);
        EXPECT_EQ(parsed.F[0], static_cast<int32_t>(c.writtenFlag));
    }
}

// Every action whose operand can be a literal string (expression flag 0): the FLA holds that
// string itself, a line feed, quote, backslash and tab included, whether the decompiler wrote it
// as a quoted literal or took it from the action as it stands. An expression (flag 1) keeps its
// source text, escapes and all.
TEST_F(ActionRecordsTest, LiteralOperandsHoldTheStringItself) {
    // `raw` holds the real bytes; `source` holds the same string as source code escapes it. A
    // literal operand must come out as `raw`, and an expression must keep `source` inside its
    // text.
    const std::string raw = "a\nb\"c\\d\te";
    const std::string source = R"(a\nb\"c\\d\te)";  // the same string as the source escapes it
    struct Case {
        const char* name;
        std::string code;
        uint32_t id;
        size_t text;  // 0..4 = T1..T5
        size_t flag;  // the text's expression flag, 0..5 = F1..F6
        uint32_t flagValue;
        std::string written;
    };
    const std::string s = R"("a\nb\"c\\d\te")";
    // A text's flag is not always in the slot with the same number. loadMovie's target is T2, yet
    // its flag is F3 (index 2).
    const Case cases[] = {
        {"trace", "Push " + s + "\nTrace", 27, 0, 0, 0, raw},
        {"removeMovieClip", "Push " + s + "\nRemoveSprite", 30, 0, 0, 0, raw},
        {"tellTarget", "Push " + s + "\nSetTarget2", 8, 0, 0, 0, raw},
        {"tellTarget of SetTarget", "SetTarget " + s, 8, 0, 0, 0, raw},
        {"setProperty's target", "Push " + s + ", 0, 5\nSetProperty", 23, 1, 1, 0, raw},
        {"setProperty's value", R"(Push "mc", 0, "a\nb\\c\td")" "\nSetProperty", 23, 0, 0, 0, "a\nb\\c\td"},
        {"duplicateMovieClip's source", "Push " + s + R"(, "copy", 16385)" "\nCloneSprite", 25, 0, 0, 0, raw},
        {"duplicateMovieClip's name", R"(Push "mc", )" + s + ", 16385\nCloneSprite", 25, 1, 1, 0, raw},
        {"startDrag", "Push 0, 0, " + s + "\nStartDrag", 26, 0, 0, 0, raw},
        {"getURL's URL", "Push " + s + R"(, "_blank")" "\nGetURL2 0", 5, 0, 0, 0, raw},
        {"getURL's window", R"(Push "u", )" + s + "\nGetURL2 0", 5, 1, 1, 0, raw},
        {"getURL of GetURL", "GetURL " + s + R"(, "_self")", 5, 0, 0, 0, raw},
        {"fscommand's command", R"(Push "FSCommand:a\nb\"c\\d\te", "x")" "\nGetURL2 0", 6, 0, 0, 0, raw},
        {"fscommand's arguments", R"(Push "FSCommand:quit", )" + s + "\nGetURL2 0", 6, 1, 1, 0, raw},
        {"loadMovie's URL", "Push " + s + R"(, "mc")" "\nGetURL2 64", 7, 0, 0, 0, raw},
        {"loadMovie's target", R"(Push "u", )" + s + "\nGetURL2 64", 7, 1, 2, 0, raw},
        {"unloadMovie", R"(Push "", )" + s + "\nGetURL2 64", 31, 0, 0, 0, raw},
        {"loadVariables' URL", "Push " + s + R"(, "mc")" "\nGetURL2 192", 32, 0, 0, 0, raw},
        {"call", R"(Push "a\nb\\c\td")" "\nCall", 22, 0, 0, 0, "a\nb\\c\td"},
        {"goto a label", "GoToLabel " + s, 0, 0, 0, 0, raw},
        // Expressions keep the source's escapes.
        {"trace of an expression", "Push " + s + R"(, "x")" "\nGetVariable\nAdd2\nTrace", 27, 0, 0, 1,
         "(\"" + source + "\" + x)"},
        {"removeMovieClip of an expression", "Push " + s + R"(, "x")" "\nGetVariable\nAdd2\nRemoveSprite", 30, 0, 0,
         1, "(\"" + source + "\" + x)"},
        {"getURL of an expression", "Push " + s + R"(, "x")" "\nGetVariable\nAdd2\n" R"(Push "_self")" "\nGetURL2 0",
         5, 0, 0, 1, "(\"" + source + "\" + x)"},
        // The decompiler calls a string with a quote in it an expression; quoted, it is a literal.
        {"setProperty's value with a quote", "Push \"mc\", 0, " + s + "\nSetProperty", 23, 0, 0, 0, raw},
        {"goto a label given on the stack", "Push " + s + "\nGotoFrame2 0", 0, 1, 0, 0, "\"" + source + "\""},
        // A string that begins and ends with a quote keeps both.
        {"getURL of GetURL in quotes", R"(GetURL "\"q\"", "\"w\"")", 5, 0, 0, 0, "\"q\""},
        {"getURL's window of GetURL in quotes", R"(GetURL "\"q\"", "\"w\"")", 5, 1, 1, 0, "\"w\""},
        {"fscommand of GetURL in quotes", R"(GetURL "FSCommand:\"q\"", "\"a\\b\"")", 6, 0, 0, 0, "\"q\""},
        {"fscommand's arguments of GetURL in quotes", R"(GetURL "FSCommand:\"q\"", "\"a\\b\"")", 6, 1, 1, 0,
         "\"a\\b\""},
        {"goto a label in quotes", R"(GoToLabel "\"q\"")", 0, 0, 0, 0, "\"q\""},
        {"tellTarget of SetTarget in quotes", R"(SetTarget "\"q\"")", 8, 0, 0, 0, "\"q\""},
        {"trace in quotes", R"(Push "\"q\""
Trace)", 27, 0, 0, 0, "\"q\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStream out;
        script = out;
        const test::Bytes bytes = test::Avm1(c.code);
        std::vector<uint8_t> copy = bytes;
        dlg.m_decompiler.ResetDecompilerState();
        dlg.m_decompiler.DecompileActions(copy.data(), static_cast<int32_t>(copy.size()));
        dlg.WriteActionRecords(ActionStream(script));
        std::vector<ReadActionEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadActionEntries(out.Bytes(), entries, error)) << error;
        // Only the first entry is checked. Later ones, such as the end that follows a tellTarget
        // head, are not part of these cases.
        ASSERT_FALSE(entries.empty());
        const ReadActionEntry& e = entries.front();
        EXPECT_EQ(e.code, c.id);
        // Both the text and its flag must be present before their values mean anything.
        ASSERT_TRUE(e.hasT[c.text] && e.hasF[c.flag]);
        EXPECT_EQ(e.F[c.flag], c.flagValue);
        EXPECT_EQ(e.T[c.text], c.written);
    }
}

// The text "unused" never reaches the stream. The pinned bytes hold, in order, P1 7 and P2 1, then
// a zero-length string, then the 5-byte label "start", then the flag 1.
TEST_F(ActionRecordsTest, GotoByLabelWritesAZeroByteInPlaceOfT2) {
    Line(RecordLine({"0", "7", "1", "start", "unused", "", "", "", "1"}));
    dlg.WriteActionRecords(ActionStream(script));
    EXPECT_EQ(Hex(mainPage.Bytes()),
              Hex(LeBytes().u32(0).u32(7).u32(1).u8(0).u8(5).text("start").u32(1)));
}

// Only a leading "var var " on an evaluate (41) statement collapses to "var ". For example, "var
// var " becomes "var ". A leading space stops the match, and a single var is unchanged.
TEST_F(ActionRecordsTest, EvaluateLosesADoubledVar) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"var var x = 1", "var x = 1"},
        {"var x = 1", "var x = 1"},
        {" var var x", " var var x"},
        {"var var ", "var "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempStream out;
        script = out;
        Line(RecordLine({"41", "0", "0", c.text}));
        dlg.WriteActionRecords(ActionStream(script));
        std::vector<ReadActionEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadActionEntries(out.Bytes(), entries, error)) << error;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].T[0], c.written);
    }
    // Only the evaluate statement is repaired.
    TempStream out;
    // The same doubled var on a trace (27) is written as it stands.
    script = out;
    Line(RecordLine({"27", "0", "0", "var var x"}));
    dlg.WriteActionRecords(ActionStream(script));
    std::vector<ReadActionEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadActionEntries(out.Bytes(), entries, error)) << error;
    EXPECT_EQ(entries.at(0).T[0], "var var x");
}

// The first write ("7") goes to the file, and `before` marks where the later entries begin. Each
// pass writes code 1 (4 bytes), a trace of "x" with its missing flag written as 0 (4+4+1+1+4 = 14
// bytes) and marker 6 (4 bytes). Two passes of three entries give the count of 6, since the
// counter was zeroed.
TEST_F(ActionRecordsTest, EntriesGoToTheStreamGiven) {
    // A file gets the entries at its end; a block in memory keeps what it held before them.
    Line("7");
    dlg.WriteActionRecords(ActionStream(script));
    const std::string before = mainPage.Bytes();
    std::string block = "head";
    dlg.m_nActionEntries = 0;
    for (const bool toBlock : {false, true}) {
        SCOPED_TRACE(toBlock ? "block" : "file");
        // The block starts as "head" and must end as "head" followed by exactly the bytes the file
        // received.
        const ActionStream out = toBlock ? ActionStream(block) : ActionStream(script);
        Lines({"1", RecordLine({"27", "0", "0", "x"})});
        dlg.WriteActionRecords(out);
        // Marker kind 6 writes a 4-byte entry and counts one. Kind 20 writes and counts nothing.
        dlg.PutActionMarker(out, 6, 2);
        dlg.PutActionMarker(out, 20, 2);  // other kinds write nothing
    }
    const std::string entries = mainPage.Bytes().substr(before.size());
    EXPECT_EQ(entries.size(), 4u + 14u + 4u);
    EXPECT_EQ(block, "head" + entries);
    EXPECT_EQ(dlg.m_nActionEntries, 6u);
}

TEST_F(ActionRecordsTest, ScriptLargerThanOneWritePieceKeepsEveryEntryInOrder) {
    // Well over a megabyte of entries, with texts of every length form and a statement that has
    // no entry form among them: the entries leave the writer in several pieces.
    std::vector<std::string> lines;
    std::vector<uint32_t> codes;
    // Every fifth line is a break between traces, so none collapse. Lines where i % 997 == 0 (i =
    // 0 among them) become unknown id 99, which is neither written nor counted. Traces carry i as
    // P1 and a text of length 20000, 70 or 8, so every prefix form appears.
    for (int i = 0; i < 40000; ++i) {
        if (i % 5 == 4) {
            lines.push_back("46");
            codes.push_back(46);
        } else if (i % 997 == 0) {
            lines.push_back(RecordLine({"99", "1", "1", "lost"}));
        } else {
            const size_t length = i % 1000 == 1 ? 20000 : i % 100 == 2 ? 70 : 8;
            lines.push_back(RecordLine({"27", std::to_string(i), "0", std::string(length, 'a' + i % 26)}));
            codes.push_back(27);
        }
    }
    Lines(lines);
    dlg.m_nActionEntries = 0;
    const auto entries = WriteAndRead();
    // More than a megabyte of output means the writer must hand the entries on in several pieces.
    ASSERT_GT(mainPage.Bytes().size(), 1000000u);
    EXPECT_EQ(Codes(entries), codes);
    EXPECT_EQ(dlg.m_nActionEntries, codes.size());
    for (size_t e = 0, i = 0; e < entries.size(); ++i) {
        if (lines[i] == "46" || lines[i].starts_with("99")) {
            e += lines[i] == "46";
            continue;
        }
        ASSERT_EQ(entries[e].P1, i) << e;
        ASSERT_EQ(entries[e].T[0].size(), i % 1000 == 1 ? 20000u : i % 100 == 2 ? 70u : 8u) << e;
        ++e;
    }
    ExpectStoresEmpty();

    // The same script captured for a clip event block gives the same bytes and count.
    std::string captured;
    // The counter is zeroed again so the captured block's count can be compared on its own.
    dlg.m_nActionEntries = 0;
    Lines(lines);
    dlg.WriteActionRecords(ActionStream(captured));
    // A string target must get the same bytes as the file did, piece boundaries included.
    EXPECT_EQ(captured, mainPage.Bytes());
    EXPECT_EQ(dlg.m_nActionEntries, codes.size());
}

TEST(ActionRecordEntryFields, GiveTheSameEntryAsTheWholeRecord) {
    // Every statement id, with fields that are all distinct, quoted, cut short, or shifted by a
    // separator inside a text: reading only the entry's fields must never change the entry.
    const std::string sep = "\x5E\xB0";
    // Ids run from -1 to 64, past the known codes at both ends. Each id gets six shapes: distinct
    // fields, P2 of 1, quoted texts with all flags, separators inside texts, a four-field line and
    // a bare id.
    std::vector<std::string> shapes;
    for (int id = -1; id <= 64; ++id) {
        const std::string n = std::to_string(id);
        shapes.push_back(RecordLine(DistinctFields(id)));
        shapes.push_back(RecordLine(DistinctFields(id, 1)));
        shapes.push_back(RecordLine({n, "7", "1", "\"q\"", "\"r\"", "\"s\"", "t", "u", "1", "2", "3", "4", "5", "6"}));
        shapes.push_back(RecordLine({n, "7", "0", "a" + sep + "b", "c", "d" + sep + "9", "e", "f", "11", "12"}));
        shapes.push_back(n + sep + "3" + sep + "4" + sep + "only");
        shapes.push_back(n);
    }
    for (const auto& line : shapes) {
        SCOPED_TRACE(Hex(line));
        std::string whole, part;
        // The whole parse is the reference. The entry-fields parse must give the same result from
        // AppendActionEntry, the same bytes and the same statement id.
        const bool wholeWritten = AppendActionEntry(whole, ParseActionRecordView(line));
        EXPECT_EQ(AppendActionEntry(part, ParseActionRecordEntryFields(line)), wholeWritten);
        EXPECT_EQ(Hex(part), Hex(whole));
        EXPECT_EQ(ParseActionRecordEntryFields(line).head.StatementId, ParseActionRecordView(line).head.StatementId);
    }
}

// The decompiler hands most statements over as fields: each must write, in memory and through
// a spill, the very entries (and log lines) that its composed line writes.
TEST_F(ActionRecordsTest, FieldsWriteWhatTheirLineWrites) {
    // Each statement is built twice, as a RecordFields struct and as its composed line, and each
    // is followed by a break. Three runs must give identical hex, entry count and log text: lines
    // in memory, fields in memory, and fields through a spill.
    struct Shape {
        std::array<std::string, 5> texts;
        std::array<uint32_t, 6> flags;
        uint32_t p2;
    };
    const Shape shapes[] = {
        {{"alpha", "bravo", "charlie", "delta", "echo"}, {1001, 1002, 1003, 1004, 1005, 1006}, 202},
        {{"\"q\"", "\"r\"", "\"a\\\"b\"", "t", ""}, {0, 1, 2, 3, 4, 5}, 1},
        {{R"("a\nb\t\\")", "", "", "", ""}, {0, 0, 0, 0, 0, 0}, 0},
        {{"var var x = 1", "", "", "", ""}, {4294967295u, 2147483648u, 0, 0, 0, 0}, 4294967295u},
        {{"\"" + std::string(300, 'w') + "\"", "\"x\" + \"y\"", "", "", ""}, {1, 0, 0, 0, 0, 0}, 1},
        {{"\"x\" + \"y\"", "", "", "", ""}, {0, 0, 0, 0, 0, 0}, 0},
        {{"", "", "", "", ""}, {0, 0, 0, 0, 0, 0}, 0},
    };
    std::vector<std::pair<RecordFields, std::string>> statements;
    // 4294967295 is not a known statement, so its lines must leave "has no entry form" in the log
    // that all three runs share.
    for (uint32_t id : {0u, 5u, 8u, 9u, 26u, 27u, 40u, 41u, 46u, 55u, 57u, 58u, 60u, 63u, 4294967295u}) {
        for (const Shape& s : shapes) {
            RecordFields fields;
            fields.id = id;
            fields.p1 = 101;
            fields.p2 = s.p2;
            // Values such as 4294967295 and 2147483648 in flags and P2 check that unsigned words
            // survive both the fields path and the decimal text of the line.
            for (size_t t = 0; t < 5; ++t) fields.texts[t] = s.texts[t];
            fields.flags = s.flags;
            std::vector<std::string> parts = {std::to_string(id), "101", std::to_string(s.p2)};
            parts.insert(parts.end(), s.texts.begin(), s.texts.end());
            for (const uint32_t flag : s.flags) parts.push_back(std::to_string(flag));
            statements.emplace_back(fields, RecordLine(parts));
        }
    }
    const auto write = [&statements](bool asFields, bool spill) {
        // A new writer for each run, so counters, logs and spill files never carry over from one
        // run to the next.
        SpillableWriter fresh(spill);
        CConverterDlg& writer = fresh.writer;
        TempStream& out = fresh.out;
        for (const auto& [fields, line] : statements) {
            if (asFields) {
                writer.m_decompiler.AppendRecord(fields);
            } else {
                writer.m_decompiler.AppendRecordLine(line, -1);
            }
            writer.m_decompiler.AppendRecordLine("46", -1);
        }
        if (spill) {
            EXPECT_GT(writer.m_decompiler.m_RecordBuffer.Spilled(), 0u);
        }
        writer.WriteActionRecords(ActionStream(fresh.out.get()));
        return Hex(out.Bytes()) + " entries " + std::to_string(writer.m_nActionEntries) + " log " +
               writer.m_strLogText;
    };
    const std::string fromLines = write(false, false);
    EXPECT_NE(fromLines.find("has no entry form"), std::string::npos);
    EXPECT_EQ(write(true, false), fromLines);
    EXPECT_EQ(write(true, true), fromLines);
}

// Free statements are handed over as their text alone: each writes, in memory and through a
// spill, what its composed line writes, the quote rule, a doubled var and every length form
// included.
TEST_F(ActionRecordsTest, FreeStatementTextsWriteWhatTheirLineWrites) {
    // Texts chosen to test the free-statement path: an empty one, quoted ones with and without an
    // inner escaped quote, a doubled var, lengths of 63, 64 and 16384 across the prefix forms, and
    // "z^", which ends in the separator's first byte.
    const std::string texts[] = {
        "v1 = 2",
        "",
        "\"q\"",
        "\"a\\\"b\"",
        "var var x = 1",
        std::string(63, 'a'),
        std::string(64, 'b'),
        std::string(16384, 'c'),
        "z^",
    };
    const auto write = [&texts](bool asText, bool spill) {
        SpillableWriter fresh(spill);
        CConverterDlg& writer = fresh.writer;
        TempStream& out = fresh.out;
        for (const std::string& text : texts) {
            if (asText) {
                writer.m_decompiler.AppendFreeStatement(text);
            } else {
                // The line form of the same statement: evaluate (41) with P1 1, P2 1 and flags 1,
                // 1, 0, 0, 0, 0.
                writer.m_decompiler.AppendRecordLine(
                    RecordLine({"41", "1", "1", text, "", "", "", "", "1", "1", "0", "0", "0", "0"}), -1);
            }
        }
        // Both paths must add exactly one record line per text, the empty text included.
        EXPECT_EQ(writer.m_decompiler.m_RecordBuffer.m_nRecordLines, std::size(texts));
        if (spill) {
            EXPECT_GT(writer.m_decompiler.m_RecordBuffer.Spilled(), 0u);
        }
        writer.WriteActionRecords(ActionStream(fresh.out.get()));
        return Hex(out.Bytes()) + " entries " + std::to_string(writer.m_nActionEntries) + " log " +
               writer.m_strLogText;
    };
    const std::string fromLines = write(false, false);
    // Nine texts give nine entries, one for each text, the empty one included.
    EXPECT_NE(fromLines.find(" entries 9 "), std::string::npos);
    EXPECT_EQ(write(true, false), fromLines);
    EXPECT_EQ(write(true, true), fromLines);
}

// A statement's texts reach its entry whole: the separator's bytes ("^°" in Latin-1, the middle
// of Big5 text) and a zero byte are bytes of a text like any other, in memory and through a spill.
TEST_F(ActionRecordsTest, NoByteOfATextCutsItsEntry) {
    // Each text contains the separator, either part of it, the separator twice or a zero byte.
    // Every text is shorter than 64 bytes (the longest is 5 + 40 + 2 + 1 = 48), so a single length
    // byte is expected.
    const std::string sep = "\x5E\xB0";
    const std::string texts[] = {"A" + sep + "B", "\xB4\x5E\xB0\xB6", sep + sep, std::string("d\0e", 3),
                                 "x = \"" + std::string(40, 'y') + sep + "\""};
    for (const bool spill : {false, true}) {
        SCOPED_TRACE(spill ? "spilled" : "in memory");
        SpillableWriter fresh(spill);
        CConverterDlg& writer = fresh.writer;
        TempStream& out = fresh.out;
        std::string expected;
        // Each text is written three ways: as a free statement, as a trace expression and as a
        // getURL window. That makes 3 × 5 = 15 entries per run.
        for (const std::string& text : texts) {
            writer.m_decompiler.AppendFreeStatement(text);
            // Free statement: code 41, P1 1, the text, and no flag words.
            expected += LeBytes().u32(41).u32(1).u8(static_cast<uint8_t>(text.size())).text(text).str();
            // A trace of the text as an expression, and one of the window of a getURL.
            RecordFields trace;
            trace.id = 27;
            trace.texts[0] = text;
            trace.flags[0] = 1;
            writer.m_decompiler.AppendRecord(trace);
            // The trace is written with T1 and then its flag F1 = 1.
            expected += LeBytes().u32(27).u32(0).u8(static_cast<uint8_t>(text.size())).text(text).u32(1).str();
            RecordFields getUrl;
            getUrl.id = 5;
            getUrl.texts = {"u", text, "", "", ""};
            getUrl.flags = {1, 1, 2, 0, 0, 0};
            writer.m_decompiler.AppendRecord(getUrl);
            // getURL writes T1 and T2, then F1..F3 (1, 1, 2). Its empty T3..T5 and F4..F6 do not
            // appear.
            expected += LeBytes().u32(5).u32(0).u8(1).text("u").u8(static_cast<uint8_t>(text.size())).text(text)
                            .u32(1).u32(1).u32(2).str();
        }
        writer.WriteActionRecords(ActionStream(fresh.out.get()));
        EXPECT_EQ(Hex(out.Bytes()), Hex(expected));
        EXPECT_EQ(writer.m_nActionEntries, 3 * std::size(texts));
    }
}

TEST_F(ActionRecordsTest, UnknownStatementIsNeitherWrittenNorCounted) {
    // An id with no entry form between two known lines: only 1 and 2 are written and counted, and
    // the log names 99.
    Lines({"1", RecordLine({"99", "5", "5", "x"}), "2"});
    const auto entries = WriteAndRead();
    EXPECT_EQ(Codes(entries), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(dlg.m_nActionEntries, 2u);
    EXPECT_NE(dlg.m_strLogText.find("99"), std::string::npos) << dlg.m_strLogText;
}

TEST_F(ActionRecordsTest, MissingStreamIsLoggedNotCounted) {
    // With no stream, the marker writes nothing and counts nothing, but it is logged.
    script = nullptr;
    dlg.PutActionMarker(ActionStream(script), 6, 1);
    EXPECT_EQ(dlg.m_nActionEntries, 0u);
    EXPECT_FALSE(dlg.m_strLogText.empty());

    // A whole script with nowhere to go: each lost entry has its own line, none is counted.
    dlg.m_strLogText.clear();
    // With no stream, none of the three entries is counted, yet each adds its own log line.
    Lines({"1", RecordLine({"27", "0", "0", "x"}), "2"});
    dlg.WriteActionRecords(ActionStream(script));
    EXPECT_EQ(dlg.m_nActionEntries, 0u);
    size_t lost = 0;
    // Searching from at + 1 after each match counts every occurrence without finding the same one
    // twice.
    for (size_t at = 0; (at = dlg.m_strLogText.find("Action entry not written", at)) != std::string::npos; ++at) ++lost;
    EXPECT_EQ(lost, 3u) << dlg.m_strLogText;
    ExpectStoresEmpty();
}

// --- Hostile record buffers --------------------------------------------------------------

TEST_F(ActionRecordsTest, LongStatementTextIsWrittenWhole) {
    // A text of 200 KiB that is marked at both ends, so any cut or shift changes the first or last
    // byte written.
    std::string text(200 * 1024, 'z');
    text[0] = 'a';
    text.back() = 'b';
    Line(RecordLine({"41", "0", "0", text}));
    // The comma operator runs the write before the bytes are read.
    const std::string bytes = (dlg.WriteActionRecords(ActionStream(script)), mainPage.Bytes());
    // Code 4 + P1 4 + a 7-byte prefix (three 0xFF bytes, then a 32-bit length) + the text.
    // Evaluate writes no flag word.
    ASSERT_EQ(bytes.size(), 4u + 4u + 7u + text.size());
    EXPECT_EQ(Hex(bytes.substr(8, 7)), Hex(LeBytes().hex("FF FF FF").u32(static_cast<uint32_t>(text.size()))));
    EXPECT_EQ(bytes.substr(15), text);
}

// Each case pins exact bytes for a damaged line. In the shifted cases, later fields move into
// earlier slots, and missing flags are written as 0. The "letters in integers" values match
// treating every byte as a digit. "1x" gives 1 × 10 + ('x' − '0') = 82, and "-1" gives ('-' − '0')
// × 10 + 1 = -29.
TEST_F(ActionRecordsTest, DecidedOutputForDamagedLines) {
    const std::string sep = "\x5E\xB0";
    struct Case {
        const char* name;
        std::string line;
        std::string written;
    };
    const Case cases[] = {
        // The separator inside T1 shifts the fields: T1 "a", T2 "b", T3 "9", F1 missing.
        {"separator inside a text", RecordLine({"27", "3", "0", "a" + sep + "b", "9"}),
         LeBytes().u32(27).u32(3).u8(1).text("a").u32(0)},
        {"separator shifts a text into a flag", RecordLine({"22", "0", "0", "t", "", "", "", "e" + sep + "77", "9"}),
         LeBytes().u32(22).u32(0).u8(1).text("t").u32(77)},
        {"separator bytes alone or reversed stay in a text",
         RecordLine({"27", "0", "0", "a\x5E" "b\xB0\x5E\x5E", "9"}) + "\x5E",
         LeBytes().u32(27).u32(0).u8(6).text("a\x5E" "b\xB0\x5E\x5E").u32(0)},
        {"fewer fields", "22" + sep + "4", LeBytes().u32(22).u32(4).u8(0).u32(0)},
        {"last field without separator", "24" + sep + "1" + sep + "0" + sep + "lhs" + sep + "rhs",
         LeBytes().u32(24).u32(1).u8(3).text("lhs").u32(0).u8(3).text("rhs").u32(0)},
        {"letters in integers", RecordLine({"27", "1x", "0", "t", "", "", "", "", "-1"}),
         LeBytes().u32(27).u32(82).u8(1).text("t").u32(static_cast<uint32_t>(-29))},
        {"twenty digits", RecordLine({"27", "99999999999999999999", "0", "t"}),
         LeBytes().u32(27).u32(1661992959u).u8(1).text("t").u32(0)},
        {"bytes after the fourteenth field", RecordLine(DistinctFields(15)) + "junk" + sep + "more",
         LeBytes().u32(15).u32(101).u8(5).text("alpha")},
        {"text after a zero byte is not read", std::string("27") + sep + "0" + sep + "0" + sep + "ab" +
                                                    std::string(1, '\0') + "cd" + sep,
         LeBytes().u32(27).u32(0).u8(2).text("ab").u32(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStream out;
        script = out;
        // The separator frame lets the hand-built frame sit where a script's lines would.
        dlg.m_decompiler.m_RecordBuffer.AppendFrame("");  // a separator frame first
        // Frames are built by hand: the decompiler's own append cuts lines at a zero byte.
        auto& raw = dlg.m_decompiler.m_RecordBuffer.m_pRecordBuffer;
        // A frame is a 32-bit length, the line, then the same length again. It is built here so a
        // zero byte can stay inside the line.
        const std::string frame =
            LeBytes().u32(static_cast<uint32_t>(c.line.size())).text(c.line).u32(static_cast<uint32_t>(c.line.size()));
        raw.append(frame);
        dlg.WriteActionRecords(ActionStream(script));
        EXPECT_EQ(Hex(out.Bytes()), Hex(c.written));
    }
}

TEST(ActionRecordFields, FieldsOfEveryLengthEndAtTheirSeparator) {
    // A field's first bytes are searched differently from the rest: every length across that
    // edge, in a number field (P1) and in a text field (T1), with a lone separator byte (0x5E)
    // at every place before the end. The field after it proves where the end was found.
    const std::string sep = "\x5E\xB0";
    // Lengths from 0 to 40, with the lone byte placed at every position. When lone equals length,
    // the field is all '7's and has no lone byte.
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t lone = 0; lone <= length; ++lone) {
            std::string field(length, '7');
            if (lone < length) field[lone] = '\x5E';
            SCOPED_TRACE("length " + std::to_string(length) + ", lone 0x5E at " + std::to_string(lone));
            // The field is T1, then T2 is "y", T3..T5 are empty and F1 is 42. If any of these
            // moves, the end of the field was found in the wrong place.
            const std::string inText =
                "27" + sep + "3" + sep + "0" + sep + field + sep + "y" + sep + sep + sep + sep + "42";
            const ActionRecordView t = ParseActionRecordView(inText);  // views into the line
            EXPECT_EQ(t.head.P1, 3);
            EXPECT_EQ(std::string(t.T[0]), field);
            EXPECT_EQ(std::string(t.T[1]), "y");
            EXPECT_EQ(t.F[0], 42);
            // The same field as P1. Its value is not checked, but P2, T1 and T2 must still land in
            // their slots.
            const std::string inNumber = "27" + sep + field + sep + "0" + sep + "t" + sep + "y";
            const ActionRecordView n = ParseActionRecordView(inNumber);
            EXPECT_EQ(n.head.StatementId, 27);
            EXPECT_EQ(n.P2, 0);
            EXPECT_EQ(std::string(n.T[0]), "t");
            EXPECT_EQ(std::string(n.T[1]), "y");
        }
    }
}

TEST_F(ActionRecordsTest, FrameRunningPastTheEndStopsTheWalk) {
    // A valid line first: it must still be written before the broken frame stops the walk.
    Line("1");
    auto& raw = dlg.m_decompiler.m_RecordBuffer.m_pRecordBuffer;
    const std::string broken = LeBytes().u32(1000).text("2");  // claims 1000 bytes, holds 1
    raw.append(broken);
    const auto entries = WriteAndRead();
    EXPECT_EQ(Codes(entries), std::vector<uint32_t>{1});
    EXPECT_NE(dlg.m_strLogText.find("runs past the end"), std::string::npos) << dlg.m_strLogText;
    ExpectStoresEmpty();

    // A length word that wraps when 8 is added, and a buffer cut inside a length word.
    for (const std::string& tail : {LeBytes().u32(0xFFFFFFFC).str(), LeBytes().u16(5).str()}) {
        TempStream out;
        script = out;
        // Replaces the whole buffer with just the broken tail. With no valid frame before it,
        // nothing may be written, and the stores must still be freed.
        raw.assign(tail);
        dlg.WriteActionRecords(ActionStream(script));
        EXPECT_EQ(out.Bytes(), "");
        ExpectStoresEmpty();
    }
}

// A script's lines of every kind the writer acts on: statements, markers, runs of breaks, tellTargets.
std::vector<std::string> MixedScriptLines(size_t count) {
    // Texts are appended piece by piece: GCC's optimiser misreads a literal + to_string.
    auto numbered = [](const char* stem, size_t i) {
        // Builds a stem followed by a number, such as "clip6".
        std::string text = stem;
        text += std::to_string(i);
        return text;
    };
    // i % 5 picks the kind: a trace, a tellTarget head, a break, then a break or (when i is
    // divisible by 3) an end, and an evaluate. The evaluate has i % 300 'x's and a ';', so it
    // crosses the 64-byte prefix boundary. For example, i = 3 gives "9" and i = 8 gives "46".
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string statement(i % 300, 'x');
        statement += ';';
        switch (i % 5) {
            case 0: lines.push_back(RecordLine({"27", "0", "0", numbered("t", i)})); break;
            case 1: lines.push_back(RecordLine({"8", "0", "0", numbered("clip", i)})); break;
            case 2: lines.push_back("46"); break;
            case 3: lines.push_back(i % 3 ? "46" : "9"); break;
            default: lines.push_back(RecordLine({"41", "1", "1", statement})); break;
        }
    }
    return lines;
}

TEST_F(ActionRecordsTest, SpilledLinesGiveTheSameEntries) {
    // The same 3000 lines are written twice: first from memory into mainPage, then through a spill
    // into a new stream.
    const std::vector<std::string> lines = MixedScriptLines(3000);
    Lines(lines);
    dlg.WriteActionRecords(ActionStream(script));
    const std::string inMemory = mainPage.Bytes();
    ASSERT_FALSE(inMemory.empty());

    ScratchFolder folder;
    TempStream out;
    script = out;
    // The threshold of 256 bytes makes a script this long spill many times before it is written.
    dlg.m_decompiler.m_RecordBuffer.SetSpill(folder.File("lines.tmp"), 256);
    Lines(lines);
    EXPECT_GT(dlg.m_decompiler.m_RecordBuffer.Spilled(), 0u);
    dlg.WriteActionRecords(ActionStream(script));
    EXPECT_EQ(Hex(out.Bytes()), Hex(inMemory));
    // Writing consumes the spill: the file must be gone, and the bytes must match the in-memory
    // run.
    EXPECT_FALSE(PathExists(folder.File("lines.tmp")));
    ExpectStoresEmpty();
}

// A spill cut to 10 bytes can no longer be read back. Nothing is written, both the log and the
// messages report it, the file is removed, and the stores are freed.
TEST_F(ActionRecordsTest, ASpillThatCannotBeReadBackIsReported) {
    ScratchFolder folder;
    const std::string path = folder.File("lines.tmp");
    dlg.m_decompiler.m_RecordBuffer.SetSpill(path, 64);
    Lines(MixedScriptLines(200));
    ASSERT_GT(dlg.m_decompiler.m_RecordBuffer.Spilled(), 0u);
    // No further spill, so the end marker cannot write the cut file out again.
    dlg.m_decompiler.m_RecordBuffer.SetSpill({}, 0);
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    dlg.WriteActionRecords(ActionStream(script));
    EXPECT_EQ(mainPage.Bytes(), "");
    EXPECT_NE(dlg.m_strLogText.find("could not be read back"), std::string::npos) << dlg.m_strLogText;
    EXPECT_NE(dlg.m_strMessages.find("could not be read back"), std::string::npos) << dlg.m_strMessages;
    EXPECT_FALSE(PathExists(path));
    ExpectStoresEmpty();
}

// Discarding drops the buffered lines and both lists without writing anything, and leaves the
// counter at 3. A later write therefore has nothing to put out.
TEST_F(ActionRecordsTest, FreeActionListsDropsTheScript) {
    dlg.m_nActionEntries = 3;
    dlg.m_decompiler.m_apszTokens = {"a"};
    dlg.m_decompiler.m_apszConstants = {"b", "c"};
    Lines({"1", RecordLine({"27", "0", "0", "x"})});
    dlg.FreeActionLists();
    EXPECT_EQ(mainPage.Bytes(), "");
    EXPECT_EQ(dlg.m_nActionEntries, 3u);
    ExpectStoresEmpty();
    // Nothing left to write afterwards.
    dlg.WriteActionRecords(ActionStream(script));
    EXPECT_EQ(mainPage.Bytes(), "");
}

}  // namespace
}  // namespace tarq
