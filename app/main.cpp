#include <csignal>
#include <cstdlib>

#include "app/application.h"
#include "platform/atomic_output.h"

#ifdef TARQ_HAVE_FLTK
#include "platform/fltk/fltk_platform.h"
#endif

int main(int argc, char** argv) {
    // A write past the file size limit must fail with a status, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    tarq::InstallOutputSignalHandlers();
    // Runs the program as on a file system without unnamed files (the tests' seam).
    if (const char* refuse = std::getenv("TARQ_REFUSE_UNNAMED_FILES"); refuse && *refuse == '1') {
        tarq::RefuseUnnamedOutputs(true);
    }
    return tarq::RunApplication(argc, argv, []() -> std::unique_ptr<tarq::Platform> {
#ifdef TARQ_HAVE_FLTK
        return tarq::FltkPlatform::CreateIfDisplay();
#else
        return nullptr;
#endif
    });
}
