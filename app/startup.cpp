#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/ConverterDlg.h"
#include "app/installed_fonts.h"
#include "app/option_string.h"
#include "app/path_rules.h"
#include "fla/compound_file.h"
#include "platform/atomic_output.h"
#include "platform/posix_services.h"
#include "platform/run_folder.h"
#include "platform/work_folder.h"
#include "swf/movie_file_check.h"

namespace tarq {

namespace {

constexpr char kDirectXTitle[] = "VELDMARSH TARQ DirectX ERROR";
constexpr char kWaitingForInstance[] = "another instance is running for this user; this one waits for it to end";
constexpr char kDirectXPage[] = "https://www.microsoft.com/en-us/download/details.aspx?id=35";
constexpr char kSwitchUsage[] =
    "use /s movie.swf to save a movie as an FLA (Save FLA...), or /o movie.swf to save it and open the FLA "
    "(Save and Open FLA...)";

// The option boxes every start checks, and those it clears, before the stored settings apply.
constexpr int kBoxesCheckedAtStart[] = {IDC_BUTTONS,        IDC_MORPH_SHAPES,   IDC_MAIN_TIMELINE, IDC_SPRITES,
                                        IDC_SOUNDS,         IDC_SHAPES,         IDC_TEXT_FIELDS,   IDC_FRAME_ACTIONS,
                                        IDC_OBJECT_ACTIONS, IDC_PICTURES,       IDC_FRAME_LABELS,  IDC_LINKAGES};
constexpr int kBoxesClearedAtStart[] = {IDC_ONE_LAYER, IDC_OPEN_AFTER_CONVERSION};

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

std::string JoinArguments(const std::vector<std::string>& arguments, size_t first) {
    std::string joined;
    for (size_t i = first; i < arguments.size(); ++i) {
        if (i > first) joined += ' ';
        joined += arguments[i];
    }
    return joined;
}

}  // namespace

int CConverterDlg::GetDirectXLevel(unsigned versionCode) {
    switch (versionCode) {
        case 0x000: return 0;
        case 0x100: return 1;
        case 0x200: return 2;
        case 0x300: return 3;
        case 0x500: return 4;
        case 0x600: return 5;
        case 0x601: return 6;
        case 0x700: return 7;
        default: return 8;
    }
}

bool CConverterDlg::IsSwitchCommandLine() const {
    return !m_vCommandLine.empty() && m_vCommandLine[0].size() == 2 && m_vCommandLine[0][0] == '/';
}

std::string CConverterDlg::ResolveFromStart(const std::string& path) const {
    if (path.empty() || path[0] == '/' || m_strStartDirectory.empty()) return path;
    return m_strStartDirectory + "/" + path;
}

std::string CConverterDlg::SecondInstanceText() const {
    std::string text = "Another instance of VELDMARSH TARQ is running for this user";
    // The movie the user opened is named, so that it is not lost without a word.
    if (m_vCommandLine.empty()) return text + ": use its window.";
    return text + ": " + ResolveFromStart(JoinArguments(m_vCommandLine, 0)) +
           " is not opened here. Drop it on that window, or open it there.";
}

int CConverterDlg::ProgramExitCode() const {
    switch (m_eStartOutcome) {
        case StartOutcome::SecondInstance: return 1;
        case StartOutcome::NoWorkFolder:
        case StartOutcome::NoSettingsKey: return 2;
        case StartOutcome::CommandLine:
            return m_lastConvertStatus && m_lastConvertStatus->outcome == ConvertOutcome::Converted ? 0 : 2;
        default: return 0;
    }
}

bool CConverterDlg::OnInitDialog() {
    // The media services must be new enough.
    if (GetDirectXLevel(m_platform.DirectXVersionCode()) < 8) {
        const std::string text =
            std::string("VELDMARSH TARQ requires DirectX 8 or higher.\nDo you want to download the latest version "
                        "of DirectX @ ") +
            kDirectXPage + " now ?";
        if (m_platform.MessageBox(text, kDirectXTitle, BoxButtons::YesNo, BoxIcon::Exclamation) == BoxAnswer::Yes)
            (void)m_platform.ShellOpen(kDirectXPage);  // the start ends here either way
        m_eStartOutcome = StartOutcome::DirectXTooOld;
        EndDialog(IDCANCEL);
        return true;
    }

    // The program's folder keeps the skin; the work folder becomes current.
    const std::string programPath = m_platform.ProgramPath();
    InstallOnFirstRun(programPath);
    m_strProgramFolder = FolderOf(programPath);
    if (!EnterWorkFolder()) {
        const std::string cause = m_szWorkFolder.empty() ? std::string("no work folder is set") : std::strerror(errno);
        if (m_strStartFailure.empty())
            m_strStartFailure = "The work folder " + m_szWorkFolder + " cannot be entered: " + cause;
        m_eStartOutcome = StartOutcome::NoWorkFolder;
        EndDialog(IDCANCEL);
        return false;
    }

    // One instance at a time; a shell verb waits for the running one to close.
    const std::string lockPath = WorkPath(kLockFileName);
    const bool existed = FileExists(lockPath);
    for (int i = 0; i < kPumpsBeforeLock; ++i) PumpMessages();
    for (bool waiting = false;; waiting = true) {
        const LockResult lock = m_fpLock.Acquire(lockPath);
        if (lock == LockResult::Failed) {
            // The run goes on: its work files are kept apart in a run folder of its own.
            m_strLockNote = "The instance lock cannot be taken (" + m_fpLock.Error() +
                            "); this run goes on beside any other, its work files kept apart from theirs.";
            m_platform.Notice(m_strLockNote);
            break;
        }
        if (lock != LockResult::Held) break;
        if (!IsSwitchCommandLine()) {
            m_eStartOutcome = StartOutcome::SecondInstance;
            if (m_strStartFailure.empty()) m_strStartFailure = SecondInstanceText();
            EndDialog(IDCANCEL);
            return false;
        }
        // No window shows yet: without a line the user would not know why nothing happens.
        if (!waiting) m_platform.Notice(kWaitingForInstance);
        m_platform.Sleep(kLockRetryMs);
        PumpMessages();
    }
    // The run folders of runs that ended without removing theirs go; a running one keeps its
    // lock, and with it its folder.
    (void)SweepRunFolders(m_szWorkFolder);
    // Only the holder of the lock sweeps the rest: a run of another PID namespace or host that
    // shares the folder is not seen among this one's processes, and its temporaries would look
    // abandoned; without the lock a start deletes nothing it does not own.
    if (m_fpLock.IsHeld()) (void)SweepAbandonedOutputs(m_szWorkFolder);
    m_nNextLeftoverName = 0;
    if (existed && m_fpLock.IsHeld()) {
        m_platform.SetTimer(IDT_DELETE_LEFTOVERS, kLeftoverSweepMs);
        m_nLeftoverTimer = IDT_DELETE_LEFTOVERS;
    }

    // Temporary files older versions left in the work folder itself go; the log and the first
    // paint start over.
    if (m_fpLock.IsHeld()) RemoveTempFiles(m_szWorkFolder);
    m_bFirstPaint = true;
    m_strLogText.clear();

    // The skin is read when the window is first painted and the menu's item images when the
    // menu first shows: a run that shows no window (a switch command line) decodes neither.
    ReleaseSkin();
    ReleaseMenuImages();
    m_bPressed = 0;
    m_ePressedKind = SkinItemKind::None;

    // The installed fonts: listed when a conversion first needs them.
    ResetInstalledFontTable();
    m_bFontsListed = false;

    // The scroll model and hover state start over.
    m_nScrollOffset = 0;
    m_nScrollRange = 0;
    m_nThumbTop = kThumbTopMin;
    m_bDraggingThumb = 0;
    m_bInScrollTimer = false;
    ResetHoverState();
    m_nProgressDrawn = 0;
    UpdateScrollThumb();

    // Default check states.
    for (int id : kBoxesCheckedAtStart) CheckDlgButton(id, true);
    for (int id : kBoxesClearedAtStart) CheckDlgButton(id, false);

    // Stored settings.
    RegKey key;
    if (m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) == RegStatus::Ok) {
        // Only a marker for later versions: the start goes on without it.
        (void)m_registry.SetDwordValue(key, kUpdateFlagValue, kUpdateFlag);
        uint32_t size = 0;
        uint32_t type = 0;
        std::vector<uint8_t> value;
        if (m_registry.QueryValueSize(key, "", size) == RegStatus::Ok && size >= kOptionStringLength + 1 &&
            m_registry.QueryValue(key, "", type, value) == RegStatus::Ok && value.size() >= kOptionStringLength) {
            // The stay-on-top box also sets the menu item and the window.
            for (size_t pos = 0; pos < kStayOnTopPos; ++pos)
                CheckDlgButton(kOptionBoxOfPosition[pos], value[pos] == '1');
            if (value[kStayOnTopPos] == '1') {
                CheckDlgButton(IDC_STAY_ON_TOP, true);
                m_menu.CheckMenuItem(ID_OPTIONS_STAY_ON_TOP, true);
                m_platform.SetStayOnTop(true);
            } else {
                CheckDlgButton(IDC_STAY_ON_TOP, false);
            }
        }
        RegistryStore::CloseKey(key);
    } else {
        // Without its settings the program cannot keep a choice: the start ends, said (the
        // first-run step has said why when it could not make them).
        const std::string problem = WorkFolderWriteProblem(m_szWorkFolder);
        if (m_strStartFailure.empty())
            m_strStartFailure = "The settings cannot be stored in the work folder " + m_szWorkFolder + ": " +
                                (problem.empty() ? std::string("its settings key cannot be created") : problem);
        m_eStartOutcome = StartOutcome::NoSettingsKey;
        EndDialog(IDCANCEL);
    }

    // The settings' other values; fonts always become shapes.
    LoadSettings();
    CheckDlgButton(IDC_FONTS_TO_SHAPES, true);
    // The log keeps the lock's failure, now that its setting is known.
    if (!m_strLockNote.empty()) LogTaskEntry(BuildStartNoteEntry(m_strLockNote));

    // The command line.
    if (IsSwitchCommandLine()) {
        const std::string& given = m_vCommandLine[0];
        const std::string named = JoinArguments(m_vCommandLine, 1);
        const std::string path = ResolveFromStart(named);
        // Said like any start that cannot go on, before the save dialog asks for anything.
        std::string refusal;
        if (given[1] != 's' && given[1] != 'o') {
            refusal = "The switch " + given + " is not known: " + kSwitchUsage;
        } else if (named.empty()) {
            refusal = "No movie follows " + given + ": " + kSwitchUsage;
        } else {
            const MovieFileCheck check = CheckMovieFile(path);
            if (!check.problem.empty()) refusal = "The movie " + path + " cannot be read: " + check.problem;
            else if (const std::string cause = NotAMovieCause(check); !cause.empty())
                refusal = "The file " + path + " is not a movie: " + cause;
        }
        if (!refusal.empty()) {
            if (m_strStartFailure.empty()) m_strStartFailure = refusal;
        } else {
            const std::string found = RealPath(path);
            m_stcSourcePath.SetWindowText(found.empty() ? path : found);
            if (given[1] == 's') OnSaveFla();
            else OnSaveAndOpenFla();
        }
        m_eStartOutcome = StartOutcome::CommandLine;
        EndDialog(IDCANCEL);
        return false;
    }
    if (!m_vCommandLine.empty()) {
        const std::string path = ResolveFromStart(JoinArguments(m_vCommandLine, 0));
        // A name the user typed or a file manager handed over: one that cannot be read is said.
        if (const std::string problem = CheckMovieFile(path).problem; problem.empty())
            SelectSource(path);
        else
            m_strLogText = "The movie " + path + " cannot be read: " + problem + "\n";
    }
    // Said once, after the selection's block replaced the log text.
    m_strLogText += m_strPriorityNote;
    if (!m_strLockNote.empty()) m_strLogText += m_strLockNote + "\n";

    // Ready (also when the settings key ended the dialog: the clean-up at close then runs).
    m_dwReady = kReadyMarker;
    m_platform.SetTimer(IDT_REDRAW, kRedrawMs);
    m_nRedrawTimer = IDT_REDRAW;
    return true;
}

void CConverterDlg::ListInstalledFonts() {
    if (m_bFontsListed) return;
    ResetInstalledFontTable();
    for (const std::string& family : m_platform.FontFamilies()) CollectFontName(family);
    m_bFontsListed = true;
}

void CConverterDlg::OnDestroy() {
    if (m_dwReady != kReadyMarker) {
        // The file stays behind, telling the next start to sweep.
        m_fpLock.CloseKeepingFile();
        return;
    }
    m_platform.KillTimer(m_nRedrawTimer);
    ReleaseInstalledFontTable();
    m_bFontsListed = false;
    ReleaseSkin();
    ReleaseMenuImages();
    m_strLogText.clear();
    m_strMessages.clear();
    m_fpLock.Release();
}

}  // namespace tarq
