#include <csignal>

#include "app/application.h"

int main(int argc, char** argv) {
    // A write past the file size limit must fail with a status, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return tarq::RunApplication(argc, argv);
}
