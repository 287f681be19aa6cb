#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "app/ConverterDlg.h"
#include "app/run_conversion_driver.h"
#include "app/path_rules.h"

namespace tarq {

namespace {

constexpr char kErrorTitle[] = "VELDMARSH TARQ Error";
constexpr char kSwfFilter[] = "SWF-files (*.swf)|*.SWF";
constexpr char kFlaFilter[] = "FLA-files (*.fla)|*.FLA";
// A source path this short cannot name a movie; it is taken as no source at all.
constexpr size_t kShortestSourcePath = 8;

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

std::string ConversionFailureLine(const std::string& swfPath, const ConvertStatus& status) {
    if (status.outcome == ConvertOutcome::NotAMovie) return "The file " + swfPath + " is not a movie: " + status.cause;
    return "The movie " + swfPath + " cannot be converted: " + status.cause;
}

void SayOnStandardError(std::string_view lines) {
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        if (!line.empty()) std::fprintf(stderr, "VELDMARSH TARQ: %.*s\n", static_cast<int>(line.size()), line.data());
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }
    std::fflush(stderr);
}

void CConverterDlg::SelectSource(const std::string& path) {
    m_stcSourcePath.SetWindowText(path);
    m_strLastChosenMovie = path;
    m_strLogText = SourceSelectedBlock(path, m_chPathSeparator);
}

std::string CConverterDlg::OpenDialogFolder() const {
    // The folder of the movie chosen last, else where the program was started; never the
    // work folder, which is current while the program runs.
    const std::string& source = m_strLastChosenMovie;
    const size_t slash = source.rfind('/');
    if (!source.empty() && source[0] == '/' && slash != std::string::npos) {
        const std::string folder = slash == 0 ? std::string("/") : source.substr(0, slash);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
    }
    return m_strStartDirectory;
}

void CConverterDlg::OnOpenSwf() {
    FileDialogRequest request;
    request.filter = kSwfFilter;
    request.mustExist = true;
    request.folder = OpenDialogFolder();
    while (true) {
        const std::optional<std::string> chosen = m_platform.OpenFileDialog(request);
        if (!chosen) return;
        const std::string path = ResolveFromStart(*chosen);
        // The dialog insists on an existing file: ask again.
        if (!IsExistingFile(path)) continue;
        SelectSource(path);
        return;
    }
}

void CConverterDlg::OnDropFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    SelectSource(paths[0]);
    PaintSkinRect(kRightPanelRect);
}

void CConverterDlg::OnSaveFla() { ConvertSwf(0); }

void CConverterDlg::OnSaveAndOpenFla() { ConvertSwf(1); }

void CConverterDlg::ConvertSwf(uint8_t openAfter) {
    const std::string source = m_stcSourcePath.GetWindowText();
    if (source.size() < kShortestSourcePath) {
        m_platform.MessageBox("No Source SWF selected...", kErrorTitle, BoxButtons::Ok, BoxIcon::Exclamation);
        return;
    }
    TaskScope task(*this);
    PumpMessages();

    const std::string swfPath = source;
    std::string proposed = DefaultFlaName(source);
    if (proposed.size() >= PATH_MAX) proposed = source;
    FileDialogRequest request;
    request.filter = kFlaFilter;
    request.defaultName = proposed;
    request.proposedStem = ProposedStem(proposed, &ApplyFlaExtension);
    const std::optional<std::string> chosen = m_platform.SaveFileDialog(request);
    if (!chosen) return;
    const std::string flaPath = ApplyFlaExtension(ResolveFromStart(*chosen));
    if (const std::optional<MediaFolders> folders = MediaFolderNames(flaPath, m_chPathSeparator)) {
        m_strPicturesFolder = folders->pictures;
        m_strSoundsFolder = folders->sounds;
        m_strVideosFolder = folders->videos;
    }

    m_platform.EnableWindow(false);
    m_bConverting = 1;
    m_strMessages.clear();
    // Started from the command line, the window never shows: a small box says what runs.
    const bool windowHidden = IsSwitchCommandLine();
    if (windowHidden) m_platform.ShowProgressBox("Converting " + FileNameOf(swfPath, m_chPathSeparator),
                                                 "Converting " + swfPath + "\nto " + flaPath);
    const ConvertStatus status =
        m_convertDriver ? m_convertDriver(*this, swfPath, flaPath) : RunConversionDriver(*this, swfPath, flaPath);
    if (windowHidden) m_platform.CloseProgressBox();
    m_lastConvertStatus = status;
    if (status.outcome != ConvertOutcome::Converted) m_vFailedTaskLines.push_back(ConversionFailureLine(swfPath, status));

    // An FLA that was not written is not worth opening. The desktop's opener runs on its own and
    // says nothing back, so a desktop without an application for FLA files is said here.
    if (openAfter && status.outcome == ConvertOutcome::Converted) {
        if (!m_platform.HasOpenerFor(flaPath))
            m_strMessages += "No application opens FLA files on this desktop: " + flaPath + " is not opened.\n";
        else if (!m_platform.ShellOpen(flaPath))
            m_strMessages += "The desktop's opener (xdg-open) cannot be started: " + flaPath + " is not opened.\n";
    }

    m_strLogText += m_strMessages;
    // The end names what was written.
    if (status.outcome == ConvertOutcome::Converted)
        AppendLogLine("FLA written:" + SpacedPath(flaPath, m_chPathSeparator));
    // Nobody sees the messages of a run without the window: the terminal hears them.
    if (windowHidden) {
        std::string said = m_strMessages;
        if (status.outcome == ConvertOutcome::Converted) said += "FLA written: " + flaPath + "\n";
        SayOnStandardError(said);
    }
    PaintSkinRect(kWholeSkinRect);
    m_bConverting = 0;
    m_platform.EnableWindow(true);

    // Built also when no file is written: building it empties the missing-font list.
    LogTaskEntry(BuildConversionEntry(swfPath, flaPath));
}

}  // namespace tarq
