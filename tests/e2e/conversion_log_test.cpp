// The real program converting a movie headless, twice, with the log file set to append and the
// clock given by the answers file: the log file holds both task entries, byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "platform/registry/registry_store.h"
#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

std::string Canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    return resolved ? std::string(resolved.get()) : path;
}

// Two shapes, one exported, and a label on each of three frames.
test::Bytes LabelledShapesMovie() {
    test::Shape square;
    square.bounds = {0, 400, 0, 400, std::nullopt};
    square.fills = {test::FillStyle::Solid({200, 10, 10, 255})};
    test::StyleChange start;
    start.moveTo = std::make_pair(0, 0);
    start.fill1 = 1;
    square.records = {test::Change(start), test::Line(400, 0), test::Line(0, 400), test::Line(-400, 0),
                      test::Line(0, -400)};
    test::SwfBuilder movie;
    movie.FrameCount(3)
        .Add(test::SetBackgroundColorTag(255, 255, 255))
        .Add(test::DefineShapeTag(1, 1, square))
        .Add(test::DefineShapeTag(3, 2, square))
        .Add(test::ExportAssetsTag({{2, "tile"}}))
        .Add(test::FrameLabelTag("intro"))
        .Add(test::ShowFrameTag())
        .Add(test::FrameLabelTag("middle"))
        .Add(test::ShowFrameTag())
        .Add(test::FrameLabelTag("end"))
        .Add(test::ShowFrameTag())
        .Add(test::EndTag());
    return movie.Build();
}

// A conversion entry as the log file carries it: lines written with "\n", then every "\n"
// turned into CR LF.
std::string ConversionEntry(const std::string& date, const std::string& swf, const std::string& fla,
                            const std::string& elementLines) {
    const std::string text = "\n" + date + "\n" + "Task: Converting " + swf + " to " + fla + ".\n" +
                             "The following elements were converted:\n" + elementLines + ".\n" + "\n\n\n\n";
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

class ConversionLogTest : public ::testing::Test {
protected:
    ConversionLogTest() {
        folder = Canonical(scratch.Path());
        home = folder + "/home";
        transcript = folder + "/transcript";
    }

    test::ProcessResult Convert(const std::string& answers) {
        const std::string script = folder + "/answers";
        EXPECT_TRUE(WriteWholeFile(script, answers));
        return test::RunProcess({"env", "-u", "DISPLAY", "-C", folder, "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_SCRIPT=" + script,
                                 "TARQ_TRANSCRIPT=" + transcript, TARQ_TARQ_EXE, "/s", "fixture.swf"});
    }

    ScratchFolder scratch;
    std::string folder, home, transcript;
};

TEST_F(ConversionLogTest, AppendedEntriesOfTwoRealConversionsUnderTheAnswersClock) {
    ASSERT_TRUE(test::WriteFileBytes(folder + "/fixture.swf", LabelledShapesMovie()));
    {
        // Every element kind converted, the log file appended to.
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        RegistryStore store(home + "/registry");
        RegKey key;
        ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key), RegStatus::Ok);
        ASSERT_EQ(store.SetStringValue(key, "", "11111111110110001?8661"), RegStatus::Ok);
    }
    const std::string log = home + "/VELDMARSH TARQ.log";
    const std::string swf = folder + "/fixture.swf";
    // In the kinds' order (frame labels before linkages before shapes), singular for one.
    const std::string elements = "3 Frame Labels\n1 Linkage\n2 Shapes\n";

    const test::ProcessResult first = Convert("clock 2005-03-04 09:07:02\nsave out\n");
    ASSERT_EQ(first.exitCode, 0) << first.err << ReadWholeFile(transcript);
    EXPECT_EQ(test::CompoundFileProblems(folder + "/out.fla"), "");
    const std::string firstEntry = ConversionEntry("04.03.2005  -  09:07:02", swf, folder + "/out.fla", elements);
    EXPECT_EQ(ReadWholeFile(log), firstEntry);

    const test::ProcessResult second = Convert("clock 2006-11-30 23:59:58\nsave again.\n");
    ASSERT_EQ(second.exitCode, 0) << second.err << ReadWholeFile(transcript);
    EXPECT_EQ(test::CompoundFileProblems(folder + "/again.fla"), "");
    EXPECT_EQ(ReadWholeFile(log),
              firstEntry + ConversionEntry("30.11.2006  -  23:59:58", swf, folder + "/again.fla", elements));
}

// They are on stderr too, as every line the window would add to its messages, and nothing of
// the walk's progress: a run without the window says what was left out.
TEST_F(ConversionLogTest, DefinitionsLeftOutAreInTheLogFileAndOnStderr) {
    // An ADPCM sound and a DefineShape4, neither of which the converter takes.
    test::SwfBuilder movie;
    movie.Add(test::RawTag(14, {7, 0, 0x1F, 4, 0, 0, 0, 1, 2, 3, 4}))
        .Add(test::RawTag(83, {5, 0, 0, 0, 0}))
        .Add(test::ShowFrameTag())
        .Add(test::EndTag());
    ASSERT_TRUE(test::WriteFileBytes(folder + "/fixture.swf", movie.Build()));
    {
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        RegistryStore store(home + "/registry");
        RegKey key;
        ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key), RegStatus::Ok);
        ASSERT_EQ(store.SetStringValue(key, "", "11111111110110001?8661"), RegStatus::Ok);
    }
    const test::ProcessResult run = Convert("clock 2005-03-04 09:07:02\nsave out\n");
    ASSERT_EQ(run.exitCode, 0) << run.err << ReadWholeFile(transcript);
    EXPECT_EQ(run.err, "VELDMARSH TARQ: skipped DefineSound 7: its format ADPCM is not converted\n"
                       "VELDMARSH TARQ: skipped DefineShape4 5: this kind of definition is not converted\n"
                       "VELDMARSH TARQ: FLA written: " + folder + "/out.fla\n");
    const std::string log = ReadWholeFile(home + "/VELDMARSH TARQ.log");
    EXPECT_NE(log.find("\r\nskipped DefineSound 7: its format ADPCM is not converted\r\n"
                       "skipped DefineShape4 5: this kind of definition is not converted\r\n"),
              std::string::npos)
        << log;
}

// ActionScript 3 blocks are counted in one line; an LZMA-compressed movie is named as such,
// not as something that is no movie.
TEST_F(ConversionLogTest, ActionScript3AndLzmaMoviesAreNamedForWhatTheyAre) {
    {
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        RegistryStore store(home + "/registry");
        RegKey key;
        ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key), RegStatus::Ok);
        ASSERT_EQ(store.SetStringValue(key, "", "11111111110110001?8661"), RegStatus::Ok);
    }
    const std::string log = home + "/VELDMARSH TARQ.log";
    test::SwfBuilder abc;
    abc.Version(9)
        .Add(test::RawTag(82, {1, 0, 0, 0, 'a', 0, 0x10, 0, 0x2E, 0}))
        .Add(test::RawTag(72, {0x10, 0, 0x2E, 0}))
        .Add(test::ShowFrameTag())
        .Add(test::RawTag(82, {1, 0, 0, 0, 'b', 0, 0x10, 0, 0x2E, 0}))
        .Add(test::ShowFrameTag())
        .Add(test::EndTag());
    ASSERT_TRUE(test::WriteFileBytes(folder + "/fixture.swf", abc.Build()));
    const test::ProcessResult converted = Convert("clock 2005-03-04 09:07:02\nsave out\n");
    ASSERT_EQ(converted.exitCode, 0) << converted.err << ReadWholeFile(transcript);
    const std::string line = "\r\nskipped DoABC: the movie's ActionScript 3 code is not converted (3 blocks)\r\n";
    EXPECT_NE(ReadWholeFile(log).find(line), std::string::npos) << ReadWholeFile(log);
    EXPECT_EQ(ReadWholeFile(log).find("DoABC", ReadWholeFile(log).find("DoABC") + 6), std::string::npos) << "one line";

    const test::Bytes zws = {'Z', 'W', 'S', 13, 60, 0, 0, 0, 20, 0, 0, 0, 0x5D, 0, 0, 16, 0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(test::WriteFileBytes(folder + "/fixture.swf", zws));
    ASSERT_TRUE(WriteWholeFile(log, ""));
    const test::ProcessResult refused = Convert("clock 2005-03-04 09:07:02\nsave zws\n");
    EXPECT_EQ(refused.exitCode, 2) << refused.err << ReadWholeFile(transcript);
    const std::string cause = "its body is LZMA-compressed (SWF 13 and later), which is not converted";
    EXPECT_NE(refused.err.find("VELDMARSH TARQ: Conversion failed: " + cause + "\n"), std::string::npos) << refused.err;
    // The box a desktop run shows is the transcript's failed line, naming the movie; the small
    // box that said what ran came and went around the conversion.
    const std::string said = ReadWholeFile(transcript);
    const size_t shown = said.find("progress-box \"Converting fixture.swf\" \"Converting " + folder +
                                   "/fixture.swf\\nto " + folder + "/zws.fla\"\n");
    const size_t closed = said.find("progress-box closed\n");
    const size_t failed = said.find("failed \"The movie " + folder + "/fixture.swf cannot be converted: " + cause + "\"\n");
    EXPECT_NE(shown, std::string::npos) << said;
    EXPECT_NE(failed, std::string::npos) << said;
    EXPECT_TRUE(shown < closed && closed < failed) << said;
    EXPECT_NE(ReadWholeFile(log).find("\r\nConversion failed: " + cause + "\r\n"), std::string::npos)
        << ReadWholeFile(log);
    EXPECT_EQ(ReadWholeFile(log).find("Not a movie"), std::string::npos);
    EXPECT_FALSE(PathExists(folder + "/zws.fla"));
}

}  // namespace
}  // namespace tarq
