#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/ConverterDlg.h"
#include "fla/patch_window_file.h"
#include "shapes/shape_symbol.h"
#include "swf/temp_files.h"

namespace tarq {

namespace {

// The staging file, empty and at its start. The first shape makes it and removes its name at
// once, so no shape leaves it behind; later shapes empty the open stream rather than make,
// stat and remove a file each.
std::FILE* EmptyFill(std::unique_ptr<std::FILE, ShapeFillCloser>& held, const std::string& path, std::string& failure) {
    if (!held) {
        std::FILE* made = std::fopen(path.c_str(), "wb+");
        if (made == nullptr) {
            failure = "cannot create the shape's temporary file \"fill\"";
            return nullptr;
        }
        std::remove(path.c_str());
        held.reset(made);
        return made;
    }
    std::FILE* fill = held.get();
    std::rewind(fill);
    if (std::fflush(fill) != 0 || ::ftruncate(::fileno(fill), 0) != 0) {
        held.reset();
        failure = "cannot empty the shape's temporary file \"fill\"";
        return nullptr;
    }
    return fill;
}

}  // namespace

StorageStatus CConverterDlg::ConvertShape(uint16_t tagCode, uint8_t* body, size_t length) {
    std::string failure;
    std::FILE* fill = EmptyFill(m_pShapeFill, WorkPath(kShapePageStream), failure);
    if (fill == nullptr) return StorageStatus::Fail(failure);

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

    if (status && (std::fflush(fill) != 0 || std::ferror(fill))) {
        status = StorageStatus::Fail("cannot close the shape's temporary file \"fill\"");
    }
    // A stream that failed is not used again: the next shape makes the file afresh.
    if (!status) m_pShapeFill.reset();
    // "shp.shp" and "line" are names nothing writes any more: the start-up sweep removes them.
    return status;
}

}  // namespace tarq
