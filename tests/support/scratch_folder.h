// A fresh private folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

namespace tarq {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole-file helpers for fixtures.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);
bool PathExists(const std::string& path);
// Every name in a folder but "." and "..", sorted: what `ls -A` shows; none for a missing folder.
std::vector<std::string> FolderNamesIn(const std::string& folder);

}  // namespace tarq
