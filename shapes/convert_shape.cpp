#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"
#include "fla/patch_window_file.h"
#include "shapes/shape_symbol.h"
#include "swf/temp_files.h"

namespace tarq {

StorageStatus CConverterDlg::ConvertShape(uint16_t tagCode, uint8_t* body, size_t length) {
    const std::string fillPath = WorkPath(kShapePageStream);
    std::FILE* fill = std::fopen(fillPath.c_str(), "wb+");
    if (fill == nullptr) return StorageStatus::Fail("cannot create the shape's temporary file \"fill\"");

    // The edge count of every style set is patched behind the page's end: the page is written
    // through a window in memory, and reaches "fill" whole when the window closes.
    ShapeSymbolResult written;
    if (std::FILE* page = OpenPatchWindow(fill, WindowEnd::KeepFileOpen)) {
        written = WriteShapeSymbol(m_pageRecords, page, tagCode, body, length);
        if (std::fclose(page) != 0) written.writeFailed = true;
    } else {
        written = WriteShapeSymbol(m_pageRecords, fill, tagCode, body, length);
    }
    for (const auto& line : written.messages) {
        m_strMessages += line;
        m_strMessages += '\n';
        AppendLogLine(line);
    }

    StorageStatus status;
    if (written.writeFailed) {
        status = StorageStatus::Fail("cannot write the shape's temporary file \"fill\"");
    } else if (m_bOptionShapes) {
        const StoreResult stored = m_storage.StoreStream(StreamKind::Symbol, fill);
        if (stored.status) {
            if (m_pItemSizes.size() <= m_nItemCount) m_pItemSizes.resize(m_nItemCount + 1);
            if (m_pItemStarts.size() <= m_nItemCount) m_pItemStarts.resize(m_nItemCount + 1);
            m_pItemSizes[m_nItemCount] = stored.size;
            m_pItemStarts[m_nItemCount] = stored.start;
        }
        status = stored.status;
    }

    if (std::fclose(fill) != 0 && status) status = StorageStatus::Fail("cannot close the shape's temporary file \"fill\"");
    // "shp.shp" and "line" are names nothing writes any more: the start-up sweep removes them.
    std::remove(fillPath.c_str());
    return status;
}

}  // namespace tarq
