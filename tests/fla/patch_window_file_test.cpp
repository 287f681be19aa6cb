// The windowed stream behind the page and layer writers must read back exactly what a disk
// file reads back after the same writes, seeks and patches (also when the window has moved on
// and a patch lands behind it), leave its file whole when closed, and fail as the file fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fla/page_records.h"
#include "fla/patch_window_file.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

std::string WholeStream(std::FILE* fp) {
    std::string out;
    if (fseeko(fp, 0, SEEK_SET) != 0) return "<seek failed>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    return out;
}

// Bytes that differ from one kilobyte to the next, so that a misplaced block shows.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i >> 10) * 7 + (i & 0xFF));
    return s;
}

struct Script {
    const char* name;
    std::function<bool(std::FILE*)> run;
};

TEST(PatchWindowFile, ReadsBackWhatADiskFileReadsBack) {
    const std::vector<Script> scripts = {
        {"a span patched behind the end, as after a frame",
         [](std::FILE* fp) {
             PageRecordWriter w;
             w.WriteTimelinePageOpening(fp);
             const int64_t pos = w.WriteTimelinePrologue(fp);
             for (int i = 0; i < 300; ++i) std::fputc(i & 0xFF, fp);
             return ExtendFrameSpan(fp, pos, 41) == SpanResult::Ok && ExtendFrameSpan(fp, pos, 1) == SpanResult::Ok;
         }},
        {"entry counts added to in the window and behind it, the stream back at its end",
         [](std::FILE* fp) {
             std::fwrite("\xFF\x00\x00\x00", 1, 4, fp);
             const std::string big = Pattern(400000);
             std::fwrite(big.data(), 1, big.size(), fp);
             const int64_t late = ftello(fp);
             std::fwrite("\x02\x00\x00\x00tail", 1, 8, fp);
             if (!AddToCountAt(fp, late, 0x01020304) || !AddToCountAt(fp, 0, 1)) return false;
             return ftello(fp) == late + 8 && std::fputs("!", fp) >= 0;
         }},
        {"counts patched while stdio still holds them, the position asked after each",
         [](std::FILE* fp) {
             PageRecordWriter w;
             w.WriteTimelinePageOpening(fp);
             int64_t countPos = -1;
             // About 600 KB: stdio's buffer and the window fill and move on many times.
             for (uint32_t i = 0; i < 3000; ++i) {
                 if (i % 3 == 0) countPos = w.WriteNextScriptFrame(fp).entryCountPos;
                 const std::string entries = Pattern(17 + i % 150);
                 if (std::fwrite(entries.data(), 1, entries.size(), fp) != entries.size()) return false;
                 if (!AddToCountAt(fp, countPos, 1 + i) || StreamPosition(fp) != ftello(fp)) return false;
             }
             return true;
         }},
        {"a count added to after a read of its bytes reads back added to",
         [](std::FILE* fp) {
             const std::string big = Pattern(5000);
             std::fwrite(big.data(), 1, big.size(), fp);
             char got[8] = {};
             if (fseeko(fp, 1000, SEEK_SET) != 0 || std::fread(got, 1, 4, fp) != 4) return false;
             if (StreamPosition(fp) != 1004 || ftello(fp) != 1004) return false;
             if (!AddToCountAt(fp, 1004, 0x01010101)) return false;
             if (fseeko(fp, 1000, SEEK_SET) != 0 || std::fread(got, 1, 8, fp) != 8) return false;
             return fseeko(fp, 0, SEEK_END) == 0 && std::fwrite(got, 1, 8, fp) == 8;
         }},
        {"a count overflow leaves the stream where it was",
         [](std::FILE* fp) {
             PageRecordWriter w;
             const int64_t pos = w.WriteTimelinePrologue(fp);
             const bool over = ExtendFrameSpan(fp, pos, kMaxFrameSpan) == SpanResult::CountOverflow;
             std::fputs("after", fp);
             return over;
         }},
        {"a seek past the end leaves zeros",
         [](std::FILE* fp) {
             std::fputs("abc", fp);
             if (fseeko(fp, 5000, SEEK_SET) != 0) return false;
             std::fputs("xyz", fp);
             return fseeko(fp, 1, SEEK_SET) == 0 && std::fputc('B', fp) == 'B';
         }},
        {"reads between writes",
         [](std::FILE* fp) {
             const std::string big = Pattern(70000);
             std::fwrite(big.data(), 1, big.size(), fp);
             char two[2] = {};
             if (fseeko(fp, 100, SEEK_SET) != 0 || std::fread(two, 1, 2, fp) != 2) return false;
             if (fseeko(fp, 0, SEEK_CUR) != 0) return false;
             std::fputs("mid", fp);
             return fseeko(fp, -4, SEEK_END) == 0 && std::fputs("tail!", fp) >= 0 && ftello(fp) == 70001;
         }},
        {"a long read after a seek comes whole, in the window and across its start",
         [](std::FILE* fp) {
             const std::string big = Pattern(400000);
             std::fwrite(big.data(), 1, big.size(), fp);
             for (off_t at : {off_t{380000}, off_t{100001}}) {
                 std::string got(20000, '\0');
                 if (fseeko(fp, at, SEEK_SET) != 0 || std::fread(got.data(), 1, got.size(), fp) != got.size()) return false;
                 if (got != big.substr(static_cast<size_t>(at), got.size())) return false;
             }
             return fseeko(fp, 0, SEEK_END) == 0 && std::fputs("end", fp) >= 0;
         }},
        {"a seek before the start fails and moves nothing",
         [](std::FILE* fp) {
             std::fputs("abc", fp);
             return fseeko(fp, -10, SEEK_SET) != 0 && std::fputs("d", fp) >= 0;
         }},
        {"many megabytes: patches in the window, behind it and across its start",
         [](std::FILE* fp) {
             PageRecordWriter w;
             const int64_t early = w.WriteTimelinePrologue(fp);
             const std::string block = Pattern(3000);
             int64_t middle = 0;
             for (int i = 0; i < 2000; ++i) {
                 if (std::fwrite(block.data(), 1, block.size(), fp) != block.size()) return false;
                 if (i == 1000) middle = w.WriteFrameBreak(fp);
             }
             const std::string big = Pattern(5u << 20);
             if (std::fwrite(big.data(), 1, big.size(), fp) != big.size()) return false;
             const int64_t late = w.WriteFrameBreak(fp);
             std::fputs("end", fp);
             // Eight bytes over the line where the window began, wherever that is now.
             const off_t end = ftello(fp);
             const std::string across = "ACROSS!!";
             for (off_t at : {end - (64 << 10) - 4, end - (256 << 10) - 4}) {
                 if (fseeko(fp, at, SEEK_SET) != 0 || std::fwrite(across.data(), 1, 8, fp) != 8) return false;
             }
             return fseeko(fp, 0, SEEK_END) == 0 && ExtendFrameSpan(fp, early, 7) == SpanResult::Ok &&
                    ExtendFrameSpan(fp, middle, 8) == SpanResult::Ok && ExtendFrameSpan(fp, late, 9) == SpanResult::Ok;
         }},
    };
    ScratchFolder folder;
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        std::FILE* disk = std::tmpfile();
        const std::string path = folder.File("m.g13");
        std::FILE* window = OpenPatchWindowFile(path);
        const std::string scratchPath = folder.File("spA.tmp");
        std::FILE* scratch = OpenScratchWindow(scratchPath);
        ASSERT_TRUE(disk && window && scratch);
        EXPECT_TRUE(s.run(disk));
        EXPECT_TRUE(s.run(window));
        EXPECT_TRUE(s.run(scratch));
        EXPECT_FALSE(std::ferror(window));
        EXPECT_FALSE(std::ferror(scratch));
        const std::string expected = WholeStream(disk);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(WholeStream(window) == expected);
        EXPECT_TRUE(WholeStream(scratch) == expected) << "the scratch window";
        std::fclose(disk);
        EXPECT_EQ(std::fclose(window), 0);
        EXPECT_TRUE(ReadWholeFile(path) == expected) << "the file by name after closing";
        EXPECT_EQ(std::fclose(scratch), 0);
        EXPECT_FALSE(PathExists(scratchPath)) << "a scratch file outlives its stream";
    }
}

// The file is there by name from the start, as a later step or a test opens it.
TEST(PatchWindowFile, TheFileExistsFromTheStartAndIsWholeWhenClosed) {
    ScratchFolder folder;
    const std::string path = folder.File("m.g12");
    std::FILE* fp = OpenPatchWindowFile(path);
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(PathExists(path));
    std::fputs("page bytes", fp);
    ASSERT_EQ(fseeko(fp, 0, SEEK_SET), 0);
    std::fputc('P', fp);
    ASSERT_EQ(std::fflush(fp), 0);
    EXPECT_EQ(ReadWholeFile(path), "") << "nothing has left the window yet";
    EXPECT_EQ(std::fclose(fp), 0);
    EXPECT_EQ(ReadWholeFile(path), "Page bytes");

    EXPECT_EQ(OpenPatchWindowFile(folder.File("no/such/folder/m.g12")), nullptr);
}

// A scratch window's file is made only once bytes leave the window, and goes with the stream.
TEST(PatchWindowFile, AScratchFileIsMadeOnlyWhenBytesLeaveTheWindow) {
    ScratchFolder folder;
    const std::string path = folder.File("EvS.tmp");
    for (const size_t size : {size_t{5000}, size_t{700000}}) {
        SCOPED_TRACE(size);
        std::FILE* fp = OpenScratchWindow(path);
        ASSERT_NE(fp, nullptr);
        const std::string bytes = Pattern(size);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
        ASSERT_EQ(std::fflush(fp), 0);
        EXPECT_EQ(PathExists(path), size > 300000);
        EXPECT_TRUE(WholeStream(fp) == bytes);
        EXPECT_EQ(std::fclose(fp), 0);
        EXPECT_FALSE(PathExists(path));
    }
    // A folder where the file cannot be made fails the write that needs the file.
    std::FILE* fp = OpenScratchWindow(folder.File("no/such/folder/m.g77"));
    ASSERT_NE(fp, nullptr);
    const std::string bytes = Pattern(700000);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size() && std::fflush(fp) == 0;
    EXPECT_FALSE(written && !std::ferror(fp));
    std::fclose(fp);
}

// A scratch window emptied for its next use holds the next stream's bytes alone, patches and
// reads them as a fresh one does, and its file from a larger stream before is gone.
TEST(PatchWindowFile, AnEmptiedScratchWindowServesAsANewOne) {
    ScratchFolder folder;
    const std::string path = folder.File("butt");
    std::FILE* fp = OpenScratchWindow(path);
    ASSERT_NE(fp, nullptr);
    for (const size_t size : {size_t{700000}, size_t{3000}, size_t{40}, size_t{0}, size_t{500}}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(EmptyScratchWindow(fp));
        EXPECT_FALSE(PathExists(path));
        EXPECT_EQ(ftello(fp), 0);
        std::string expected = Pattern(size) + "end";
        ASSERT_EQ(std::fwrite(expected.data(), 1, expected.size(), fp), expected.size());
        // A patch behind the end, as the page writers make.
        ASSERT_EQ(fseeko(fp, static_cast<off_t>(size / 2), SEEK_SET), 0);
        std::fputs("##", fp);
        expected.replace(size / 2, 2, "##");
        ASSERT_EQ(fseeko(fp, 0, SEEK_END), 0);
        EXPECT_EQ(ftello(fp), static_cast<off_t>(expected.size()));
        const std::optional<std::span<const char>> whole = WholeStreamInWindow(fp);
        ASSERT_EQ(whole.has_value(), size < 300000);
        if (whole) {
            EXPECT_TRUE(std::string(whole->data(), whole->size()) == expected);
        }
        EXPECT_TRUE(WholeStream(fp) == expected);
        EXPECT_FALSE(std::ferror(fp));
    }
    // A failed read leaves the error flag set; emptying clears it.
    char byte = 0;
    EXPECT_EQ(std::fwrite(&byte, 1, 1, fp), 1u);
    (void)std::fflush(fp);
    std::fgetc(fp);
    ASSERT_TRUE(EmptyScratchWindow(fp));
    EXPECT_FALSE(std::ferror(fp));
    EXPECT_EQ(std::fclose(fp), 0);

    // Only a scratch window is emptied: a window over a file it does not own, or a plain file,
    // is not.
    std::FILE* disk = std::tmpfile();
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(EmptyScratchWindow(disk));
    std::FILE* window = OpenPatchWindowFile(folder.File("m.g12"));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(EmptyScratchWindow(window));
    EXPECT_EQ(std::fclose(window), 0);
    std::fclose(disk);
}

// The whole stream for a store from memory: only a window's, only while no byte has left it.
TEST(PatchWindowFile, WholeStreamOnlyWhileEveryByteIsInMemory) {
    ScratchFolder folder;
    std::FILE* disk = std::tmpfile();
    ASSERT_NE(disk, nullptr);
    std::fputs("plain", disk);
    EXPECT_FALSE(WholeStreamInWindow(disk).has_value()) << "a plain file has no window";
    std::fclose(disk);

    const std::string path = folder.File("fill");
    std::FILE* fp = OpenScratchWindow(path);
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(WholeStreamInWindow(fp).has_value());
    EXPECT_TRUE(WholeStreamInWindow(fp)->empty());
    std::string expected = Pattern(200000);
    // The last bytes wait in stdio's buffer, and a patch lands behind the end.
    ASSERT_EQ(std::fwrite(expected.data(), 1, expected.size(), fp), expected.size());
    ASSERT_EQ(fseeko(fp, 10, SEEK_SET), 0);
    std::fputs("##", fp);
    expected.replace(10, 2, "##");
    ASSERT_EQ(fseeko(fp, 0, SEEK_END), 0);
    std::optional<std::span<const char>> whole = WholeStreamInWindow(fp);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(std::string(whole->data(), whole->size()) == expected);
    EXPECT_FALSE(PathExists(path));

    // Once older bytes went to the file, the stream is no longer whole in memory.
    ASSERT_EQ(std::fwrite(expected.data(), 1, expected.size(), fp), expected.size());
    EXPECT_FALSE(WholeStreamInWindow(fp).has_value());
    EXPECT_TRUE(PathExists(path));
    EXPECT_EQ(std::fclose(fp), 0);
}

// A read at an offset gets the bytes from the file behind the window, from the window and from
// stdio's buffer alike, and leaves the stream where the writer left it.
TEST(PatchWindowFile, ReadsAtAnOffsetWhereverTheBytesAreWithoutMovingTheStream) {
    ScratchFolder folder;
    std::FILE* disk = std::tmpfile();
    ASSERT_NE(disk, nullptr);
    char byte = 0;
    EXPECT_FALSE(ReadPatchWindowAt(disk, 0, &byte, 0).has_value()) << "a plain file has no window";
    std::fclose(disk);

    std::FILE* fp = OpenScratchWindow(folder.File("fill"));
    ASSERT_NE(fp, nullptr);
    std::string expected = Pattern(700000);
    ASSERT_EQ(std::fwrite(expected.data(), 1, expected.size(), fp), expected.size());
    ASSERT_EQ(std::fputs("tail", fp), 1);  // still in stdio's buffer
    expected += "tail";
    const off_t end = ftello(fp);
    struct Read {
        uint64_t at;
        size_t size;
    };
    for (const Read r : {Read{0, expected.size()}, Read{5, 300}, Read{200000, 450000}, Read{699990, 14},
                         Read{expected.size(), 0}}) {
        SCOPED_TRACE(r.at);
        std::string got(r.size, '\0');
        const std::optional<bool> read = ReadPatchWindowAt(fp, r.at, got.data(), got.size());
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(*read);
        EXPECT_TRUE(got == expected.substr(r.at, r.size));
        EXPECT_EQ(ftello(fp), end);
    }
    std::string past(8, '\0');
    EXPECT_EQ(ReadPatchWindowAt(fp, expected.size() - 4, past.data(), past.size()), std::optional<bool>(false));
    ASSERT_EQ(std::fputs("!", fp), 1);
    EXPECT_TRUE(WholeStream(fp) == expected + "!");
    EXPECT_EQ(std::fclose(fp), 0);
}

// Bytes for a patch in place: only a window's, only while in its memory; a patch made there is
// read back and reaches the file, and the stream stays where it was.
TEST(PatchWindowFile, BytesForAPatchAreTheWindowsOwnAndOnlyInMemory) {
    ScratchFolder folder;
    std::FILE* disk = std::tmpfile();
    ASSERT_NE(disk, nullptr);
    std::fputs("plain", disk);
    EXPECT_TRUE(BytesInPatchWindow(disk, 0, 2).empty()) << "a plain file has no window";
    std::fclose(disk);

    const std::string path = folder.File("m.g12");
    std::FILE* fp = OpenPatchWindowFile(path);
    ASSERT_NE(fp, nullptr);
    std::string expected = Pattern(600000);
    // The last bytes wait in stdio's buffer: they are flushed before the window is looked at.
    ASSERT_EQ(std::fwrite(expected.data(), 1, expected.size() - 10, fp), expected.size() - 10);
    ASSERT_EQ(std::fwrite(expected.data() + expected.size() - 10, 1, 10, fp), 10u);
    const off_t end = ftello(fp);
    struct Case {
        uint64_t at;
        size_t size;
        bool inMemory;
    } cases[] = {
        {expected.size() - 4, 4, true},     // the newest bytes
        {expected.size() - 2, 4, false},    // running past the end
        {expected.size(), 1, false},        // at the end
        {1000, 4, false},                   // long gone to the file
        {expected.size() - 60000, 3, true}, // in what the window kept when it moved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const std::span<char> bytes = BytesInPatchWindow(fp, c.at, c.size);
        ASSERT_EQ(!bytes.empty(), c.inMemory);
        if (!c.inMemory) continue;
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), expected.substr(c.at, c.size));
        bytes[0] = '#';
        expected[c.at] = '#';
    }
    EXPECT_EQ(ftello(fp), end);
    std::fputs("!", fp);
    expected += "!";
    EXPECT_TRUE(WholeStream(fp) == expected);
    EXPECT_EQ(std::fclose(fp), 0);
    EXPECT_TRUE(ReadWholeFile(path) == expected);
}

// A patch among the bytes stdio has yet to write, or ahead of what stdio has read, is what the
// next read and the file see; the stream's position stays what ftello says.
TEST(PatchWindowFile, APatchIsSeenWhereverStdioHoldsItsBytes) {
    ScratchFolder folder;
    for (const bool scratch : {false, true}) {
        SCOPED_TRACE(scratch ? "scratch window" : "window over a file");
        std::FILE* fp = scratch ? OpenScratchWindow(folder.File("spA.tmp")) : OpenPatchWindowFile(folder.File("m.g13"));
        ASSERT_NE(fp, nullptr);
        std::string expected = Pattern(5000);
        ASSERT_EQ(std::fwrite(expected.data(), 1, expected.size(), fp), expected.size());
        ASSERT_EQ(std::fflush(fp), 0);  // these in the window, the next ones in stdio's buffer
        auto patch = [&](uint64_t at, std::string_view bytes) {
            const std::span<char> in = BytesInPatchWindow(fp, at, bytes.size());
            ASSERT_EQ(in.size(), bytes.size()) << at;
            std::copy(bytes.begin(), bytes.end(), in.begin());
            expected.replace(at, bytes.size(), bytes);
        };
        // The newest bytes, still in stdio's buffer.
        ASSERT_EQ(std::fwrite("ABCDEFGH", 1, 8, fp), 8u);
        expected += "ABCDEFGH";
        patch(5002, "xy");
        patch(4998, "<>=!");  // over the line between what left stdio and what waits there
        patch(4000, "old");
        EXPECT_EQ(StreamPosition(fp), 5008);
        EXPECT_EQ(ftello(fp), 5008);

        // Ahead of a read: stdio's buffer holds the bytes a patch changes.
        char got[16] = {};
        ASSERT_EQ(fseeko(fp, 1000, SEEK_SET), 0);
        ASSERT_EQ(std::fread(got, 1, 4, fp), 4u);
        patch(1010, "##");
        EXPECT_EQ(StreamPosition(fp), 1004);
        ASSERT_EQ(std::fread(got, 1, 16, fp), 16u);
        EXPECT_EQ(std::string(got, 16), expected.substr(1004, 16));
        EXPECT_EQ(StreamPosition(fp), ftello(fp));
        EXPECT_EQ(ftello(fp), 1020);

        ASSERT_EQ(fseeko(fp, 0, SEEK_END), 0);
        ASSERT_EQ(std::fputs("!", fp), 1);
        expected += "!";
        EXPECT_EQ(StreamPosition(fp), static_cast<int64_t>(expected.size()));
        EXPECT_TRUE(WholeStream(fp) == expected);
        EXPECT_EQ(std::fclose(fp), 0);
        if (!scratch) {
            EXPECT_TRUE(ReadWholeFile(folder.File("m.g13")) == expected);
        }
    }
}

// Over a file the caller keeps: closing the window leaves the file whole, flushed and at its end.
TEST(PatchWindowFile, OverAKeptFileTheFileIsWholeAndAtItsEnd) {
    ScratchFolder folder;
    std::FILE* file = std::fopen(folder.File("fill").c_str(), "wb+");
    ASSERT_NE(file, nullptr);
    std::FILE* window = OpenPatchWindow(file, WindowEnd::KeepFileOpen);
    ASSERT_NE(window, nullptr);
    const std::string bytes = Pattern(300000);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), window), bytes.size());
    ASSERT_EQ(fseeko(window, 87, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("\x05\0\0\0", 1, 4, window), 4u);
    ASSERT_EQ(std::fclose(window), 0);
    std::string expected = bytes;
    expected.replace(87, 4, std::string("\x05\0\0\0", 4));
    EXPECT_EQ(ftello(file), static_cast<off_t>(expected.size()));
    EXPECT_TRUE(WholeStream(file) == expected);
    std::fclose(file);
}

// A file that refuses bytes (a full disk, a size limit): the window's stream reports it where
// the bytes leave, and closing fails when the last bytes cannot be written.
TEST(PatchWindowFile, AFileThatRefusesBytesFailsTheStreamOrItsClose) {
    ScratchFolder folder;
    for (const size_t size : {size_t{20000}, size_t{3} << 20}) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::FILE* fp = OpenPatchWindowFile(folder.File("m.g14"));
            if (!fp) ::_exit(2);
            const std::string bytes = Pattern(size);
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size() && std::fflush(fp) == 0;
            const bool closed = std::fclose(fp) == 0;
            // Small: everything fits the window, and only the close meets the limit.
            ::_exit(!closed && (size > 300000 ? !written : written) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << size << " bytes";
    }
}

}  // namespace
}  // namespace tarq
