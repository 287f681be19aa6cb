// What the picture handlers share: their intermediate files in the work folder, open files
// whose close is checked, and the extraction copy of a pixel picture.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/atomic_output.h"

namespace tarq::pictures {

inline std::string SystemError() { return std::strerror(errno); }

inline TagStatus WriteFailure(const std::string& why) {
    return TagStatus::Fail(WriteCause(why));
}

// The handler's intermediate files, deleted however it returns.
class WorkFiles {
public:
    WorkFiles(const CConverterDlg& dlg, std::initializer_list<const char*> names) {
        for (const char* name : names) m_paths.push_back(dlg.WorkPath(name));
    }
    ~WorkFiles() {
        for (const std::string& path : m_paths) ::unlink(path.c_str());
    }
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

private:
    std::vector<std::string> m_paths;
};

// An open file; Close reports what fclose says.
struct OpenFile {
    std::FILE* f = nullptr;
    OpenFile() = default;
    explicit OpenFile(std::FILE* file) : f(file) {}
    ~OpenFile() {
        if (f) std::fclose(f);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool Close() {
        std::FILE* file = f;
        f = nullptr;
        return std::fclose(file) == 0;
    }
};

// The ".bmp" copy of a picture. One that the folder has no room for is not begun; one that
// cannot be finished is dropped; either with one line. One still open when the handler gives
// up is dropped too, and an older copy stays as it was.
class PictureCopy {
public:
    explicit PictureCopy(CConverterDlg& dlg) : m_dlg(dlg) {}
    PictureCopy(const PictureCopy&) = delete;
    PictureCopy& operator=(const PictureCopy&) = delete;

    // bytes: the length of the finished copy.
    void Open(const std::optional<std::string>& path, uint64_t bytes) {
        if (!path) return;
        m_path = *path;
        if (!m_dlg.PictureCopyFits(m_path, bytes)) return;
        if (!m_out.Open(m_path)) m_dlg.DropPictureCopy(m_path, m_out.Error());
    }
    bool Active() const { return m_out.IsOpen(); }
    void Append(const uint8_t* bytes, size_t size) {
        if (m_out.IsOpen() && !m_out.Write(bytes, size)) Drop();
    }
    void WriteAt(uint64_t offset, const uint8_t* bytes, size_t size) {
        if (!m_out.IsOpen()) return;
        if (fseeko(m_out.File(), static_cast<off_t>(offset), SEEK_SET) != 0) return Drop();
        Append(bytes, size);
    }
    void Finish() {
        if (m_out.IsOpen() && !m_out.Commit()) m_dlg.DropPictureCopy(m_path, m_out.Error());
    }

private:
    void Drop() {
        const std::string why = SystemError();
        m_out.Abandon();
        m_dlg.DropPictureCopy(m_path, why);
    }

    CConverterDlg& m_dlg;
    std::string m_path;
    AtomicOutput m_out;
};

inline bool WriteBytes(std::FILE* file, std::span<const uint8_t> bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace tarq::pictures
