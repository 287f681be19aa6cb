#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actionscript/decompiler.h"
#include "actionscript/record_buffer.h"
#include "actionscript/statement_record.h"
#include "platform/work_folder.h"
#include "support/scratch_folder.h"
#include "support/script_source.h"

namespace tarq {
namespace {

// Walks frames with ReadFrame from offset 0; each successful call advances position past one
// frame, and the loop ends at the first call that fails.
std::vector<std::string> ReadAllLines(const RecordBuffer& buffer) {
    std::vector<std::string> lines;
    size_t position = 0;
    std::string_view line;
    while (buffer.ReadFrame(position, line)) lines.emplace_back(line);
    // A frame whose lengths overran, or a gap between frames, would leave position short of Used.
    EXPECT_EQ(position, buffer.Used()) << "frames must tile the buffer exactly";
    return lines;
}

// Every frame as the writer reads it, spilled or not.
std::vector<std::string> ReadEveryFrame(const RecordBuffer& buffer) {
    // Unlike ReadAllLines, this goes through RecordFrameReader, which also reads frames already
    // written to the spill file, so the end is checked against Size.
    RecordFrameReader reader(buffer);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    // Without this, a failed read would end the loop silently and look like a shorter buffer.
    EXPECT_FALSE(reader.ReadFailed());
    EXPECT_EQ(reader.Position(), buffer.Size()) << "frames must tile the buffer exactly";
    return lines;
}

// Lines of many lengths; a few are longer than the reader's piece of the spill.
std::vector<std::string> ManyLines() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < 2000; ++i) {
        const size_t length = i % 400 == 3 ? (3u << 19) + i : (i * 53) % 700;
        lines.push_back(std::string(length, static_cast<char>('a' + i % 26)));
    }
    return lines;
}

// Frame of "1": length 1, byte 0x31, length 1, which is 9 bytes. Frame of "46": length 2, 0x34
// 0x36, length 2, which is 10 bytes. Together they make 19.
TEST(RecordBuffer, TwoLinesGiveTheNineteenBytes) {
    ActionDecompiler d;
    // Mode -1 is the only mode that appends a line; the OtherModes test shows the others do not.
    d.AppendRecordLine("1", -1);
    d.AppendRecordLine("46", -1);
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0x31, 0x01, 0x00, 0x00, 0x00, 0x02,
                                           0x00, 0x00, 0x00, 0x34, 0x36, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(d.m_RecordBuffer.Bytes(), expected);
    EXPECT_EQ(d.m_RecordBuffer.Used(), 19u);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 2u);
    EXPECT_EQ(d.m_RecordBuffer.LastLine(), "46");

    // Uses the trailing length of "46" to find where its frame starts, and cuts back to the 9
    // bytes of the first frame.
    d.m_RecordBuffer.TakeBackLastLine();
    EXPECT_EQ(d.m_RecordBuffer.Used(), 9u);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 2u);  // take-back does not uncount
    EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + 9), d.m_RecordBuffer.Bytes());
    EXPECT_EQ(d.m_RecordBuffer.LastLine(), "1");
}

TEST(RecordBuffer, EmptyTextIsEightZeroBytes) {
    ActionDecompiler d;
    // An empty line still makes a frame of two zero lengths and still counts as a line.
    d.AppendRecordLine("", -1);
    EXPECT_EQ(d.m_RecordBuffer.Bytes(), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 1u);
    EXPECT_EQ(ReadAllLines(d.m_RecordBuffer), std::vector<std::string>{""});
}

TEST(RecordBuffer, OtherModesAppendNothingButClearTheFlag) {
    // Each mode other than -1 leaves the 9-byte frame of "2" alone and the count at 1, but still
    // clears m_bParenthesiseResult.
    for (int32_t mode : {0, 1, -2, 7}) {
        ActionDecompiler d;
        d.AppendRecordLine("2", -1);
        d.m_bParenthesiseResult = 1;
        d.AppendRecordLine("46", mode);
        EXPECT_EQ(d.m_RecordBuffer.Used(), 9u) << mode;
        EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 1u) << mode;
        EXPECT_EQ(d.m_bParenthesiseResult, 0) << mode;
    }
    // Mode -1 clears the flag as well while appending.
    ActionDecompiler d;
    d.m_bParenthesiseResult = 1;
    d.AppendRecordLine("1", -1);
    EXPECT_EQ(d.m_bParenthesiseResult, 0);
}

TEST(RecordBuffer, TakeBackOnEmptyChangesNothing) {
    // A buffer with no frames: take-back does nothing, LastLine is empty and any patch is refused.
    RecordBuffer buffer;
    buffer.TakeBackLastLine();
    EXPECT_EQ(buffer.Used(), 0u);
    EXPECT_EQ(buffer.LastLine(), "");
    EXPECT_FALSE(buffer.PatchLastLine(0, '8'));
}

TEST(RecordBuffer, PatchLastLineInPlace) {
    RecordBuffer buffer;
    buffer.AppendCountedLine("2");
    buffer.AppendCountedLine("16");
    // Index 1 of "16" becomes '8', giving "18". Index 2 lies past the two-byte line, so that patch
    // is refused, and "2" is never touched.
    EXPECT_TRUE(buffer.PatchLastLine(1, '8'));
    EXPECT_FALSE(buffer.PatchLastLine(2, '8'));
    EXPECT_EQ(ReadAllLines(buffer), (std::vector<std::string>{"2", "18"}));
}

TEST(RecordBuffer, LineEndsAtItsFirstNul) {
    RecordBuffer buffer;
    // A five-byte view, but only "ab" is stored: 4 + 2 + 4 = 10 bytes.
    buffer.AppendCountedLine(std::string_view("ab\0cd", 5));
    EXPECT_EQ(buffer.Used(), 10u);
    EXPECT_EQ(buffer.LastLine(), "ab");
}

TEST(RecordBuffer, LongLineRoundTrips) {
    // 204800 bytes, with a letter every 97 bytes, so a misplaced slice would not compare equal.
    std::string line(200 * 1024, 'x');
    for (size_t i = 0; i < line.size(); i += 97) line[i] = static_cast<char>('a' + i % 26);
    RecordBuffer buffer;
    buffer.AppendCountedLine("1");
    buffer.AppendCountedLine(line);
    const auto& bytes = buffer.Bytes();
    const uint32_t length = static_cast<uint32_t>(line.size());
    // Assembles a little-endian word. The top byte is cast before the 24-bit shift so that a byte
    // of 0x80 or more cannot overflow the promoted int.
    auto wordAt = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                     (static_cast<uint32_t>(bytes[at + 3]) << 24));
    };
    // The frame of "1" takes 9 bytes, so the long line's leading length starts at offset 9 and its
    // trailing length fills the last 4 bytes.
    EXPECT_EQ(wordAt(9), length);
    EXPECT_EQ(wordAt(bytes.size() - 4), length);
    EXPECT_EQ(ReadAllLines(buffer), (std::vector<std::string>{"1", line}));
}

TEST(RecordBuffer, GrowthKeepsEveryFrameAndCopiesAreIndependent) {
    // Lines of many lengths, some large, so the storage grows many times along the way.
    RecordBuffer buffer;
    std::vector<std::string> lines;
    for (size_t i = 0; i < 3000; ++i) {
        const size_t length = i % 500 == 7 ? 300000 + i : (i * 37) % 900;
        lines.push_back(std::string(length, static_cast<char>('a' + i % 26)));
        buffer.AppendCountedLine(lines.back());
    }
    EXPECT_EQ(buffer.m_nRecordLines, 3000u);
    EXPECT_EQ(ReadAllLines(buffer), lines);

    // The copy is made before the original is changed, so any storage shared between them would
    // show up as a change in the copy.
    RecordBuffer copy = buffer;
    buffer.TakeBackLastLine();
    ASSERT_TRUE(buffer.PatchLastLine(0, '!'));
    EXPECT_EQ(ReadAllLines(copy), lines);
    EXPECT_EQ(buffer.LastLine().substr(0, 1), "!");
    EXPECT_EQ(ReadAllLines(buffer).size(), lines.size() - 1);

    // The moved-to buffer must still hold every frame of the copy.
    RecordBuffer moved = std::move(copy);
    EXPECT_EQ(ReadAllLines(moved), lines);

    // After Release, the buffer is empty and can be appended to again.
    buffer.Release();
    EXPECT_EQ(buffer.Used(), 0u);
    EXPECT_EQ(buffer.LastLine(), "");
    buffer.AppendFrame("again");
    EXPECT_EQ(ReadAllLines(buffer), std::vector<std::string>{"again"});
}

TEST(RecordBuffer, ReadFrameRejectsTornFrames) {
    RecordBuffer buffer;
    buffer.AppendCountedLine("abc");
    // Dropping one byte cuts the trailing length word of "abc" short, leaving 10 bytes.
    buffer.m_pRecordBuffer.pop_back();
    size_t position = 0;
    std::string_view line = "unchanged";
    // A failed read leaves both position and the output view as they were.
    EXPECT_FALSE(buffer.ReadFrame(position, line));
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(line, "unchanged");
    EXPECT_EQ(buffer.LastLine(), "");  // the trailing word no longer holds a length that fits
    // With no readable trailing length, take-back cannot find a frame, so all 10 bytes stay.
    buffer.TakeBackLastLine();
    EXPECT_EQ(buffer.Used(), 10u);
}

TEST(RecordBuffer, ResetReleasesAndZeroesTheCount) {
    ActionDecompiler d;
    d.AppendRecordLine("1", -1);
    d.m_strScriptText = " stop();";
    d.InsertToken("a", -1);
    d.AddConstant("\"c\"");
    d.SaveToken("s");
    d.m_nTextMode = 2;
    d.m_nOpenTellTargets = 3;
    d.m_bParenthesiseOperands = 1;
    d.ResetDecompilerState();
    EXPECT_EQ(d.m_RecordBuffer.Used(), 0u);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 0u);
    EXPECT_TRUE(d.m_strScriptText.empty());
    EXPECT_EQ(d.TokenCount(), 0);
    EXPECT_TRUE(d.m_apszConstants.empty());
    EXPECT_TRUE(d.m_apszSavedTokens.empty());
    EXPECT_EQ(d.m_nTextMode, 0);
    EXPECT_EQ(d.m_nOpenTellTargets, 0);
    EXPECT_EQ(d.m_bParenthesiseOperands, 0);
}

TEST(StatementRecordLine, FieldsInOrderEachClosedByTheSeparator) {
    // Each of the 14 fields is followed by this two-byte separator, in the order id, p1, p2, five
    // texts and six flags.
    const std::string sep = "\x5E\xB0";
    StatementRecord widest;
    widest.id = 4294967295u;
    widest.p1 = 1000000000u;
    widest.p2 = 9;
    // A 70000-byte text, too long for a 16-bit length.
    widest.texts = {std::string(70000, 'w'), "", "c", "", "e"};
    widest.flags = {0, 1, 10, 4294967295u, 42, 7};
    struct Case {
        const char* name;
        StatementRecord record;
        std::string line;
    };
    const Case cases[] = {
        {"all zero", StatementRecord{}, "0" + sep + "0" + sep + "0" + sep + sep + sep + sep + sep + sep + "0" + sep +
                                            "0" + sep + "0" + sep + "0" + sep + "0" + sep + "0" + sep},
        {"free statement", FreeStatement("x = 1"), "41" + sep + "1" + sep + "1" + sep + "x = 1" + sep + sep + sep + sep +
                                                       sep + "1" + sep + "1" + sep + "0" + sep + "0" + sep + "0" + sep +
                                                       "0" + sep},
        {"widest numbers, a long text", widest,
         "4294967295" + sep + "1000000000" + sep + "9" + sep + std::string(70000, 'w') + sep + sep + "c" + sep + sep +
             "e" + sep + "0" + sep + "1" + sep + "10" + sep + "4294967295" + sep + "42" + sep + "7" + sep},
    };
    // One string reused for every line: each replaces the one before, a short one after the long one too.
    std::string reused = "left over";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComposeRecordLine(c.record), c.line);
        // The overload that takes a string overwrites its contents rather than appending to them.
        ComposeRecordLine(c.record, reused);
        EXPECT_EQ(reused, c.line);
        // ComposedLineLength predicts the composed line's size without building it.
        EXPECT_EQ(ComposedLineLength(FieldsOf(c.record)), c.line.size());
        // Kept as fields, the record still reads as the same line.
        RecordBuffer buffer;
        buffer.AppendCountedFields(FieldsOf(c.record));
        // A record kept as a fields frame renders back to the same separated line.
        EXPECT_EQ(RecordLineText(buffer.LastLine()), c.line);
    }
    // Composing the all-zero record after the widest one must leave no trace of the 70000-byte
    // text.
    ComposeRecordLine(cases[0].record, reused);
    EXPECT_EQ(reused, cases[0].line);
}

TEST(RecordBuffer, FieldsReadBackAsTheyWentIn) {
    StatementRecord record;
    record.id = 26;
    record.p1 = 4294967295u;
    record.p2 = 7;
    // Texts 3 and 4 each hold one byte of the separator, so only stored lengths can keep the
    // fields apart.
    record.texts = {"\"a\"", "", std::string(300, 'x'), "^", "\xB0"};
    record.flags = {1, 0, 4294967295u, 3, 0, 9};
    RecordBuffer buffer;
    // The fields frame sits between two plain lines, so the reads below also check where it begins
    // and ends.
    buffer.AppendCountedLine("16");
    buffer.AppendCountedFields(FieldsOf(record));
    buffer.AppendCountedLine("46");
    EXPECT_EQ(buffer.m_nRecordLines, 3u);
    size_t position = 0;
    std::string_view frame;
    ASSERT_TRUE(buffer.ReadFrame(position, frame));
    EXPECT_EQ(frame, "16");
    ASSERT_TRUE(buffer.ReadFrame(position, frame));
    RecordFields fields;
    ASSERT_TRUE(ReadRecordFields(frame, fields));
    EXPECT_EQ(fields.id, record.id);
    EXPECT_EQ(fields.p1, record.p1);
    EXPECT_EQ(fields.p2, record.p2);
    for (size_t t = 0; t < 5; ++t) EXPECT_EQ(fields.texts[t], record.texts[t]) << t;
    EXPECT_EQ(fields.flags, record.flags);
    // A body cut short, or grown by a byte, is not a statement's fields.
    EXPECT_FALSE(ReadRecordFields(frame.substr(0, frame.size() - 1), fields));
    EXPECT_FALSE(ReadRecordFields(std::string(frame) + "!", fields));
    EXPECT_FALSE(ReadRecordFields(frame.substr(0, 20), fields));
    EXPECT_FALSE(ReadRecordFields("16", fields));
    ASSERT_TRUE(buffer.ReadFrame(position, frame));
    EXPECT_EQ(frame, "46");
    buffer.TakeBackLastLine();
    // Once "46" is taken back, the last frame is the fields frame again and is recognised as one.
    EXPECT_TRUE(IsFieldsFrame(buffer.LastLine()));
}

// A text goes with its length: the separator's bytes (a Latin-1 "^°", the middle of Big5 text)
// and a zero byte are bytes of the text, in any field and in a free statement alike.
TEST(RecordBuffer, NoByteOfATextEndsItsField) {
    const std::string sep = "\x5E\xB0";
    const std::string texts[] = {"A" + sep + "B",
                                 "\xB4\x5E\xB0\xB6",  // two Big5 characters
                                 sep,
                                 sep + sep + "x",
                                 "y" + sep,
                                 std::string("a\0b", 3),
                                 std::string("\0", 1),
                                 "1234567^\xB0",
                                 "a^b\xB0" "c",
                                 ""};
    for (const std::string& text : texts) {
        SCOPED_TRACE(test::ReadableRecord(text));
        for (size_t t = 0; t < 5; ++t) {
            StatementRecord record;
            record.id = 5;
            record.p2 = 7;
            // The other texts stay fixed, and text 4 holds the separator, so each trial text sits
            // next to separator bytes from another field.
            record.texts = {"u", "w", "", "", sep};
            record.texts[t] = text;
            record.flags = {1, 0, 2, 0, 0, 9};
            RecordBuffer buffer;
            buffer.AppendCountedFields(FieldsOf(record));
            RecordFields fields;
            ASSERT_TRUE(ReadRecordFields(buffer.LastLine(), fields));
            EXPECT_EQ(fields.id, 5u);
            EXPECT_EQ(fields.p2, 7u);
            for (size_t k = 0; k < 5; ++k) EXPECT_EQ(fields.texts[k], record.texts[k]) << k;
            EXPECT_EQ(fields.flags, record.flags);
        }
        RecordBuffer buffer;
        // A free statement frame keeps its text byte for byte, including zero bytes and separator
        // bytes.
        buffer.AppendCountedFreeStatement(text);
        EXPECT_TRUE(IsFreeStatementFrame(buffer.LastLine()));
        EXPECT_EQ(FreeStatementFrameText(buffer.LastLine()), text);
        buffer.AppendCountedFields(FieldsOf(FreeStatement(text)));
        RecordFields fields;
        ASSERT_TRUE(ReadRecordFields(buffer.LastLine(), fields));
        EXPECT_EQ(fields.texts[0], text);
        // Each outer pass appends exactly two frames to its own buffer.
        EXPECT_EQ(buffer.m_nRecordLines, 2u);
    }
}

TEST(RecordBuffer, SpilledLinesReadBackAsTheyWereWritten) {
    ScratchFolder folder;
    const std::string path = folder.File("lines.tmp");
    constexpr size_t kThreshold = 4096;
    const std::vector<std::string> lines = ManyLines();
    size_t longest = 0;
    for (const auto& line : lines) longest = std::max(longest, line.size());
    RecordBuffer kept;
    RecordBuffer spilled;
    // Past 4096 bytes held in memory, frames are written to the file at path; kept stays wholly in
    // memory for comparison.
    spilled.SetSpill(path, kThreshold);
    size_t mostInMemory = 0;
    for (const auto& line : lines) {
        kept.AppendCountedLine(line);
        spilled.AppendCountedLine(line);
        mostInMemory = std::max(mostInMemory, spilled.m_pRecordBuffer.size());
    }
    // More than half of all bytes must have been written out to the file.
    EXPECT_GT(spilled.Spilled(), kept.Size() / 2);
    EXPECT_TRUE(PathExists(path));
    // In memory: the threshold, the newest frame kept back at the last spill, and one more.
    EXPECT_LE(mostInMemory, kThreshold + 2 * (longest + kRecordFrameOverhead));
    EXPECT_EQ(spilled.m_nRecordLines, kept.m_nRecordLines);
    EXPECT_EQ(spilled.Size(), kept.Size());
    // Bytes of the spilled buffer includes the bytes already written to the file, since it equals
    // the in-memory buffer's bytes.
    EXPECT_EQ(spilled.Bytes(), kept.Bytes());
    EXPECT_EQ(ReadEveryFrame(spilled), lines);

    // The newest line stays in memory for the emitter's look-back, also across the next spill.
    EXPECT_EQ(spilled.LastLine(), lines.back());
    // The newest line, still held in memory, is patched the same way in both buffers.
    ASSERT_TRUE(spilled.PatchLastLine(0, '!'));
    ASSERT_TRUE(kept.PatchLastLine(0, '!'));
    // Three more lines of 4096 bytes each push past the threshold again, so the patched line is
    // written out and must carry its patch.
    for (int i = 0; i < 3; ++i) {
        spilled.AppendCountedLine(std::string(kThreshold, 'z'));
        kept.AppendCountedLine(std::string(kThreshold, 'z'));
    }
    EXPECT_EQ(spilled.Bytes(), kept.Bytes());
    EXPECT_EQ(ReadEveryFrame(spilled), ReadEveryFrame(kept));

    // The copy holds every byte in memory, with nothing spilled, so it survives the Release below.
    const RecordBuffer copy = spilled;
    EXPECT_EQ(copy.Spilled(), 0u);
    EXPECT_EQ(copy.Bytes(), kept.Bytes());

    spilled.Release();
    // Release removes the spill file that the buffer made.
    EXPECT_FALSE(PathExists(path));
    EXPECT_EQ(spilled.Size(), 0u);
    EXPECT_EQ(ReadEveryFrame(copy), ReadEveryFrame(kept));
}

TEST(RecordBuffer, ASpillThatCannotBeWrittenEndsTheScriptWithItsCause) {
    ScratchFolder folder;
    // A file that cannot be made, and a device that refuses every write.
    struct Place {
        std::string path;
        std::string failure;
    };
    std::vector<Place> places = {{folder.File("no/such/folder/lines.tmp"), "lines.tmp could not be made: No such file"}};
    // Every write to /dev/full fails with "No space left on device", so a file that opens but
    // cannot be written is tried only where that device exists.
    if (PathExists("/dev/full")) places.push_back({"/dev/full", "full could not be written: No space left on device"});
    for (const Place& place : places) {
        SCOPED_TRACE(place.path);
        RecordBuffer buffer;
        // A 64-byte threshold makes the first spill come within the first few lines.
        buffer.SetSpill(place.path, 64);
        std::string line;
        try {
            for (const auto& text : ManyLines()) buffer.AppendCountedLine(text);
        } catch (const WorkFileFailure& failure) {
            line = failure.what();
        }
        EXPECT_NE(line.find("the script's lines file " + place.failure), std::string::npos) << line;
        // After a failed spill, nothing counts as spilled.
        EXPECT_EQ(buffer.Spilled(), 0u);
        buffer.Release();
    }
    if (places.size() == 2) {
        // The device must still exist after Release.
        EXPECT_TRUE(PathExists("/dev/full")) << "only a file of the buffer's own is removed";
    }
}

}  // namespace
}  // namespace tarq
