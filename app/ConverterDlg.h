// The main dialog object: the window's state, the options, the log text and the whole state
// of a conversion. Its members live beside the code of the subsystem they belong to; each
// folder lists its own in dlg_members.inc, and the types they need in dlg_state.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Platform.h"

#include "app/dlg_state.h"
#include "swf/dlg_state.h"
#include "fla/dlg_state.h"
#include "shapes/dlg_state.h"
#include "actionscript/dlg_state.h"
#include "media/dlg_state.h"
#include "tools/dlg_state.h"

namespace tarq {

class CConverterDlg : public WindowEvents {
public:
    explicit CConverterDlg(Platform& platform);
    ~CConverterDlg() override;
    CConverterDlg(const CConverterDlg&) = delete;
    CConverterDlg& operator=(const CConverterDlg&) = delete;

    Platform& m_platform;

#include "app/dlg_members.inc"
#include "swf/dlg_members.inc"
#include "fla/dlg_members.inc"
#include "shapes/dlg_members.inc"
#include "actionscript/dlg_members.inc"
#include "media/dlg_members.inc"
#include "tools/dlg_members.inc"
};

// Marks a convert, compress or protect run as the dialog's task for its lifetime.
class TaskScope {
public:
    explicit TaskScope(CConverterDlg& dlg) : dlg_(dlg) { dlg_.BeginTask(); }
    ~TaskScope() { dlg_.EndTask(); }
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

private:
    CConverterDlg& dlg_;
};

}  // namespace tarq
