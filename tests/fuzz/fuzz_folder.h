// A private folder for fuzz targets that work on files, removed when the process ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarq::fuzz {

// A plain array: it must outlive the exit handler that removes the folder.
inline char g_folder[] = "/tmp/tarq_fuzz_XXXXXX";

inline const char* Folder() {
    static const bool made = [] {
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
