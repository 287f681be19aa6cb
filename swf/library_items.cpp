// The library's item tables: one row per "Symbol N" stream, in the parallel columns the
// Contents document reads (id, symbol number, kind, stored size and start). Rows enter and are
// completed only here, so the columns and their counters never drift apart.
#include "app/ConverterDlg.h"

namespace tarq {

void CConverterDlg::EnsureItemRow() {
    const size_t need = static_cast<size_t>(m_nItemCount) + 1;
    if (m_pItemIds.size() < need) m_pItemIds.resize(need);
    if (m_pItemSymbolNumbers.size() < need) m_pItemSymbolNumbers.resize(need);
    if (m_pItemIsMovieClip.size() < need) m_pItemIsMovieClip.resize(need);
    if (m_pItemIsButton.size() < need) m_pItemIsButton.resize(need);
    if (m_pItemTrackAsMenu.size() < need) m_pItemTrackAsMenu.resize(need);
    if (m_pItemSizes.size() < need) m_pItemSizes.resize(need);
    if (m_pItemStarts.size() < need) m_pItemStarts.resize(need);
}

void CConverterDlg::BeginLibraryItem(uint16_t id, uint8_t trackAsMenu) {
    EnsureItemRow();
    m_pItemIds[m_nItemCount] = id;
    m_pItemTrackAsMenu[m_nItemCount] = trackAsMenu;
}

uint32_t CConverterDlg::TakeItemRowBeforePending(uint16_t id) {
    const uint32_t slot = m_nItemCount;
    const size_t need = static_cast<size_t>(slot) + 2;
    EnsureItemRow();
    if (m_pItemIds.size() < need) m_pItemIds.resize(need);
    m_pItemIds[slot + 1] = m_pItemIds[slot];
    m_pItemIds[slot] = id;
    return slot;
}

uint32_t CConverterDlg::ReserveLibraryItem(uint16_t id) {
    EnsureItemRow();
    const uint32_t item = m_nItemCount;
    m_pItemIds[item] = id;
    ++m_nItemCount;
    return item;
}

void CConverterDlg::AddLibraryItem(uint32_t item, uint16_t id, LibraryItemKind kind, const StoreResult& stored) {
    if (item >= m_nItemCount) item = ReserveLibraryItem(id);
    m_pItemIds[item] = id;
    m_pItemSizes[item] = stored.size;
    m_pItemStarts[item] = stored.start;
    m_pItemSymbolNumbers[item] = m_storage.m_wNextSymbolNumber;
    m_pItemIsMovieClip[item] = kind == LibraryItemKind::MovieClip ? 1 : 0;
    m_pItemIsButton[item] = kind == LibraryItemKind::Button ? 1 : 0;
    // A button keeps the flag it was read with; no other kind tracks as a menu.
    if (kind != LibraryItemKind::Button) m_pItemTrackAsMenu[item] = 0;
    ++m_storage.m_wNextSymbolNumber;
    ++m_nSymbolStreams;
}

}  // namespace tarq
