#include "app/application.h"

#include <cstdio>

#include "platform/work_folder.h"

namespace tarq {

// Until start-up, settings and the convert command exist, the program prepares its work
// folder and says where it is.
int RunApplication(int, char**) {
    const WorkFolderStatus folder = OpenWorkFolder();
    if (!folder.ok) {
        std::fprintf(stderr, "VELDMARSH TARQ: %s\n", folder.error.c_str());
        return 1;
    }
    std::printf("VELDMARSH TARQ work folder: %s\n", folder.path.c_str());
    return 0;
}

}  // namespace tarq
