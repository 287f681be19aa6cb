// Stand-ins for services of other parts until they land. None registers anything.
#include "app/ConverterDlg.h"

namespace tarq {

// No morph is converted yet: the entry does not count.
uint8_t CConverterDlg::ConvertMorphShape(uint8_t*, size_t) { return 0; }

}  // namespace tarq
