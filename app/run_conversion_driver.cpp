/*
 * Hands the convert command to the dialog's ConvertSwfToFla, returning its status unchanged.
 */
#include "app/run_conversion_driver.h"

namespace tarq {

ConvertStatus RunConversionDriver(CConverterDlg& dlg, const std::string& swfPath, const std::string& flaPath) {
    return dlg.ConvertSwfToFla(swfPath, flaPath);
}

}  // namespace tarq
