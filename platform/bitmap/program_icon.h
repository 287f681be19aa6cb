// The program's icon, drawn at build time beside the program, and the names under which the
// desktop finds the program's window and icon.
#pragma once

#include <optional>
#include <string>

#include "platform/bitmap/bmp_file.h"

namespace tarq {

inline constexpr char kProgramIconFile[] = "tarq-icon.bmp";
// The icon theme's name of the icon, and the window's WM_CLASS: the instance names the
// program (as its desktop entry does), the class is the instance with a capital first letter,
// as X programs write it.
inline constexpr char kIconName[] = "veldmarsh-tarq";
inline constexpr char kWindowInstanceName[] = "veldmarsh-tarq";
inline constexpr char kWindowClassName[] = "Veldmarsh-tarq";
// The big icon as drawn; the small one is made from it.
inline constexpr int kBigIconSide = 32;
inline constexpr int kSmallIconSide = 16;

// The icon beside the program at programPath; none when it is missing, unreadable or not
// the big icon's size.
std::optional<SkinImage> LoadProgramIcon(const std::string& programPath);
// Half the width and height, each pixel the mean of the 2 x 2 it stands for.
SkinImage HalfSize(const SkinImage& image);

}  // namespace tarq
