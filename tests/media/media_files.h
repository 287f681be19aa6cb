// Files, folders and outside tools for the media tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarq::testing {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, which
// the tests read as "no file written". The extra parentheses around the first iterator keep the
// line from parsing as a function declaration.
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file is truncated first, so a longer old file leaves no stale tail behind the new bytes.
inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Assembles four bytes little-endian, so bytes 2C 01 00 00 give 300. at() throws std::out_of_range
// on a vector that is too short, so a short WAVE fails the test instead of reading past its end.
inline uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}
inline uint16_t Le16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

// Runs a command line built by the test from its own paths; its standard output.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    // Output is gathered until fread returns 0. pclose gives the wait status, so 0 means the
    // command ran and exited with code 0; *status is -1 when popen itself fails.
    std::string output;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
        const int rc = pclose(p);
        if (status) *status = rc;
    } else if (status) {
        *status = -1;
    }
    return output;
}

// The exit status is dropped here. A missing tool or a failing command shows up only as short or
// empty bytes, which the callers compare against their expectations.
inline Bytes RunBytes(const std::string& command) {
    const std::string out = RunCommand(command);
    return Bytes(out.begin(), out.end());
}

// A fresh folder per test, removed afterwards.
class MediaFolderTest : public ::testing::Test {
protected:
    // The process id and the suite and test names keep folders of parallel or repeated runs apart.
    // Slashes from parameterised names become underscores so the name stays one path component.
    // remove_all before creating the folder clears anything a crashed run left under the same
    // name.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("tarq_media_") + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                           "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Valid only after SetUp has set dir_.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

}  // namespace tarq::testing
