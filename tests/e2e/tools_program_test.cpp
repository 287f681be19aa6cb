// The compress and protect commands of the real program, driven by an answers file.
#include <gtest/gtest.h>

#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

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
        movie = b.Build();
        test::WriteFileBytes(source, movie);
    }

    test::ProcessResult RunTool(int command, const std::string& out) {
        WriteWholeFile(script, "clock 2005-03-04 09:07:02\ncommand 32784\ncommand " + std::to_string(command) +
                                   "\nopen " + source + "\nsave " + out + "\n");
        return test::RunProcess({"env", "-u", "DISPLAY", "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_SCRIPT=" + script,
                                 "TARQ_TRANSCRIPT=" + transcript, TARQ_TARQ_EXE});
    }

    ScratchFolder scratch;
    std::string home, script, transcript, source;
    test::Bytes movie;
};

constexpr char kDate[] = "\r\n04.03.2005  -  09:07:02\r\n";

TEST_F(ToolProgramTest, CompressCommandWritesTheMovieAndItsEntry) {
    const std::string out = scratch.File("out.swf");
    const test::ProcessResult r = RunTool(32805, out);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err << ReadWholeFile(transcript);
    const test::ProcessResult check = test::RunProcess(
        {"python3", "-c",
         "import sys, zlib\nsrc = open(sys.argv[1], 'rb').read()\nout = open(sys.argv[2], 'rb').read()\n"
         "print(out == b'CWS' + src[3:8] + zlib.compress(src[8:], 6))",
         source, out});
    EXPECT_EQ(check.out, "True\n") << check.err;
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
    EXPECT_EQ(head.uncompressed.size(), movie.size() + 4);
    EXPECT_EQ(head.fileLength, movie.size() + 4);
    EXPECT_EQ(ReadWholeFile(home + "/VELDMARSH TARQ.log"),
              std::string(kDate) + "Task: Protecting " + source + " as " + out + ".\r\nProtection completed.\r\n");
}

}  // namespace
}  // namespace tarq
