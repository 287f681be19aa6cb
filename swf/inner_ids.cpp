/*
 * Hands out ids for symbols the conversion makes, from a cursor kept in the dialog's
 * m_wNextInnerId and m_bInnerIdsExhausted. InnerIdsInUse marks, in a 65536-entry table, every id
 * of the character index, the item being built and the counted bitmap and sound rows. The dialog's
 * TakeInnerId and TakeInnerIds copy the cursor, scan with the free TakeInnerId against that table,
 * and write the cursor back only when every asked-for id was found.
 */
#include "swf/inner_ids.h"

#include <algorithm>
#include <vector>

#include "app/ConverterDlg.h"

namespace tarq {

std::optional<uint16_t> TakeInnerId(InnerIdCursor& cursor, const std::function<bool(uint16_t)>& inUse) {
    if (cursor.exhausted) return std::nullopt;
    // The counter is 32 bits wide so it can pass 0xFFFF and end the loop; a uint16_t would wrap to
    // 0 and never stop.
    for (uint32_t id = cursor.next; id <= 0xFFFF; ++id) {
        if (inUse(static_cast<uint16_t>(id))) continue;
        // Giving 0xFFFF exhausts the cursor, because next cannot hold 0x10000. For example, with
        // next 0xFFFE and 0xFFFE in use, 0xFFFF is given and no later call finds an id.
        if (id == 0xFFFF) {
            cursor.exhausted = true;
        } else {
            cursor.next = static_cast<uint16_t>(id + 1);
        }
        return static_cast<uint16_t>(id);
    }
    cursor.exhausted = true;
    return std::nullopt;
}

std::vector<bool> CConverterDlg::InnerIdsInUse() const {
    std::vector<bool> used(0x10000, false);
    auto mark = [&](const auto& ids, size_t count) {
        // Only the first `count` entries are counted, and never more than the table holds.
        for (size_t i = 0; i < std::min(count, ids.size()); ++i) used[ids[i]] = true;
    };
    // Every id a placement can name (an alias's target is an item) is taken,
    for (const auto& defined : m_characterOfId) used[defined.first] = true;
    // and so is the item being built (a movie clip whose timeline is being written).
    if (m_wItemBeingBuilt) used[*m_wItemBeingBuilt] = true;
    mark(m_pBitmapIds, m_nBitmapCount);
    mark(m_pSoundIds, m_nSoundCount);
    return used;
}

std::optional<uint16_t> CConverterDlg::TakeInnerId() {
    const std::vector<bool> used = InnerIdsInUse();
    InnerIdCursor cursor{m_wNextInnerId, m_bInnerIdsExhausted};
    const std::optional<uint16_t> id = tarq::TakeInnerId(cursor, [&](uint16_t v) { return used[v]; });
    m_wNextInnerId = cursor.next;
    m_bInnerIdsExhausted = cursor.exhausted;
    return id;
}

std::optional<std::vector<uint16_t>> CConverterDlg::TakeInnerIds(size_t count) {
    const std::vector<bool> used = InnerIdsInUse();
    InnerIdCursor cursor{m_wNextInnerId, m_bInnerIdsExhausted};
    std::vector<uint16_t> ids;
    ids.reserve(count);
    // The table is built once for the batch, yet the ids stay distinct because the cursor moves
    // past each one given.
    while (ids.size() < count) {
        const std::optional<uint16_t> id = tarq::TakeInnerId(cursor, [&](uint16_t v) { return used[v]; });
        if (!id) return std::nullopt;  // the cursor is left as it was
        ids.push_back(*id);
    }
    m_wNextInnerId = cursor.next;
    m_bInnerIdsExhausted = cursor.exhausted;
    return ids;
}

}  // namespace tarq
