/*
 * Creates a unique folder under the test framework's temporary directory with mkdtemp and deletes
 * it recursively on destruction. If creation fails, the test gets a non-fatal failure and path_
 * stays empty, which the destructor treats as nothing to remove. The free helpers write, read,
 * test and list paths for fixtures.
 */
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace tarq {

ScratchFolder::ScratchFolder() {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + "tarq-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data())) {
        path_ = name.data();
    } else {
        ADD_FAILURE() << "cannot create a scratch folder under " << base;
    }
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code error;
    // Tests may leave folders without write permission behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    // Both calls report through error instead of throwing, so a folder that cannot be removed is
    // left behind without a message.
    std::filesystem::remove_all(path_, error);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // True only if the stream stayed good through the open, write and flush; a path that cannot be
    // opened gives false.
    return static_cast<bool>(out.flush());
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A missing folder sets error and the iterator yields nothing, so the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tarq
