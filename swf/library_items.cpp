// The library's items: one per "Symbol N" stream, added here only, so the id index and the
// symbol numbers never drift from the items.
#include "app/ConverterDlg.h"

namespace tarq {

uint32_t CConverterDlg::AddLibraryItem(uint16_t id, LibraryItemKind kind, uint8_t trackAsMenu) {
    const auto index = static_cast<uint32_t>(m_libraryItems.size());
    LibraryItem& item = m_libraryItems.emplace_back();
    item.wCharacterId = id;
    item.kind = kind;
    // A button keeps the flag it was read with; no other kind tracks as a menu.
    item.bTrackAsMenu = kind == LibraryItemKind::Button ? trackAsMenu : 0;
    m_itemOfId[id] = index;
    if (m_wItemBeingBuilt == id) m_wItemBeingBuilt.reset();
    return index;
}

void CConverterDlg::StoreLibraryItem(uint32_t item, const StoreResult& stored) {
    LibraryItem& row = m_libraryItems[item];
    row.nStoredSize = stored.size;
    row.nStoredStart = stored.start;
    row.wSymbolNumber = m_storage.m_wNextSymbolNumber;
    ++m_storage.m_wNextSymbolNumber;
    ++m_nSymbolStreams;
}

int32_t CConverterDlg::FindLibraryItem(uint16_t id) const {
    const auto it = m_itemOfId.find(id);
    return it == m_itemOfId.end() ? kNoItem : static_cast<int32_t>(it->second);
}

}  // namespace tarq
