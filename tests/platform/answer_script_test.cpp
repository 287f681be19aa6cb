/*
 * Tests ParseAnswerScript, which turns a line-based script into ordered steps plus values for the
 * DirectX code, the clock and the fonts. Tests ScriptFilePlatform, which uses those steps one by
 * one as the program asks for boxes, dialogs, commands and popup menus. Each interaction is
 * written to a transcript FILE. A request that does not match the next step gets a default answer,
 * leaves the step in place and sets HadUnexpected. Headless mode answers every request with
 * defaults and flags nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/scripted/answer_script.h"
#include "platform/scripted/script_file_platform.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

TEST(AnswerScript, ParsesStepsAndInjectedValues) {
    AnswerScript script;
    const AnswerScriptStatus status = ParseAnswerScript(
        "# a comment\r\n"
        "box yes\n"
        "\n"
        "open /a b/c.swf\n"
        "save cancel\n"
        "command 32778\n"
        "directx 0x700\n"
        "clock 2005-03-04 09:07:02\n"
        "fonts Arial,Tahoma,Verdana\n",
        script);
    ASSERT_TRUE(status.ok) << status.error;
    ASSERT_EQ(script.steps.size(), 4u);
    EXPECT_EQ(script.steps[0].kind, ScriptStep::Kind::Box);
    EXPECT_EQ(script.steps[0].box, BoxAnswer::Yes);
    EXPECT_EQ(script.steps[1].kind, ScriptStep::Kind::Open);
    EXPECT_EQ(script.steps[1].path, "/a b/c.swf");
    EXPECT_EQ(script.steps[1].line, 4);
    EXPECT_EQ(script.steps[2].kind, ScriptStep::Kind::Save);
    EXPECT_FALSE(script.steps[2].path.has_value());
    EXPECT_EQ(script.steps[3].command, 32778);
    EXPECT_EQ(script.directXCode, 0x700u);
    EXPECT_EQ(script.clock, (LocalTime{2005, 3, 4, 9, 7, 2, 0}));
    EXPECT_EQ(script.fonts, (std::vector<std::string>{"Arial", "Tahoma", "Verdana"}));

    // Parsing into a used script replaces its font list, and a bare "fonts" leaves it empty.
    ASSERT_TRUE(ParseAnswerScript("fonts\n", script).ok);
    EXPECT_EQ(script.fonts, std::vector<std::string>{});
}

TEST(AnswerScript, RejectsMalformedLinesWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each error begins with "line N:" for the bad line, and blank lines count toward N. The
    // command ids 0, −1 and 70000 are refused, while 32778 is accepted above.
    const Case cases[] = {
        {"box maybe\n", "line 1:"},         {"\nopen\n", "line 2:"},
        {"command 0\n", "line 1:"},         {"command 70000\n", "line 1:"},
        {"command -1\n", "line 1:"},        {"directx seven\n", "line 1:"},
        {"clock 2005-13-04 09:07:02\n", "line 1:"}, {"clock yesterday\n", "line 1:"},
        {"jump 3\n", "line 1: unknown"},
    };
    for (const Case& c : cases) {
        AnswerScript script;
        const AnswerScriptStatus status = ParseAnswerScript(c.text, script);
        EXPECT_FALSE(status.ok) << c.text;
        EXPECT_EQ(status.error.rfind(c.error, 0), 0u) << status.error;
    }
}

// Collects the transcript through a temporary file.
class Transcript {
public:
    Transcript() : file_(std::tmpfile()) {}
    ~Transcript() { std::fclose(file_); }
    std::FILE* File() { return file_; }
    // Flushes and rewinds before reading, so each call returns everything written to the file so
    // far, from the start.
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char chunk[512];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, got);
        return text;
    }

private:
    std::FILE* file_;
};

AnswerScript Parse(const char* text) {
    AnswerScript script;
    EXPECT_TRUE(ParseAnswerScript(text, script).ok);
    return script;
}

TEST(ScriptFilePlatform, AnswersInOrderAndWritesTheTranscript) {
    Transcript transcript;
    ScriptFilePlatform platform(ScriptFilePlatform::Mode::Scripted,
                                Parse("box yes\nsave out\nopen cancel\nclock 2005-03-04 09:07:02\n"),
                                transcript.File());
    EXPECT_EQ(platform.MessageBox("line one\n\"two\"", "Title", BoxButtons::YesNo, BoxIcon::Exclamation),
              BoxAnswer::Yes);
    FileDialogRequest save{"", "FLA-files (*.fla)|*.FLA", "/m/a_.fla", false, ""};
    EXPECT_EQ(platform.SaveFileDialog(save), "out");
    FileDialogRequest open{"", "SWF-files (*.swf)|*.SWF", "", true, ""};
    EXPECT_EQ(platform.OpenFileDialog(open), std::nullopt);
    platform.SetTimer(0x52656472, 5000);
    platform.KillTimer(0x52656472);
    platform.SetPriority(ProcessPriority::High);
    platform.SetStayOnTop(true);
    EXPECT_TRUE(platform.ShellOpen("/m/a b.fla"));
    EXPECT_EQ(platform.Now(), (LocalTime{2005, 3, 4, 9, 7, 2, 0}));
    // No directx line was given, so this code is the default.
    EXPECT_EQ(platform.DirectXVersionCode(), 0x800u);
    platform.FinishScript();
    EXPECT_FALSE(platform.HadUnexpected());
    // Quotes and newlines in box text are escaped. Each filter is split at '|' into filter and
    // pattern. Now and DirectXVersionCode write nothing to the transcript.
    EXPECT_EQ(transcript.Text(),
              "box title=\"Title\" text=\"line one\\n\\\"two\\\"\" buttons=yesno icon=exclamation answer=yes\n"
              "dialog save title=\"\" filter=\"FLA-files (*.fla)\" pattern=\"*.FLA\" default=\"/m/a_.fla\" "
              "answer=\"out\"\n"
              "dialog open title=\"\" filter=\"SWF-files (*.swf)\" pattern=\"*.SWF\" default=\"\" answer=cancel\n"
              "timer set 0x52656472 5000\n"
              "timer kill 0x52656472\n"
              "priority high\n"
              "topmost on\n"
              "shell-open \"/m/a b.fla\"\n");
}

TEST(ScriptFilePlatform, UnexpectedInteractionsAreAnsweredAsWithoutAScript) {
    Transcript transcript;
    ScriptFilePlatform platform(ScriptFilePlatform::Mode::Scripted, Parse("save x\nbox yes\n"), transcript.File());
    // A box where a save answer stands: unexpected, answered No; the save answer stays.
    EXPECT_EQ(platform.MessageBox("t", "Q", BoxButtons::YesNo, BoxIcon::Question), BoxAnswer::No);
    EXPECT_TRUE(platform.HadUnexpected());
    // The unanswered box left the save step in place, so this dialog still gets "x".
    EXPECT_EQ(platform.SaveFileDialog({}), "x");
    // "yes" does not fit an OK box.
    EXPECT_EQ(platform.MessageBox("t", "E", BoxButtons::Ok, BoxIcon::Exclamation), BoxAnswer::Ok);
    // No step is left, so the open dialog is cancelled and logged as unexpected.
    EXPECT_EQ(platform.OpenFileDialog({}), std::nullopt);
    const std::string text = transcript.Text();
    EXPECT_NE(text.find("unexpected box \"Q\""), std::string::npos) << text;
    EXPECT_NE(text.find("unexpected box \"E\": line 2 answers yes"), std::string::npos) << text;
    EXPECT_NE(text.find("unexpected open dialog"), std::string::npos) << text;
}

class RecordingSink : public WindowEvents {
public:
    explicit RecordingSink(Platform& platform) : platform_(platform) {}
    // Command 1 raises a box, which must use the "box ok" step that sits between the two commands
    // in the script.
    void OnPlatformCommand(int id) override {
        commands.push_back(id);
        if (id == 1) platform_.MessageBox("b", "B", BoxButtons::Ok, BoxIcon::None);
    }
    void OnPlatformTimer(unsigned) override {}
    void OnPlatformPaint(const Rect&) override {}
    void OnPlatformMouseMove(Point) override {}
    void OnPlatformButtonDown(Point) override {}
    void OnPlatformButtonUp(Point) override {}
    void OnPlatformDoubleClick(Point) override {}
    void OnPlatformWheel(int, Point) override {}
    void OnPlatformCaptureLost() override {}
    void OnPlatformDropFiles(const std::vector<std::string>&) override {}
    // EndLoop here is what lets RunLoop return after the close that follows the last step.
    void OnPlatformClose() override {
        ++closes;
        platform_.EndLoop();
    }
    std::vector<int> commands;
    int closes = 0;

private:
    Platform& platform_;
};

TEST(ScriptFilePlatform, CommandsRunInOrderAndTheEndCloses) {
    Transcript transcript;
    ScriptFilePlatform platform(ScriptFilePlatform::Mode::Scripted, Parse("command 1\nbox ok\ncommand 2\n"),
                                transcript.File());
    RecordingSink sink(platform);
    platform.SetEventSink(&sink);
    // RunLoop sends each command step to the sink in order and then sends one close.
    platform.RunLoop();
    EXPECT_EQ(sink.commands, (std::vector<int>{1, 2}));
    EXPECT_EQ(sink.closes, 1);
    EXPECT_FALSE(platform.HadUnexpected());

    // An answer nobody asks for is reported.
    Transcript second;
    // Command 2 raises no box, so "box ok" is never asked for and is reported after the loop.
    ScriptFilePlatform stray(ScriptFilePlatform::Mode::Scripted, Parse("command 2\nbox ok\n"), second.File());
    RecordingSink other(stray);
    stray.SetEventSink(&other);
    stray.RunLoop();
    EXPECT_TRUE(stray.HadUnexpected());
    EXPECT_NE(second.Text().find("unexpected answer on line 2"), std::string::npos);
}

TEST(ScriptFilePlatform, HeadlessPrintsAndAnswersDefaults) {
    Transcript transcript;
    ScriptFilePlatform platform(ScriptFilePlatform::Mode::Headless, AnswerScript{}, transcript.File());
    // Headless defaults are No for yes/no, Ok for an OK box, Cancel for OK/cancel and no file for
    // a save dialog. None of them count as unexpected.
    EXPECT_EQ(platform.MessageBox("t", "Y", BoxButtons::YesNo, BoxIcon::None), BoxAnswer::No);
    EXPECT_EQ(platform.MessageBox("t", "O", BoxButtons::Ok, BoxIcon::None), BoxAnswer::Ok);
    EXPECT_EQ(platform.MessageBox("t", "C", BoxButtons::OkCancel, BoxIcon::None), BoxAnswer::Cancel);
    EXPECT_EQ(platform.SaveFileDialog({}), std::nullopt);
    EXPECT_FALSE(platform.HadUnexpected());
    const std::string text = transcript.Text();
    EXPECT_NE(text.find("box title=\"Y\" text=\"t\" buttons=yesno icon=none answer=no"), std::string::npos);
    EXPECT_NE(text.find("dialog save"), std::string::npos);
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

TEST(ScriptFilePlatform, PopupAnswersComeInOrderAndAMissingOneIsUnexpected) {
    AnswerScript script;
    // A popup step gives either a command id or cancel, and cancel returns 0. "none" is refused.
    ASSERT_TRUE(ParseAnswerScript("popup 32784\npopup cancel\n", script).ok);
    AnswerScript bad;
    EXPECT_FALSE(ParseAnswerScript("popup none\n", bad).ok);
    std::FILE* transcript = std::tmpfile();
    ASSERT_NE(transcript, nullptr);
    ScriptFilePlatform platform(ScriptFilePlatform::Mode::Scripted, script, transcript);
    EXPECT_EQ(platform.TrackPopupMenu({}, {17, 27}), 32784);
    EXPECT_EQ(platform.TrackPopupMenu({}, {17, 27}), 0);
    EXPECT_FALSE(platform.HadUnexpected());
    // Without a popup step, the menu returns 0 as a cancel would, but this time it is flagged as
    // unexpected.
    EXPECT_EQ(platform.TrackPopupMenu({}, {17, 27}), 0);
    EXPECT_TRUE(platform.HadUnexpected());
    std::fclose(transcript);
}

}  // namespace
}  // namespace tarq
