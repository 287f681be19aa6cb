// The convert command reaches the conversion driver through CConverterDlg::m_convertDriver.
// The program binds this, which runs the conversion driver; tests bind fakes of their own.
#pragma once

#include <string>

#include "app/ConverterDlg.h"

namespace tarq {

ConvertStatus ConversionDriverStandIn(CConverterDlg& dlg, const std::string& swfPath, const std::string& flaPath);

}  // namespace tarq
