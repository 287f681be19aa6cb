#include "app/conversion_driver_seam.h"

namespace tarq {

ConvertStatus ConversionDriverStandIn(CConverterDlg&, const std::string&, const std::string&) {
    return {ConvertOutcome::Failed, "the conversion driver is not built yet"};
}

}  // namespace tarq
