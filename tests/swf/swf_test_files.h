// Files, folders and outside tools for the SWF layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/swf_builder.h"

namespace tarq::test {

// A fresh folder under the test temp dir, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

Bytes ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

// Runs a shell command line built from our own paths; returns its exit status.
int RunCommand(const std::string& commandLine);

// python3's zlib: the stream for `data` at `level`, with or without its Adler-32 trailer.
Bytes PythonZlib(const Bytes& data, int level, bool trailer = true);

// `gzip -dc` of a file; `ok` false when gzip fails.
Bytes GunzipWithTool(const std::string& path, bool& ok);

// An FWS movie of 8 header bytes and `body` (FileLength = its size unless given).
Bytes FwsMovie(const Bytes& body, uint8_t version = 6);

// A file opened on the bytes (a real temporary file, read and write).
std::FILE* FileWith(const Bytes& bytes);

}  // namespace tarq::test
