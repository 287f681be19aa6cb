#include "app/ConverterDlg.h"

namespace tarq {

CConverterDlg::CConverterDlg(Platform& platform) : m_platform(platform) { m_platform.SetEventSink(this); }

CConverterDlg::~CConverterDlg() { m_platform.SetEventSink(nullptr); }

}  // namespace tarq
