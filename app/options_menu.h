// The options menu as the program reads it: check marks by command id. Readers ask it at the
// moment of use; the settings are its only writer besides the option handlers.
#pragma once

#include <cstdint>
#include <map>

namespace tarq {

inline constexpr unsigned MF_UNCHECKED = 0x0000;
inline constexpr unsigned MF_CHECKED = 0x0008;
// What GetMenuState and CheckMenuItem answer for an id the menu does not hold.
inline constexpr unsigned kMenuItemMissing = 0xFFFFFFFFu;

class OptionsMenu {
public:
    // Adds an item (or sets the mark of one already there).
    void AddItem(int commandId, bool checked);
    bool HasItem(int commandId) const { return items_.count(commandId) != 0; }

    // Sets the mark; returns the previous state (MF_CHECKED or MF_UNCHECKED), or
    // kMenuItemMissing when there is no such item.
    unsigned CheckMenuItem(int commandId, bool checked);
    // Checks `commandId` and unchecks every other item of first..last; false when the id is
    // outside the range or not an item.
    bool CheckMenuRadioItem(int first, int last, int commandId);
    unsigned GetMenuState(int commandId) const;
    bool IsChecked(int commandId) const { return GetMenuState(commandId) == MF_CHECKED; }

private:
    std::map<int, bool> items_;
};

}  // namespace tarq
