// Types that the dialog's app members need; included by app/ConverterDlg.h before the class.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/hidden_controls.h"
#include "app/options_menu.h"
#include "app/repeated_log_lines.h"
#include "app/resource_ids.h"
#include "platform/Platform.h"
#include "platform/bitmap/bmp_file.h"
#include "platform/instance_lock.h"
#include "platform/registry/registry_store.h"
#include "platform/text/skin_text.h"

namespace tarq {

class CConverterDlg;
// A handler of the message map, reached from a command id.
using CommandHandler = void (CConverterDlg::*)();

// m_dwReady once an interactive start-up has completed.
inline constexpr uint32_t kReadyMarker = 0x987789;

// The element counters, in the order the log entry reports them.
enum ElementCount : int {
    kCountButtons,
    kCountLinkages,
    kCountMorphShapes,
    kCountPictures,
    kCountShapes,
    kCountSounds,
    kCountSprites,
    kCountTextFields,
    kCountFrameLabels,
    kCountVideos,
    kElementCountKinds
};

// The progress bar: at most this many pixels long, and the panel repainted when it grows.
inline constexpr uint32_t kProgressBarLength = 329;
inline constexpr Rect kProgressBarRect{172, 10, 501, 24};
inline constexpr Rect kRightPanelRect{172, 0, 512, 512};
inline constexpr Rect kWholeSkinRect{0, 0, 512, 512};

// A real pump at most this often; calls in between cost one clock read.
inline constexpr uint64_t kPumpIntervalMs = 15;

// Pump clock stride: at most this many fast calls pass between two clock reads.
inline constexpr uint32_t kMaxPumpSkip = 15;

// What the conversion driver reports back to the convert command.
enum class [[nodiscard]] ConvertOutcome { Converted, NotAMovie, Failed };
struct [[nodiscard]] ConvertStatus {
    ConvertOutcome outcome = ConvertOutcome::Failed;
    std::string cause;  // empty when converted
};
// The conversion driver as the convert command calls it (swfPath, flaPath).
using ConversionDriver = std::function<ConvertStatus(CConverterDlg&, const std::string&, const std::string&)>;
// The line of a failed conversion, naming the movie: the failed task's line, and the box of a
// run without the window (app/convert_command.cpp).
std::string ConversionFailureLine(const std::string& swfPath, const ConvertStatus& status);
// Every line of `lines` that is not empty on the standard error stream, after the program's name.
void SayOnStandardError(std::string_view lines);

// How a start ended, for the process's exit code.
enum class [[nodiscard]] StartOutcome {
    Interactive,      // reached the ready state
    DirectXTooOld,    // the DirectX box ended it
    SecondInstance,   // another instance holds the lock
    NoSettingsKey,    // the settings key could not be opened
    CommandLine,      // a switch command line ran (or named an unknown switch)
    NoWorkFolder,     // the work folder could not be entered
};

// Where the task entries go, read from the Logfile items at the moment of writing.
enum class LogMode { Append, Overwrite, None };

// The settings: key, value and default string.
inline constexpr char kSettingsKey[] = "Software\\VELDMARSH\\TARQ";
inline constexpr char kUpdateFlagValue[] = "UpdateFlag";
inline constexpr uint32_t kUpdateFlag = 0xCACAC000;
inline constexpr char kDefaultOptionString[] = "11111111110110000?8661";
inline constexpr size_t kOptionStringLength = 22;

// Timers of the main window.
inline constexpr unsigned IDT_DELETE_LEFTOVERS = 0x44656C42;  // "DelB"
inline constexpr unsigned IDT_REDRAW = 0x52656472;            // "Redr"
inline constexpr unsigned kLeftoverSweepMs = 100;
inline constexpr unsigned kRedrawMs = 5000;
// A switch command line waits this long between tries for the lock.
inline constexpr unsigned kLockRetryMs = 600;
// Pumps before the lock is tried, so that a starting shell verb settles first.
inline constexpr int kPumpsBeforeLock = 10000;

// The skinned window: files, geometry, timers of the scroll bar and the pressed item's kind.
inline constexpr int kSkinFileCount = 24;
inline constexpr int kOptionRowCount = 12;
inline constexpr int kCommandRowCount = 5;
inline constexpr int kSkinLineHeight = 12;
inline constexpr int kThumbTopMin = 60;
inline constexpr int kThumbTravel = 385;
inline constexpr int kPageLines = 36;
inline constexpr unsigned IDT_SCROLL_LINE = 1;
inline constexpr unsigned IDT_PAGE_DOWN = 2;
inline constexpr unsigned IDT_PAGE_UP = 3;
inline constexpr unsigned kScrollRepeatMs = 100;
// Key flags of a mouse move: the left button is down.
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr Rect kLeftUpperPanelRect{0, 0, 170, 301};
inline constexpr Rect kLeftLowerPanelRect{0, 302, 170, 512};
inline constexpr Rect kLeftPanelRect{0, 0, 170, 512};
// Composed during a scroll tick: the log view and the scroll bar beside it.
inline constexpr Rect kLogColumnRect{191, 48, 504, 482};
enum class SkinItemKind : uint8_t { None, OptionRow, CommandRow, ScrollPart };

}  // namespace tarq
