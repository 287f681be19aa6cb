#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "shape_fixture.h"
#include "support/scratch_folder.h"

namespace tarq::shape_test {
namespace {

// A dialog with its own work folder and an open storage, as the driver leaves it per tag.
class ConvertShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg.m_szWorkFolder = folder.Path();
        ASSERT_TRUE(dlg.m_storage.Begin(folder.Path(), folder.File("out.fla")));
        dlg.m_bOptionShapes = 1;
    }

    // Converts a copy, as the driver passes the tag body it frees afterwards; `last` keeps
    // where the page went.
    StorageStatus Convert(uint16_t tag, const Bytes& body) {
        Bytes copy = body;
        last = dlg.ConvertShape(tag, copy.data(), copy.size());
        return last.status;
    }
    StoreResult last;

    static uint64_t Length(std::FILE* f) {
        std::fflush(f);
        struct stat st {};
        return ::fstat(::fileno(f), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    static Bytes ReadAt(std::FILE* f, uint64_t pos, size_t size) {
        Bytes b(size);
        std::fflush(f);
        if (::pread(::fileno(f), b.data(), size, static_cast<off_t>(pos)) != static_cast<ssize_t>(size)) b.clear();
        return b;
    }

    ScratchFolder folder;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

// A DefineShape whose symbol stream is exactly `size` bytes: straight edges of 5 bytes
// (form 1) and 9 bytes (form 2) after a base without edges.
Bytes BodyOfStreamSize(size_t size) {
    test::Shape s;
    s.fills = {Solid(1, 2, 3)};
    const size_t base = ConvertShape(1, s).stream.size();
    if (size < base + 9 * 4) return {};
    size_t rest = size - base;
    size_t wide = 0;
    while (rest % 5 != 0) {
        rest -= 9;
        ++wide;
    }
    for (size_t i = 0; i < rest / 5; ++i) s.records.push_back(test::Line(1, 0));
    for (size_t i = 0; i < wide; ++i) s.records.push_back(test::Line(20000, 0));
    return ShapeBody(1, s);
}

TEST_F(ConvertShapeTest, StoresBySizeAndLeavesTheCountersAlone) {
    struct Case {
        size_t size;
        bool inSectors;
    };
    // The first two fill mini sectors 0 to 63 and sectors 0 to 7, so the others start later.
    // The last page outgrows the memory window it is built in and is stored from "fill".
    const Case cases[] = {{4095, false}, {4096, true}, {4095, false}, {5000, true}, {300, false}, {300000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes body = BodyOfStreamSize(c.size);
        const Bytes expected = ConvertBody(2, body).stream;
        ASSERT_EQ(expected.size(), c.size);

        std::FILE* part = c.inSectors ? dlg.m_storage.m_fpSectorStreams : dlg.m_storage.m_fpMiniStream;
        const uint32_t unit = c.inSectors ? 512 : 64;
        ASSERT_TRUE(dlg.m_storage.WriteGatheredBytes().ok);
        const uint64_t partBefore = Length(part);
        const size_t listBefore = dlg.m_storage.m_pStoredStreams.size();
        const uint64_t dirBefore = Length(dlg.m_storage.m_fpSymbolDir);
        dlg.m_nSymbolStreams = 3;
        const uint16_t symbolBefore = dlg.m_storage.m_wNextSymbolNumber;

        ASSERT_TRUE(Convert(2, body));
        ASSERT_TRUE(dlg.m_storage.WriteGatheredBytes().ok);

        const uint32_t start = static_cast<uint32_t>(partBefore / unit);
        EXPECT_EQ(last.size, c.size);
        EXPECT_EQ(last.start, start);
        // The caller's library row is left to the caller.
        EXPECT_TRUE(dlg.m_libraryItems.empty());
        EXPECT_EQ(ReadAt(part, partBefore, c.size), expected);
        EXPECT_EQ(Length(part) % unit, 0u);
        ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), listBefore + 1);
        const StoredStream& entry = dlg.m_storage.m_pStoredStreams.back();
        EXPECT_EQ(entry.kind, StreamKind::Symbol);
        EXPECT_EQ(entry.inSectors, c.inSectors);
        EXPECT_EQ(entry.start, start);
        EXPECT_EQ(entry.size, c.size);
        EXPECT_EQ(entry.units, (c.size + unit - 1) / unit);
        if (!c.inSectors) {
            // The mini-FAT chain runs through the stream's units and ends there.
            for (uint32_t u = start; u < start + entry.units; ++u) {
                const uint32_t next = dlg.m_storage.m_apMiniFatTables.at(u / 128)[u % 128];
                EXPECT_EQ(next, u + 1 == start + entry.units ? 0xFFFFFFFEu : u + 1);
            }
        }
        EXPECT_EQ(Length(dlg.m_storage.m_fpSymbolDir), dirBefore + 128);
        EXPECT_EQ(dlg.m_nSymbolStreams, 3u);
        EXPECT_EQ(dlg.m_storage.m_wNextSymbolNumber, symbolBefore);
        EXPECT_FALSE(PathExists(folder.File("fill")));
        // The caller advances the symbol number, as the driver does.
        ++dlg.m_storage.m_wNextSymbolNumber;
    }
}

TEST_F(ConvertShapeTest, ShapesOptionOffStoresNothing) {
    dlg.m_bOptionShapes = 0;
    ASSERT_TRUE(Convert(2, BodyOfStreamSize(4096)));
    ASSERT_TRUE(Convert(2, BodyOfStreamSize(300)));
    EXPECT_TRUE(dlg.m_storage.m_pStoredStreams.empty());
    EXPECT_EQ(Length(dlg.m_storage.m_fpSectorStreams), 0u);
    EXPECT_EQ(Length(dlg.m_storage.m_fpMiniStream), 0u);
    EXPECT_EQ(Length(dlg.m_storage.m_fpSymbolDir), 0u);
    EXPECT_TRUE(dlg.m_libraryItems.empty());
    EXPECT_FALSE(PathExists(folder.File("fill")));
}

TEST_F(ConvertShapeTest, LeadByteOfTheTail) {
    const Bytes body = BodyOfStreamSize(300);
    ASSERT_TRUE(Convert(2, body));
    ASSERT_TRUE(dlg.m_storage.WriteGatheredBytes().ok);
    const Bytes stored = ReadAt(dlg.m_storage.m_fpMiniStream, 0, 300);
    test::WalkedShapeSymbol walk;
    std::string error;
    ASSERT_TRUE(test::WalkEdgeStream(stored, walk, error)) << error;
    EXPECT_TRUE(walk.tailLead);
    EXPECT_EQ(stored[300 - 18], 0x01);
}

TEST_F(ConvertShapeTest, MessagesGoToTheConverterMessagesAndTheLog) {
    test::Shape s;
    test::FillStyle unknown;
    unknown.type = 0x77;
    s.fills = {Solid(1, 2, 3), unknown};
    ASSERT_TRUE(Convert(22, ShapeBody(2, s)));
    EXPECT_NE(dlg.m_strMessages.find("0x77"), std::string::npos);
    EXPECT_EQ(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'), 1);
    EXPECT_NE(dlg.m_strLogText.find("0x77"), std::string::npos);
    EXPECT_EQ(dlg.m_storage.m_pStoredStreams.size(), 1u);

    // A cut-off body: one line, and still a complete symbol.
    const Bytes whole = ShapeBody(2, s);
    dlg.m_strMessages.clear();
    ++dlg.m_storage.m_wNextSymbolNumber;
    ASSERT_TRUE(Convert(22, Bytes(whole.begin(), whole.begin() + 4)));
    EXPECT_EQ(std::count(dlg.m_strMessages.begin(), dlg.m_strMessages.end(), '\n'), 1);
    EXPECT_EQ(dlg.m_storage.m_pStoredStreams.size(), 2u);
}

TEST_F(ConvertShapeTest, FillThatCannotBeCreatedFailsOnlyAPageThatNeedsIt) {
    ASSERT_EQ(::mkdir(folder.File("fill").c_str(), 0700), 0);
    // A page that stays in memory never needs the file.
    ASSERT_TRUE(Convert(2, BodyOfStreamSize(5000)));
    ASSERT_EQ(dlg.m_storage.m_pStoredStreams.size(), 1u);
    ASSERT_TRUE(dlg.m_storage.WriteGatheredBytes().ok);
    EXPECT_EQ(ReadAt(dlg.m_storage.m_fpSectorStreams, 0, 5000), ConvertBody(2, BodyOfStreamSize(5000)).stream);

    ++dlg.m_storage.m_wNextSymbolNumber;
    const uint64_t dirBefore = Length(dlg.m_storage.m_fpSymbolDir);
    const StorageStatus status = Convert(2, BodyOfStreamSize(300000));
    EXPECT_FALSE(status);
    EXPECT_NE(status.reason.find("\"fill\""), std::string::npos) << status.reason;
    EXPECT_EQ(dlg.m_storage.m_pStoredStreams.size(), 1u);
    ASSERT_TRUE(dlg.m_storage.WriteGatheredBytes().ok);
    EXPECT_EQ(Length(dlg.m_storage.m_fpSymbolDir), dirBefore);
    EXPECT_TRUE(PathExists(folder.File("fill")));
}

TEST_F(ConvertShapeTest, WriteFailureUnderAFileSizeLimitIsAFailure) {
    // Past the memory window: the page goes to "fill", which the limit cuts.
    const Bytes body = BodyOfStreamSize(300000);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past the limit a write fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Bytes copy = body;
        const StorageStatus status = dlg.ConvertShape(2, copy.data(), copy.size()).status;
        const bool nothingStored = dlg.m_storage.m_pStoredStreams.empty() && Length(dlg.m_storage.m_fpSymbolDir) == 0 &&
                                   Length(dlg.m_storage.m_fpSectorStreams) == 0 && dlg.m_libraryItems.empty();
        ::_exit(!status && status.reason.find("write") != std::string::npos && nothingStored ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

}  // namespace
}  // namespace tarq::shape_test
