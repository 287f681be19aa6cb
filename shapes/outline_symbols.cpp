// The outline symbols of a font: every glyph's outline as a shape symbol of its own, filled with
// opaque black, from which a static text made shapes places its characters.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"
#include "fla/le_bytes.h"
#include "swf/temp_files.h"

namespace tarq {
namespace {

// One solid fill of opaque black, no line style.
constexpr uint8_t kOutlineStyles[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
constexpr uint32_t kOutlinePageTail = 2;

bool Put(std::FILE* fp, const void* bytes, size_t size) { return size == 0 || std::fwrite(bytes, 1, size, fp) == size; }

}  // namespace

StorageStatus CConverterDlg::WriteOutlineSymbols(FontEntry& font) {
    const size_t glyphs = font.pGlyphs.size();
    if (glyphs == 0) {
        font.nFirstGlyphItem = static_cast<uint32_t>(m_libraryItems.size());
        font.nGlyphItems = 0;
        return {};
    }
    // One look at the tables for the whole font.
    const std::optional<std::vector<uint16_t>> ids = TakeInnerIds(glyphs);
    if (!ids) {
        return StorageStatus::Fail("no inner id left for the " + std::to_string(glyphs) + " outline symbols of font " +
                                   std::to_string(font.wFontId));
    }

    const std::string fillPath = WorkPath(kShapePageStream);
    std::FILE* fill = std::fopen(fillPath.c_str(), "wb+");
    if (fill == nullptr) return StorageStatus::Fail("cannot create the outline's temporary file \"fill\"");

    StorageStatus status;
    font.nFirstGlyphItem = static_cast<uint32_t>(m_libraryItems.size());
    font.nGlyphItems = 0;
    for (size_t g = 0; g < glyphs && status; ++g) {
        GlyphItem& glyph = font.pGlyphs[g];
        const uint16_t id = (*ids)[g];
        if (g == 0) font.wFirstGlyphSymbolId = id;
        font.wLastGlyphSymbolId = id;
        glyph.wSymbolId = id;
        BeginLibraryItem(id);

        std::rewind(fill);
        if (std::fflush(fill) != 0 || ::ftruncate(::fileno(fill), 0) != 0) {
            status = StorageStatus::Fail("cannot empty the outline's temporary file \"fill\"");
            break;
        }
        // Each stream is a page of its own, with a writer of its own.
        PageRecordWriter writer = PageWriter(fill);
        writer.WriteShapeHeadNoCount(fill, true);
        std::string count;
        AppendLe32(count, glyph.nEdgeCount);
        bool ok = Put(fill, count.data(), count.size()) && Put(fill, kOutlineStyles, sizeof kOutlineStyles) &&
                  Put(fill, glyph.pEdges.data(), glyph.pEdges.size());
        writer.WriteNumberedLayer(fill, 1);
        writer.WritePageTail(fill, kOutlinePageTail);
        ok = ok && std::fflush(fill) == 0 && !std::ferror(fill);
        if (!ok) {
            status = StorageStatus::Fail("cannot write the outline's temporary file \"fill\"");
            break;
        }
        const StoreResult stored = m_storage.StoreStream(StreamKind::Symbol, fill);
        if (!stored.status) {
            status = stored.status;
            break;
        }
        StoreLibraryItem(AddLibraryItem(id, LibraryItemKind::Graphic), stored);
        ++font.nGlyphItems;
    }

    if (std::fclose(fill) != 0 && status) status = StorageStatus::Fail("cannot close the outline's temporary file \"fill\"");
    std::remove(fillPath.c_str());
    return status;
}

}  // namespace tarq
