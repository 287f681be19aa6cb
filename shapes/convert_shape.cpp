#include <cstdio>
#include <optional>
#include <span>

#include "app/ConverterDlg.h"
#include "fla/patch_window_file.h"
#include "shapes/shape_symbol.h"
#include "swf/temp_files.h"

namespace tarq {

StoreResult CConverterDlg::ConvertShape(uint16_t tagCode, uint8_t* body, size_t length) {
    // The page is built in a window in memory (the edge count of every style set is patched
    // behind its end) and stored from there; only a page that outgrows the window makes "fill",
    // which goes when the page is closed.
    std::FILE* page = OpenScratchWindow(WorkPath(kShapePageStream));
    if (page == nullptr) return {StorageStatus::Fail("cannot create the shape's temporary file \"fill\"")};
    const ShapeSymbolResult written = WriteShapeSymbol(page, tagCode, body, length);
    for (const auto& line : written.messages) {
        m_strMessages += line;
        m_strMessages += '\n';
        AppendLogLine(line);
    }

    StoreResult result;
    if (written.writeFailed || std::fflush(page) != 0 || std::ferror(page)) {
        result.status = StorageStatus::Fail("cannot write the shape's temporary file \"fill\"");
    } else if (m_bOptionShapes) {
        const std::optional<std::span<const char>> inMemory = WholeStreamInWindow(page);
        result = inMemory ? m_storage.StoreStream(StreamKind::Symbol,
                                                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(inMemory->data()),
                                                                           inMemory->size()))
                          : m_storage.StoreStream(StreamKind::Symbol, page);
    }
    if (std::fclose(page) != 0 && result.status) {
        result.status = StorageStatus::Fail("cannot close the shape's temporary file \"fill\"");
    }
    // "shp.shp" and "line" are names nothing writes any more: the start-up sweep removes them.
    return result;
}

}  // namespace tarq
