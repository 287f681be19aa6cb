// The Compound File checks themselves: the independent readers and our own checks pass a file
// that libgsf wrote and fail damaged copies of it; our directory-order check judges trees built
// here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/compound_file_checks.h"
#include "support/process_runner.h"

namespace tarq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class GsfFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id, so separate test processes sharing one
        // TempDir each get their own directory, and TearDown removes only this one.
        m_dir = std::filesystem::path(testing::TempDir()) / ("cfb_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        Bytes big(5000);
        // Each byte is i*7+3 cut to 8 bits, so the stream is not one repeated value; for example,
        // i=40 gives 283, which is stored as 27.
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 3);
        ASSERT_TRUE(WriteFileBytes((m_dir / "big.bin").string(), big));
        ASSERT_TRUE(WriteFileBytes((m_dir / "small.txt").string(), {'h', 'e', 'l', 'l', 'o'}));
        ASSERT_TRUE(WriteFileBytes((m_dir / "empty.dat").string(), {}));
        m_path = (m_dir / "made.ole").string();
        // createole gets a 5000-byte input, a 5-byte input and an empty input, so the file holds a
        // large stream, a small stream and a zero-length stream.
        const ProcessResult p = RunProcess({"gsf", "createole", m_path, (m_dir / "big.bin").string(),
                                            (m_dir / "small.txt").string(), (m_dir / "empty.dat").string()});
        // started is false when the gsf program could not be launched at all, which is a different
        // failure from a non-zero exit.
        ASSERT_TRUE(p.started) << "gsf (libgsf-bin) missing";
        ASSERT_EQ(p.exitCode, 0) << p.err;
        ASSERT_TRUE(ReadFileBytes(m_path, m_bytes));
        std::string error;
        // Layout and directory are both parsed from the same bytes, and EntryOffset depends on
        // directoryEntryOffsets being indexed in the same order as m_entries.
        ASSERT_TRUE(ReadCfbLayout(m_bytes, m_layout, error)) << error;
        ASSERT_TRUE(ReadCfbDirectory(m_bytes, m_entries, error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Finds the entry's position in m_entries and returns that entry's byte offset in m_bytes. A
    // missing name records a non-fatal failure and returns 0, so the test keeps running.
    size_t EntryOffset(const std::u16string& name) const {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].name == name) return m_layout.directoryEntryOffsets[i];
        ADD_FAILURE() << "no entry";
        return 0;
    }
    // The returned reference points into m_entries. On a missing name it records a failure and
    // falls back to entry 0, the root.
    const CfbDirectoryEntry& Entry(const std::u16string& name) const {
        for (const auto& e : m_entries)
            if (e.name == name) return e;
        ADD_FAILURE() << "no entry";
        return m_entries[0];
    }

    // Filled once in SetUp; every test reads these parsed views of the same file.
    std::filesystem::path m_dir;
    std::string m_path;
    Bytes m_bytes;
    CfbLayout m_layout;
    std::vector<CfbDirectoryEntry> m_entries;
};

// Writes v little-endian, so v=0x01020304 puts 04 03 02 01 at positions at..at+3. The caller must
// keep at+3 inside b.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(GsfFile, PassesOlefileStrictAnd7zz) {
    const OlefileCheck ole = CheckWithOlefile(m_path);
    ASSERT_TRUE(ole.ok) << ole.error;
    const JsonValue& entries = ole.listing["entries"];
    // The listing must hold exactly the three streams given to createole, with paths and sizes
    // matching the inputs.
    ASSERT_EQ(entries.size(), 3u);
    std::map<std::string, int64_t> sizes;
    for (size_t i = 0; i < entries.size(); ++i) sizes[entries[i]["path"].AsString()] = entries[i]["size"].AsInt();
    EXPECT_EQ(sizes, (std::map<std::string, int64_t>{{"big.bin", 5000}, {"empty.dat", 0}, {"small.txt", 5}}));
    const SevenZipCheck sz = CheckWith7zz(m_path);
    EXPECT_TRUE(sz.ok) << sz.output;

    // Our reading of the directory agrees, and the tree is a sound search tree reaching
    // everything (libgsf's all-black chain is not balanced, so black heights are not asked).
    EXPECT_EQ(Entry(u"big.bin").size, 5000u);
    // A zero-length stream owns no sectors, so its start field holds the end-of-chain marker.
    EXPECT_EQ(Entry(u"empty.dat").start, kEndOfChain);
    EXPECT_EQ(CheckCfbChains(m_bytes), "");
    const std::string order = CheckDirectoryOrder(m_entries);
    // order may still be non-empty, since only the ordering and reachability messages are ruled
    // out here.
    EXPECT_THAT(order, Not(HasSubstr("out of order")));
    EXPECT_THAT(order, Not(HasSubstr("reached")));
}

TEST_F(GsfFile, DamagedCopiesFailBothReaders) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The damages are: cutting the file short; setting empty.dat's start field (offset 0x74 inside
    // its directory entry) to sector 0; and ending big.bin's FAT chain at its first sector, so the
    // chain is too short for 5000 bytes.
    const Case cases[] = {
        {"truncated to 2560 bytes", [](Bytes& b) { b.resize(2560); }},
        {"empty stream starting at sector 0", [&](Bytes& b) { PutU32(b, EntryOffset(u"empty.dat") + 0x74, 0); }},
        {"FAT chain cut short",
         [&](Bytes& b) { PutU32(b, m_layout.fatEntryOffsets[Entry(u"big.bin").start], kEndOfChain); }},
    };
    // These preconditions keep each case meaningful: truncation must really shorten the file, and
    // big.bin must own a FAT entry that can be cut.
    ASSERT_GT(m_bytes.size(), 2560u);
    ASSERT_NE(Entry(u"big.bin").start, kEndOfChain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so the damages never add up.
        Bytes copy = m_bytes;
        c.damage(copy);
        ASSERT_NE(copy, m_bytes);
        // Every case overwrites the same file, so each reader sees only the current damage.
        const std::string path = (m_dir / "damaged.ole").string();
        ASSERT_TRUE(WriteFileBytes(path, copy));
        const OlefileCheck ole = CheckWithOlefile(path);
        EXPECT_FALSE(ole.ok);
        EXPECT_FALSE(ole.error.empty());
        const SevenZipCheck sz = CheckWith7zz(path);
        EXPECT_FALSE(sz.ok) << sz.output;
        EXPECT_NE(sz.exitCode, 0);
        // Our own checks find each damage too (nothing damaged is kept for the run's readers).
        EXPECT_FALSE(CompoundFileProblems(copy).empty());
    }
}

// A directory table: entry 0 is the root; names, colours and links as given.
CfbDirectoryEntry Node(std::u16string name, uint8_t color, uint32_t left = kNoStream, uint32_t right = kNoStream,
                       uint8_t type = 2, uint32_t child = kNoStream) {
    // With the defaults a node is a stream (type 2) with no siblings and no child. left, right and
    // child are positions in the vector.
    CfbDirectoryEntry e;
    e.name = std::move(name);
    e.color = color;
    e.left = left;
    e.right = right;
    e.type = type;
    e.child = child;
    return e;
}
// The root has type 5 and is black, and its child is the top of the tree.
CfbDirectoryEntry Root(uint32_t child) { return Node(u"Root Entry", 1, kNoStream, kNoStream, 5, child); }
// These are colour values as stored in the entry.
constexpr uint8_t R = 0, B = 1;

TEST(DirectoryOrder, JudgesTreesBuiltHere) {
    struct Case {
        const char* what;
        std::vector<CfbDirectoryEntry> entries;
        const char* problem;  // nullptr when the tree is sound
    };
    // Worked trace for "valid tree": the root's child is entry 2, "b12". Its left is "Zz", which
    // sorts first because it is shorter. Its right is "C12": the names have equal length, so they
    // compare upper-cased, and "B12" comes before "C12".
    const Case cases[] = {
        {"empty root", {Root(kNoStream)}, nullptr},
        {"valid tree: shorter names first, then upper-cased units",
         {Root(2), Node(u"Zz", R), Node(u"b12", B, 1, 3), Node(u"C12", R)}, nullptr},
        {"valid nested storage",
         {Root(1), Node(u"Media", B, 2, kNoStream, 1, 3), Node(u"A", R), Node(u"x", B)}, nullptr},
        {"balanced with black children",
         {Root(2), Node(u"A", B), Node(u"B", B, 1, 3), Node(u"C", B)}, nullptr},
        {"swapped siblings", {Root(2), Node(u"C12", R), Node(u"b12", B, 1, 3), Node(u"Zz", R)}, "out of order"},
        {"longer name on the left", {Root(2), Node(u"AAA", R), Node(u"BB", B, 1)}, "out of order"},
        {"equal names ignoring case", {Root(2), Node(u"abc", R), Node(u"ABC", B, 1)}, "out of order"},
        {"red child of a red node", {Root(1), Node(u"A", B, kNoStream, 2), Node(u"B", R, kNoStream, 3), Node(u"C", R)},
         "red under a red parent"},
        {"unequal black heights (all-black chain)",
         {Root(1), Node(u"A", B, kNoStream, 2), Node(u"B", B, kNoStream, 3), Node(u"C", B)}, "black heights differ"},
        {"red tree root", {Root(1), Node(u"A", R)}, "red root"},
        {"cycle", {Root(1), Node(u"A", B, kNoStream, 2), Node(u"B", R, 1)}, "reached twice"},
        {"entry not reached", {Root(1), Node(u"A", B), Node(u"B", B)}, "entry 2 is not reached"},
        {"link past the directory", {Root(1), Node(u"A", B, kNoStream, 9)}, "past the directory"},
        {"misordered inside a storage",
         {Root(1), Node(u"Media", B, kNoStream, kNoStream, 1, 3), Node(u"BB", R), Node(u"A", B, kNoStream, 2)},
         nullptr},  // "BB" right of "A": sound; the swapped form follows
        {"misordered inside a storage (swapped)",
         {Root(1), Node(u"Media", B, kNoStream, kNoStream, 1, 3), Node(u"A", R), Node(u"BB", B, kNoStream, 2)},
         "out of order"},
    };
    // A case with a problem only needs that substring to appear in the result; a sound case needs
    // an empty string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problems = CheckDirectoryOrder(c.entries);
        if (c.problem) EXPECT_THAT(problems, HasSubstr(c.problem));
        else EXPECT_EQ(problems, "");
    }
}

}  // namespace
}  // namespace tarq::test
