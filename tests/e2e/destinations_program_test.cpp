// The FLA, Compress's and Protect's outputs over a file already at their destination, through
// the real program: a file the user may write is replaced without a question; a read-only
// file, a file in a read-only folder and a file on a full file system stay byte for byte as
// they were, and the run fails naming the file and the system's cause.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/compound_file_checks.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

namespace tarq {
namespace {

// An uncompressed movie with one large shape: the compress tool takes it, the protect tool
// finds its shape, and the converter stores the shape straight into the new FLA's file.
test::Bytes LargeShapeMovie() {
    test::Shape s;
    s.bounds = {0, 4000, 0, 4000, std::nullopt};
    s.fills = {test::FillStyle::Solid({255, 0, 0, 255})};
    test::StyleChange c;
    c.moveTo = std::make_pair(10, 10);
    c.fill1 = 1;
    s.records = {test::Change(c)};
    for (int i = 0; i < 3000; ++i) s.records.push_back(i % 2 ? test::Line(0, (i / 2) % 2 ? 40 : -40) : test::Line(40, 0));
    return test::SwfBuilder()
        .Add(test::SetBackgroundColorTag(255, 255, 255))
        .Add(test::DefineShapeTag(1, 1, s))
        .Add(test::ShowFrameTag())
        .Add(test::EndTag())
        .Build();
}

struct Output {
    const char* name;
    // The program's arguments and its answers file, for the movie and the destination.
    std::vector<std::string> (*arguments)(const std::string& movie);
    std::string (*answers)(const std::string& movie, const std::string& destination);
    // The transcript's failed line for the destination and the cause.
    std::string (*failed)(const std::string& movie, const std::string& destination, const std::string& cause);
    // Whether a written destination holds what the output makes.
    bool (*written)(const std::string& destination);
};

const Output kOutputs[] = {
    {"FLA", [](const std::string& movie) { return std::vector<std::string>{"/s", movie}; },
     [](const std::string&, const std::string& destination) { return "save " + destination + "\n"; },
     [](const std::string& movie, const std::string& destination, const std::string& cause) {
         return "The movie " + movie + " cannot be converted: the FLA " + destination + " cannot be written: " + cause;
     },
     [](const std::string& destination) { return test::CompoundFileProblems(destination).empty(); }},
    {"Compress", [](const std::string&) { return std::vector<std::string>{}; },
     [](const std::string& movie, const std::string& destination) {
         return "command 32805\nopen " + movie + "\nsave " + destination + "\n";
     },
     [](const std::string&, const std::string& destination, const std::string& cause) {
         return "Compression failed: The compressed file " + destination + " cannot be written: " + cause + ".";
     },
     [](const std::string& destination) { return ReadWholeFile(destination).rfind("CWS", 0) == 0; }},
    {"Protect", [](const std::string&) { return std::vector<std::string>{}; },
     [](const std::string& movie, const std::string& destination) {
         return "command 32793\nopen " + movie + "\nsave " + destination + "\n";
     },
     [](const std::string&, const std::string& destination, const std::string& cause) {
         return "Protection failed: The protected file " + destination + " cannot be written: " + cause + ".";
     },
     [](const std::string& destination) { return ReadWholeFile(destination).rfind("FWS", 0) == 0; }},
};

constexpr char kOld[] = "the user's own file, not to be touched";

// Runs as the user `asUser` names (setpriv's arguments; empty: this process's user).
test::ProcessResult RunTarq(const std::vector<std::string>& asUser, const std::string& home, const std::string& script,
                            const std::string& transcript, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = asUser;
    for (const std::string& part : {std::string("env"), std::string("-u"), std::string("DISPLAY"), "TARQ_HOME=" + home,
                                    "XDG_DATA_HOME=" + home + "/xdg-data", "TARQ_SCRIPT=" + script,
                                    "TARQ_TRANSCRIPT=" + transcript, std::string(TARQ_TARQ_EXE)})
        argv.push_back(part);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::RunProcess(argv, std::chrono::minutes(2));
}

// Permission rows, as this process's user (root in CI, whom the bits alone would not stop) and
// as an ordinary user where the machine has one to run as.
TEST(DestinationsTest, WritableFilesAreReplacedAndReadOnlyOnesKept) {
    std::vector<std::vector<std::string>> users = {{}};
    if (::geteuid() == 0) {
        if (const passwd* nobody = ::getpwnam("nobody")) {
            users.push_back({"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                             "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
        }
    }
    for (const std::vector<std::string>& asUser : users) {
        SCOPED_TRACE(asUser.empty() ? "this user" : "an ordinary user");
        ScratchFolder scratch;
        const std::string movie = scratch.File("in.swf");
        ASSERT_TRUE(test::WriteFileBytes(movie, LargeShapeMovie()));
        const std::string home = scratch.File("home"), script = scratch.File("answers"), transcript = scratch.File("transcript");
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        if (!asUser.empty()) {
            const passwd* nobody = ::getpwnam("nobody");
            for (const std::string& path : {scratch.Path(), movie, home}) ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        for (const Output& output : kOutputs) {
            struct Destination {
                const char* name;
                mode_t file;
                mode_t folder;
                bool replaced;
            };
            const Destination destinations[] = {
                {"writable file", 0644, 0700, true},
                {"read-only file", 0444, 0700, false},
                {"read-only folder", 0644, 0555, false},
            };
            for (const Destination& d : destinations) {
                SCOPED_TRACE(std::string(output.name) + ", " + d.name);
                const std::string folder = scratch.File(std::string(output.name) + "-" + d.name);
                const std::string destination = folder + "/out" + (std::string(output.name) == "FLA" ? ".fla" : ".swf");
                ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                ASSERT_TRUE(WriteWholeFile(destination, kOld));
                ASSERT_TRUE(WriteWholeFile(script, output.answers(movie, destination)));
                ASSERT_TRUE(WriteWholeFile(transcript, ""));
                if (!asUser.empty()) {
                    const passwd* nobody = ::getpwnam("nobody");
                    for (const std::string& path : {folder, destination, script, transcript})
                        ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
                }
                ASSERT_EQ(::chmod(destination.c_str(), d.file), 0);
                ASSERT_EQ(::chmod(folder.c_str(), d.folder), 0);

                const test::ProcessResult run = RunTarq(asUser, home, script, transcript, output.arguments(movie));
                ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
                if (d.replaced) {
                    EXPECT_EQ(run.exitCode, 0) << run.err << ReadWholeFile(transcript);
                    EXPECT_TRUE(output.written(destination)) << ReadWholeFile(transcript);
                } else {
                    EXPECT_EQ(run.exitCode, 2) << run.err << ReadWholeFile(transcript);
                    EXPECT_EQ(ReadWholeFile(destination), kOld);
                    const std::string failed = output.failed(movie, destination, "Permission denied");
                    EXPECT_NE(ReadWholeFile(transcript).find("failed \"" + failed + "\"\n"), std::string::npos)
                        << ReadWholeFile(transcript);
                    struct stat st {};
                    ASSERT_EQ(::stat(destination.c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, d.file) << "the old file keeps its mode";
                }
                // Nothing of the run is left beside the destination.
                EXPECT_EQ(test::RunProcess({"ls", "-A", folder}).out, std::string(destination.substr(folder.size() + 1)) + "\n");
            }
        }
    }
}

// A destination on a file system with no room left: a small tmpfs, mounted in a mount namespace
// of the run's own and filled before the program starts.
TEST(DestinationsTest, AFullFileSystemKeepsTheOldFileAndNamesIt) {
    if (test::RunProcess({"unshare", "--mount", "--map-root-user", "true"}).exitCode != 0)
        GTEST_SKIP() << "needs unshare with user and mount namespaces";
    ScratchFolder scratch;
    const std::string movie = scratch.File("in.swf");
    ASSERT_TRUE(test::WriteFileBytes(movie, LargeShapeMovie()));
    const std::string home = scratch.File("home"), script = scratch.File("answers"), transcript = scratch.File("transcript");
    const std::string mount = scratch.File("full");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.name);
        const std::string destination = mount + "/out" + (std::string(output.name) == "FLA" ? ".fla" : ".swf");
        ASSERT_TRUE(WriteWholeFile(script, output.answers(movie, destination)));
        ASSERT_TRUE(WriteWholeFile(transcript, ""));
        std::string command = "mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$M\" && printf '%s' \"$OLD\" > \"$F\" && "
                              "{ head -c 1M /dev/zero > \"$M/fill\" 2>/dev/null || true; } && "
                              "env -u DISPLAY TARQ_HOME=\"$H\" XDG_DATA_HOME=\"$H/xdg-data\" TARQ_SCRIPT=\"$S\" "
                              "TARQ_TRANSCRIPT=\"$T\" \"$P\"";
        for (const std::string& argument : output.arguments(movie)) command += " '" + argument + "'";
        command += "; echo \"exit $?\"; cat \"$F\"; echo; ls -A \"$M\"";
        const test::ProcessResult run = test::RunProcess(
            {"env", "M=" + mount, "F=" + destination, "OLD=" + std::string(kOld), "H=" + home, "S=" + script,
             "T=" + transcript, "P=" + std::string(TARQ_TARQ_EXE), "unshare", "--mount", "--map-root-user", "sh", "-c",
             command},
            std::chrono::minutes(2));
        const std::string name = destination.substr(mount.size() + 1);
        // The exit code, the old file's bytes, and nothing but it and the filler on the mount.
        EXPECT_EQ(run.out, "exit 2\n" + std::string(kOld) + "\nfill\n" + name + "\n") << run.err;
        const std::string failed = output.failed(movie, destination, "No space left on device");
        EXPECT_NE(ReadWholeFile(transcript).find("failed \"" + failed + "\"\n"), std::string::npos)
            << ReadWholeFile(transcript);
    }
}

}  // namespace
}  // namespace tarq
