// The program's window as the window manager sees it: its own class and its own icons.
#include <gtest/gtest.h>

#include <cctype>

#include "window_manager_fixture.h"

namespace tarq {
namespace {

using DesktopWindow = WindowManagerTest;

// The sizes of the icons in a _NET_WM_ICON property printed by xprop as numbers: each icon is
// its width, its height and width x height pixels.
std::vector<std::pair<long, long>> IconSizes(const std::string& printed) {
    std::vector<long> numbers;
    const size_t equals = printed.find('=');
    if (equals == std::string::npos) return {};
    long value = -1;
    for (size_t k = equals + 1; k <= printed.size(); ++k) {
        const bool digit = k < printed.size() && std::isdigit(static_cast<unsigned char>(printed[k]));
        if (digit) value = (value < 0 ? 0 : value * 10) + (printed[k] - '0');
        else if (value >= 0) {
            numbers.push_back(value);
            value = -1;
        }
    }
    std::vector<std::pair<long, long>> sizes;
    for (size_t at = 0; at + 2 <= numbers.size();) {
        const long width = numbers[at], height = numbers[at + 1];
        sizes.push_back({width, height});
        at += 2 + static_cast<size_t>(width * height);
    }
    return sizes;
}

TEST_F(DesktopWindow, CarriesTheProgramsClassAndItsBigAndSmallIcon) {
    auto run = StartTarq();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    const std::string wmClass = test::RunProcess({"xprop", "-display", display, "-id", window, "WM_CLASS"}).out;
    EXPECT_EQ(wmClass, "WM_CLASS(STRING) = \"veldmarsh-tarq\", \"Veldmarsh-tarq\"\n");
    // -notype with a plain format: the numbers, not xprop's picture of the icon.
    const std::string icons = test::RunProcess({"xprop", "-display", display, "-id", window, "-notype", "-f",
                                                "_NET_WM_ICON", "32c", "_NET_WM_ICON"})
                                  .out;
    EXPECT_EQ(IconSizes(icons), (std::vector<std::pair<long, long>>{{32, 32}, {16, 16}})) << icons.substr(0, 200);
    EXPECT_EQ(CloseWithAltF4(run, window), 0);
}

}  // namespace
}  // namespace tarq
