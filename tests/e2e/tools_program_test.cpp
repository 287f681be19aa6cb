// The compress and protect commands of the real program, driven by an answers file.
#include <gtest/gtest.h>

#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

// Writes a one-frame movie with a white background and one red-filled shape of three straight
// edges to in.swf. The home folder, answers file and transcript all live in the scratch folder.
class ToolProgramTest : public ::testing::Test {
protected:
    ToolProgramTest() {
        home = scratch.File("home");
        script = scratch.File("answers");
        transcript = scratch.File("transcript");
        source = scratch.File("in.swf");
        test::SwfBuilder b;
        test::Shape s;
        s.bounds = {0, 400, 0, 400, std::nullopt};
        s.fills = {test::FillStyle::Solid({255, 0, 0, 255})};
        test::StyleChange c;
        c.moveTo = std::make_pair(10, 10);
        c.fill1 = 1;
        s.records = {test::Change(c), test::Line(200, 0), test::Line(0, 200), test::Line(-200, 0)};
        b.Add(test::SetBackgroundColorTag(255, 255, 255)).Add(test::DefineShapeTag(1, 1, s));
        b.Add(test::ShowFrameTag()).Add(test::EndTag());
        // The built bytes are kept so the protect test can compare sizes against them.
        movie = b.Build();
        test::WriteFileBytes(source, movie);
    }

    // Every call overwrites the answers file. It sets a fixed clock, issues 32784 and then the
    // given command, opens `from` (or the source when `from` is empty) and saves to `out`. All
    // input comes from the script, and the transcript is not cleared here.
    test::ProcessResult RunTool(int command, const std::string& out, const std::string& from = {}) {
        WriteWholeFile(script, "clock 2005-03-04 09:07:02\ncommand 32784\ncommand " + std::to_string(command) +
                                   "\nopen " + (from.empty() ? source : from) + "\nsave " + out + "\n");
        return test::RunProcess({"env", "-u", "DISPLAY", "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data",
                                 "TARQ_SCRIPT=" + script,
                                 "TARQ_TRANSCRIPT=" + transcript, TARQ_TARQ_EXE});
    }

    ScratchFolder scratch;
    std::string home, script, transcript, source;
    test::Bytes movie;
};

// The log entry's header for the scripted clock: CRLF, day.month.year, two spaces, a dash, two
// spaces, the time, then CRLF.
constexpr char kDate[] = "\r\n04.03.2005  -  09:07:02\r\n";

TEST_F(ToolProgramTest, CompressCommandWritesTheMovieAndItsEntry) {
    const std::string out = scratch.File("out.swf");
    const test::ProcessResult r = RunTool(32805, out);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err << ReadWholeFile(transcript);
    // Python rebuilds the expected output: the "CWS" signature, source bytes 3 to 7 kept as they
    // are, and the rest zlib-compressed at level 6. It prints True only when this matches the
    // written file byte for byte.
    const test::ProcessResult check = test::RunProcess(
        {"python3", "-c",
         "import sys, zlib\nsrc = open(sys.argv[1], 'rb').read()\nout = open(sys.argv[2], 'rb').read()\n"
         "print(out == b'CWS' + src[3:8] + zlib.compress(src[8:], 6))",
         source, out});
    EXPECT_EQ(check.out, "True\n") << check.err;
    // The whole log is compared, which holds because each fixture starts with a fresh home.
    EXPECT_EQ(ReadWholeFile(home + "/VELDMARSH TARQ.log"),
              std::string(kDate) + "Task: Compressing " + source + " as " + out + ".\r\nCompression completed.\r\n");
}

TEST_F(ToolProgramTest, ProtectCommandWritesTheMovieAndItsEntry) {
    const std::string out = scratch.File("out.swf");
    const test::ProcessResult r = RunTool(32793, out);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err << ReadWholeFile(transcript);
    const std::string written = ReadWholeFile(out);
    const test::SwfHeaderBytes head = test::ReadSwfHeaderBytes(test::Bytes(written.begin(), written.end()));
    ASSERT_TRUE(head.ok);
    // Protection adds exactly four bytes to the uncompressed body, and the header's file length
    // records the new size.
    EXPECT_EQ(head.uncompressed.size(), movie.size() + 4);
    EXPECT_EQ(head.fileLength, movie.size() + 4);
    EXPECT_EQ(ReadWholeFile(home + "/VELDMARSH TARQ.log"),
              std::string(kDate) + "Task: Protecting " + source + " as " + out + ".\r\nProtection completed.\r\n");
}

// A failed menu task of a scripted run shows in its exit code and its transcript.
TEST_F(ToolProgramTest, FailedToolsEndTheRunWithExitCodeTwo) {
    const std::string text = scratch.File("notes.swf");
    ASSERT_TRUE(WriteWholeFile(text, "plain text, not a movie\n"));
    // A movie whose only shape has no edges: nothing the protection can rewrite.
    const std::string bare = scratch.File("bare.swf");
    test::Shape empty;
    empty.bounds = {0, 20, 0, 20, std::nullopt};
    ASSERT_TRUE(test::WriteFileBytes(bare, test::SwfBuilder()
                                               .Add(test::DefineShapeTag(1, 1, empty))
                                               .Add(test::ShowFrameTag())
                                               .Add(test::EndTag())
                                               .Build()));
    struct Case {
        const char* name;
        int command;
        std::string from, out;
        const char* line;
    };
    const Case cases[] = {
        {"compress a text file", 32805, text, scratch.File("a.swf"), "failed \"Compression failed"},
        // Root may write anywhere but in a kernel file system.
        {"compress to a read-only target", 32805, source, "/proc/tarq-compressed.swf", "failed \"Compression failed"},
        {"protect without a suitable shape", 32793, bare, scratch.File("b.swf"), "failed \"Protection failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transcript is emptied before each case so the search sees only that run's lines; the
        // log and home carry over between cases.
        ASSERT_TRUE(WriteWholeFile(transcript, ""));
        const test::ProcessResult r = RunTool(c.command, c.out, c.from);
        ASSERT_TRUE(r.started);
        // Every failing case must end the run with exit code 2, not 0 or a crash.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(ReadWholeFile(transcript).find(c.line), std::string::npos) << ReadWholeFile(transcript);
    }
}

}  // namespace
}  // namespace tarq
