/*
 * Keeps check marks in a map ordered by command id, so a radio group is the run of held ids from
 * its first to its last; checking an id never added changes nothing.
 */
#include "app/options_menu.h"

namespace tarq {

void OptionsMenu::AddItem(int commandId, bool checked) { items_[commandId] = checked; }

unsigned OptionsMenu::CheckMenuItem(int commandId, bool checked) {
    auto it = items_.find(commandId);
    if (it == items_.end()) return kMenuItemMissing;
    unsigned previous = it->second ? MF_CHECKED : MF_UNCHECKED;
    it->second = checked;
    return previous;
}

bool OptionsMenu::CheckMenuRadioItem(int first, int last, int commandId) {
    if (commandId < first || commandId > last || !HasItem(commandId)) return false;
    // Ids in the range that were never added are skipped, not created.
    for (auto it = items_.lower_bound(first); it != items_.end() && it->first <= last; ++it)
        it->second = it->first == commandId;
    return true;
}

unsigned OptionsMenu::GetMenuState(int commandId) const {
    auto it = items_.find(commandId);
    if (it == items_.end()) return kMenuItemMissing;
    return it->second ? MF_CHECKED : MF_UNCHECKED;
}

}  // namespace tarq
