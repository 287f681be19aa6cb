// The convert command reaches the conversion driver through CConverterDlg::m_convertDriver.
// The program binds this function, the real conversion; tests bind fakes of their own.
#pragma once

#include <string>

#include "app/ConverterDlg.h"

namespace tarq {

ConvertStatus RunConversionDriver(CConverterDlg& dlg, const std::string& swfPath, const std::string& flaPath);

}  // namespace tarq
