// The About window's texts and the maker's home page, the project's own.
#pragma once

#include <array>

namespace tarq {

// The system-menu item that opens the About window.
inline constexpr unsigned IDM_ABOUTBOX = 0x10;

// Under the reserved example domain until the project has a page of its own.
inline constexpr char kHomePageAddress[] = "https://www.veldmarsh.example/tarq/";

inline constexpr char kAboutTitle[] = "About VELDMARSH TARQ";
inline constexpr std::array<const char*, 5> kAboutLines = {
    "VELDMARSH TARQ",
    "Turns compiled SWF movies back into FLA documents",
    "Version 1.0",
    "Copyright (C) VELDMARSH",
    kHomePageAddress,
};

// The save pop-up's place, in the window's client coordinates.
inline constexpr int kSaveMenuX = 116;
inline constexpr int kSaveMenuY = 24;

}  // namespace tarq
