// The stored option string: one character per position, '1' for a checked box.
#pragma once

#include <cstddef>
#include <iterator>

#include "app/resource_ids.h"

namespace tarq {

// Positions 0 to 14, box by box.
inline constexpr int kOptionBoxOfPosition[] = {IDC_BUTTONS,       IDC_MORPH_SHAPES,   IDC_MAIN_TIMELINE, IDC_SPRITES,
                                               IDC_SOUNDS,        IDC_SHAPES,         IDC_TEXT_FIELDS,   IDC_FRAME_ACTIONS,
                                               IDC_OBJECT_ACTIONS, IDC_PICTURES,      IDC_ONE_LAYER,     IDC_FRAME_LABELS,
                                               IDC_LINKAGES,      IDC_OPEN_AFTER_CONVERSION, IDC_STAY_ON_TOP};

inline constexpr size_t kStayOnTopPos = 14;
inline constexpr size_t kStaticTextPos = 15;
inline constexpr size_t kLogModePos = 16;
inline constexpr size_t kFirstBitsPos = 17;  // 17 to 20: four groups of menu items, bit by bit
inline constexpr size_t kPriorityPos = 21;

static_assert(kOptionBoxOfPosition[kStayOnTopPos] == IDC_STAY_ON_TOP);
static_assert(std::size(kOptionBoxOfPosition) == kStayOnTopPos + 1);

}  // namespace tarq
