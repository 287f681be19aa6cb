/*
 * Exercises the converter dialog's helper routines against a fresh scratch folder and a scripted
 * platform double that records message boxes and repaints. The fixture points the dialog's work
 * folder at the scratch folder before each test, so every path the dialog builds lands there. The
 * log tests feed lines through AppendLogLine and compare the whole log text, including the repeat
 * counts written into earlier lines. The copy tests compare destination bytes and check that the
 * source is unchanged after each failure.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <vector>

#include "app/ConverterDlg.h"
#include "support/scratch_folder.h"
#include "support/scripted_expect.h"

namespace tarq {
namespace {

// The generator is seeded with the size, so each size gets the same bytes on every run; a size of
// 0 gives an empty string.
std::string RandomBytes(size_t size) {
    std::mt19937 rng(size);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// The value is written as five digits after "b", padded with zeros; the cases include both ends of
// the uint16_t range.
TEST(MakeTempName, FiveDigitsWithLeadingZeros) {
    struct Case {
        uint16_t value;
        const char* name;
    };
    const Case cases[] = {{0, "b00000"}, {7, "b00007"}, {12345, "b12345"}, {65534, "b65534"}, {65535, "b65535"}};
    for (const auto& c : cases) EXPECT_EQ(CConverterDlg::MakeTempName(c.value), c.name);
}

// Members are constructed in declaration order: scratch exists before the constructor body reads
// its path, and platform exists before dlg is built from it.
class ConverterUtilities : public ::testing::Test {
protected:
    ConverterUtilities() { dlg.m_szWorkFolder = scratch.Path(); }

    ScratchFolder scratch;
    ExpectingPlatform platform;
    CConverterDlg dlg{platform};
};

TEST_F(ConverterUtilities, WorkPathNamesAFileInTheWorkFolder) {
    // WorkPath joins the work folder and the name with a single slash, for both the fixed
    // work-copy name and a generated temporary name.
    EXPECT_EQ(dlg.WorkPath(kSwfWorkCopy), scratch.Path() + "/___.___");
    EXPECT_EQ(dlg.WorkPath(CConverterDlg::MakeTempName(42)), scratch.Path() + "/b00042");
}

TEST_F(ConverterUtilities, EnterWorkFolderReportsWhetherItIsNowCurrent) {
    // The current directory is process-wide, so it is saved here and restored at the end for the
    // tests that run later.
    std::vector<char> saved(4096);
    ASSERT_NE(::getcwd(saved.data(), saved.size()), nullptr);

    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_TRUE(dlg.EnterWorkFolder());
    std::vector<char> now(4096);
    ASSERT_NE(::getcwd(now.data(), now.size()), nullptr);
    // getcwd reports the resolved directory, so the scratch path is resolved too before comparing,
    // in case it passes through a symbolic link.
    char* real = ::realpath(scratch.Path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_STREQ(now.data(), real);
    std::free(real);

    // A folder that does not exist and an empty setting both make EnterWorkFolder return false.
    dlg.m_szWorkFolder = scratch.File("missing");
    EXPECT_FALSE(dlg.EnterWorkFolder());
    dlg.m_szWorkFolder.clear();
    EXPECT_FALSE(dlg.EnterWorkFolder()) << "an unset work folder is not the current one";

    ASSERT_EQ(::chdir(saved.data()), 0);
}

TEST_F(ConverterUtilities, AppendLogLineAddsExactlyOneLineBreak) {
    dlg.m_strLogText = "first\n";
    // Each call adds the text and one "\n", whatever the log already ends with; an empty line
    // therefore adds a blank line.
    dlg.AppendLogLine("adding shape...");
    EXPECT_EQ(dlg.m_strLogText, "first\nadding shape...\n");
    dlg.AppendLogLine("");
    EXPECT_EQ(dlg.m_strLogText, "first\nadding shape...\n\n");
    EXPECT_TRUE(platform.Presented().empty()) << "nothing is repainted here";
}

TEST_F(ConverterUtilities, RepeatedProgressLineIsCountedOnItsFirstPlace) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string expected;  // after "first\n"
    };
    // Worked example for the last case: on the tenth "a..." the count goes from 9 to 10, so every
    // later line sits one byte further on, and the second "b..." must still be found there to
    // become its count of 2.
    const Case cases[] = {
        {"interleaved progress lines",
         {"adding sprite...", "adding sprite frame action...", "adding sprite...", "adding sprite frame action...",
          "adding sprite frame action..."},
         "adding sprite... \xC3\x97" "2\nadding sprite frame action... \xC3\x97" "3\n"},
        // A line naming what went wrong is kept each time, in its place.
        {"other lines as they come",
         {"font 3: cut", "adding font...", "font 3: cut", "adding font...", "", ""},
         "font 3: cut\nadding font... \xC3\x97" "2\nfont 3: cut\n\n\n"},
        // From 9 to 10 the first count is a byte longer: the second line's place moves with it.
        {"a longer count moves the lines after it",
         {"a...", "b...", "a...", "a...", "a...", "a...", "a...", "a...", "a...", "a...", "a...", "b..."},
         "a... \xC3\x97" "10\nb... \xC3\x97" "2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forget drops the remembered line places and the log is reset, so no case inherits counts
        // from the one before.
        dlg.m_repeatedLogLines.Forget();
        dlg.m_strLogText = "first\n";
        for (const std::string& line : c.lines) dlg.AppendLogLine(line);
        EXPECT_EQ(dlg.m_strLogText, "first\n" + c.expected);
    }
}

// Counts are rewritten where they stand: every step from one digit to four, for lines said in
// an irregular order, leaves the text a plain rebuild of the counts gives.
TEST_F(ConverterUtilities, ManyRepeatsKeepTheirCountsInTheirPlaces) {
    // Property test: 3000 pseudo-random calls, after each of which the log must equal a rebuild
    // from the counts seen so far.
    const std::string lines[] = {"adding sprite object...", "adding sprite frame action...", "decompiling Actions..."};
    std::vector<size_t> order;  // the lines in the order they were first said
    uint64_t counts[3] = {};
    dlg.m_repeatedLogLines.Forget();
    dlg.m_strLogText = "first\n";
    uint32_t state = 7;
    for (int call = 0; call < 3000; ++call) {
        // A linear congruential step; uint32_t arithmetic wraps modulo 2^32, so the sequence is
        // the same on every platform.
        state = state * 1103515245u + 12345u;
        const unsigned pick = (state >> 16) % 8;
        // Of the eight picks, 0 to 4 choose the first line, 5 and 6 the second and 7 the third,
        // weighting them 5:2:1.
        const size_t which = pick < 5 ? 0 : pick < 7 ? 1 : 2;
        // The post-increment sees 0 only on a line's first use, which records the order the lines
        // first appeared in.
        if (counts[which]++ == 0) order.push_back(which);
        dlg.AppendLogLine(lines[which]);
        std::string expected = "first\n";
        for (size_t line : order) {
            expected += lines[line];
            // A line said once has no count; from the second time on it carries the count marker
            // and the number.
            if (counts[line] > 1) expected += " \xC3\x97" + std::to_string(counts[line]);
            expected += '\n';
        }
        // ASSERT stops at the first mismatch, and the call number tells where the in-place
        // rewriting went wrong.
        ASSERT_EQ(dlg.m_strLogText, expected) << "after call " << call;
    }
    // With 5/8 of 3000 calls the first line passes 1000, so its count reaches four digits.
    EXPECT_GT(counts[0], 1000u);
    EXPECT_EQ(dlg.m_repeatedLogLines.Count(lines[2]), counts[2]);
}

TEST_F(ConverterUtilities, ReplacedLogTextStartsTheCountsOver) {
    dlg.m_strLogText = "first\n";
    dlg.AppendLogLine("adding shape...");
    dlg.AppendLogLine("adding shape...");
    ASSERT_EQ(dlg.m_strLogText, "first\nadding shape... \xC3\x97" "2\n");
    // The same line a byte further on: the counted place no longer holds it.
    dlg.m_strLogText = "second\nadding shape... \xC3\x97" "2\n";
    // The first append after the replacement adds a fresh line without a count; the second gives
    // it its own count of 2.
    dlg.AppendLogLine("adding shape...");
    dlg.AppendLogLine("adding shape...");
    EXPECT_EQ(dlg.m_strLogText, "second\nadding shape... \xC3\x97" "2\nadding shape... \xC3\x97" "2\n");
    // An emptied log also starts over: the line comes out plain, with no count.
    dlg.m_strLogText.clear();
    dlg.AppendLogLine("adding shape...");
    EXPECT_EQ(dlg.m_strLogText, "adding shape...\n");
}

TEST_F(ConverterUtilities, ProgressLinesPastTheCountedOnesAreKeptAsTheyCome) {
    dlg.m_strLogText.clear();
    for (int round = 0; round < 2; ++round) {
        // Sixty-five distinct progress lines, step 0 to step 64, each said twice.
        for (int i = 0; i <= 64; ++i) dlg.AppendLogLine("step " + std::to_string(i) + "...");
    }
    // Step 63, the 64th distinct line, is still remembered and counted in place.
    EXPECT_EQ(dlg.m_repeatedLogLines.Count("step 63..."), 2u);
    EXPECT_NE(dlg.m_strLogText.find("\nstep 63... \xC3\x97" "2\n"), std::string::npos);
    // Step 64, the 65th, is not remembered, so Count reports 0 for it.
    EXPECT_EQ(dlg.m_repeatedLogLines.Count("step 64..."), 0u);
    // In the second round steps 0 to 63 only rewrite their counts, so the second plain "step
    // 64..." lands right after the first at the end.
    EXPECT_TRUE(dlg.m_strLogText.ends_with("\nstep 64...\nstep 64...\n")) << dlg.m_strLogText;
}

TEST_F(ConverterUtilities, ShowErrorIsAnExclamationBoxTitledErrorWithOk) {
    // The percent signs must reach the box exactly as written; the script answers the box with Ok.
    platform.ExpectBox("Error", "Cannot open %s %n", BoxAnswer::Ok);
    dlg.ShowError("Cannot open %s %n");
    ASSERT_EQ(platform.Boxes().size(), 1u);
    EXPECT_EQ(platform.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(platform.Boxes()[0].icon, BoxIcon::Exclamation);
}

TEST_F(ConverterUtilities, CopyFileContentsCopiesByteForByte) {
    // The sizes include an empty file, a single byte and a size that is not a multiple of 1024.
    for (size_t size : {size_t{0}, size_t{1}, size_t{32768}, size_t{100 * 1024 + 7}}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size);
        ASSERT_TRUE(WriteWholeFile(scratch.File("in"), bytes));
        // An existing destination is replaced, not appended to.
        ASSERT_TRUE(WriteWholeFile(scratch.File("out"), "old contents that are longer"));
        EXPECT_TRUE(dlg.CopyFileContents(scratch.File("in"), scratch.File("out")));
        // Compared with == inside EXPECT_TRUE so that a mismatch does not print the binary
        // contents.
        EXPECT_TRUE(ReadWholeFile(scratch.File("out")) == bytes);
    }
}

TEST_F(ConverterUtilities, CopyFileContentsFailures) {
    const std::string source = scratch.File("source.swf");
    const std::string original = RandomBytes(100 * 1024);
    struct Case {
        const char* what;
        std::function<std::string()> destination;  // prepares and returns the destination
        std::string from;
        bool destinationAppears;
    };
    // destinationAppears says whether the destination path exists after the failed copy: a missing
    // source or an impossible path leaves nothing, a folder source leaves a destination, and
    // copying a file onto itself by any of three paths must fail without truncating it.
    const Case cases[] = {
        {"missing source", [&] { return scratch.File("copy"); }, scratch.File("nothing"), false},
        {"source is a folder", [&] { return scratch.File("copy2"); }, scratch.Path(), true},
        {"destination under a regular file (ENOTDIR)",
         [&] { return source + "/copy"; }, source, false},
        {"destination names a folder (EISDIR)",
         [&] {
             ::mkdir(scratch.File("dir").c_str(), 0700);
             return scratch.File("dir");
         },
         source, true},
        {"same file", [&] { return source; }, source, true},
        {"same file through a symbolic link",
         [&] {
             [[maybe_unused]] int rc = ::symlink(source.c_str(), scratch.File("link").c_str());
             return scratch.File("link");
         },
         source, true},
        {"same file through a hard link",
         [&] {
             [[maybe_unused]] int rc = ::link(source.c_str(), scratch.File("hard").c_str());
             return scratch.File("hard");
         },
         source, true},
        {"full device", [&] { return std::string("/dev/full"); }, source, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is rewritten for each case, so a case that altered it cannot affect the next.
        ASSERT_TRUE(WriteWholeFile(source, original));
        const std::string destination = c.destination();
        // Systems without /dev/full skip that case instead of failing.
        if (destination == "/dev/full" && !PathExists(destination)) continue;
        EXPECT_FALSE(dlg.CopyFileContents(c.from, destination));
        EXPECT_EQ(PathExists(destination), c.destinationAppears);
        // For the same-file cases this is what shows the source was not truncated by opening it as
        // the destination.
        EXPECT_TRUE(ReadWholeFile(source) == original) << "the source is intact";
    }
}

TEST_F(ConverterUtilities, CopyFileContentsFailsWhenAWriteIsCutByTheFileSizeLimit) {
    const std::string bytes = RandomBytes(100 * 1024);
    ASSERT_TRUE(WriteWholeFile(scratch.File("in"), bytes));
    // The file size limit and the signal setting are changed only in a child process, so the test
    // runner keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program ignores SIGXFSZ, so the write fails with EFBIG instead of ending it.
        ::signal(SIGXFSZ, SIG_IGN);
        // The 40000-byte limit is below the 100 KiB input, so the copy's writes are cut part way.
        struct rlimit limit {40000, 40000};
        // Exit status 3 tells a failed setrlimit apart from the copy's own result.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        const bool copied = dlg.CopyFileContents(scratch.File("in"), scratch.File("out"));
        ::_exit(copied ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 means CopyFileContents returned false for the cut copy.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a cut copy was reported as success";
    EXPECT_LE(ReadWholeFile(scratch.File("out")).size(), 40000u) << "the limit did cut the copy";
}

}  // namespace
}  // namespace tarq
