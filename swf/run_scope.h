// A conversion, Compress or Protect inside a run folder of its own (platform/run_folder.h): its
// work files go there (CConverterDlg::WorkPath), and the folder goes with them when the run ends,
// however it ends.
#pragma once

#include <string>

#include "app/ConverterDlg.h"

namespace tarq {

class RunScope {
public:
    explicit RunScope(CConverterDlg& dlg) : m_dlg(dlg) {
        m_ok = m_dlg.m_runFolder.Open(m_dlg.m_szWorkFolder);
    }
    ~RunScope() { m_dlg.m_runFolder.Close(); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    bool Ok() const { return m_ok; }
    // Why no run folder could be made.
    const std::string& Error() const { return m_dlg.m_runFolder.Error(); }

private:
    CConverterDlg& m_dlg;
    bool m_ok = false;
};

}  // namespace tarq
