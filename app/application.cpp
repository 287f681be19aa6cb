#include "app/application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ConverterDlg.h"
#include "app/run_conversion_driver.h"
#include "app/first_run_install.h"
#include "platform/atomic_output.h"
#include "platform/scripted/script_file_platform.h"
#include "platform/work_folder.h"

namespace tarq {

namespace {

constexpr int kExitScriptMismatch = 3;
constexpr int kExitTaskFailed = 2;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string CurrentDirectory() {
    std::string path(4096, '\0');
    if (!::getcwd(path.data(), path.size())) return {};
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

// A start that cannot go on: said on the standard error stream, and to the user in the way the
// run has one: the transcript's failed line in a scripted run, a box on the desktop.
void ReportStartFailure(Platform& platform, ScriptFilePlatform* scripted, const std::string& text,
                        const char* title = "VELDMARSH TARQ Error", BoxIcon icon = BoxIcon::Exclamation) {
    std::fprintf(stderr, "VELDMARSH TARQ: %s\n", text.c_str());
    if (scripted) scripted->NoteFailedTask(text);
    else platform.MessageBox(text, title, BoxButtons::Ok, icon);
}

}  // namespace

int RunApplication(int argc, char** argv, const DesktopPlatformFactory& desktop) {
    const std::string startDirectory = CurrentDirectory();

    std::unique_ptr<Platform> platform;
    ScriptFilePlatform* scripted = nullptr;
    std::unique_ptr<std::FILE, FileCloser> transcript;
    const char* scriptPath = std::getenv("TARQ_SCRIPT");
    if (scriptPath && *scriptPath) {
        AnswerScript answers;
        const AnswerScriptStatus loaded = LoadAnswerScript(scriptPath, answers);
        if (!loaded.ok) {
            std::fprintf(stderr, "VELDMARSH TARQ: %s: %s\n", scriptPath, loaded.error.c_str());
            return kExitScriptMismatch;
        }
        const char* transcriptPath = std::getenv("TARQ_TRANSCRIPT");
        if (transcriptPath && *transcriptPath) {
            transcript.reset(std::fopen(transcriptPath, "w"));
            if (!transcript) {
                std::fprintf(stderr, "VELDMARSH TARQ: cannot write the transcript %s\n", transcriptPath);
                return kExitScriptMismatch;
            }
        }
        auto platformOfScript = std::make_unique<ScriptFilePlatform>(ScriptFilePlatform::Mode::Scripted,
                                                                     std::move(answers),
                                                                     transcript ? transcript.get() : stderr);
        scripted = platformOfScript.get();
        platform = std::move(platformOfScript);
    } else if (desktop) {
        platform = desktop();
    }
    // Nobody could see a box or answer a dialog: the run ends before anything is done.
    if (!platform) {
        std::fprintf(stderr, "VELDMARSH TARQ: no display: set DISPLAY, or run with TARQ_SCRIPT\n");
        return kExitTaskFailed;
    }

    // Nothing is installed or written before the work folder is known to take files.
    const WorkFolderStatus folder = OpenWorkFolder();
    if (!folder.ok) {
        ReportStartFailure(*platform, scripted, folder.error);
        return kExitTaskFailed;
    }

    // Named temporaries are recorded here; the start that takes the instance lock sweeps those
    // of killed runs.
    SetOutputRecordFolder(folder.path);

    int exitCode = 0;
    bool startFailed = false;
    {
        CConverterDlg dlg(*platform);
        dlg.m_szWorkFolder = folder.path;
        dlg.m_registry = RegistryStore(folder.path + "/" + kRegistryFolderName);
        dlg.m_strStartDirectory = startDirectory;
        dlg.m_strApplicationsFolder = ApplicationsFolderFromProcess();
        for (int i = 1; i < argc; ++i) dlg.m_vCommandLine.emplace_back(argv[i]);
        dlg.m_convertDriver = RunConversionDriver;

        dlg.DoModal();

        exitCode = dlg.ProgramExitCode();
        startFailed = !dlg.m_strStartFailure.empty();
        // A second instance is no error: the user's window is the running one.
        if (startFailed && dlg.m_eStartOutcome == StartOutcome::SecondInstance)
            ReportStartFailure(*platform, scripted, dlg.m_strStartFailure, "VELDMARSH TARQ", BoxIcon::Information);
        else if (startFailed)
            ReportStartFailure(*platform, scripted, dlg.m_strStartFailure);
        // A conversion started from the command line has no window to say its end in: a box
        // names the movie and the cause (its messages went to stderr as the conversion ended).
        if (dlg.m_eStartOutcome == StartOutcome::CommandLine && !scripted) {
            for (const std::string& line : dlg.m_vFailedTaskLines)
                platform->MessageBox(line, "VELDMARSH TARQ Error", BoxButtons::Ok, BoxIcon::Exclamation);
        }
        // A scripted run is read by a machine: a failed menu task must show in its exit code.
        if (scripted && !dlg.m_vFailedTaskLines.empty()) {
            for (const std::string& line : dlg.m_vFailedTaskLines) scripted->NoteFailedTask(line);
            if (exitCode == 0) exitCode = kExitTaskFailed;
        }
    }
    if (scripted) {
        scripted->FinishScript();
        // A start that failed leaves the script's lines unused; its own code says why the run ended.
        if (scripted->HadUnexpected() && !startFailed) exitCode = kExitScriptMismatch;
    }
    return exitCode;
}

}  // namespace tarq
