// The convert command reaches the conversion driver through CConverterDlg::m_convertDriver.
// Until the driver is built, the program binds this stand-in.
#pragma once

#include <string>

#include "app/ConverterDlg.h"

namespace tarq {

ConvertStatus ConversionDriverStandIn(CConverterDlg& dlg, const std::string& swfPath, const std::string& flaPath);

}  // namespace tarq
