// The real program, run headless on answers files: each test has its own TARQ_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/registry/registry_store.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        home = scratch.File("home");
        script = scratch.File("answers");
        transcript = scratch.File("transcript");
        WriteWholeFile(script, "");
    }

    test::ProcessResult Run(const std::vector<std::string>& arguments, const std::string& directory = "") {
        std::vector<std::string> argv = {"env", "-u", "DISPLAY"};
        if (!directory.empty()) {
            argv.push_back("-C");
            argv.push_back(directory);
        }
        argv.push_back("TARQ_HOME=" + home);
        argv.push_back("XDG_DATA_HOME=" + home + "/xdg-data");
        argv.push_back("TARQ_SCRIPT=" + script);
        argv.push_back("TARQ_TRANSCRIPT=" + transcript);
        argv.push_back(TARQ_TARQ_EXE);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::RunProcess(argv);
    }
    std::string Transcript() { return ReadWholeFile(transcript); }
    std::string StoredValue(const std::string& name) {
        RegistryStore store(home + "/registry");
        RegKey key;
        if (store.OpenKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key) != RegStatus::Ok) return "<no key>";
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (store.QueryValue(key, name, type, data) != RegStatus::Ok) return "<no value>";
        return std::string(data.begin(), data.end());
    }

    ScratchFolder scratch;
    std::string home, script, transcript;
};

TEST_F(ProgramTest, FirstAndSecondHeadlessStart) {
    for (int run = 0; run < 2; ++run) {
        const test::ProcessResult result = Run({});
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(StoredValue(""), std::string("11111111110110000?8661") + '\0');
        EXPECT_EQ(StoredValue("UpdateFlag"), std::string("\x00\xC0\xCA\xCA", 4));
        EXPECT_FALSE(PathExists(home + "/qob"));
        EXPECT_NE(Transcript().find("timer set 0x52656472 5000"), std::string::npos) << Transcript();
    }
    struct stat st {};
    ASSERT_EQ(::stat(home.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(ProgramTest, RefusesAWorkFolderOthersCanWrite) {
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0775), 0);
    const test::ProcessResult result = Run({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("can be written by other users"), std::string::npos) << result.err;
}

TEST_F(ProgramTest, SwitchWithAMissingMovie) {
    const test::ProcessResult result = Run({"/s", "missing.swf"}, scratch.Path());
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(Transcript().find("dialog"), std::string::npos) << Transcript();
    EXPECT_TRUE(PathExists(home + "/qob"));
}

TEST_F(ProgramTest, SwitchProposesTheNameBesideTheMovie) {
    const std::string movie = scratch.File("fixture.swf");
    WriteWholeFile(movie, "FWS\x06");
    WriteWholeFile(script, "save out\n");
    // Relative to the start directory; the conversion itself waits for the driver.
    const test::ProcessResult result = Run({"/s", "fixture.swf"}, scratch.Path());
    const std::string text = Transcript();
    EXPECT_NE(text.find("dialog save title=\"\" filter=\"FLA-files (*.fla)\" pattern=\"*.FLA\" default=\"" +
                        movie.substr(0, movie.size() - 4) + "_.fla\" answer=\"out\""),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("dialog", text.find("dialog") + 1), std::string::npos);
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << result.exitCode;
}

TEST_F(ProgramTest, UnansweredInteractionEndsWithCode3) {
    const std::string movie = scratch.File("m.swf");
    WriteWholeFile(movie, "FWS");
    const test::ProcessResult result = Run({"/s", movie});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(Transcript().find("unexpected save dialog"), std::string::npos) << Transcript();
}

TEST_F(ProgramTest, CommandsRunAfterStartUp) {
    // Append to the log file, then Save FLA with no source: the error box, then the end.
    WriteWholeFile(script, "clock 2005-03-04 09:07:02\ncommand 32784\ncommand 32778\nbox ok\n");
    const test::ProcessResult result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.err << Transcript();
    EXPECT_EQ(StoredValue("").substr(0, 22), "11111111110110001?8661");
    EXPECT_NE(Transcript().find("box title=\"VELDMARSH TARQ Error\" text=\"No Source SWF selected...\" buttons=ok "
                                "icon=exclamation answer=ok"),
              std::string::npos)
        << Transcript();
    EXPECT_FALSE(PathExists(home + "/qob"));
}

TEST_F(ProgramTest, OldDirectXAskedAndDeclined) {
    WriteWholeFile(script, "directx 0x700\nbox no\n");
    const test::ProcessResult result = Run({});
    EXPECT_EQ(result.exitCode, 0) << Transcript();
    EXPECT_NE(Transcript().find("title=\"VELDMARSH TARQ DirectX ERROR\""), std::string::npos);
    EXPECT_EQ(StoredValue(""), "<no key>");
    EXPECT_FALSE(PathExists(home + "/qob"));
}

TEST_F(ProgramTest, SecondInstanceWhileTheLockIsHeld) {
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    InstanceLock holder;
    ASSERT_EQ(holder.Acquire(home + "/qob"), LockResult::Acquired);
    const std::string movie = scratch.File("held.swf");
    WriteWholeFile(movie, "FWS");

    const auto started = std::chrono::steady_clock::now();
    const test::ProcessResult plain = Run({movie});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(Transcript().find("box"), std::string::npos);

    // A switch waits until the holder lets go, then goes on to its save dialog.
    WriteWholeFile(script, "save cancel\n");
    test::ProcessResult waiting;
    std::thread run([&] { waiting = Run({"/s", movie}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Transcript().find("dialog"), std::string::npos) << Transcript();
    holder.Release();
    run.join();
    EXPECT_EQ(waiting.exitCode, 2) << waiting.err;
    EXPECT_NE(Transcript().find("dialog save"), std::string::npos) << Transcript();
}

}  // namespace
}  // namespace tarq
