#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actionscript/decompiler.h"
#include "support/avm1_assembler.h"

namespace tarq {
namespace {

using test::Avm1;
using test::Bytes;

// Records what the decompiler asks of its host, and what it holds when the walk would start.
class RecordingHost : public DecompilerHost {
public:
    explicit RecordingHost(ActionDecompiler& d) : m_d(d) { d.SetHost(this); }
    void PumpMessages() override { ++pumps; }
    void AppendLogLine(std::string_view line) override {
        log.emplace_back(line);
        if (line == "decompiling Actions...") {
            records = m_d.Records();
            bytes = m_d.Bytes();
            const int64_t n = static_cast<int64_t>(records.size());
            // Starts true so a run that never logs the walk line fails the check; both indexes
            // just outside the list must give null.
            outsideFound = m_d.RecordAt(-1) != nullptr || m_d.RecordAt(n) != nullptr;
            // Compares addresses, so RecordAt must point into Records() itself; an empty list
            // counts as found.
            lastFound = n == 0 || m_d.RecordAt(n - 1) == &m_d.Records().back();
            tokensAtWalk = m_d.m_apszTokens;
            pumpsBeforeWalk = pumps;
        }
    }
    void StepProgress(int32_t) override {}

    int pumps = 0;
    int pumpsBeforeWalk = 0;
    bool outsideFound = true;
    bool lastFound = false;
    std::vector<std::string> log;
    DecodedActions records;
    ActionBytes bytes;
    std::vector<std::string> tokensAtWalk;

private:
    ActionDecompiler& m_d;
};

struct Session {
    ActionDecompiler d;
    std::unique_ptr<RecordingHost> host = std::make_unique<RecordingHost>(d);
};

// Empty input is passed as nullptr with length 0; the one-byte allocation only keeps the copy
// well-formed.
void Decompile(Session& run, const Bytes& bytes) {
    // An exact heap copy, so the sanitizer sees any read past the list.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    run.d.DecompileActions(bytes.empty() ? nullptr : copy.get(), static_cast<int32_t>(bytes.size()));
}

TEST(DecompileFrame, LogLinesAndPumps) {
    Session run;
    Decompile(run, Avm1("Play\nStop"));  // three records with End
    const std::vector<std::string> expectedLog = {"collecting tag-data...", "analyzing conditional jumps...",
                                                  "analyzing unconditional jumps...", "decompiling Actions..."};
    EXPECT_EQ(run.host->log, expectedLog);
    // One per block of records while decoding, one before each pass and one per block of
    // records in each jump pass.
    EXPECT_EQ(run.host->pumpsBeforeWalk, 1 + (1 + 1) + (1 + 1));
    // The total has one pump more than the count before the walk, made once the walk has started.
    EXPECT_EQ(run.host->pumps, 1 + (1 + 1) + (1 + 1) + 1);
    // A run sets g_bActionsSeen to 1; the no-host test shows it stays 1 after a later call with a
    // negative length.
    EXPECT_EQ(run.d.g_bActionsSeen, 1);
    EXPECT_TRUE(run.d.Records().empty());  // released at return
    EXPECT_FALSE(run.host->outsideFound);
    EXPECT_TRUE(run.host->lastFound);
    // With the records released, index 0 is no longer found.
    EXPECT_EQ(run.d.RecordAt(0), nullptr);
}

// A long list pumps once per block of records in each phase: neither once per record nor
// only once per phase.
TEST(DecompileFrame, PumpsPerBlockOfRecords) {
    struct Case {
        size_t plays;
        int blocks;
    };
    // Blocks are records divided by kRecordsPerCallback, rounded up, counting the End record: k -
    // 1 plays give k records and 1 block, k plays give k + 1 records and 2 blocks, 3k + 7 plays
    // give 3k + 8 records and 4 blocks.
    const Case cases[] = {{kRecordsPerCallback - 1, 1}, {kRecordsPerCallback, 2}, {3 * kRecordsPerCallback + 7, 4}};
    for (const Case& c : cases) {
        Session run;
        std::string source;
        for (size_t k = 0; k < c.plays; ++k) source += "Play\n";
        Decompile(run, Avm1(source));  // c.plays records and End
        EXPECT_EQ(run.host->pumpsBeforeWalk, c.blocks + (1 + c.blocks) + (1 + c.blocks)) << c.plays << " plays";
    }
}

TEST(DecompileFrame, DecodingTable) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t records;
    };
    Bytes many;
    // Codes 0x04 to 0x09 are below 0x80, so under the SWF format they have no length field, each
    // action is one byte and none is End.
    for (int i = 0; i < 513; ++i) many.push_back(static_cast<uint8_t>(0x04 + i % 6));
    const Case cases[] = {
        {"only End", {0x00}, 1},
        {"no End", {0x06, 0x07, 0x06}, 3},
        {"stops at End", {0x06, 0x00, 0x07, 0x07}, 2},
        {"513 actions", many, 513},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        Session run;
        Decompile(run, c.bytes);
        ASSERT_EQ(run.host->records.size(), c.records) << c.name;
        for (size_t i = 0; i < c.records; ++i) {
            // Every action in these lists is one byte, so each record's offset equals its index.
            EXPECT_EQ(run.host->records[i].offset, i) << c.name;
            EXPECT_EQ(run.host->records[i].code, c.bytes[i]) << c.name;
            EXPECT_EQ(run.host->records[i].target, kNoTarget) << c.name;
        }
        // All four log lines appear even for an empty list.
        EXPECT_EQ(run.host->log.size(), 4u) << c.name;
    }
}

TEST(DecompileFrame, PushPayloadIsPaddedWithZeros) {
    Session run;
    Decompile(run, Avm1("Push \"abcd\""));
    ASSERT_EQ(run.host->records.size(), 2u);
    const DecodedAction& push = run.host->records[0];
    ActionBytes& bytes = run.host->bytes;
    // Six bytes: the item's type byte, the four characters and their NUL, so PayloadString starts
    // at index 1.
    ASSERT_EQ(push.payloadLength, 6u);
    EXPECT_EQ(bytes.PayloadString(push, 1), "abcd");
    // The End after the payload is never read as part of it.
    for (size_t i = 6; i < 11; ++i) EXPECT_EQ(bytes.PayloadByte(push, i), 0) << i;
    EXPECT_EQ(bytes.PayloadByte(push, 5000), 0);

    Session five;
    // The stated five bytes fill the list exactly and no End follows, so this is the only record.
    Decompile(five, {0x96, 0x05, 0x00, 0x07, 0x01, 0x02, 0x03, 0x04});
    ASSERT_EQ(five.host->records.size(), 1u);
    const auto& record = five.host->records[0];
    std::vector<uint8_t> read;
    for (size_t i = 0; i < 10; ++i) read.push_back(five.host->bytes.PayloadByte(record, i));
    EXPECT_EQ(read, (std::vector<uint8_t>{0x07, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record.payloadLength, 5u);
}

// A Push whose stated payload runs past the list's end reads the bytes it lacks as zeros, item
// by item, as every other payload read does.
TEST(DecompileFrame, PushItemsCutByTheListReadTheirMissingBytesAsZero) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> tokens;
    };
    // In the first row the item type 7 is followed by 0x05 and 0x01, and the two missing bytes
    // read as zero: 0x05 + 0x01 x 256 = 261. In the second the string's NUL and the next item's
    // type byte are missing and read as zero, then the last stated byte gives an empty string.
    const Case cases[] = {
        {"an integer's high bytes", {0x96, 0x05, 0x00, 0x07, 0x05, 0x01}, {"261"}},
        {"a string's zero, then an empty string", {0x96, 0x06, 0x00, 0x00, 'a', 'b'}, {"\"ab\"", "\"\""}},
        {"only the first item in the list", {0x96, 0x05, 0x00, 0x00, 0x00}, {"\"\"", "\"\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session run;
        Decompile(run, c.bytes);
        EXPECT_EQ(run.d.m_apszTokens, c.tokens);
    }
}

TEST(DecompileFrame, BranchTargets) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t index;
        int32_t target;
    };
    // Ten one-byte actions put the If at offset 10; its 5 bytes end at 15, and 0xFFF1 is -15, so
    // the target is 0.
    Bytes ifBack = {0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06};  // If lands at 10
    Bytes ifZero = ifBack;
    for (const uint8_t b : {0x9D, 0x02, 0x00, 0xF1, 0xFF}) ifBack.push_back(b);   // -15
    for (const uint8_t b : {0x9D, 0x02, 0x00, 0x00, 0x00}) ifZero.push_back(b);
    // Targets count from the end of the action: DefineFunction ends at 8 and its last two bytes
    // give 0x9C40 = 40000; DefineFunction2 ends at 6 plus 0xFFFF; the If cut by the list ends at 6
    // and reads 0x05 with a zero high byte; an If stating no payload reads zero and lands at its
    // own end, 3.
    const Case cases[] = {
        {"If -15", ifBack, 10, 0},
        {"If 0", ifZero, 10, 15},
        {"DefineFunction 40000", {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x40, 0x9C}, 0, 8 + 40000},
        {"DefineFunction2 65535", {0x8E, 0x03, 0x00, 0x00, 0xFF, 0xFF}, 0, 6 + 65535},
        {"Jump back", {0x06, 0x99, 0x02, 0x00, 0xFA, 0xFF}, 1, 0},
        {"Try reads its last two bytes", {0x8F, 0x08, 0x00, 0x00, 1, 0, 2, 0, 3, 0, 0x00}, 0, 11 + 0x0000},
        {"If of length 0 reads its length", {0x9D, 0x00, 0x00}, 0, 3},
        {"If cut by the list", {0x06, 0x9D, 0x02, 0x00, 0x05}, 1, 6 + 5},
        {"Push has none", {0x96, 0x02, 0x00, 0x05, 0x00}, 0, kNoTarget},
    };
    for (const auto& c : cases) {
        Session run;
        Decompile(run, c.bytes);
        ASSERT_GT(run.host->records.size(), c.index) << c.name;
        EXPECT_EQ(run.host->records[c.index].target, c.target) << c.name;
    }
}

TEST(DecompileFrame, LongActionCutByLength) {
    // The Push claims 0x40 bytes; the list ends after 2 of them.
    Session run;
    Decompile(run, {0x06, 0x96, 0x40, 0x00, 0x07, 0x41});
    ASSERT_EQ(run.host->records.size(), 2u);
    const auto& push = run.host->records[1];
    const ActionBytes& bytes = run.host->bytes;
    EXPECT_EQ(push.payloadLength, 0x40u);
    EXPECT_EQ(bytes.PayloadByte(push, 0), 0x07);
    EXPECT_EQ(bytes.PayloadByte(push, 1), 0x41);
    // 0x40 stated bytes, and reads beyond them up to 0x45, all give 0 past the two the list holds.
    for (size_t i = 2; i < 0x45; ++i) ASSERT_EQ(bytes.PayloadByte(push, i), 0) << i;

    // The length field itself cut off.
    Session cut;
    Decompile(cut, {0x06, 0x96, 0x40});
    ASSERT_EQ(cut.host->records.size(), 2u);
    // Only the low byte of the length is in the list; the missing high byte reads as zero, giving
    // 0x40.
    EXPECT_EQ(cut.host->records[1].payloadLength, 0x40u);
}

TEST(DecompileFrame, SetTarget2FirstLeavesOneStandIn) {
    Session run;
    Decompile(run, Avm1("SetTarget2\nPlay"));
    // The "VELDMARSHvar" token is on the stack when SetTarget2 is the first record; with
    // SetTarget2 after Play, or with an empty list, the stack is empty at the walk.
    EXPECT_EQ(run.host->tokensAtWalk, std::vector<std::string>{"VELDMARSHvar"});
    // The SetTarget2 takes its stand-in as the tellTarget's target.
    EXPECT_TRUE(run.d.m_apszTokens.empty());
    // Three lines, as in the no-host test: tellTarget, the action inside it and its end.
    EXPECT_EQ(run.d.m_RecordBuffer.m_nRecordLines, 3u);

    Session later;
    Decompile(later, Avm1("Play\nSetTarget2"));
    EXPECT_TRUE(later.host->tokensAtWalk.empty());

    Session empty;
    Decompile(empty, {});
    EXPECT_TRUE(empty.host->tokensAtWalk.empty());
    EXPECT_TRUE(empty.host->records.empty());
}

TEST(DecompileFrame, EntryResetsPerCallState) {
    Session run;
    run.d.g_nConditionalDepth = 4;
    run.d.g_byPrevAction = 7;
    run.d.g_bStoredValueReused = 1;
    run.d.m_bInExpression = 1;
    run.d.m_bAssignmentPushed = 1;
    run.d.m_bJumpAction = 1;
    run.d.m_nPendingBranches = 9;
    run.d.m_iOpenBlock = 3;
    run.d.m_RegisterNameTable[5] = "speed";
    run.d.m_pBlockEnds.push_back({1, kBlockEndIf});
    Decompile(run, Avm1("Stop"));
    EXPECT_EQ(run.d.g_nConditionalDepth, 0);
    EXPECT_EQ(run.d.g_byPrevAction, 0);
    EXPECT_EQ(run.d.g_bStoredValueReused, 0);
    EXPECT_EQ(run.d.m_bInExpression, 0);
    EXPECT_EQ(run.d.m_bAssignmentPushed, 0);
    EXPECT_EQ(run.d.m_bJumpAction, 0);
    EXPECT_EQ(run.d.m_nPendingBranches, 0u);
    EXPECT_EQ(run.d.m_iOpenBlock, -1);
    EXPECT_TRUE(run.d.m_RegisterNameTable[5].empty());
    EXPECT_TRUE(run.d.m_pBlockEnds.empty());
}

// The reset empties only the names handed out since the last one; a name handed out twice, or
// again after a reset, must still be emptied.
TEST(RegisterNameTable, ClearEmptiesEveryNameHandedOut) {
    RegisterNameTable table;
    table[0] = "first";
    table[255] = "last";
    table[7] = "twice";
    table[7] = "twice again";
    table.Clear();
    table[7] = "after a reset";
    // The reference returned by operator[] still counts as a handed-out name, so a value written
    // through it later is emptied by the next Clear.
    std::string& kept = table[42];
    kept = "through a kept reference";
    table.Clear();
    // Reads through the const overload, so the loop below only looks at names and hands none out.
    const RegisterNameTable& seen = table;
    for (size_t reg = 0; reg < kRegisterCount; ++reg) EXPECT_TRUE(seen[reg].empty()) << reg;
    table[255] = "named";
    // After Clear the table takes new names as before.
    EXPECT_EQ(seen[255], "named");
}

TEST(DecompileFrame, NoHostIsAllowed) {
    ActionDecompiler d;
    const Bytes bytes = Avm1("SetTarget2\nStop");
    d.DecompileActions(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(d.TokenCount(), 0);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 3u);  // tellTarget, stop, its end
    // A negative length returns without clearing g_bActionsSeen from the previous call.
    d.DecompileActions(bytes.data(), -5);
    EXPECT_EQ(d.g_bActionsSeen, 1);
}

TEST(EscapeActionString, Table) {
    struct Case {
        std::string in;
        std::string out;
        bool hexControls = false;
    };
    // Without hexControls, tab, backspace, newline, form feed, return, both quotes and the
    // backslash get backslash escapes and every other byte, including 0x01, 0x0B and bytes from
    // 0x80, passes unchanged. With it, other control bytes become \x and two upper-case hex
    // digits, the single quote is left alone, newline keeps \n and 0x7F passes unchanged.
    const Case cases[] = {
        {"a\tb", "a\\tb"},
        {"\b", "\\b"},
        {"\n", "\\n"},
        {"\f", "\\f"},
        {"\r", "\\r"},
        {"\"", "\\\""},
        {"'", "\\'"},
        {"\\", "\\\\"},
        {"plain text", "plain text"},
        {"\x80\xFF\x01\x0B", "\x80\xFF\x01\x0B"},
        {"\"\"", "\\\"\\\""},
        {"", ""},
        {"a'b", "a\\'b"},
        // Pushed strings: control bytes in hex, a single quote left alone, after a plain lead too.
        {"ab\x01" "cd", "ab\\x01cd", true},
        {"it's \"x\"", "it's \\\"x\\\"", true},
        {"lead\n\x1F\x7F", "lead\\n\\x1F\x7F", true},
        {"plain", "plain", true},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeActionString(c.in, c.hexControls), c.out) << c.in;
}

}  // namespace
}  // namespace tarq
