#include "app/conversion_driver_seam.h"

namespace tarq {

ConvertStatus ConversionDriverStandIn(CConverterDlg& dlg, const std::string& swfPath, const std::string& flaPath) {
    return dlg.ConvertSwfToFla(swfPath, flaPath);
}

}  // namespace tarq
