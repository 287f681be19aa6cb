// Handlers of dispatch rows whose conversions are built elsewhere. Each stays a no-op until
// its own file defines it; delete the stub here when you do.
#include "app/ConverterDlg.h"

namespace tarq {

TagStatus CConverterDlg::HandleSprite(TagContext&) { return {}; }

}  // namespace tarq
