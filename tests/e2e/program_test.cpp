// The real program, run headless on answers files: each test has its own TARQ_HOME.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/run_folder.h"
#include "platform/registry/registry_store.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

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
        // A run that hangs is killed and fails its test instead of the whole suite's.
        return test::RunProcess(argv, std::chrono::minutes(2));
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
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("can be written by other users"), std::string::npos) << result.err;
    EXPECT_NE(Transcript().find("failed \"The work folder " + home + " can be written by other users"), std::string::npos)
        << Transcript();
}

// A work folder that takes no files ends the start before anything is written, with the
// folder and the cause in the transcript's failed line, and exit code 2. The read-only and the
// full file system are small tmpfs mounts in a mount namespace of the run's own.
TEST_F(ProgramTest, WorkFolderThatTakesNoFilesEndsTheStartWithItsCause) {
    if (test::RunProcess({"unshare", "--mount", "--map-root-user", "true"}).exitCode != 0)
        GTEST_SKIP() << "needs unshare with user and mount namespaces";
    const std::string mount = scratch.File("mount");
    const std::string data = scratch.File("xdg-data");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    struct Case {
        const char* what;
        const char* prepare;   // run in the namespace before the program; $M is the mount point
        std::string home;      // TARQ_HOME
        std::string failed;    // the transcript's failed line
    };
    const Case cases[] = {
        {"read-only file system", "mount -t tmpfs -o ro,mode=0700 tmpfs \"$M\"", mount + "/home",
         "Cannot create the work folder " + mount + "/home: Read-only file system"},
        {"read-only work folder", "mount -t tmpfs -o mode=0700 tmpfs \"$M\" && mount -o remount,ro \"$M\"", mount,
         "The work folder " + mount + " cannot be written: Read-only file system"},
        {"full file system", "mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$M\" && { head -c 1M /dev/zero > \"$M/fill\" || true; }",
         mount + "/home", "The work folder " + mount + "/home cannot be written: No space left on device"},
        {"not a folder", "mount -t tmpfs -o mode=0700 tmpfs \"$M\" && echo x > \"$M/file\"", mount + "/file",
         "The work folder " + mount + "/file is not a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(transcript.c_str());
        WriteWholeFile(script, "command 32784\n");
        // The program's exit code, then what the mount holds afterwards.
        const std::string command = std::string(c.prepare) + " && { env -u DISPLAY TARQ_HOME=\"$H\" XDG_DATA_HOME=\"$D\" "
                                    "TARQ_SCRIPT=\"$S\" TARQ_TRANSCRIPT=\"$T\" \"$P\"; echo \"exit $?\"; ls -A \"$M\"; }";
        const test::ProcessResult result =
            test::RunProcess({"env", "M=" + mount, "H=" + c.home, "D=" + data, "S=" + script, "T=" + transcript,
                              "P=" + std::string(TARQ_TARQ_EXE), "unshare", "--mount", "--map-root-user", "sh", "-c",
                              command});
        const std::string left = std::string(c.what) == "not a folder" ? "file\n"
                                 : std::string(c.what) == "full file system" ? "fill\n" : "";
        EXPECT_EQ(result.out, "exit 2\n" + left) << result.err;
        EXPECT_NE(result.err.find(c.failed), std::string::npos) << result.err;
        EXPECT_EQ(Transcript(), "failed \"" + c.failed + "\"\n");
        EXPECT_FALSE(PathExists(data)) << "nothing is installed";
    }
}

// The settings folder cannot be made in a work folder that takes files (its name is taken by a
// file): the start says which folder and why, in the system's words, installs nothing for the
// user, and exits 2, though the script's lines were never used.
TEST_F(ProgramTest, SettingsFolderThatCannotBeMadeEndsTheStartBeforeAnythingIsInstalled) {
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    WriteWholeFile(home + "/registry", "x");
    WriteWholeFile(script, "command 32784\n");
    const test::ProcessResult result = Run({});
    EXPECT_EQ(result.exitCode, 2) << result.err << Transcript();
    const std::string failed = "The settings cannot be stored: the folder " + home +
                               "/registry/HKEY_CURRENT_USER cannot be created: Not a directory";
    EXPECT_NE(result.err.find(failed), std::string::npos) << result.err;
    EXPECT_NE(Transcript().find("failed \"" + failed + "\"\n"), std::string::npos) << Transcript();
    EXPECT_EQ(Transcript().find("failed", Transcript().find("failed") + 1), std::string::npos) << "said once";
    EXPECT_FALSE(PathExists(home + "/xdg-data")) << "no desktop entry or icon is written";
    EXPECT_FALSE(PathExists(home + "/programs"));
}

// A switch whose movie cannot be read or is no movie, and a switch the program does not know,
// say which and why (a failed line here, a box on the desktop, and stderr) before any dialog,
// and exit 2, also when the script had answers for the conversion.
TEST_F(ProgramTest, SwitchWithAMovieThatCannotBeRead) {
    const std::string folder = scratch.File("folder.swf");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteWholeFile(scratch.File("notes.swf"), "some notes, no movie\n");
    WriteWholeFile(scratch.File("empty.swf"), "");
    const std::string usage = "use /s movie.swf to save a movie as an FLA (Save FLA...), or /o movie.swf to save it "
                              "and open the FLA (Save and Open FLA...)";
    struct Case {
        std::vector<std::string> arguments;
        std::string failed;
    };
    const Case cases[] = {
        {{"/s", "missing.swf"},
         "The movie " + scratch.File("missing.swf") + " cannot be read: No such file or directory"},
        {{"/o", "folder.swf"}, "The movie " + folder + " cannot be read: Is a directory"},
        {{"/s", "notes.swf"},
         "The file " + scratch.File("notes.swf") + " is not a movie: it has no FWS, CWS or ZWS signature"},
        {{"/o", "empty.swf"}, "The file " + scratch.File("empty.swf") + " is not a movie: it is empty"},
        {{"/S", "notes.swf"}, "The switch /S is not known: " + usage},
        {{"/x", "notes.swf"}, "The switch /x is not known: " + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failed);
        WriteWholeFile(script, "save out\n");
        const test::ProcessResult result = Run(c.arguments, scratch.Path());
        EXPECT_EQ(result.exitCode, 2) << result.err << Transcript();
        EXPECT_EQ(result.err, "VELDMARSH TARQ: " + c.failed + "\n");
        EXPECT_NE(Transcript().find("failed \"" + c.failed + "\"\n"), std::string::npos) << Transcript();
        EXPECT_EQ(Transcript().find("dialog"), std::string::npos) << Transcript();
        EXPECT_TRUE(PathExists(home + "/qob"));
        EXPECT_FALSE(PathExists(scratch.File("out.fla")));
    }
}

// Nobody could see a box or answer a dialog: one line, exit 2, and nothing done.
TEST_F(ProgramTest, NoDisplayAndNoScriptSaysSoAndDoesNothing) {
    const std::string movie = scratch.File("m.swf");
    WriteWholeFile(movie, ReadWholeFile(std::string(TARQ_SOURCE_DIR) + "/samples/hello.swf"));
    const std::vector<std::string> runs[] = {{}, {"/s", movie}};
    for (const std::vector<std::string>& arguments : runs) {
        std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "TARQ_SCRIPT", "-u",
                                         "TARQ_TRANSCRIPT", "-C", scratch.Path(), "TARQ_HOME=" + home,
                                         "XDG_DATA_HOME=" + home + "/xdg-data", TARQ_TARQ_EXE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const test::ProcessResult result = test::RunProcess(argv);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "VELDMARSH TARQ: no display: set DISPLAY, or run with TARQ_SCRIPT\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(PathExists(home)) << "no work folder, settings or desktop entry";
        EXPECT_FALSE(PathExists(scratch.File("m_.fla")));
    }
}

TEST_F(ProgramTest, SwitchProposesTheNameBesideTheMovie) {
    const std::string movie = scratch.File("fixture.swf");
    WriteWholeFile(movie, "FWS\x06 a movie's first bytes");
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
    WriteWholeFile(movie, "FWS\x06 a movie's first bytes");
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

TEST_F(ProgramTest, OpenDialogStartsWhereTheUserIs) {
    const std::string movies = scratch.File("movies");
    const std::string other = scratch.File("other");
    ASSERT_EQ(::mkdir(movies.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    WriteWholeFile(other + "/b.swf", "FWS");
    // Open SWF... three times: cancelled, a movie in another folder, cancelled again.
    WriteWholeFile(script, "command 32771\nopen cancel\ncommand 32771\nopen " + other +
                               "/b.swf\ncommand 32771\nopen cancel\n");
    const test::ProcessResult result = Run({}, movies);
    EXPECT_EQ(result.exitCode, 0) << result.err << Transcript();
    const std::string text = Transcript();
    const std::string first = "folder=\"" + movies + "\" answer=cancel";
    const std::string second = "folder=\"" + movies + "\" answer=\"" + other + "/b.swf\"";
    const std::string third = "folder=\"" + other + "\" answer=cancel";
    const size_t at = text.find(first);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(second, at), std::string::npos) << text;
    EXPECT_NE(text.find(third, at), std::string::npos) << text;
    EXPECT_EQ(text.find("folder=\"" + home), std::string::npos) << "never the work folder";
}

TEST_F(ProgramTest, ToolDialogsStartWhereTheUserIs) {
    const std::string movies = scratch.File("movies");
    const std::string other = scratch.File("other");
    ASSERT_EQ(::mkdir(movies.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    WriteWholeFile(other + "/b.swf", "FWS");
    // Compress SWF... cancelled, a movie in another folder through Open SWF, Protect SWF... cancelled.
    WriteWholeFile(script, "command 32805\nopen cancel\ncommand 32771\nopen " + other +
                               "/b.swf\ncommand 32793\nopen cancel\n");
    const test::ProcessResult result = Run({}, movies);
    EXPECT_EQ(result.exitCode, 0) << result.err << Transcript();
    const std::string text = Transcript();
    // The transcript line of the open dialog with this title.
    auto line = [&text](const std::string& title) {
        const size_t at = text.find("dialog open title=\"" + title + "\"");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    const std::string compress = line("Select SWF To Compress"), protect = line("Select SWF To Protect");
    EXPECT_NE(compress.find(" folder=\"" + movies + "\" answer=cancel"), std::string::npos) << text;
    EXPECT_NE(protect.find(" folder=\"" + other + "\" answer=cancel"), std::string::npos) << text;
    EXPECT_EQ(text.find("folder=\"" + home), std::string::npos) << "never the work folder";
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
    WriteWholeFile(movie, "FWS\x06 a movie's first bytes");

    // A plain start ends at once (it never begins to wait: the holder never lets go meanwhile),
    // saying that another instance runs and naming the movie it was given, in the transcript's
    // failed line where the desktop shows a box; without a movie it says so too.
    for (const bool withMovie : {true, false}) {
        SCOPED_TRACE(withMovie ? "with a movie" : "without a movie");
        const test::ProcessResult plain = Run(withMovie ? std::vector<std::string>{movie} : std::vector<std::string>{});
        EXPECT_FALSE(plain.timedOut);
        EXPECT_EQ(plain.exitCode, 1);
        const std::string said =
            "Another instance of VELDMARSH TARQ is running for this user: " +
            (withMovie ? movie + " is not opened here. Drop it on that window, or open it there." : std::string("use its window."));
        EXPECT_EQ(Transcript(), "failed \"" + said + "\"\n");
        EXPECT_EQ(plain.err, "VELDMARSH TARQ: " + said + "\n");
    }

    // A switch says that it waits, waits until the holder lets go, then goes on to its save dialog.
    WriteWholeFile(script, "save cancel\n");
    test::ProcessResult waiting;
    std::thread run([&] { waiting = Run({"/s", movie}); });
    const std::string notice =
        "notice \"another instance is running for this user; this one waits for it to end\"\n";
    const bool noticed = test::WaitUntil([&] { return Transcript().find(notice) != std::string::npos; });
    // The lock is still held: nothing past the wait can have happened yet.
    const std::string whileHeld = Transcript();
    holder.Release();
    run.join();
    EXPECT_TRUE(noticed) << whileHeld;
    EXPECT_EQ(whileHeld.find("dialog"), std::string::npos) << whileHeld;
    EXPECT_FALSE(waiting.timedOut);
    EXPECT_EQ(waiting.exitCode, 2) << waiting.err;
    EXPECT_NE(waiting.err.find("this one waits for it to end"), std::string::npos) << waiting.err;
    EXPECT_NE(Transcript().find("dialog save"), std::string::npos) << Transcript();
}

// A temporary recorded by a run this start cannot see (another PID namespace or host: its
// process id names nothing here) stays while that run holds the lock; the start that takes the
// lock sweeps it.
TEST_F(ProgramTest, OnlyTheStartHoldingTheLockSweepsTemporaries) {
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((home + "/outputs").c_str(), 0700), 0);
    const pid_t unseen = ::fork();
    ASSERT_GE(unseen, 0);
    if (unseen == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(unseen, nullptr, 0), unseen);
    const std::string temporary = scratch.File(".tarq-" + std::to_string(unseen) + "-0-7");
    WriteWholeFile(temporary, "half a movie");
    WriteWholeFile(home + "/outputs/" + std::to_string(unseen) + "-12345-0", temporary + "\n");

    InstanceLock holder;
    ASSERT_EQ(holder.Acquire(home + "/qob"), LockResult::Acquired);
    EXPECT_EQ(Run({}).exitCode, 1);
    EXPECT_EQ(ReadWholeFile(temporary), "half a movie");

    holder.Release();
    const test::ProcessResult result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(PathExists(temporary));
    EXPECT_FALSE(PathExists(home + "/outputs/" + std::to_string(unseen) + "-12345-0"));
}

// A start clears what ended runs left: run folders whose lock it can take, and with the instance
// lock the fixed names older versions left in the work folder. A start that cannot take the
// instance lock (a folder or a link in its place) says why, in the transcript and the log, goes
// on, and deletes nothing it does not own: a running run's folder, and every fixed name, stay.
TEST_F(ProgramTest, AStartDeletesOnlyWhatItOwnsAndSaysALockItCannotTake) {
    struct Case {
        const char* what;
        std::string lockCause;  // empty: the lock is taken
        std::function<void(const std::string&)> block;
    };
    const Case cases[] = {
        {"the lock taken", "", [](const std::string&) {}},
        {"a folder in the lock's place", "Is a directory",
         [](const std::string& lock) { ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0); }},
        {"a link in the lock's place", "it is a symbolic link",
         [this](const std::string& lock) { ASSERT_EQ(::symlink(scratch.File("elsewhere").c_str(), lock.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home);
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        {
            // Logging appended, so that the start's line reaches the log.
            RegistryStore store(home + "/registry");
            RegKey key;
            ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ", key), RegStatus::Ok);
            ASSERT_EQ(store.SetStringValue(key, "", "11111111110110001?8661"), RegStatus::Ok);
        }
        c.block(home + "/qob");
        // A run that still runs, one killed, and names an older version left in the folder itself.
        RunFolder running;
        ASSERT_TRUE(running.Open(home)) << running.Error();
        WriteWholeFile(running.Path() + "/___.___", "a running conversion's copy");
        ASSERT_EQ(::mkdir((home + "/run-killed").c_str(), 0700), 0);
        WriteWholeFile(home + "/run-killed/" + kRunLockName, "");
        WriteWholeFile(home + "/run-killed/tmp.swf", "a killed run's movie");
        WriteWholeFile(home + "/m.g12", "an older version's page");
        ::unlink(transcript.c_str());

        const test::ProcessResult result = Run({});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(PathExists(home + "/run-killed"));
        EXPECT_EQ(ReadWholeFile(running.Path() + "/___.___"), "a running conversion's copy");
        const std::string log = ReadWholeFile(home + "/VELDMARSH TARQ.log");
        if (c.lockCause.empty()) {
            EXPECT_FALSE(PathExists(home + "/m.g12"));
            EXPECT_EQ(Transcript().find("notice"), std::string::npos) << Transcript();
            EXPECT_EQ(log, "");
            continue;
        }
        const std::string said = "The instance lock cannot be taken (cannot open the lock file " + home + "/qob: " +
                                 c.lockCause + "); this run goes on beside any other, its work files kept apart from theirs.";
        EXPECT_NE(Transcript().find("notice \"" + said + "\"\n"), std::string::npos) << Transcript();
        EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
        EXPECT_NE(log.find(said + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(ReadWholeFile(home + "/m.g12"), "an older version's page");
        // Nor the leftover sweep of the older versions' button files.
        EXPECT_EQ(Transcript().find("timer set 0x44656c42"), std::string::npos) << Transcript();
    }
}

// A settings file made read-only keeps its value: a change that cannot be kept is said in one
// box naming the file and the cause. Run as an ordinary user, for whom read-only means it (root
// writes through the file's mode).
TEST_F(ProgramTest, ReadOnlySettingsFileSaysTheChangeCannotBeKept) {
    std::vector<std::string> asUser;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "runs as root and the machine has no user \"nobody\" to run as";
        ASSERT_EQ(::chown(scratch.Path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        asUser = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                  "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
    }
    auto runAsUser = [&]() {
        std::vector<std::string> argv = asUser;
        for (const std::string& part : {std::string("env"), std::string("-u"), std::string("DISPLAY"),
                                        "TARQ_HOME=" + home, "XDG_DATA_HOME=" + home + "/xdg-data",
                                        "TARQ_SCRIPT=" + script, "TARQ_TRANSCRIPT=" + transcript,
                                        std::string(TARQ_TARQ_EXE)})
            argv.push_back(part);
        return test::RunProcess(argv);
    };
    const test::ProcessResult installed = runAsUser();
    ASSERT_EQ(installed.exitCode, 0) << installed.err << Transcript();
    const std::string stored = StoredValue("");
    ASSERT_EQ(stored, std::string("11111111110110000?8661") + '\0');
    const std::string value = home + "/registry/HKEY_CURRENT_USER/ksoftware/kveldmarsh/ktarq/v";
    ASSERT_EQ(::chmod(value.c_str(), 0444), 0);

    // Log file: append, then the box.
    WriteWholeFile(script, "command 32784\nbox ok\n");
    const test::ProcessResult changed = runAsUser();
    EXPECT_EQ(changed.exitCode, 0) << changed.err << Transcript();
    const std::string text = Transcript();
    EXPECT_NE(text.find("box title=\"VELDMARSH TARQ Error\" text=\"The change cannot be kept: the file " + value +
                        " cannot be written: Permission denied.\\nIt applies until the program ends.\" buttons=ok "
                        "icon=exclamation answer=ok"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("box", text.find("box") + 1), std::string::npos) << "one box: " << text;
    EXPECT_EQ(StoredValue(""), stored);
}

}  // namespace
}  // namespace tarq
