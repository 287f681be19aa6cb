// Command ids of the options menu items whose check marks the document writer reads.
#pragma once

namespace tarq {

// These ids do not form one run: pictures and sounds sit at 32791 and 32792 but videos at 32811,
// so no id can be worked out from another.
inline constexpr int ID_OPTIONS_EXTRACT_PICTURES = 32791;
inline constexpr int ID_OPTIONS_EXTRACT_SOUNDS = 32792;
inline constexpr int ID_OPTIONS_EXTRACT_VIDEOS = 32811;
inline constexpr int ID_OPTIONS_FOLDERS_PICTURES = 32787;
inline constexpr int ID_OPTIONS_FOLDERS_SOUNDS = 32788;
inline constexpr int ID_OPTIONS_FOLDERS_VIDEOS = 32812;
inline constexpr int ID_OPTIONS_FOLDERS_CLOSED = 32790;
// From here to ID_OPTIONS_LOCK_GUIDES the ids do run without a gap, 32795 through 32804.
inline constexpr int ID_OPTIONS_SHOW_RULERS = 32795;
inline constexpr int ID_OPTIONS_SNAP_OBJECTS = 32796;
inline constexpr int ID_OPTIONS_SNAP_PIXELS = 32797;
inline constexpr int ID_OPTIONS_SHOW_TIMELINE = 32798;
inline constexpr int ID_OPTIONS_SHOW_WORK_AREA = 32799;
inline constexpr int ID_OPTIONS_SHOW_GRID = 32800;
inline constexpr int ID_OPTIONS_SNAP_GRID = 32801;
inline constexpr int ID_OPTIONS_SNAP_GUIDES = 32802;
inline constexpr int ID_OPTIONS_SHOW_GUIDES = 32803;
inline constexpr int ID_OPTIONS_LOCK_GUIDES = 32804;

}  // namespace tarq
