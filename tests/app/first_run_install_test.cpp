/*
 * Tests the first-run installation: the shell link built from the program path, desktop entries
 * and their Exec quoting, registry verbs and settings, copying the companion program, and a
 * repeated start. Link bytes are compared with a copy composed here field by field and read back
 * with lnkinfo. Desktop entries are checked with desktop-file-validate and started through gio and
 * xdg-open. FirstRunTest points the dialog at a program in a scratch folder and at its own
 * applications folder. It also waits for the background database updates an installation leaves
 * running.
 */
#include "app/first_run_install.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "app_fixture.h"
#include "support/hello_movie.h"
#include "support/process_runner.h"
#include "support/wait_until.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

// Copies the characters of a string as bytes with no terminating zero; callers append '\0' where
// the stored value holds one.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The shell link the program writes, composed here field by field.
std::vector<uint8_t> ComposedLink(char drive, const std::vector<std::pair<std::string, std::string>>& components) {
    // The fixed part runs to offset 78, with the two bytes at 76 and 77 left zero and filled at
    // the end. The drive letter goes in at offset 101, and the first component item starts at
    // offset 123.
    std::vector<uint8_t> out = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 1, 0, 0, 0, 0x20, 0, 0, 0};
    for (uint8_t b : {0xA0, 0x9C, 0x8E, 0x5F, 0xA7, 0x21, 0xBF, 0x01}) out.push_back(b);
    for (uint8_t b : {0x00, 0x70, 0x74, 0xC7, 0x8F, 0x21, 0xBF, 0x01}) out.push_back(b);
    for (uint8_t b : {0x00, 0xA2, 0x73, 0xEB, 0xB5, 0x05, 0xB5, 0x01}) out.push_back(b);
    for (uint8_t b : {0x00, 0xB0, 0x00, 0x00, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}) out.push_back(b);
    out.insert(out.end(), 10, 0);
    out.push_back(0);  // L, below
    out.push_back(0);
    for (uint8_t b : {0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00,
                      0x2B, 0x30, 0x30, 0x9D})
        out.push_back(b);
    for (uint8_t b : {uint8_t(0x19), uint8_t(0x00), uint8_t(0x23), uint8_t(drive), uint8_t(0x3A), uint8_t(0x5C)})
        out.push_back(b);
    out.insert(out.end(), 16, 0);
    for (uint8_t b : {0x00, 0x4D, 0xAC}) out.push_back(b);
    // Each component becomes one item: a two-byte little-endian size equal to 16 plus both name
    // lengths, fixed bytes, then the long and short names, each followed by a zero. The last item
    // differs from the others in its bytes 2 and 12. For TOOLS/TOOLS the size is 16 + 5 + 5 = 26,
    // and for VELDMARSH TARQ.EXE/VELDMA~1.EXE it is 16 + 18 + 12 = 46.
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        const auto& [longName, shortName] = components[i];
        const size_t size = 16 + longName.size() + shortName.size();
        out.push_back(uint8_t(size));
        out.push_back(uint8_t(size >> 8));
        out.push_back(last ? 0x32 : 0x31);
        out.insert(out.end(), 5, 0);
        for (uint8_t b : {0xEE, 0x14, 0x3C, 0xBD}) out.push_back(b);
        out.push_back(last ? 0x20 : 0x10);
        out.push_back(0);
        out.insert(out.end(), longName.begin(), longName.end());
        out.push_back(0);
        out.insert(out.end(), shortName.begin(), shortName.end());
        out.push_back(0);
    }
    // Two zero bytes end the item list.
    out.push_back(0);
    out.push_back(0);
    // Offsets 76 and 77 hold, low byte first, the count of bytes after offset 78: 197 - 78 = 119
    // for the two-component example.
    out[76] = uint8_t(out.size() - 78);
    out[77] = uint8_t((out.size() - 78) >> 8);
    return out;
}

// Runs lnkinfo on a file and returns its standard output. A missing tool or a failing run is
// reported as a test failure, but the output is still returned.
std::string LnkInfo(const std::string& path) {
    const test::ProcessResult result = test::RunProcess({"lnkinfo", path});
    EXPECT_TRUE(result.started) << "lnkinfo (liblnk-utils) is needed";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(ShellLink, ExampleOfTheToolsFolderByteForByte) {
    std::string path = "C:\\Tools\\VELDMARSH TARQ.EXE";
    std::string list;
    // The list starts with the drive letter, then holds each component as long name and short
    // name, each followed by a comma. count is the number of such pairs, here 2.
    const int count = BuildComponentList(path, true, list);
    EXPECT_EQ(list, "CTOOLS,TOOLS,VELDMARSH TARQ.EXE,VELDMA~1.EXE,");
    EXPECT_EQ(count, 2);

    const std::vector<uint8_t> link = ShellLinkBytes(list, count);
    const std::vector<uint8_t> expected = ComposedLink('C', {{"TOOLS", "TOOLS"}, {"VELDMARSH TARQ.EXE", "VELDMA~1.EXE"}});
    ASSERT_EQ(expected.size(), 197u);
    EXPECT_EQ(link, expected);
    // The length field at 76 and 77 and the item sizes at 123 and 123 + 26 match the numbers
    // worked out in ComposedLink.
    EXPECT_EQ(link[76] | link[77] << 8, 119);
    EXPECT_EQ(link[123], 26);
    EXPECT_EQ(link[123 + 26], 46);

    ScratchFolder scratch;
    const std::string file = scratch.File("TARQ.LNK");
    // The same bytes go to disk, and lnkinfo must parse them and show the drive and both names.
    ASSERT_TRUE(WriteShellLink(list, count, file));
    EXPECT_EQ(ReadWholeFile(file), std::string(expected.begin(), expected.end()));
    const std::string info = LnkInfo(file);
    EXPECT_NE(info.find("My Computer"), std::string::npos) << info;
    EXPECT_NE(info.find("C:\\"), std::string::npos) << info;
    EXPECT_NE(info.find("TOOLS"), std::string::npos) << info;
    EXPECT_NE(info.find("VELDMARSH TARQ.EXE"), std::string::npos) << info;
}

TEST(ShellLink, ShortNamesOfFolders) {
    struct Case {
        std::string path;
        bool isMain;
        std::string list;
        int count;
        std::string pathAfter;
    };
    // Per the rows, names are upper-cased and lose their blanks in the path. A name longer than
    // eight characters or holding blanks gets a short name of up to six non-blank characters plus
    // "~1", as in PROGRAM FILES to PROGRA~1 and A  B to AB~1. Names such as TOOLS or SYSTEM keep
    // themselves.
    const Case cases[] = {
        {"C:\\Program Files\\VELDMARSH TARQ.EXE", true, "CPROGRAM FILES,PROGRA~1,VELDMARSH TARQ.EXE,VELDMA~1.EXE,", 2,
         "C:\\PROGRAMFILES\\VELDMARSH TARQ.EXE"},
        {"C:\\Veldmarsh\\VELDMARSH TARQ.EXE", true, "CVELDMARSH,VELDMA~1,VELDMARSH TARQ.EXE,VELDMA~1.EXE,", 2,
         "C:\\VELDMARSH\\VELDMARSH TARQ.EXE"},
        {"c:\\windows\\VELDMARSH TARQ.EXE", true, "cWINDOWS,WINDOWS,VELDMARSH TARQ.EXE,VELDMA~1.EXE,", 2,
         "C:\\WINDOWS\\VELDMARSH TARQ.EXE"},
        // The spaces leave the path, and the next component is read from where it moved to.
        {"C:\\A  B\\Sub Dir\\VELDMARSH TARQ.EXE", true,
         "CA  B,AB~1,SUB DIR,SUBDIR~1,VELDMARSH TARQ.EXE,VELDMA~1.EXE,", 3, "C:\\AB\\SUBDIR\\VELDMARSH TARQ.EXE"},
        // The first separator at or past length - 6: no components.
        {"C:TARQ.EXE\\X", true, "C", 0, "C:TARQ.EXE\\X"},
        {"C:\\TARQ", true, "C", 0, "C:\\TARQ"},
        {"Z:\\HOME\\SYSTEM\\TARQui.exe", false, "ZHOME,HOME,SYSTEM,SYSTEM,TARQUI.EXE,TARQUI.EXE,", 3,
         "Z:\\HOME\\SYSTEM\\TARQUI.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        std::string list;
        const int count = BuildComponentList(path, c.isMain, list);
        // The drive letter keeps its case only in the list's first character of the first case.
        std::string expectedList = c.list;
        // Only the expected list's first character is upper-cased, so the "c" of the third row is
        // expected as "C".
        expectedList[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(expectedList[0])));
        EXPECT_EQ(list, expectedList);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(path, c.pathAfter);
    }
}

TEST(ShellLink, LinuxPathOnDriveZ) {
    // ShellPathOf puts a Linux path on drive Z: with backslashes, and the component list then
    // holds the names upper-cased.
    std::string path = ShellPathOf("/opt/Program Files/Veldmarsh/VELDMARSH TARQ.EXE");
    EXPECT_EQ(path, "Z:\\opt\\Program Files\\Veldmarsh\\VELDMARSH TARQ.EXE");
    std::string list;
    const int count = BuildComponentList(path, true, list);
    EXPECT_EQ(list, "ZOPT,OPT,PROGRAM FILES,PROGRA~1,VELDMARSH,VELDMA~1,VELDMARSH TARQ.EXE,VELDMA~1.EXE,");
    EXPECT_EQ(count, 4);
    const std::vector<uint8_t> link = ShellLinkBytes(list, count);
    EXPECT_EQ(link, ComposedLink('Z', {{"OPT", "OPT"},
                                       {"PROGRAM FILES", "PROGRA~1"},
                                       {"VELDMARSH", "VELDMA~1"},
                                       {"VELDMARSH TARQ.EXE", "VELDMA~1.EXE"}}));
    // 263 = 125 fixed bytes plus items of 22, 37, 33 and 46 bytes.
    EXPECT_EQ(link.size(), 263u);

    ScratchFolder scratch;
    ASSERT_TRUE(WriteShellLink(list, count, scratch.File("a.lnk")));
    const std::string info = LnkInfo(scratch.File("a.lnk"));
    for (const char* name : {"Z:\\", "OPT", "PROGRAM FILES", "VELDMARSH", "VELDMARSH TARQ.EXE"})
        EXPECT_NE(info.find(name), std::string::npos) << name << "\n" << info;

    // A short real name stays inside the last component.
    std::string shortName = ShellPathOf("/opt/tarq");
    EXPECT_EQ(BuildComponentList(shortName, true, list), 1);
    EXPECT_EQ(list, "ZOPT\\TARQ,VELDMA~1.EXE,");
}

TEST(ShellLink, FewerPairsThanTheCountEndTheItems) {
    // The count is 5, but there is only one complete long/short pair: the trailing VELDMARSH has
    // no short name, so item writing stops after TOOLS.
    const std::vector<uint8_t> link = ShellLinkBytes("CTOOLS,TOOLS,VELDMARSH", 5);
    // The one complete pair is written as the folder it was, then the list ends.
    std::vector<uint8_t> expected = ComposedLink('C', {{"TOOLS", "TOOLS"}});
    // Bytes 2 and 12 of the TOOLS item take the values ComposedLink gives items that are not last.
    expected[123 + 2] = 0x31;
    expected[123 + 12] = 0x10;
    EXPECT_EQ(link, expected);
}

// An absolute XDG_DATA_HOME is used as given. A relative or empty one falls back to .local/share
// under the home folder, and with neither value there is no folder.
TEST(DesktopEntries, ApplicationsFolderFollowsXdgDataHome) {
    EXPECT_EQ(LocateApplicationsFolder(std::string("/x/data"), std::string("/home/u")), "/x/data/applications");
    EXPECT_EQ(LocateApplicationsFolder(std::string("rel/data"), std::string("/home/u")),
              "/home/u/.local/share/applications");
    EXPECT_EQ(LocateApplicationsFolder(std::string(""), std::string("/home/u")), "/home/u/.local/share/applications");
    EXPECT_EQ(LocateApplicationsFolder(std::nullopt, std::nullopt), "");
}

TEST(DesktopEntries, ExecQuoting) {
    struct Case {
        std::string path;
        std::optional<std::string> exec;
    };
    // Reserved characters put the path in double quotes, where ", `, $ and backslash each get a
    // backslash; all backslashes are then doubled. So /a"b/tarq ends up with two backslashes
    // before the quote, and /a\b/tarq with four between a and b. A '%', a control character, DEL,
    // malformed UTF-8 or an empty path gives no Exec at all, while valid UTF-8 passes as it is.
    const Case cases[] = {
        // Quoted only where the rules reserve a character: xdg-open keeps the quotes it is given.
        {"/opt/tarq", "/opt/tarq"},
        {"/opt/tarq-1.0/bin_x=y,z+@/tarq", "/opt/tarq-1.0/bin_x=y,z+@/tarq"},
        {"/a b/tarq", "\"/a b/tarq\""},
        {"/a'b/tarq", "\"/a'b/tarq\""},
        {"/~a/tarq", "\"/~a/tarq\""},
        {"/a;b(c)/tarq", "\"/a;b(c)/tarq\""},
        {"/a*b?/tarq", "\"/a*b?/tarq\""},
        {"/a#b/tarq", "\"/a#b/tarq\""},
        {"/a<b>|&/tarq", "\"/a<b>|&/tarq\""},
        {"/a\"b/tarq", "\"/a\\\\\"b/tarq\""},
        {"/a`$b/tarq", "\"/a\\\\`\\\\$b/tarq\""},
        {"/a\\b/tarq", "\"/a\\\\\\\\b/tarq\""},
        {"/caf\xC3\xA9/tarq", "/caf\xC3\xA9/tarq"},
        {"/a%b/tarq", std::nullopt},
        {"/a%%b/tarq", std::nullopt},
        {"/a\nb/tarq", std::nullopt},
        {"/a\x7f/tarq", std::nullopt},
        {"/a\xC3/tarq", std::nullopt},
        {"/a\xC0\xAF/tarq", std::nullopt},
        {"/a\xED\xA0\x80/tarq", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopExecProgram(c.path), c.exec) << c.path;
}

// Every file below a folder: relative name to bytes and modification time.
using Snapshot = std::map<std::string, std::pair<std::string, int64_t>>;
// Walks root recursively, recording each entry's contents, or "<dir>" for entries that are not
// regular files, with its modification time. Times come from lstat, so a symbolic link's own time
// is taken. A root that does not exist gives an empty snapshot.
Snapshot TakeSnapshot(const std::string& root) {
    Snapshot snapshot;
    std::error_code error;
    if (!fs::exists(root, error)) return snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // Seconds and nanoseconds are combined into one count, so two writes within the same
        // second still differ.
        const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const std::string name = fs::relative(entry.path(), root).string();
        snapshot[name] = {entry.is_regular_file() ? ReadWholeFile(entry.path()) : std::string("<dir>"), mtime};
    }
    return snapshot;
}

// The latest modification time a snapshot holds.
int64_t NewestTime(const Snapshot& snapshot) {
    // An empty snapshot gives 0.
    int64_t newest = 0;
    for (const auto& [name, value] : snapshot) newest = std::max(newest, value.second);
    return newest;
}

class FirstRunTest : public AppTest {
protected:
    // Puts a program script and the icon beside it under "Program Files/Veldmarsh" in the scratch
    // folder. The path therefore has a blank and a folder name longer than eight characters for
    // the link and Exec rules.
    FirstRunTest() {
        folder = scratch.File("Program Files/Veldmarsh");
        fs::create_directories(folder);
        program = folder + "/tarq";
        WriteWholeFile(program, "#!/bin/sh\n");
        // The icon the build draws lies beside the program.
        WriteWholeFile(folder + "/tarq-icon.bmp", ReadWholeFile(TARQ_BINARY_DIR "/tarq-icon.bmp"));
        applications = scratch.File("data/applications");
        platform.SetProgramPath(program);
        dlg->m_strApplicationsFolder = applications;
        // The installation's desktop database update runs in a detached grandchild: as the
        // subreaper of this process, the test becomes its parent and can wait for it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~FirstRunTest() override {
        // No update may still write into a folder the scratch folder's removal is emptying.
        WaitForBackgroundUpdates();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    // MakeDialog builds a fresh dialog, so the test's applications folder is set on the new one
    // too.
    void Remake() {
        MakeDialog();
        dlg->m_strApplicationsFolder = applications;
    }

    // Reads a registry value through the dialog's registry. It gives nullopt when the key or the
    // value cannot be read, and reports the stored type through type when asked.
    std::optional<std::vector<uint8_t>> Value(RegistryHive hive, const std::string& keyPath, const std::string& name,
                                              uint32_t* type = nullptr) {
        RegKey key;
        if (dlg->m_registry.OpenKey(hive, keyPath, key) != RegStatus::Ok) return std::nullopt;
        uint32_t t = 0;
        std::vector<uint8_t> data;
        if (dlg->m_registry.QueryValue(key, name, t, data) != RegStatus::Ok) return std::nullopt;
        if (type) *type = t;
        return data;
    }
    std::optional<std::vector<uint8_t>> VerbCommand(const std::string& verb) {
        return Value(RegistryHive::ClassesRoot, std::string(kShellVerbsKey) + "\\" + verb + "\\Command", "");
    }
    std::string Links() { return work + "/programs/Veldmarsh/TARQ"; }
    // Waits until every database update the installation started in the background has ended.
    static void WaitForBackgroundUpdates() {
        // waitpid(-1) reaps any child, including the grandchildren adopted as subreaper. The loop
        // stops once it fails with an error other than EINTR, as it does when no children remain.
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
    }
    // Gathers everything the installation can write (registry, system folder, links and desktop
    // entries), keyed by full path so entries from different roots cannot collide.
    Snapshot Everything() {
        Snapshot all;
        for (const std::string& root : {work + "/registry", work + "/system", work + "/programs", applications})
            for (auto& [name, value] : TakeSnapshot(root)) all[root + "/" + name] = value;
        return all;
    }

    std::string folder;
    std::string program;
    std::string applications;
};

TEST_F(FirstRunTest, InstallsVerbsFolderSettingsAndLink) {
    dlg->InstallOnFirstRun(program);

    uint32_t type = 0;
    // The verb's default value is a REG_SZ string with its terminating zero: the quoted program
    // path followed directly by /s and %1.
    EXPECT_EQ(Value(RegistryHive::ClassesRoot, std::string(kShellVerbsKey) + "\\Save FLA...\\Command", "", &type),
              Bytes("\"" + program + "\"/s %1" + '\0'));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(VerbCommand("Save and Open FLA..."), Bytes("\"" + program + "\"/o %1" + '\0'));
    // The verb keys exist but have no default value of their own; only their Command subkeys carry
    // one.
    for (const char* verb : {"Save FLA...", "Save and Open FLA..."}) {
        RegKey key;
        EXPECT_EQ(dlg->m_registry.OpenKey(RegistryHive::ClassesRoot, std::string(kShellVerbsKey) + "\\" + verb, key),
                  RegStatus::Ok);
        EXPECT_EQ(Value(RegistryHive::ClassesRoot, std::string(kShellVerbsKey) + "\\" + verb, ""), std::nullopt);
    }
    // The install folder is stored with its terminating zero. The settings value is 22 characters
    // plus that zero, hence 23 bytes.
    EXPECT_EQ(Value(RegistryHive::CurrentUser, "Software\\VELDMARSH", "TARQ PATH"), Bytes(folder + '\0'));
    const auto settings = Value(RegistryHive::CurrentUser, kSettingsKey, "");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->size(), 23u);
    EXPECT_EQ(*settings, Bytes(std::string("11111111110110000?8661") + '\0'));

    // With no companion copied there is only the main link, no uninstall link.
    ASSERT_TRUE(PathExists(Links() + "/TARQ.LNK"));
    EXPECT_FALSE(PathExists(Links() + "/Uninstall TARQ.LNK"));
    std::string shellPath = ShellPathOf(program);
    std::string list;
    const int count = BuildComponentList(shellPath, true, list);
    const std::vector<uint8_t> link = ShellLinkBytes(list, count);
    EXPECT_EQ(ReadWholeFile(Links() + "/TARQ.LNK"), std::string(link.begin(), link.end()));
    // The real name is shorter than six characters, so it stays inside the last component.
    EXPECT_NE(list.find(",PROGRAM FILES,PROGRA~1,VELDMARSH\\TARQ,VELDMA~1.EXE,"), std::string::npos) << list;
    EXPECT_TRUE(platform.Boxes().empty());
    for (const char* name : {kMainDesktopEntry, kSaveFlaDesktopEntry, kSaveAndOpenFlaDesktopEntry})
        EXPECT_TRUE(PathExists(applications + "/" + name)) << name;

    // A second call changes nothing at all.
    WaitForBackgroundUpdates();
    const Snapshot before = Everything();
    // Waits until the file clock is past every recorded time, so any rewrite by the second install
    // would show a newer time even with the same bytes.
    ASSERT_TRUE(test::WaitForFileClockPast(scratch.File("clock-probe"), NewestTime(before)));
    dlg->InstallOnFirstRun(program);
    EXPECT_EQ(Everything(), before);
}

// Starts the dialog twice. Apart from entries with "updateflag" in their path, the second start
// must leave every file's bytes and time as the first start left them.
TEST_F(FirstRunTest, SecondStartChangesOnlyTheUpdateFlag) {
    ASSERT_TRUE(dlg->OnInitDialog());
    dlg->OnDestroy();
    WaitForBackgroundUpdates();
    Snapshot before = Everything();
    ASSERT_TRUE(test::WaitForFileClockPast(scratch.File("clock-probe"), NewestTime(before)));
    Remake();
    ASSERT_TRUE(dlg->OnInitDialog());
    dlg->OnDestroy();
    Snapshot after = Everything();
    int updateFlags = 0;
    // Removes the update-flag entries from both snapshots and counts them: two in all.
    for (Snapshot* s : {&before, &after})
        for (auto it = s->begin(); it != s->end();)
            if (it->first.find("updateflag") != std::string::npos) {
                ++updateFlags;
                it = s->erase(it);
            } else {
                ++it;
            }
    EXPECT_EQ(updateFlags, 2);
    for (auto& [name, value] : before) {
        auto found = after.find(name);
        ASSERT_NE(found, after.end()) << name;
        EXPECT_EQ(found->second.first, value.first) << name;
        // Directory times are not compared, only their presence and marker.
        if (value.first != "<dir>") {
            EXPECT_EQ(found->second.second, value.second) << name;
        }
    }
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(FirstRunTest, CompanionTable) {
    struct Case {
        const char* what;
        int bytes;               // -1: none in the start directory
        bool inWorkFolder;       // a companion lies in the work folder instead
        bool systemIsFile;
        bool copied;             // the whole companion lies in the system folder
        bool uninstallLink;
    };
    // Only a companion of exactly its own size is copied (and then moved: the local one goes).
    const Case cases[] = {
        {"none", -1, false, false, false, false},
        {"1000 bytes", 1000, false, false, false, false},
        {"one byte short", 28671, false, false, false, false},
        {"exactly its size", 28672, false, false, true, true},
        {"one byte long", 28673, false, false, false, false},
        {"40000 bytes", 40000, false, false, false, false},
        {"system is a file", 28672, false, true, false, false},
        {"only in the work folder", -1, true, false, false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty work folder and a new dialog.
        fs::remove_all(work);
        ::mkdir(work.c_str(), 0700);
        // The desktop database update of a case runs on in the background: each case gets a
        // folder of its own instead of one that the next case removes under it.
        applications = scratch.File("data-" + std::to_string(index++) + "/applications");
        Remake();
        std::string content;
        // The content is a repeating letter pattern at least 1000 bytes long. Each case cuts it to
        // its own size, and the work-folder companion gets the full 1000 bytes, since max(-1,
        // 1000) = 1000.
        for (int i = 0; i < std::max(c.bytes, 1000); ++i) content += char('A' + (i * 7) % 26);
        const std::string local = start + "/TARQui.exe";
        ::unlink(local.c_str());
        if (c.bytes >= 0) WriteWholeFile(local, content.substr(0, c.bytes));
        if (c.inWorkFolder) WriteWholeFile(work + "/TARQui.exe", content);
        // A file named system stands where the system folder would go, so no copy can be made
        // there.
        if (c.systemIsFile) WriteWholeFile(work + "/system", "x");

        dlg->InstallOnFirstRun(program);
        WaitForBackgroundUpdates();

        const std::string copy = work + "/system/TARQui.exe";
        // A copy must be complete. In the other cases where system can be a folder, it is absent
        // or empty.
        if (c.copied) {
            EXPECT_EQ(ReadWholeFile(copy), content.substr(0, c.bytes));
        } else if (!c.systemIsFile) {
            // Nothing at all in the system folder: no cut-off copy, no temporary name.
            std::error_code error;
            EXPECT_TRUE(!fs::exists(work + "/system") || fs::is_empty(work + "/system", error));
        }
        if (c.bytes >= 0) {
            // The local companion is gone exactly when it was copied, and otherwise keeps its
            // bytes.
            EXPECT_EQ(PathExists(local), !c.copied);
            if (!c.copied) {
                EXPECT_EQ(ReadWholeFile(local), content.substr(0, c.bytes));
            }
        }
        EXPECT_TRUE(PathExists(Links() + "/TARQ.LNK"));
        EXPECT_EQ(PathExists(Links() + "/Uninstall TARQ.LNK"), c.uninstallLink);
        if (c.uninstallLink) {
            const std::string link = ReadWholeFile(Links() + "/Uninstall TARQ.LNK");
            // The uninstall link ends with the companion's upper-cased long and short names, each
            // zero-terminated, then the two zero bytes that end the item list.
            const std::string tail = std::string("TARQUI.EXE") + '\0' + "TARQUI.EXE" + '\0' + '\0' + '\0';
            ASSERT_GE(link.size(), tail.size());
            EXPECT_EQ(link.substr(link.size() - tail.size()), tail);
        }
        // A companion found only in the work folder is neither copied nor removed.
        if (c.inWorkFolder) {
            EXPECT_TRUE(PathExists(work + "/TARQui.exe"));
        }
        ::unlink(local.c_str());
    }
}

// A file in place of the HKEY_CLASSES_ROOT folder makes only the verbs fail. The rest of the
// installation still goes through without a box, and start-up still completes.
TEST_F(FirstRunTest, ClassesRootFailureLeavesOnlyTheVerbsOut) {
    fs::create_directories(work + "/registry");
    WriteWholeFile(work + "/registry/HKEY_CLASSES_ROOT", "not a folder");
    Remake();
    ASSERT_TRUE(dlg->OnInitDialog());
    EXPECT_EQ(VerbCommand("Save FLA..."), std::nullopt);
    EXPECT_EQ(VerbCommand("Save and Open FLA..."), std::nullopt);
    EXPECT_EQ(Value(RegistryHive::CurrentUser, "Software\\VELDMARSH", "TARQ PATH"), Bytes(folder + '\0'));
    EXPECT_TRUE(SettingsKeyExists());
    EXPECT_TRUE(PathExists(Links() + "/TARQ.LNK"));
    EXPECT_TRUE(PathExists(applications + "/" + kMainDesktopEntry));
    EXPECT_TRUE(platform.Boxes().empty());
    EXPECT_EQ(dlg->m_dwReady, kReadyMarker);
    dlg->OnDestroy();
}

// Each of the three injected settings-key failures leaves no settings key and the NoSettingsKey
// outcome, with no box. The following start then installs as on a first run.
TEST_F(FirstRunTest, SettingsKeyFailuresInstallAgainNextStart) {
    for (const char* what : {"create", "flush", "set"}) {
        SCOPED_TRACE(what);
        fs::remove_all(work);
        ::mkdir(work.c_str(), 0700);
        Remake();
        if (std::string(what) == "create") dlg->m_registry.FailCreate(true);
        if (std::string(what) == "flush") dlg->m_registry.FailFlush(true);
        if (std::string(what) == "set") dlg->m_registry.FailSet(true);
        dlg->OnInitDialog();
        dlg->OnDestroy();
        EXPECT_TRUE(platform.Boxes().empty());
        EXPECT_FALSE(SettingsKeyExists());
        EXPECT_EQ(dlg->m_eStartOutcome, StartOutcome::NoSettingsKey);

        Remake();
        ASSERT_TRUE(dlg->OnInitDialog());
        dlg->OnDestroy();
        EXPECT_EQ(StoredSettings(), std::string("11111111110110000?8661") + '\0');
        EXPECT_TRUE(VerbCommand("Save FLA..."));
        EXPECT_TRUE(PathExists(Links() + "/TARQ.LNK"));
    }
}

TEST_F(FirstRunTest, DesktopEntriesValidateAndCarryTheVerbs) {
    // The program folder contains a blank, so every Exec line quotes the program path.
    dlg->InstallOnFirstRun(program);
    WaitForBackgroundUpdates();
    struct Entry {
        const char* file;
        const char* name;
        const char* exec;
        bool hidden;
    };
    // Only the main entry is shown in menus. The two verb entries carry NoDisplay=true and their
    // /s or /o switch before %f.
    const Entry entries[] = {{kMainDesktopEntry, "VELDMARSH TARQ", " %f", false},
                             {kSaveFlaDesktopEntry, "Save FLA...", " /s %f", true},
                             {kSaveAndOpenFlaDesktopEntry, "Save and Open FLA...", " /o %f", true}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        const std::string path = applications + "/" + e.file;
        const test::ProcessResult valid = test::RunProcess({"desktop-file-validate", path});
        ASSERT_TRUE(valid.started) << "desktop-file-validate (desktop-file-utils) is needed";
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
        const std::string text = ReadWholeFile(path);
        EXPECT_NE(text.find(std::string("\nName=") + e.name + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nExec=\"" + program + "\"" + e.exec + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nMimeType=application/vnd.adobe.flash.movie;application/x-shockwave-flash;\n"),
                  std::string::npos);
        EXPECT_EQ(text.find("NoDisplay=true") != std::string::npos, e.hidden);
        // The icon by its theme name, and the class the window carries.
        EXPECT_NE(text.find("\nIcon=veldmarsh-tarq\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nStartupWMClass=Veldmarsh-tarq\n"), std::string::npos) << text;
    }
    // The named icon is in the user's theme at both sizes, as PNG that netpbm reads.
    const std::optional<SkinImage> drawn = LoadBmpFile(folder + "/tarq-icon.bmp");
    ASSERT_TRUE(drawn);
    for (int side : {32, 16}) {
        SCOPED_TRACE(side);
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const std::string png = scratch.File("data/icons/hicolor/" + size + "/apps/veldmarsh-tarq.png");
        ASSERT_TRUE(PathExists(png));
        const test::ProcessResult decoded = test::RunProcess({"pngtopnm", png});
        ASSERT_TRUE(decoded.started) << "pngtopnm (netpbm) is needed";
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        const std::string header = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
        ASSERT_EQ(decoded.out.substr(0, header.size()), header);
        ASSERT_EQ(decoded.out.size(), header.size() + size_t(side) * side * 3);
        // The top-left pixel of the big icon as drawn; of the small one, the mean of the four
        // it stands for.
        int expected[3] = {0, 0, 0};
        // span is 1 for the 32-pixel icon and 2 for the 16-pixel one, which averages each 2x2
        // block with rounding. The pixel checked is column 5, row 9. At side 16 it comes from
        // drawn pixels 10 and 11 by 18 and 19, e.g. values 200, 201, 203 and 204 give (808 + 2) /
        // 4 = 202.
        const int span = 32 / side;
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int y = 0; y < span; ++y)
                for (int x = 0; x < span; ++x) sum += (drawn->At(x + 5 * span, y + 9 * span) >> (16 - 8 * c)) & 0xFF;
            expected[c] = (sum + span * span / 2) / (span * span);
        }
        // P6 pixel data is row-major with three bytes per pixel, so row 9, column 5 starts (9 ×
        // side + 5) × 3 bytes after the header.
        const size_t at = header.size() + (size_t(9) * side + 5) * 3;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<uint8_t>(decoded.out[at + c]), expected[c]) << c;
    }
    // The database update has written mimeinfo.cache, while no mimeapps.list is written.
    EXPECT_TRUE(PathExists(applications + "/mimeinfo.cache"));
    EXPECT_FALSE(PathExists(applications + "/mimeapps.list"));
}

// A '%' in the program path gives no Exec line, so no desktop entries are written, while the
// registry verbs and the link still are.
TEST_F(FirstRunTest, ProgramFolderWithPercentGetsNoEntriesButTheKeys) {
    const std::string odd = scratch.File("50% off");
    fs::create_directories(odd);
    program = odd + "/tarq";
    WriteWholeFile(program, "#!/bin/sh\n");
    platform.SetProgramPath(program);
    dlg->InstallOnFirstRun(program);
    EXPECT_EQ(VerbCommand("Save FLA..."), Bytes("\"" + program + "\"/s %1" + '\0'));
    EXPECT_TRUE(PathExists(Links() + "/TARQ.LNK"));
    EXPECT_FALSE(PathExists(applications + "/" + kMainDesktopEntry));
    EXPECT_FALSE(PathExists(applications + "/" + kSaveFlaDesktopEntry));
    EXPECT_FALSE(PathExists(applications + "/mimeapps.list"));
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

// Launches each entry through gio with the movie and checks the exact argument list the program
// receives. The program's folder name holds a quote, a backslash, a dollar and a backquote.
TEST(DesktopEntries, GioLaunchPassesExactlyThePathAndSwitch) {
    ScratchFolder scratch;
    const std::string odd = scratch.File("odd \" \\ $ ` name");
    fs::create_directories(odd);
    const std::string program = odd + "/tarq";
    const std::string record = scratch.File("record");
    // Writes each argument on a line of its own, then a marker.
    WriteWholeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TARQ_RECORD.tmp\"\n"
                            "mv \"$TARQ_RECORD.tmp\" \"$TARQ_RECORD\"\n");
    ::chmod(program.c_str(), 0755);
    const std::string applications = scratch.File("applications");
    ASSERT_TRUE(WriteDesktopEntries(applications, BuildDesktopEntries(program)));
    const std::string movie = scratch.File("my movie.swf");
    WriteWholeFile(movie, "FWS");

    // The main entry passes only the movie; the verb entries put their switch before it as an
    // argument of its own.
    const std::pair<const char*, std::string> cases[] = {{kMainDesktopEntry, movie + "\n"},
                                                         {kSaveFlaDesktopEntry, "/s\n" + movie + "\n"},
                                                         {kSaveAndOpenFlaDesktopEntry, "/o\n" + movie + "\n"}};
    for (const auto& [entry, expected] : cases) {
        SCOPED_TRACE(entry);
        ::unlink(record.c_str());
        const test::ProcessResult launch =
            test::RunProcess({"env", "TARQ_RECORD=" + record, "gio", "launch", applications + "/" + entry, movie});
        ASSERT_TRUE(launch.started) << "gio is needed";
        EXPECT_EQ(launch.exitCode, 0) << launch.err;
        EXPECT_TRUE(test::WaitUntil([&] { return PathExists(record); })) << "the program never ran";
        EXPECT_EQ(ReadWholeFile(record), expected);
    }
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

// The entries for a program path with and without a blank: both valid; the plain one also
// starts the program from xdg-open's generic mode (a desktop that is not GNOME, KDE or XFCE),
// which splits Exec at blanks and would run a quoted path with its quotes.
TEST(DesktopEntries, ExecQuotedOnlyWhereNeededAndPlainOneOpensFromGenericXdgOpen) {
    ScratchFolder scratch;
    const std::string movie = scratch.File("movie.swf");
    ASSERT_TRUE(test::WriteFileBytes(movie, test::BuildHelloSwf()));
    const std::string record = scratch.File("record");
    struct Case {
        std::string folder;
        bool quoted;
    };
    // One folder without a blank and one with, so the program path is bare in one case and needs
    // quotes in the other.
    const Case cases[] = {{scratch.File("plain"), false}, {scratch.File("with space"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string program = c.folder + "/bin/tarq";
        fs::create_directories(c.folder + "/bin");
        WriteWholeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TARQ_RECORD.tmp\"\n"
                                "mv \"$TARQ_RECORD.tmp\" \"$TARQ_RECORD\"\n");
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        const std::string data = c.folder + "/data";
        const std::string applications = data + "/applications";
        ASSERT_TRUE(WriteDesktopEntries(applications, BuildDesktopEntries(program)));
        // Exec must hold the program path, bare or quoted, followed by a blank.
        const std::string exec = c.quoted ? "\"" + program + "\"" : program;
        for (const char* name : {kMainDesktopEntry, kSaveFlaDesktopEntry, kSaveAndOpenFlaDesktopEntry}) {
            const std::string path = applications + "/" + name;
            const test::ProcessResult valid = test::RunProcess({"desktop-file-validate", path});
            ASSERT_TRUE(valid.started) << "desktop-file-validate (desktop-file-utils) is needed";
            EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
            EXPECT_NE(ReadWholeFile(path).find("\nExec=" + exec + " "), std::string::npos) << ReadWholeFile(path);
        }
        if (c.quoted) continue;

        // Builds the folder's MIME cache so that the movie's type has entries for xdg-open to
        // choose from.
        const test::ProcessResult database = test::RunProcess({"update-desktop-database", applications});
        ASSERT_TRUE(database.started) << "update-desktop-database (desktop-file-utils) is needed";
        ASSERT_EQ(database.exitCode, 0) << database.err;
        // An empty folder is given as every other data and config location and as HOME.
        const std::string empty = c.folder + "/empty";
        fs::create_directories(empty);
        ::unlink(record.c_str());
        // Only this folder's entries count: no system or user defaults, no desktop session.
        const test::ProcessResult opened = test::RunProcess(
            {"env", "-u", "KDE_FULL_SESSION", "-u", "GNOME_DESKTOP_SESSION_ID", "-u", "MATE_DESKTOP_SESSION_ID",
             "-u", "DESKTOP_SESSION", "-u", "WAYLAND_DISPLAY", "-u", "BROWSER", "XDG_CURRENT_DESKTOP=openbox",
             "DISPLAY=:0", "XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + empty, "XDG_CONFIG_HOME=" + empty,
             "XDG_CONFIG_DIRS=" + empty, "HOME=" + empty, "TARQ_RECORD=" + record, "xdg-open", movie});
        ASSERT_TRUE(opened.started) << "xdg-open (xdg-utils) is needed";
        EXPECT_EQ(opened.exitCode, 0) << opened.out << opened.err;
        EXPECT_TRUE(test::WaitUntil([&] { return PathExists(record); })) << "the program never ran";
        // Whichever of the three entries xdg-open picks, the program ran with the movie last.
        const std::string args = ReadWholeFile(record);
        EXPECT_TRUE(args == movie + "\n" || args == "/s\n" + movie + "\n" || args == "/o\n" + movie + "\n") << args;
    }
}

}  // namespace
}  // namespace tarq
