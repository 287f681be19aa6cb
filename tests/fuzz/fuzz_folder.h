// A private folder for fuzz targets that work on files, removed when the process ends. A
// child the fuzzer kills (a timeout) cannot remove its own: the next start removes every
// folder whose process has gone.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarq::fuzz {

inline constexpr char kFolderPrefix[] = "tarq_fuzz_";

// A plain array: it must outlive the exit handler that removes the folder. The process id
// in the name tells a later start whether its owner still runs.
inline char g_folder[64] = {};

inline void RemoveStaleFolders() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        const std::string rest = name.substr(sizeof kFolderPrefix - 1);
        const size_t cut = rest.find('_');
        if (cut == 0 || cut == std::string::npos || rest.find_first_not_of("0123456789") != cut) continue;
        const long owner = std::strtol(rest.substr(0, cut).c_str(), nullptr, 10);
        if (owner <= 0 || owner == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
    }
}

inline const char* Folder() {
    static const bool made = [] {
        RemoveStaleFolders();
        std::snprintf(g_folder, sizeof g_folder, "/tmp/%s%ld_XXXXXX", kFolderPrefix, static_cast<long>(::getpid()));
        if (!mkdtemp(g_folder)) return false;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_folder, ec);
        });
        return true;
    }();
    return made ? g_folder : "/tmp";
}

inline std::string PathOf(const char* name) { return std::string(Folder()) + "/" + name; }

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace tarq::fuzz
