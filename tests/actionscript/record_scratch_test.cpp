// A huge list's decoded records in a mapped scratch file: the same lines as in memory, whatever
// the passes wrote into the records, with the pages handed back to the file at every step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/work_folder.h"
#include "support/scratch_folder.h"
#include "walk_test_util.h"

namespace tarq {
namespace {

using testing::DecompileReadable;

// Lists whose passes mark Ifs and Jumps and fill their extra cells: loops, a switch, a for..in,
// a function, a try, and plain statements between them.
struct ScratchCase {
    const char* name;
    std::string code;
};

std::vector<ScratchCase> ScratchCases() {
    return {
        {"plain pushes and traces", "Push \"abcd\"\nTrace\nPush \"abcd\"\nTrace\nPush \"efgh\"\nTrace\nPlay"},
        {"while with break and continue",
         "top:\nPush \"i\"\nGetVariable\nPush 3\nLess2\nNot\nIf end\nPush \"a\"\nGetVariable\nNot\nIf go\nJump end\n"
         "go:\nPlay\nJump top\nJump top\nend:\nStop"},
        {"switch with default",
         "Push \"i\"\nGetVariable\nStoreRegister 0\nPush 0\nStrictEquals\nIf c0\nPush r:0\nPush 1\nStrictEquals\n"
         "If c1\nJump dflt\nc0:\nPush \"zero\"\nTrace\nJump end\nc1:\nPush \"one\"\nTrace\nJump end\ndflt:\n"
         "Push \"other\"\nTrace\nend:\nPlay"},
        {"for..in and a do-while",
         "Push \"o\"\nGetVariable\nEnumerate2\nloop:\nStoreRegister 0\nPush null\nEquals2\nIf end\n"
         "Push \"k\", r:0\nSetVariable\nPush \"k\"\nGetVariable\nTrace\nJump loop\nend:\n"
         "again:\nPlay\nPush \"a\"\nGetVariable\nIf again"},
        {"nested ifs with else",
         "Push \"a\"\nGetVariable\nNot\nIf e1\nPush \"b\"\nGetVariable\nNot\nIf e2\nPlay\nJump x2\ne2:\nStop\nx2:\n"
         "Jump x1\ne1:\nNextFrame\nx1:\nPreviousFrame"},
        {"function with a try",
         "DefineFunction \"f\", \"v\", fend\nTry \"e\", tryEnd, catchEnd, -\nPush 0, \"risky\"\nCallFunction\n"
         "Pop\nJump catchEnd\ntryEnd:\nPush \"e\"\nGetVariable\nTrace\ncatchEnd:\nPush \"v\"\nGetVariable\nReturn\n"
         "fend:\nPush 0, \"f\"\nCallFunction\nPop"},
    };
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(ActionRecordScratchTest, MappedRecordsGiveTheLinesOfRecordsInMemory) {
    for (const auto& c : ScratchCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> inMemory = DecompileReadable(c.code);
        ASSERT_FALSE(inMemory.empty());
        // Trimmed at every step and every third: each touch reads the page back from the file.
        for (const uint32_t trimInterval : {1u, 3u}) {
            ScratchFolder folder;
            testing::WalkRun run;
            run.d.SetRecordScratch(folder.File("records.tmp"), 0, trimInterval);
            EXPECT_EQ(DecompileReadable(run.d, test::Avm1(c.code)), inMemory) << "trim every " << trimInterval;
            EXPECT_EQ(run.d.RecordScratch().MappingsMade(), 1u);
            // The file had no name past its mapping, and the mapping ended with the call.
            EXPECT_TRUE(FolderEntries(folder.Path()).empty());
        }
    }
}

TEST(ActionRecordScratchTest, ListUnderTheThresholdStaysInMemory) {
    const std::string code = ScratchCases()[2].code;
    const test::Bytes list = test::Avm1(code);
    ActionBytes bytes;
    const size_t records = DecodeActionList(list.data(), static_cast<int32_t>(list.size()), {}, bytes).size();
    ASSERT_GT(records, 2u);
    struct Row {
        size_t threshold;
        uint64_t mappings;
    };
    // The threshold counts bytes of records: one record under the list stays in memory.
    for (const Row row : {Row{records * sizeof(DecodedAction), 0}, Row{records * sizeof(DecodedAction) - 1, 1}}) {
        ScratchFolder folder;
        testing::WalkRun run;
        run.d.SetRecordScratch(folder.File("records.tmp"), row.threshold, 1);
        EXPECT_EQ(DecompileReadable(run.d, test::Avm1(code)), DecompileReadable(code)) << row.threshold;
        EXPECT_EQ(run.d.RecordScratch().MappingsMade(), row.mappings) << row.threshold;
    }
}

TEST(ActionRecordScratchTest, AFileThatCannotBeMadeEndsTheScriptWithItsCause) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.File("plain"), "x"));
    // A folder that is not there, and one whose name is a file.
    struct Place {
        std::string path;
        std::string cause;
    };
    const Place places[] = {{folder.File("missing/records.tmp"), "No such file or directory"},
                            {folder.File("plain/records.tmp"), "Not a directory"}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.path);
        testing::WalkRun run;
        run.d.SetRecordScratch(place.path, 0, 1);
        try {
            DecompileReadable(run.d, test::Avm1(ScratchCases().front().code));
            ADD_FAILURE() << "the records went to memory";
        } catch (const WorkFileFailure& failure) {
            const std::string line = failure.what();
            EXPECT_NE(line.find("the decompiler's scratch file records.tmp could not be made: " + place.cause),
                      std::string::npos)
                << line;
            EXPECT_NE(line.find(place.path.substr(0, place.path.rfind('/'))), std::string::npos) << line;
        }
        EXPECT_EQ(run.d.RecordScratch().MappingsMade(), 0u);
    }
    // Past the threshold only: a list below it stays in memory wherever the file would go.
    testing::WalkRun small;
    small.d.SetRecordScratch(places[0].path, 1 << 20, 1);
    const ScratchCase c = ScratchCases().front();
    EXPECT_EQ(DecompileReadable(small.d, test::Avm1(c.code)), DecompileReadable(c.code));
}

// A script's records keep their storage for the next script only where it is memory: a mapped
// list ends with its script, so the next long list maps its own, and storage kept from a short
// list never keeps a list past the threshold out of its file.
TEST(ActionRecordScratchTest, OnlyMemoryStorageServesTheNextScript) {
    const ScratchCase shortList = ScratchCases().front();
    const ScratchCase longList = ScratchCases()[2];
    ActionBytes bytes;
    const test::Bytes shortBytes = test::Avm1(shortList.code);
    const size_t shortRecords =
        DecodeActionList(shortBytes.data(), static_cast<int32_t>(shortBytes.size()), {}, bytes).size();
    const test::Bytes longBytes = test::Avm1(longList.code);
    ASSERT_GT(DecodeActionList(longBytes.data(), static_cast<int32_t>(longBytes.size()), {}, bytes).size(),
              shortRecords);
    const std::vector<std::string> shortLines = DecompileReadable(shortList.code);
    const std::vector<std::string> longLines = DecompileReadable(longList.code);

    ScratchFolder folder;
    testing::WalkRun run;
    run.d.SetRecordScratch(folder.File("records.tmp"), shortRecords * sizeof(DecodedAction), 1);
    struct Step {
        bool isLong;
        uint64_t mappings;  // made so far, after the step
    };
    for (const Step step : {Step{false, 0}, Step{true, 1}, Step{false, 1}, Step{true, 2}, Step{true, 3}}) {
        EXPECT_EQ(DecompileReadable(run.d, step.isLong ? longBytes : shortBytes), step.isLong ? longLines : shortLines);
        EXPECT_EQ(run.d.RecordScratch().MappingsMade(), step.mappings) << (step.isLong ? "long" : "short");
    }

    // The long list in memory first, then a threshold under the short list: the storage the
    // long one left would hold it, yet it goes to the file.
    testing::WalkRun lowered;
    EXPECT_EQ(DecompileReadable(lowered.d, longBytes), longLines);
    lowered.d.SetRecordScratch(folder.File("records.tmp"), shortRecords * sizeof(DecodedAction) - 1, 1);
    EXPECT_EQ(DecompileReadable(lowered.d, shortBytes), shortLines);
    EXPECT_EQ(lowered.d.RecordScratch().MappingsMade(), 1u);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

}  // namespace
}  // namespace tarq
