// ExportAssets and ImportAssets: the first asset of each tag becomes a linkage row, unless its
// id already has one.
#include <algorithm>

#include "app/ConverterDlg.h"

namespace tarq {

namespace {
constexpr uint32_t kExportFlags = 0x103;
constexpr uint32_t kImportFlags = 0x203;
constexpr uint8_t kExportKind = 7;
constexpr uint8_t kImportKind = 0;
}  // namespace

TagStatus CConverterDlg::HandleLinkage(TagContext& tag) {
    AppendLogLine("adding linkage...");
    ++m_anElementCounts[kCountLinkages];

    const auto body = tag.body.Body();
    size_t pos = 0;
    LinkageEntry row;
    if (tag.code == tag::kImportAssets) {
        row.dwLinkageFlags = kImportFlags;
        row.byLinkageKind = kImportKind;
        const auto zero = std::find(body.begin(), body.end(), uint8_t{0});
        if (zero == body.end()) return {};  // no URL terminator: the tag adds no row
        row.pszImportUrl.assign(body.begin(), zero);
        pos = static_cast<size_t>(zero - body.begin()) + 1;
    } else {
        row.dwLinkageFlags = kExportFlags;
        row.byLinkageKind = kExportKind;
    }
    // The asset count, then the first asset's whole id.
    if (body.size() - pos < 2 + 2) return {};
    pos += 2;
    row.wCharacterId = static_cast<uint16_t>(body[pos] | (body[pos + 1] << 8));
    for (uint32_t i = 0; i < m_nLinkageCount; ++i) {
        if (m_pLinkages[i].wCharacterId == row.wCharacterId) return {};
    }
    pos += 2;
    const auto rest = body.subspan(pos);
    const auto end = std::find(rest.begin(), rest.end(), uint8_t{0});
    row.pszLinkageName.assign(rest.begin(), end);

    if (m_pLinkages.size() <= m_nLinkageCount) m_pLinkages.resize(m_nLinkageCount + 1);
    m_pLinkages[m_nLinkageCount] = std::move(row);
    ++m_nLinkageCount;
    return {};
}

}  // namespace tarq
