#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace tarq {
namespace {

// Core code and its tests run without a display: no toolkit library may be linked in.
TEST(Linkage, UnitTestsLinkNoToolkit) {
    // /proc/self inside the pipe would be the shell; name this executable itself.
    std::array<char, 4096> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(length, 0);
    const std::string command = "ldd '" + std::string(self.data(), static_cast<size_t>(length)) + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
    ASSERT_EQ(::pclose(pipe), 0) << output;
    ASSERT_NE(output.find("libc.so"), std::string::npos) << "ldd listed nothing:\n" << output;
    EXPECT_EQ(output.find("libfltk"), std::string::npos) << output;
    EXPECT_EQ(output.find("libX11"), std::string::npos) << output;
}

}  // namespace
}  // namespace tarq
