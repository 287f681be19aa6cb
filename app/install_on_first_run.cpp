// The first start for a user: what the program installs, into the work folder's stand-ins
// of the system and program-menu folders, the registry store and the user's desktop entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/ConverterDlg.h"
#include "app/first_run_install.h"
#include "platform/bitmap/program_icon.h"

namespace tarq {

namespace {

enum class CompanionCopy { Copied, NotTheCompanion, Failed };

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Copies the companion only when it has exactly its own size: a cut-off copy of a longer file
// would be a program that cannot run.
CompanionCopy CopyCompanion(const std::string& source, const std::string& folder, const std::string& target) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CompanionCopy::Failed;
    std::vector<uint8_t> bytes(kCompanionBytes + 1);
    size_t got = 0;
    bool readFailed = false;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readFailed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (readFailed) return CompanionCopy::Failed;
    if (got != kCompanionBytes) return CompanionCopy::NotTheCompanion;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return CompanionCopy::Failed;
    if (!WriteFileAtomically(target, bytes.data(), got)) return CompanionCopy::Failed;
    return CompanionCopy::Copied;
}

std::string VerbKey(const char* verb) { return std::string(kShellVerbsKey) + "\\" + verb; }

}  // namespace

void CConverterDlg::CreateProgramShortcut(const std::string& targetPath, bool isMain) {
    std::string path = ShellPathOf(targetPath);
    std::string list;
    const int count = BuildComponentList(path, isMain, list);
    std::string folder = m_szWorkFolder + "/" + kProgramsFolderName;
    for (const char* name : {"", "/Veldmarsh", "/TARQ"}) {
        folder += name;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
    // The install is best effort: a shortcut that cannot be written costs only the shortcut.
    (void)WriteShellLink(list, count, folder + (isMain ? "/TARQ.LNK" : "/Uninstall TARQ.LNK"));
}

void CConverterDlg::InstallOnFirstRun(const std::string& programPath) {
    RegKey key;
    if (m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) == RegStatus::Ok) {
        RegistryStore::CloseKey(key);
        return;
    }
    // Settings that cannot be kept end the start: said before anything is installed for the user.
    if (m_registry.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key) != RegStatus::Ok) {
        m_strStartFailure = "The settings cannot be stored: " + m_registry.LastError();
        return;
    }
    RegistryStore::CloseKey(key);

    // Without a known program path there is nothing to link to or to register.
    const bool havePath = !programPath.empty() && programPath[0] == '/';

    // The companion counts only when it lies where the program was started from.
    if (havePath && !m_strStartDirectory.empty() && !m_szWorkFolder.empty()) {
        const std::string local = m_strStartDirectory + "/" + kCompanionName;
        const std::string systemFolder = m_szWorkFolder + "/" + kSystemFolderName;
        const std::string copy = systemFolder + "/" + kCompanionName;
        // Copying a file onto itself and then deleting it would lose it.
        const std::string canonicalLocal = Canonical(local);
        if (IsRegularFile(local) && canonicalLocal != Canonical(copy)) {
            if (CopyCompanion(local, systemFolder, copy) == CompanionCopy::Copied) {
                CreateProgramShortcut(copy, false);
                ::unlink(local.c_str());
            }
        }
    }

    const size_t slash = programPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : programPath.substr(0, slash);
    if (havePath) {
        if (!m_szWorkFolder.empty()) CreateProgramShortcut(programPath, true);

        struct Verb {
            const char* name;
            const char* arguments;
        };
        const Verb verbs[] = {{kSaveFlaVerb, "/s %1"}, {kSaveAndOpenFlaVerb, "/o %1"}};
        // Old verbs go where there are any; a verb not there is no failure.
        for (const Verb& verb : verbs) (void)m_registry.DeleteTree(RegistryHive::ClassesRoot, VerbKey(verb.name));
        for (const Verb& verb : verbs) {
            RegKey verbKey;
            const bool created =
                m_registry.CreateKey(RegistryHive::ClassesRoot, VerbKey(verb.name), verbKey) == RegStatus::Ok;
            RegistryStore::CloseKey(verbKey);
            if (!created) continue;
            RegKey command;
            if (m_registry.CreateKey(RegistryHive::ClassesRoot, VerbKey(verb.name) + "\\Command", command) ==
                RegStatus::Ok)
                // Best effort, as the whole install: a verb without its command is never offered.
                (void)m_registry.SetStringValue(command, "", "\"" + programPath + "\"" + verb.arguments);
            RegistryStore::CloseKey(command);
        }

        const std::vector<DesktopEntryFile> entries =
            m_strApplicationsFolder.empty() ? std::vector<DesktopEntryFile>() : BuildDesktopEntries(programPath);
        if (!entries.empty()) {
            // The entries name the icon; the desktop finds it in the user's theme.
            if (const std::optional<SkinImage> icon = LoadProgramIcon(programPath))
                (void)WriteThemeIcons(IconThemeFolderOf(m_strApplicationsFolder), *icon);  // entries work without it
            if (WriteDesktopEntries(m_strApplicationsFolder, entries)) StartDesktopDatabaseUpdate(m_strApplicationsFolder);
        }

        RegKey maker;
        if (m_registry.CreateKey(RegistryHive::CurrentUser, kMakerKey, maker) == RegStatus::Ok)
            (void)m_registry.SetStringValue(maker, kProgramFolderValue, folder);  // read by nothing that needs it
        RegistryStore::CloseKey(maker);
    }

    // A settings key without its value would stop the next start from installing again.
    if (m_registry.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key) != RegStatus::Ok) {
        m_strStartFailure = "The settings cannot be stored: " + m_registry.LastError();
        return;
    }
    if (m_registry.FlushKey(key) != RegStatus::Ok ||
        m_registry.SetStringValue(key, "", kDefaultOptionString) != RegStatus::Ok) {
        m_strStartFailure = "The settings cannot be stored: " + m_registry.LastError();
        RegistryStore::CloseKey(key);
        // A key that cannot go either leaves nothing more to try.
        (void)m_registry.DeleteTree(RegistryHive::CurrentUser, kSettingsKey);
        return;
    }
    RegistryStore::CloseKey(key);
}

}  // namespace tarq
