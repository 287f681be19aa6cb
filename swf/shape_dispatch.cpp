// DefineShape, DefineShape2, DefineShape3 and DefineMorphShape: the library item or morph entry
// around the converters' work.
#include "app/ConverterDlg.h"

namespace tarq {

namespace {
constexpr size_t kCharacterIdSize = 2;
}

TagStatus CConverterDlg::HandleShape(TagContext& tag) {
    // A body without its 2-byte id is skipped with a message and a success status, so the run goes
    // on.
    if (tag.body.Size() < kCharacterIdSize) {
        m_strMessages += "skipped a shape (tag code " + std::to_string(tag.code) +
                         ") whose body is shorter than its id\n";
        return {};
    }
    tag.body.Seek(0);
    const uint16_t id = tag.body.U16();
    // The count and the library item follow the shape option, but the shape is converted either
    // way.
    if (m_bOptionShapes) {
        ++m_anElementCounts[kCountShapes];
        AppendLogLine("adding shape...");
        BeginLibraryItem(id);
    }

    uint8_t* shape = tag.body.Data() + kCharacterIdSize;
    const size_t length = tag.body.Size() - kCharacterIdSize;
    const StoreResult stored = ConvertShapeThroughSeam(tag.code, shape, length);
    // A failed conversion fails the tag with its write cause, and no library item is stored.
    if (!stored.status) return TagStatus::Fail(WriteCause(stored.status.reason));
    if (m_bOptionShapes) StoreLibraryItem(AddLibraryItem(id, LibraryItemKind::Graphic), stored);
    return {};
}

StoreResult CConverterDlg::ConvertShapeThroughSeam(uint16_t tagCode, uint8_t* body, size_t length) {
    // An installed convertShape service replaces the member converter.
    return m_driverServices.convertShape ? m_driverServices.convertShape(*this, tagCode, body, length)
                                         : ConvertShape(tagCode, body, length);
}

TagStatus CConverterDlg::HandleMorphShape(TagContext& tag) {
    if (tag.body.Size() < kCharacterIdSize) {
        m_strMessages += "skipped a morph shape whose body is shorter than its id\n";
        return {};
    }
    ++m_anElementCounts[kCountMorphShapes];
    AppendLogLine("adding morph shape...");
    // Grows the list so that slot m_nMorphCount exists; the count itself is not advanced here.
    if (m_pMorphs.size() <= m_nMorphCount) m_pMorphs.resize(m_nMorphCount + 1);
    // A failed conversion may have left the entry partly filled: start it afresh.
    m_pMorphs[m_nMorphCount] = MorphEntry{};
    tag.body.Seek(0);
    m_pMorphs[m_nMorphCount].wCharacterId = tag.body.U16();

    uint8_t* morph = tag.body.Data() + kCharacterIdSize;
    const size_t length = tag.body.Size() - kCharacterIdSize;
    const uint8_t result = m_driverServices.convertMorphShape
                               ? m_driverServices.convertMorphShape(*this, morph, length)
                               : ConvertMorphShape(morph, length);
    // Only a result of 1 moves the entry into the morphs; any other result still leaves the tag a
    // success.
    if (result == 1) AddMorph(std::move(m_pMorphs[m_nMorphCount]));
    return {};
}

}  // namespace tarq
