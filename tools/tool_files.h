// Files of the compress and protect tools: outputs are written under a temporary name beside
// their destination and renamed over it only once complete, so a failed run leaves an
// existing file of that name as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace tarq {

// Everything before the last '/', or "." when there is none.
std::string DestinationFolderOf(const std::string& path);

// A new, empty file in `folder` that did not exist before, opened "wb" (permissions as for
// any new file); its path goes to `path`. Null when none could be made.
std::FILE* CreateTempBeside(const std::string& destination, std::string& path);

// Renames a finished temporary over the destination; removes it when that fails.
bool CommitTemp(const std::string& tempPath, const std::string& destination);

// The size of an open file, by seeking to its end; the position is left at 0. False when the
// file cannot seek (a directory, a pipe).
bool FileSizeOf(std::FILE* file, uint64_t& size);

// Owns a FILE* and closes it unless released.
class ToolFile {
public:
    explicit ToolFile(std::FILE* file = nullptr) : m_file(file) {}
    ~ToolFile() { Close(); }
    ToolFile(const ToolFile&) = delete;
    ToolFile& operator=(const ToolFile&) = delete;
    std::FILE* get() const { return m_file; }
    explicit operator bool() const { return m_file != nullptr; }
    void Reset(std::FILE* file) {
        Close();
        m_file = file;
    }
    // fclose's verdict: buffered writes fail only here on a full device. The member is
    // cleared before the call, so no later Close or the destructor can see the closed stream.
    bool Close() {
        std::FILE* file = std::exchange(m_file, nullptr);
        return !file || std::fclose(file) == 0;
    }

private:
    std::FILE* m_file;
};

}  // namespace tarq
