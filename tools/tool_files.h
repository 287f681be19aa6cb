// Files of the compress and protect tools. Their outputs go through AtomicOutput
// (platform/atomic_output.h), so a failed run leaves an existing file of that name as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace tarq {

// The causes both tools give for a file that is no movie.
inline constexpr char kEmptyFileCause[] = "The selected file is empty.\n";
inline constexpr char kNotSwfCause[] = "The selected file is not a SWF: it has no FWS, CWS or ZWS signature.\n";

// The size of an open file, by seeking to its end; the position is left at 0. False when the
// file cannot seek (a directory, a pipe).
[[nodiscard]] bool FileSizeOf(std::FILE* file, uint64_t& size);

// Owns a FILE* and closes it unless released.
class ToolFile {
public:
    explicit ToolFile(std::FILE* file = nullptr) : m_file(file) {}
    // A file given up on is closed whatever fclose says: its writer already failed or never wrote.
    ~ToolFile() { (void)Close(); }
    ToolFile(const ToolFile&) = delete;
    ToolFile& operator=(const ToolFile&) = delete;
    std::FILE* get() const { return m_file; }
    explicit operator bool() const { return m_file != nullptr; }
    void Reset(std::FILE* file) {
        (void)Close();  // only the read files are reset
        m_file = file;
    }
    // fclose's verdict: buffered writes fail only here on a full device. The member is
    // cleared before the call, so no later Close or the destructor can see the closed stream.
    [[nodiscard]] bool Close() {
        std::FILE* file = std::exchange(m_file, nullptr);
        return !file || std::fclose(file) == 0;
    }

private:
    std::FILE* m_file;
};

}  // namespace tarq
