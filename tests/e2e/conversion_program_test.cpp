// The real program converting real movies headless: the README's run command and the switch
// command lines, each run with its own TARQ_HOME.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

// Where an X client of DISPLAY=127.0.0.1:N connects (TCP port 6000 + N, on the loopback only).
// It counts the connections and closes each at once, so that a client gives up at once.
class FakeDisplay {
public:
    // Port 0 in the zeroed address lets the kernel choose a free loopback port, which getsockname
    // then reads back. On any failing call the constructor returns early: port_ stays 0, so
    // Listening() is false and no thread starts.
    FakeDisplay() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        // port_ is set only after all four calls succeed, so a display with a port always has a
        // listening socket behind it.
        port_ = ntohs(address.sin_port);
        // The thread starts last, so Serve only ever sees a bound, listening fd_.
        server_ = std::thread([this] { Serve(); });
    }
    // stop_ is set before the join, so Serve leaves its loop within one 50 ms poll. The join comes
    // before close, so the thread never polls a closed descriptor.
    ~FakeDisplay() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    // Copies are deleted because the server thread holds this object's address.
    FakeDisplay(const FakeDisplay&) = delete;
    FakeDisplay& operator=(const FakeDisplay&) = delete;

    // Display numbers count from port 6000; the loopback hands out ports far above it.
    bool Listening() const { return port_ > 6000; }
    std::string Name() const { return "127.0.0.1:" + std::to_string(port_ - 6000); }
    int Connections() const { return connections_; }

private:
    // The 50 ms poll timeout bounds how long stop_ can go unseen. Timeouts, poll errors and failed
    // accepts just loop again without counting. Each accepted client is counted first and then
    // closed at once.
    void Serve() {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    // Written by the destructor's thread and read by the server thread, hence atomic.
    std::atomic<bool> stop_{false};
    // Incremented on the server thread while the test thread reads it through Connections().
    std::atomic<int> connections_{0};
    std::thread server_;
};

// Each test gets its own scratch folder, and with it its own program home and transcript.
class ConversionProgramTest : public ::testing::Test {
protected:
    // Only the paths are chosen here; nothing is created, so the program meets an empty home.
    ConversionProgramTest() {
        home = scratch.File("home");
        transcript = scratch.File("transcript");
    }

    test::ProcessResult Run(const std::string& directory, const std::string& script,
                            const std::vector<std::string>& arguments) {
        // "-u DISPLAY" removes any display from the environment, and "-C" makes directory the
        // working directory, so relative movie and answers paths resolve against it. The extra
        // arguments go after the executable.
        std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-C", directory,
                                         "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_SCRIPT=" + script,
                                         "TARQ_TRANSCRIPT=" + transcript, TARQ_TARQ_EXE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::RunProcess(argv);
    }

    ScratchFolder scratch;
    std::string home, transcript;
};

// The README's relative paths need a samples folder beside the working directory, so both sample
// files are copied into that layout.
TEST_F(ConversionProgramTest, ReadmeRunCommandWritesHelloFla) {
    // The repository's layout, so the command runs exactly as the README gives it.
    const std::string root = scratch.File("repo");
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/samples").c_str(), 0700), 0);
    for (const char* name : {"hello.swf", "hello.answers"}) {
        ASSERT_TRUE(WriteWholeFile(root + "/samples/" + name,
                                   ReadWholeFile(std::string(TARQ_SOURCE_DIR) + "/samples/" + name)));
    }
    const test::ProcessResult result = Run(root, "samples/hello.answers", {"/s", "samples/hello.swf"});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The FLA is expected in the working directory, not beside the movie. On failure the
    // transcript explains why.
    ASSERT_TRUE(PathExists(root + "/hello.fla")) << ReadWholeFile(transcript);
    // An empty problem text means the compound file checks found nothing wrong.
    EXPECT_EQ(test::CompoundFileProblems(root + "/hello.fla"), "");
}

TEST_F(ConversionProgramTest, SaveAndOpenOpensOnlyAConvertedFla) {
    const std::string movie = scratch.File("fixture.swf");
    ASSERT_TRUE(WriteWholeFile(movie, ReadWholeFile(std::string(TARQ_SOURCE_DIR) + "/samples/hello.swf")));
    const std::string script = scratch.File("answers");
    ASSERT_TRUE(WriteWholeFile(script, "save out\n"));

    // The answers file saves as "out", so the FLA lands at out.fla in the scratch folder.
    const test::ProcessResult converted = Run(scratch.Path(), script, {"/o", "fixture.swf"});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    const std::string fla = scratch.Path() + "/out.fla";
    EXPECT_EQ(test::CompoundFileProblems(fla), "");
    EXPECT_NE(ReadWholeFile(transcript).find("out.fla"), std::string::npos);
    // With /o the transcript must record the shell step as well as the saved name.
    EXPECT_NE(ReadWholeFile(transcript).find("shell"), std::string::npos) << ReadWholeFile(transcript);

    // Not a movie: exit 2, and the FLA already there is neither replaced nor opened.
    ASSERT_TRUE(WriteWholeFile(movie, "not a movie at all"));
    const std::string before = ReadWholeFile(fla);
    // Emptying the transcript makes the later "shell" search see only the refused run.
    ASSERT_TRUE(WriteWholeFile(transcript, ""));
    const test::ProcessResult refused = Run(scratch.Path(), script, {"/o", "fixture.swf"});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    // Byte-for-byte equality shows the earlier FLA was not replaced.
    EXPECT_EQ(ReadWholeFile(fla), before);
    EXPECT_EQ(ReadWholeFile(transcript).find("shell"), std::string::npos) << ReadWholeFile(transcript);
}

// Movies that end a conversion without an FLA.
struct FailedRunCase {
    const char* name;
    test::Bytes movie;
};

// Each case fails in a different place. The "truncated CWS" case compresses a 4000-byte filler tag
// so the stream has some length, and the halving cuts it mid-stream. The "not a movie length" case
// forces the header's length to 999, which does not match the bytes built. The "tag past the end"
// case has a tag whose stated extent runs past the file's end.
std::vector<FailedRunCase> FailedRunCases() {
    const std::string text = "just some text, not a movie at all\n";
    test::Bytes compressed = test::SwfBuilder()
                                 .Compressed()
                                 .Add(test::SetBackgroundColorTag(1, 2, 3))
                                 .Add(test::Tag{77, test::Bytes(4000, 0x5A), false, std::nullopt})
                                 .Add(test::ShowFrameTag())
                                 .Add(test::EndTag())
                                 .Build();
    // For example, a 130-byte build keeps only its first 65 bytes, so the compressed body ends
    // early.
    compressed.resize(compressed.size() / 2);
    return {
        {"text file", test::Bytes(text.begin(), text.end())},
        {"truncated CWS", compressed},
        {"not a movie length", test::SwfBuilder().Add(test::ShowFrameTag()).ForceFileLength(999).Build()},
        {"tag past the end",
         test::SwfBuilder().Add(test::SetBackgroundColorTag(1, 2, 3)).Add(test::Tag{9, {1, 2, 3}, false, 200}).Add(test::EndTag()).Build()},
    };
}

// Each case gets a folder of its own, so an FLA left by one case cannot hide a fault in the next.
TEST_F(ConversionProgramTest, AFailedRunLeavesTheSavePathAsItWas) {
    const std::string script = scratch.File("answers");
    ASSERT_TRUE(WriteWholeFile(script, "save out\n"));
    int n = 0;
    for (const FailedRunCase& c : FailedRunCases()) {
        SCOPED_TRACE(c.name);
        // The folders are named case0, case1 and so on, in the order of FailedRunCases.
        const std::string folder = scratch.File("case" + std::to_string(n++));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(test::WriteFileBytes(folder + "/in.swf", c.movie));
        const std::string fla = folder + "/out.fla";

        // The first run starts with no out.fla present, so any file at that path would have been
        // created by the failed run.
        const test::ProcessResult fresh = Run(folder, script, {"/s", "in.swf"});
        EXPECT_EQ(fresh.exitCode, 2) << fresh.err;
        EXPECT_FALSE(PathExists(fla)) << "a failed run created the FLA";

        // The second run starts with a user's file already at the save path, which must survive
        // unchanged.
        const std::string before = "an FLA the user already had";
        ASSERT_TRUE(WriteWholeFile(fla, before));
        const test::ProcessResult over = Run(folder, script, {"/s", "in.swf"});
        EXPECT_EQ(over.exitCode, 2) << over.err;
        EXPECT_EQ(ReadWholeFile(fla), before);
    }
}

// A box the answers file does not answer takes the choice that changes nothing: the conversion
// goes on and writes its FLA, and the run still ends with exit code 3, naming the box.
TEST_F(ConversionProgramTest, AnUnansweredBoxDuringAConversionEndsWithCodeThreeAfterTheFla) {
    // A static text in a movie without fonts asks whether a dummy shape should stand for it.
    ASSERT_TRUE(test::WriteFileBytes(scratch.File("fixture.swf"), test::SwfBuilder()
                                                                      .Add(test::RawTag(11, {1, 0, 0, 0, 0, 0}))
                                                                      .Add(test::ShowFrameTag())
                                                                      .Add(test::EndTag())
                                                                      .Build()));
    const std::string script = scratch.File("answers");
    ASSERT_TRUE(WriteWholeFile(script, "save out\n"));
    // With no answer for the box, the run must still finish the FLA before ending with code 3.
    const test::ProcessResult run = Run(scratch.Path(), script, {"/s", "fixture.swf"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(test::CompoundFileProblems(scratch.File("out.fla")), "");
    const std::string text = ReadWholeFile(transcript);
    EXPECT_NE(text.find("unexpected box \"VELDMARSH TARQ\"\n"), std::string::npos) << text;
    // The transcript records the choice taken for the unanswered box.
    EXPECT_NE(text.find("answer=no\n"), std::string::npos) << text;
    EXPECT_NE(run.err.find("VELDMARSH TARQ: FLA written: " + scratch.File("out.fla") + "\n"), std::string::npos)
        << run.err;
}

// A scripted switch run converts without a window: with a display named, it does not even
// connect to it. Without a script the program does look for that display (the control).
TEST_F(ConversionProgramTest, AScriptedSwitchRunConvertsWithoutOpeningTheDisplay) {
    FakeDisplay display;
    // Without a listening fake display the connection counts below mean nothing, so the test stops
    // here.
    ASSERT_TRUE(display.Listening());
    const std::string movie = scratch.File("fixture.swf");
    ASSERT_TRUE(WriteWholeFile(movie, ReadWholeFile(std::string(TARQ_SOURCE_DIR) + "/samples/hello.swf")));
    const std::string script = scratch.File("answers");
    ASSERT_TRUE(WriteWholeFile(script, "save out\n"));
    // Unlike Run, this names the fake display instead of removing DISPLAY. The unscripted run sets
    // TARQ_SCRIPT to an empty value rather than leaving it out.
    auto run = [&](bool scripted, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"env", "-C", scratch.Path(), "DISPLAY=" + display.Name(), "TARQ_HOME=" + home,
                                         "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_TRANSCRIPT=" + transcript};
        argv.push_back(scripted ? "TARQ_SCRIPT=" + script : "TARQ_SCRIPT=");
        argv.push_back(TARQ_TARQ_EXE);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::RunProcess(argv);
    };

    // With no script and no arguments the program tries the display. The display closes the
    // connection at once, so the run ends with code 2 after exactly one connection.
    const test::ProcessResult unscripted = run(false, {});
    EXPECT_EQ(unscripted.exitCode, 2) << unscripted.err;
    EXPECT_EQ(display.Connections(), 1) << "the program looks for the display it is given";

    for (const char* letter : {"/s", "/o"}) {
        SCOPED_TRACE(letter);
        ::unlink((scratch.Path() + "/out.fla").c_str());
        const test::ProcessResult converted = run(true, {letter, "fixture.swf"});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(test::CompoundFileProblems(scratch.Path() + "/out.fla"), "");
        // The count stays at the unscripted run's 1, so neither switch opened a connection.
        EXPECT_EQ(display.Connections(), 1) << "a scripted run connected to the display";
    }
}

}  // namespace
}  // namespace tarq
