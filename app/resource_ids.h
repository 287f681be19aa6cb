// Command, control and resource ids of the main dialog, as the options menu and the message
// map know them.
#pragma once

namespace tarq {

// Results of a modal dialog.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr int IDD_CONVERTER_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_OPTIONS_MENU = 175;
inline constexpr int IDR_SAVE_MENU = 148;

// Commands.
inline constexpr int ID_OPEN_SWF = 32771;
inline constexpr int ID_SAVE_MENU = 32772;
inline constexpr int ID_EXIT = 32774;
inline constexpr int ID_ABOUT = 32775;
inline constexpr int ID_SAVE_FLA = 32778;
inline constexpr int ID_SAVE_AND_OPEN_FLA = 32779;
inline constexpr int ID_PROTECT_SWF = 32793;
inline constexpr int ID_HOME_PAGE = 32794;
inline constexpr int ID_COMPRESS_SWF = 32805;

// Options menu items.
inline constexpr int ID_OPTIONS_STATIC_TO_SHAPES = 32780;
// The three static-text items must stay consecutive: the handlers and LoadSettings check 32780 to
// 32782 as one radio group, and OptionsMenu unchecks every held id in that span.
inline constexpr int ID_OPTIONS_STATIC_TO_TEXT = 32781;
inline constexpr int ID_OPTIONS_STATIC_ASK_FONTS = 32782;
// 32783 lies between the static-text and log spans, so neither radio group touches the stay-on-top
// mark.
inline constexpr int ID_OPTIONS_STAY_ON_TOP = 32783;
// 32784 to 32786 form the log radio group; the option string stores append as '1', overwrite as
// '2' and none as '0'.
inline constexpr int ID_OPTIONS_LOG_APPEND = 32784;
inline constexpr int ID_OPTIONS_LOG_OVERWRITE = 32785;
inline constexpr int ID_OPTIONS_LOG_NONE = 32786;
// The sixteen options from 32787 to 32804 are stored as bits in kBitItems's order, not by id:
// 32789 is bit 0 of the first group.
inline constexpr int ID_OPTIONS_FOLDERS_PICTURES = 32787;
inline constexpr int ID_OPTIONS_FOLDERS_SOUNDS = 32788;
inline constexpr int ID_OPTIONS_FOLDERS_FONTS = 32789;
inline constexpr int ID_OPTIONS_FOLDERS_CLOSED = 32790;
inline constexpr int ID_OPTIONS_EXTRACT_PICTURES = 32791;
inline constexpr int ID_OPTIONS_EXTRACT_SOUNDS = 32792;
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
// 32807 to 32810 form the priority radio group; the video items at 32811 and 32812 lie past it, so
// choosing a priority leaves their marks alone.
inline constexpr int ID_OPTIONS_PRIORITY_IDLE = 32807;
inline constexpr int ID_OPTIONS_PRIORITY_NORMAL = 32808;
inline constexpr int ID_OPTIONS_PRIORITY_HIGH = 32809;
inline constexpr int ID_OPTIONS_PRIORITY_REALTIME = 32810;
inline constexpr int ID_OPTIONS_EXTRACT_VIDEOS = 32811;
inline constexpr int ID_OPTIONS_FOLDERS_VIDEOS = 32812;

// The hidden controls of the dialog template.
inline constexpr int IDC_SOURCE_PATH = 1006;
// IDC_BUTTONS to IDC_LINKAGES are stored at the option string's positions in
// kOptionBoxOfPosition's order, not id order: 1019 is position 10, 1018 position 14.
inline constexpr int IDC_BUTTONS = 1007;
inline constexpr int IDC_MORPH_SHAPES = 1008;
inline constexpr int IDC_MAIN_TIMELINE = 1009;
inline constexpr int IDC_SPRITES = 1010;
inline constexpr int IDC_SOUNDS = 1011;
inline constexpr int IDC_SHAPES = 1012;
inline constexpr int IDC_TEXT_FIELDS = 1013;
inline constexpr int IDC_FRAME_ACTIONS = 1014;
inline constexpr int IDC_OBJECT_ACTIONS = 1015;
inline constexpr int IDC_PICTURES = 1016;
// IDC_STATUS, like IDC_SOURCE_PATH and IDC_FONTS_TO_SHAPES, has no position in the option string.
inline constexpr int IDC_STATUS = 1017;
inline constexpr int IDC_STAY_ON_TOP = 1018;
inline constexpr int IDC_ONE_LAYER = 1019;
inline constexpr int IDC_OPEN_AFTER_CONVERSION = 1020;
inline constexpr int IDC_FONTS_TO_SHAPES = 1021;
inline constexpr int IDC_FRAME_LABELS = 1022;
inline constexpr int IDC_LINKAGES = 1023;

}  // namespace tarq
