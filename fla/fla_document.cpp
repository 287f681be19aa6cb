/*
 * Starts the contents stream and storage for a document, then appends its records, reading menu
 * check marks and logging, and writes them to storage or, when appending fails, discards the
 * storage.
 */
#include <unistd.h>

#include "app/ConverterDlg.h"

namespace tarq {

StorageStatus CConverterDlg::BeginFlaDocument(const std::string& flaPath) {
    m_contents.Begin();
    return m_storage.Begin(RunWorkFolder(), flaPath);
}

StorageStatus CConverterDlg::WriteFlaFile(const ContentsSources& sources, uint8_t swfVersion) {
    if (swfVersion > 5) ::unlink(WorkPath(kClassLessSwf).c_str());
    AppendLogLine("\n**************\nwriting FLA...\n**************\n");
    StorageStatus status = AppendDocumentRecords(
        m_contents, sources, [this](int id) { return m_menu.IsChecked(id); },
        [this](const std::string& line) { AppendLogLine(line); });
    if (status) {
        status = m_storage.WriteFlaFile(m_contents);
    } else {
        m_storage.Discard();
    }
    // Reset on both paths, so the next document starts from an empty stream.
    m_contents = ContentsStream{};
    return status;
}

}  // namespace tarq
