// The real program's first start for a user: shell verbs, desktop entries and the shortcut,
// under a TARQ_HOME and XDG_DATA_HOME of the test's own.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>

#include "platform/registry/registry_store.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

class FirstRunProgramTest : public ::testing::Test {
protected:
    // The answers file exists but is empty, so the program runs scripted with nothing answered.
    // Home and data are only named here, so the first run meets neither.
    FirstRunProgramTest() {
        home = scratch.File("home");
        data = scratch.File("data");
        script = scratch.File("answers");
        WriteWholeFile(script, "");
    }

    test::ProcessResult Run() {
        // No arguments are given, which makes this the plain start that performs the installation.
        return test::RunProcess({"env", "-u", "DISPLAY", "TARQ_HOME=" + home, "XDG_DATA_HOME=" + data,
                                 "TARQ_SCRIPT=" + script, "TARQ_TRANSCRIPT=" + scratch.File("transcript"),
                                 TARQ_TARQ_EXE});
    }

    // Reads the default value of the verb's Command key from the store under home. The bytes are
    // returned raw, including any terminating NUL. The sentinel texts make a failed lookup show up
    // in the assertion output instead of matching anything.
    std::string Command(const std::string& verb) {
        RegistryStore store(home + "/registry");
        RegKey key;
        if (store.OpenKey(RegistryHive::ClassesRoot, "ShockwaveFlash.ShockwaveFlash\\Shell\\" + verb + "\\Command",
                          key) != RegStatus::Ok)
            return "<no key>";
        uint32_t type = 0;
        std::vector<uint8_t> bytes;
        if (store.QueryValue(key, "", type, bytes) != RegStatus::Ok) return "<no value>";
        return std::string(bytes.begin(), bytes.end());
    }

    // Names, bytes and modification times of what the installation wrote.
    std::map<std::string, std::pair<std::string, int64_t>> Snapshot() {
        std::map<std::string, std::pair<std::string, int64_t>> all;
        for (const std::string& root : {home + "/registry", home + "/programs", data + "/applications"}) {
            std::error_code error;
            // The error_code form makes a missing root yield no entries instead of throwing.
            for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
                if (!entry.is_regular_file()) continue;
                const std::string name = entry.path().string();
                // Files named with "updateflag" are left out of the comparison.
                if (name.find("updateflag") != std::string::npos) continue;
                struct stat st {};
                ::stat(name.c_str(), &st);
                // The time is taken in nanoseconds: 2 s and 5 ns give 2000000005.
                all[name] = {ReadWholeFile(name), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
            }
        }
        return all;
    }

    ScratchFolder scratch;
    std::string home, data, script;
};

TEST_F(FirstRunProgramTest, InstallsOnceForTheRealExecutable) {
    const test::ProcessResult first = Run();
    ASSERT_TRUE(first.started);
    EXPECT_EQ(first.exitCode, 0) << first.err;

    char resolved[PATH_MAX];
    // The registry command is compared against the resolved path, so symlinks in the build path
    // must not matter.
    ASSERT_TRUE(::realpath(TARQ_TARQ_EXE, resolved));
    const std::string exe = resolved;
    // The expected text is the quoted path, then the switch, then "%1" and a NUL byte, for example
    // "/b/tarq"/s %1 followed by \0.
    EXPECT_EQ(Command("Save FLA..."), "\"" + exe + "\"/s %1" + '\0');
    EXPECT_EQ(Command("Save and Open FLA..."), "\"" + exe + "\"/o %1" + '\0');

    const std::string applications = data + "/applications";
    // Quoted only when the path holds a character the desktop entry rules reserve.
    const bool reserved = exe.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
    for (const char* name :
         {"veldmarsh-tarq.desktop", "veldmarsh-tarq.save-fla.desktop", "veldmarsh-tarq.save-open-fla.desktop"}) {
        const std::string path = applications + "/" + name;
        const std::string text = ReadWholeFile(path);
        EXPECT_NE(text.find(reserved ? "\nExec=\"" : "\nExec=" + exe + " "), std::string::npos) << text;
        const test::ProcessResult valid = test::RunProcess({"desktop-file-validate", path});
        ASSERT_TRUE(valid.started) << "desktop-file-validate is needed";
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    }
    const test::ProcessResult info = test::RunProcess({"lnkinfo", home + "/programs/Veldmarsh/TARQ/TARQ.LNK"});
    ASSERT_TRUE(info.started) << "lnkinfo is needed";
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Z:\\"), std::string::npos) << info.out;

    // The database update runs on its own; the second run is compared once it is done.
    EXPECT_TRUE(test::WaitUntil([&] { return PathExists(applications + "/mimeinfo.cache"); }));
    for (const char* type : {"application/vnd.adobe.flash.movie", "application/x-shockwave-flash"}) {
        const test::ProcessResult mime = test::RunProcess({"env", "XDG_DATA_HOME=" + data, "gio", "mime", type});
        ASSERT_TRUE(mime.started) << "gio (libglib2.0-bin) is needed";
        const size_t line = mime.out.find("Default application for ");
        ASSERT_NE(line, std::string::npos) << mime.out;
        // The first line runs from "Default application for " to its newline, and it must name
        // both the type and the main entry.
        const std::string first = mime.out.substr(line, mime.out.find('\n', line) - line);
        EXPECT_NE(first.find(type), std::string::npos) << first;
        EXPECT_NE(first.find(": veldmarsh-tarq.desktop"), std::string::npos) << first;
        for (const char* entry : {"\tveldmarsh-tarq.desktop\n", "\tveldmarsh-tarq.save-fla.desktop\n",
                                  "\tveldmarsh-tarq.save-open-fla.desktop\n"})
            EXPECT_NE(mime.out.find(entry), std::string::npos) << entry << mime.out;
    }
    // The installation writes no user default list; the system default checked next must still
    // win.
    EXPECT_FALSE(PathExists(applications + "/mimeapps.list"));

    // A default the system sets keeps its precedence.
    const std::string system = scratch.File("system-data");
    fs::create_directories(system + "/applications");
    WriteWholeFile(system + "/applications/other.desktop",
                   "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
                   "MimeType=application/vnd.adobe.flash.movie;\n");
    WriteWholeFile(system + "/applications/mimeapps.list",
                   "[Default Applications]\napplication/vnd.adobe.flash.movie=other.desktop\n");
    const test::ProcessResult chosen =
        test::RunProcess({"env", "XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + system + ":/usr/share", "gio", "mime",
                          "application/vnd.adobe.flash.movie"});
    EXPECT_NE(chosen.out.find(": other.desktop\n"), std::string::npos) << chosen.out;

    // What GIO itself reads from the verbs' entries.
    const std::string reader =
        "import sys, gi\n"
        "gi.require_version('Gio', '2.0')\n"
        "from gi.repository import Gio\n"
        "for path in sys.argv[1:]:\n"
        "    a = Gio.DesktopAppInfo.new_from_filename(path)\n"
        "    print(a.get_name(), a.get_nodisplay(), ';'.join(a.get_supported_types()))\n";
    const test::ProcessResult read =
        test::RunProcess({"/usr/bin/python3", "-c", reader, applications + "/veldmarsh-tarq.save-fla.desktop",
                          applications + "/veldmarsh-tarq.save-open-fla.desktop"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out,
              "Save FLA... True application/vnd.adobe.flash.movie;application/x-shockwave-flash\n"
              "Save and Open FLA... True application/vnd.adobe.flash.movie;application/x-shockwave-flash\n");
    const auto before = Snapshot();
    int64_t newest = 0;
    for (const auto& [name, value] : before) newest = std::max(newest, value.second);
    // Waits until the file clock passes the newest modification time. Without this wait, a file
    // the second run rewrote within the same clock tick could keep an equal timestamp and go
    // unseen.
    ASSERT_TRUE(test::WaitForFileClockPast(scratch.File("clock-probe"), newest));
    const test::ProcessResult second = Run();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // Equal names, bytes and times show the second start wrote nothing.
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace tarq
