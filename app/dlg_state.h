// Types that the dialog's app members need; included by app/ConverterDlg.h before the class.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/hidden_controls.h"
#include "app/options_menu.h"
#include "app/resource_ids.h"
#include "platform/Platform.h"
#include "platform/instance_lock.h"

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

// The line buffer each conversion gets.
inline constexpr uint32_t kLineBufferSize = 131072;

// The progress bar: at most this many pixels long, and the panel repainted when it grows.
inline constexpr uint32_t kProgressBarLength = 329;
inline constexpr Rect kProgressBarRect{172, 10, 501, 24};
inline constexpr Rect kRightPanelRect{172, 0, 512, 512};
inline constexpr Rect kWholeSkinRect{0, 0, 512, 512};

// A real pump at most this often; calls in between cost one clock read.
inline constexpr uint64_t kPumpIntervalMs = 15;

}  // namespace tarq
