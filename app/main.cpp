#include <csignal>

#include "app/application.h"

#ifdef TARQ_HAVE_FLTK
#include "platform/fltk/fltk_platform.h"
#endif

int main(int argc, char** argv) {
    // A write past the file size limit must fail with a status, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return tarq::RunApplication(argc, argv, []() -> std::unique_ptr<tarq::Platform> {
#ifdef TARQ_HAVE_FLTK
        return tarq::FltkPlatform::CreateIfDisplay();
#else
        return nullptr;
#endif
    });
}
