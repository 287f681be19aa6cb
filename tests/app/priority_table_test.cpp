// The priority items against the real process, as root and as an ordinary user: after each
// choice the check mark, the stored setting and the nice value that ps shows agree. Each role
// runs in a child process of its own, since a priority once lowered stays with the process.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/ConverterDlg.h"
#include "platform/posix_services.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/process_runner.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

// The scripted platform, but the priority is the process's own.
class RealPriorityPlatform : public ScriptedPlatform {
public:
    PriorityChange SetPriority(ProcessPriority priority) override { return PosixServices::SetPriority(priority); }
    ProcessPriority CurrentPriority() override { return PosixServices::CurrentPriority(); }
};

struct Choice {
    const char* name;
    void (CConverterDlg::*choose)();
};
const Choice kChoices[] = {
    {"Normal", &CConverterDlg::OnPriorityNormal}, {"High", &CConverterDlg::OnPriorityHigh},
    {"Real Time", &CConverterDlg::OnPriorityRealtime}, {"Idle", &CConverterDlg::OnPriorityIdle},
    {"Normal", &CConverterDlg::OnPriorityNormal}, {"High", &CConverterDlg::OnPriorityHigh},
};

const char* CheckedName(const OptionsMenu& menu) {
    if (menu.IsChecked(ID_OPTIONS_PRIORITY_IDLE)) return "Idle";
    if (menu.IsChecked(ID_OPTIONS_PRIORITY_NORMAL)) return "Normal";
    if (menu.IsChecked(ID_OPTIONS_PRIORITY_HIGH)) return "High";
    if (menu.IsChecked(ID_OPTIONS_PRIORITY_REALTIME)) return "Real Time";
    return "none";
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \n");
    const size_t last = text.find_last_not_of(" \n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Runs the choices on a dialog of this process; one line per choice: the check mark, the
// stored character, ps's nice value and whether a box said no.
std::string RunChoices() {
    char pattern[] = "/tmp/tarq-priority-XXXXXX";
    if (!::mkdtemp(pattern)) return "no scratch folder\n";
    const std::string work = pattern;
    std::string report;
    {
        RealPriorityPlatform platform;
        CConverterDlg dlg(platform);
        dlg.m_szWorkFolder = work;
        dlg.m_registry = RegistryStore(work + "/registry");
        dlg.SaveSettings();
        for (const Choice& choice : kChoices) {
            platform.QueueBoxAnswer(BoxAnswer::Ok);
            const size_t boxes = platform.Boxes().size();
            (dlg.*choice.choose)();
            platform.ClearScripts();
            RegKey key;
            uint32_t type = 0;
            std::vector<uint8_t> value;
            std::string stored = "?";
            if (dlg.m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) == RegStatus::Ok &&
                dlg.m_registry.QueryValue(key, "", type, value) == RegStatus::Ok && value.size() > 21)
                stored = std::string(1, static_cast<char>(value[21]));
            RegistryStore::CloseKey(key);
            const std::string nice =
                Trimmed(test::RunProcess({"ps", "-o", "ni=", "-p", std::to_string(::getpid())}).out);
            report += std::string(choice.name) + ": checked " + CheckedName(dlg.m_menu) + ", stored " + stored +
                      ", ni " + nice + (platform.Boxes().size() > boxes ? ", refused" : "") + "\n";
        }
    }
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return report;
}

// The report of a child that runs the choices, as the given user when it is not empty.
std::string ReportOfChild(const std::string& user) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(fds[0]);
        std::string report;
        if (!user.empty()) {
            const passwd* account = ::getpwnam(user.c_str());
            if (!account || ::setgroups(0, nullptr) != 0 || ::setresgid(account->pw_gid, account->pw_gid, account->pw_gid) != 0 ||
                ::setresuid(account->pw_uid, account->pw_uid, account->pw_uid) != 0)
                report = "cannot become " + user + "\n";
        }
        if (report.empty()) report = RunChoices();
        size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

const char kAsRoot[] =
    "Normal: checked Normal, stored 1, ni 0\n"
    "High: checked High, stored 2, ni -10\n"
    "Real Time: checked Real Time, stored 3, ni -20\n"
    "Idle: checked Idle, stored 0, ni 19\n"
    "Normal: checked Normal, stored 1, ni 0\n"
    "High: checked High, stored 2, ni -10\n";

// An ordinary user may lower the priority but never raise it again.
// A refused choice is stored all the same: it applies from the next start.
const char kAsOrdinaryUser[] =
    "Normal: checked Normal, stored 1, ni 0\n"
    "High: checked Normal, stored 2, ni 0, refused\n"
    "Real Time: checked Normal, stored 3, ni 0, refused\n"
    "Idle: checked Idle, stored 0, ni 19\n"
    "Normal: checked Idle, stored 1, ni 19, refused\n"
    "High: checked Idle, stored 2, ni 19, refused\n";

TEST(PriorityTable, CheckMarkStoredSettingAndNiceAgree) {
    if (::geteuid() == 0) {
        EXPECT_EQ(ReportOfChild(""), kAsRoot);
        EXPECT_EQ(ReportOfChild("nobody"), kAsOrdinaryUser);
    } else {
        EXPECT_EQ(ReportOfChild(""), kAsOrdinaryUser);
    }
}

const char* PriorityName(ProcessPriority priority) {
    switch (priority) {
        case ProcessPriority::Idle: return "idle";
        case ProcessPriority::Normal: return "normal";
        case ProcessPriority::High: return "high";
        case ProcessPriority::Realtime: return "realtime";
        default: return "other";
    }
}

// One start of the program as the user `uid`, in a process of its own started at the test's
// priority: runs `choices` on a dialog over `registry` and reports the boxes, the stored digit,
// the priority held and the checked item, one line each.
std::string StartAsUser(uid_t uid, gid_t gid, const std::string& registry, const std::string& report,
                        const std::vector<void (CConverterDlg::*)()>& choices) {
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        // No nice headroom either: an ordinary user's limit.
        const rlimit none{0, 0};
        bool dropped = ::setrlimit(RLIMIT_NICE, &none) == 0;
        if (::geteuid() == 0)
            dropped = dropped && ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                      ::setresuid(uid, uid, uid) == 0;
        std::string out = dropped ? "" : "privileges not dropped\n";
        {
            RealPriorityPlatform platform;
            platform.QueueBoxAnswer(BoxAnswer::Ok);
            CConverterDlg dlg(platform);
            dlg.m_szWorkFolder = registry;
            dlg.m_registry = RegistryStore(registry + "/registry");
            dlg.LoadSettings();
            for (auto choice : choices) (dlg.*choice)();
            for (const RecordedBox& box : platform.Boxes()) out += "box " + box.text + "\n";
            RegKey key;
            uint32_t type = 0;
            std::vector<uint8_t> value;
            if (dlg.m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) == RegStatus::Ok &&
                dlg.m_registry.QueryValue(key, "", type, value) == RegStatus::Ok && value.size() > 21)
                out += std::string("stored ") + static_cast<char>(value[21]) + "\n";
            out += std::string("holds ") + PriorityName(PosixServices::CurrentPriority()) + "\n";
            for (const auto& [item, name] : {std::pair{ID_OPTIONS_PRIORITY_IDLE, "idle"},
                                             std::pair{ID_OPTIONS_PRIORITY_NORMAL, "normal"}})
                if (dlg.m_menu.IsChecked(item)) out += std::string("checked ") + name + "\n";
        }
        const bool written = WriteWholeFile(report, out);
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the start did not finish";
    return ReadWholeFile(report);
}

// An ordinary user who lowers the priority to Idle and then asks for Normal is refused for this
// run, but the choice is kept: the next start runs at Normal again.
TEST(PriorityAsOrdinaryUser, IdleThenNormalHoldsFromTheNextStart) {
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "runs as root and the machine has no user \"nobody\" to run as";
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    errno = 0;
    if (::getpriority(PRIO_PROCESS, 0) != 0 || errno != 0)
        GTEST_SKIP() << "the test runs at a nice value other than 0, where a start at Normal is not allowed";
    ScratchFolder scratch;
    const std::string home = scratch.File("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::chown(scratch.Path().c_str(), uid, gid), 0);
    ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);

    const std::string first = StartAsUser(uid, gid, home, scratch.File("first"),
                                          {&CConverterDlg::OnPriorityIdle, &CConverterDlg::OnPriorityNormal});
    EXPECT_EQ(first,
              "box The process priority cannot be set to Normal now: Permission denied.\nIt stays Idle until the "
              "program ends; Normal applies from the next start.\n"
              "stored 1\nholds idle\nchecked idle\n");
    const std::string next = StartAsUser(uid, gid, home, scratch.File("next"), {});
    EXPECT_EQ(next, "stored 1\nholds normal\nchecked normal\n");
}

}  // namespace
}  // namespace tarq
