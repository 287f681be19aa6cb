// The library's items: one per "Symbol N" stream, added here only, so the id index and the
// symbol numbers never drift from the items. The other tables a placement can name grow here
// too, so that every character id is found with one look-up.
#include <utility>

#include "app/ConverterDlg.h"

namespace tarq {

uint32_t CConverterDlg::AddLibraryItem(uint16_t id, LibraryItemKind kind, uint8_t trackAsMenu) {
    const auto index = static_cast<uint32_t>(m_libraryItems.size());
    LibraryItem& item = m_libraryItems.emplace_back();
    item.wCharacterId = id;
    item.kind = kind;
    // A button keeps the flag it was read with; no other kind tracks as a menu.
    item.bTrackAsMenu = kind == LibraryItemKind::Button ? trackAsMenu : 0;
    DefineCharacter(id, CharacterKind::LibraryItem, index);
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
    const DefinedCharacter* found = FindCharacter(id);
    // Items are the strongest kind: an id that has one is held by it.
    return found && found->kind == CharacterKind::LibraryItem ? static_cast<int32_t>(found->index) : kNoItem;
}

namespace {

// Puts `row` at `count` (a failed conversion may have left a longer table) and counts it.
template <typename Row>
uint32_t AppendCounted(std::vector<Row>& table, uint32_t& count, Row row) {
    const uint32_t index = count;
    if (table.size() <= index) table.resize(static_cast<size_t>(index) + 1);
    table[index] = std::move(row);
    ++count;
    return index;
}

}  // namespace

uint32_t CConverterDlg::AddEditText(EditTextEntry row) {
    const uint16_t id = row.wEditId;
    const uint32_t index = AppendCounted(m_pEditTexts, m_run.nEditTexts, std::move(row));
    DefineCharacter(id, CharacterKind::EditText, index);
    return index;
}

uint32_t CConverterDlg::AddStaticText(StaticTextEntry row) {
    const uint16_t id = row.wStaticId;
    const uint32_t index = AppendCounted(m_pStaticTexts, m_run.nStaticTexts, std::move(row));
    DefineCharacter(id, CharacterKind::StaticText, index);
    return index;
}

uint32_t CConverterDlg::AddMorph(MorphEntry row) {
    const uint16_t id = row.wCharacterId;
    const uint32_t index = AppendCounted(m_pMorphs, m_nMorphCount, std::move(row));
    DefineCharacter(id, CharacterKind::Morph, index);
    return index;
}

uint32_t CConverterDlg::AddVideoStream(const VideoStreamEntry& row) {
    const uint32_t index = AppendCounted(m_pVideoStreams, m_nVideoCount, row);
    DefineCharacter(row.wVideoId, CharacterKind::Video, index);
    return index;
}

uint32_t CConverterDlg::AddIdAlias(uint16_t id, uint16_t itemId) {
    const auto index = static_cast<uint32_t>(m_pIdAliases.size());
    m_pIdAliases.push_back({id, itemId});
    DefineCharacter(id, CharacterKind::IdAlias, index);
    return index;
}

void CConverterDlg::DefineCharacter(uint16_t id, CharacterKind kind, uint32_t index) {
    const auto [it, added] = m_characterOfId.try_emplace(id, DefinedCharacter{kind, false, index});
    DefinedCharacter& held = it->second;
    if (!added && held.kind <= kind) {
        held.kind = kind;
        held.index = index;
    }
    if (kind == CharacterKind::Video) held.bVideo = true;
}

const DefinedCharacter* CConverterDlg::FindCharacter(uint16_t id) const {
    const auto it = m_characterOfId.find(id);
    return it == m_characterOfId.end() ? nullptr : &it->second;
}

}  // namespace tarq
